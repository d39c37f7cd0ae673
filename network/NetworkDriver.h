#pragma once

#include "core/Driver.h"

#include <string>

namespace engine {

class Client;
class Peer;
class Server;

// The factory of the networking subsystem. It keeps no list of what it made.
class NetworkDriver : public Driver {
public:
    // The new driver becomes the current one.
    NetworkDriver();
    ~NetworkDriver() override;

    // Made on first use (the default back end).
    static NetworkDriver* GetCurrent();
    // Only stores the pointer; NULL is allowed.
    static void SetCurrent(NetworkDriver* driver);

    virtual Client* CreateClient() = 0;
    // A peer not yet attached to any connection.
    virtual Peer* CreatePeer() = 0;
    // Listens on the port of every local address; NULL when the port cannot be taken.
    virtual Server* CreateServer(int port) = 0;
    // IPv4 address of a host name or dotted quad in network byte order; 0 when unknown.
    virtual unsigned ResolveHost(const std::string& hostname) = 0;
};

}  // namespace engine
