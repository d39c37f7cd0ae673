#include "network/enet/ENetClient.h"

#include "core/Debug.h"
#include "network/Address.h"
#include "network/enet/ENetService.h"

#include <enet/enet.h>

namespace engine {

ENetClient::ENetClient() {
    if (enet_initialize() != 0) Debug::Error("Failed to initialize enet.");
    host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) Debug::Error("Failed to create client.");
}

ENetClient::~ENetClient() {
    Disconnect(true);
    enet_host_destroy(host);
}

void* ENetClient::Open(const Address& address) {
    // The one slot of a used host still gets the answers to the attempt it gave up, and the
    // library takes an old answer of the same server for a refusal of the new attempt. A fresh
    // host listens on another port, where none of them arrive.
    if (opened) {
        if (ENetHost* fresh = enet_host_create(nullptr, 1, 2, 0, 0)) {
            enet_host_destroy(host);
            host = fresh;
        }
    }
    opened = true;
    ENetAddress target{address.host, address.port};
    return enet_host_connect(host, &target, 2, 0);
}

void ENetClient::Flush() { enet_host_flush(host); }

NetworkEvent ENetClient::Service(int timeout) { return ENetService::Service(host, timeout); }

void ENetClient::Discard(NetworkEvent& event) { ENetService::Discard(event); }

}  // namespace engine
