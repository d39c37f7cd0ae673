#pragma once

#include "core/Time.h"
#include "network/Client.h"
#include "network/Message.h"
#include "network/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace engine::test {

// A UDP socket bound to a fresh port on the loopback address; the port goes to port.
inline int LoopbackSocket(int& port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A UDP port on the loopback address that nothing held a moment ago.
inline int FreePort() {
    int port = 0;
    close(LoopbackSocket(port));
    return port;
}

// A server on a fresh ephemeral port; another port is tried when one was taken meanwhile.
inline Server* ServerOnFreePort(int& port) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        port = FreePort();
        if (Server* server = Server::Create(port)) return server;
    }
    return nullptr;
}

using MessagePtr = std::unique_ptr<Message>;

// Everything a client or server handed out, in order.
struct Received {
    std::vector<MessagePtr> messages;
    int Count(int id) const {
        int n = 0;
        for (const auto& message : messages) n += message->id == id;
        return n;
    }
};

// Polls every endpoint until the condition holds or the time limit (ms) passes.
inline bool PumpUntil(const std::vector<std::pair<Client*, Received*>>& clients,
                      const std::vector<std::pair<Server*, Received*>>& servers,
                      const std::function<bool()>& done, int limit = 3000) {
    int start = Time::Millisecs();
    while (!done()) {
        if (Time::Millisecs() - start > limit) return false;
        for (auto& [client, received] : clients) {
            while (Message* message = client->Update(0)) received->messages.emplace_back(message);
        }
        for (auto& [server, received] : servers) {
            while (Message* message = server->Update(0)) received->messages.emplace_back(message);
        }
        Time::Delay(1);
    }
    return true;
}

}  // namespace engine::test
