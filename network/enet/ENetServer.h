#pragma once

#include "network/Server.h"

struct _ENetHost;

namespace engine {

// A server over its own ENet host.
class ENetServer : public Server {
public:
    // Takes over the host.
    explicit ENetServer(_ENetHost* host);
    // Detaches every peer still attached to the host before destroying it.
    ~ENetServer() override;

protected:
    void Flush() override;
    NetworkEvent Service(int timeout) override;
    void Discard(NetworkEvent& event) override;
    void QueueToAll(Bank* packet, bool reliable, bool unsequenced) override;

private:
    _ENetHost* host = nullptr;
};

}  // namespace engine
