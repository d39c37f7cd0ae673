#pragma once

#include "core/Time.h"

#include <enet/enet.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::test {

// A bare library host on the loopback address and an ephemeral port, to see exactly what
// the engine puts on the wire and to send it what the engine would never send.
class RawHost {
public:
    struct Packet {
        std::string bytes;
        unsigned flags;
        int channel;
    };

    explicit RawHost(int peers = 4) {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        host = enet_host_create(&address, peers, 2, 0, 0);
    }
    ~RawHost() {
        if (host) enet_host_destroy(host);
    }

    int Port() const { return host->address.port; }

    ::ENetPeer* Connect(int port) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        return enet_host_connect(host, &address, 2, 0);
    }

    void Send(::ENetPeer* peer, const std::string& bytes, unsigned flags = ENET_PACKET_FLAG_RELIABLE) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
        enet_host_flush(host);
    }

    // One service call without waiting; records what it saw.
    void Poll() {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected.push_back(event.peer);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) ++disconnects;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                packets.push_back({std::string(reinterpret_cast<const char*>(event.packet->data),
                                               event.packet->dataLength),
                                   event.packet->flags, event.channelID});
                enet_packet_destroy(event.packet);
            }
        }
    }

    ENetHost* host = nullptr;
    std::vector<::ENetPeer*> connected;
    std::vector<Packet> packets;
    int disconnects = 0;
};

// Polls the raw hosts and the engine side until the condition holds or the limit (ms) passes.
inline bool Until(const std::function<void()>& poll, const std::function<bool()>& done, int limit = 3000) {
    int start = Time::Millisecs();
    while (!done()) {
        if (Time::Millisecs() - start > limit) return false;
        poll();
        Time::Delay(1);
    }
    return true;
}

}  // namespace engine::test
