#pragma once

#include "network/Address.h"

#include <cstddef>

namespace engine {

class Bank;
class NetworkDriver;

// One remote end: a server makes one per accepted connection, a client one for its server.
// Attached, it and the library's record of the connection point at each other; a peer that
// outlives its connection or its host is detached, so it never reaches freed library memory.
class Peer {
public:
    Peer();
    // Ends the connection at once when still attached.
    virtual ~Peer();

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Back-end work, called by clients and servers.
    // Joins the library's record of a connection (opaque here) to this peer.
    virtual void Attach(void* link) = 0;
    virtual void Detach() = 0;
    virtual bool IsAttached() = 0;
    // now: drop the connection at once, telling the remote end without waiting for an answer;
    // otherwise ask it to close.
    // True when the connection ended here and then, so that no notice of its end will follow.
    virtual bool Close(bool now) = 0;
    // Queues a copy of the packet on channel 0; false when the library refuses it.
    virtual bool Queue(Bank* packet, bool reliable, bool unsequenced) = 0;
    // The most bytes one packet may hold; Queue refuses a longer one.
    virtual std::size_t LargestPacket();

    NetworkDriver* driver;
    // Left at its default: the engine never fills it.
    Address address;
};

}  // namespace engine
