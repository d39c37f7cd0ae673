#pragma once

#include "network/NetworkDriver.h"

namespace engine {

// The network back end over ENet.
class ENetNetworkDriver : public NetworkDriver {
public:
    // Initialises the library once per process; it is never shut down.
    ENetNetworkDriver();

    Client* CreateClient() override;
    Peer* CreatePeer() override;
    Server* CreateServer(int port) override;
    unsigned ResolveHost(const std::string& hostname) override;
};

}  // namespace engine
