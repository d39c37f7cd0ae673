/*
 * Creates the ENet client, peer and server objects and resolves host names through the library,
 * initialising ENet at most once.
 */
#include "network/enet/ENetNetworkDriver.h"

#include "core/Debug.h"
#include "network/enet/ENetClient.h"
#include "network/enet/ENetPeer.h"
#include "network/enet/ENetServer.h"

#include <enet/enet.h>

namespace engine {

namespace {

bool initialised = false;

}  // namespace

ENetNetworkDriver::ENetNetworkDriver() {
    name = "ENet";
    if (initialised) return;
    if (enet_initialize() != 0) Debug::Error("Failed to initialize ENet.");
    initialised = true;
}

Client* ENetNetworkDriver::CreateClient() { return new ENetClient; }

Peer* ENetNetworkDriver::CreatePeer() { return new ENetPeer; }

Server* ENetNetworkDriver::CreateServer(int port) {
    // ENET_HOST_ANY listens on every local address.
    ENetAddress address{ENET_HOST_ANY, static_cast<enet_uint16>(port)};
    // Allows 1024 peers and 64 channels with no bandwidth limit; NULL when the port cannot be
    // bound.
    ENetHost* host = enet_host_create(&address, 1024, 64, 0, 0);
    if (!host) return nullptr;
    return new ENetServer(host);
}

unsigned ENetNetworkDriver::ResolveHost(const std::string& hostname) {
    ENetAddress address{0, 0};
    // A failed lookup returns 0, the unknown host.
    if (enet_address_set_host(&address, hostname.c_str()) != 0) return 0;
    return address.host;
}

}  // namespace engine
