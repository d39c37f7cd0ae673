#pragma once

#include "network/Peer.h"

struct _ENetPeer;

namespace engine {

// A peer over ENet's own peer record, whose user data points back here while attached.
class ENetPeer : public Peer {
public:
    ~ENetPeer() override;

    void Attach(void* link) override;
    void Detach() override;
    bool IsAttached() override;
    bool Close(bool now) override;
    bool Queue(Bank* packet, bool reliable, bool unsequenced) override;
    std::size_t LargestPacket() override;

    _ENetPeer* peer = nullptr;
};

}  // namespace engine
