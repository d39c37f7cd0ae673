#include "network/enet/ENetPeer.h"

#include "core/Bank.h"
#include "network/enet/ENetService.h"

#include <enet/enet.h>

namespace engine {

ENetPeer::~ENetPeer() {
    if (!peer) return;
    _ENetPeer* link = peer;
    Detach();
    enet_peer_disconnect_now(link, 0);
}

void ENetPeer::Attach(void* link) {
    Detach();
    peer = static_cast<_ENetPeer*>(link);
    peer->data = static_cast<Peer*>(this);
}

void ENetPeer::Detach() {
    if (!peer) return;
    if (peer->data == static_cast<Peer*>(this)) peer->data = nullptr;
    peer = nullptr;
}

bool ENetPeer::IsAttached() { return peer != nullptr; }

bool ENetPeer::Close(bool now) {
    if (!peer) return false;
    if (now) {
        enet_peer_disconnect_now(peer, 0);
    } else {
        // Asked at once, the library would drop the reliable packets still queued or not yet
        // acknowledged; this way they go out first.
        enet_peer_disconnect_later(peer, 0);
    }
    // The library drops a connection that was not yet established at once, even when asked
    // to close it gracefully.
    return peer->state == ENET_PEER_STATE_DISCONNECTED;
}

bool ENetPeer::Queue(Bank* packet, bool reliable, bool unsequenced) {
    if (!peer) return false;
    ENetPacket* copy = enet_packet_create(packet->GetData(), static_cast<size_t>(packet->GetSize()),
                                          ENetService::PacketFlags(reliable, unsequenced));
    if (!copy) return false;
    if (enet_peer_send(peer, 0, copy) < 0) {
        // A refused packet stays ours.
        if (copy->referenceCount == 0) enet_packet_destroy(copy);
        return false;
    }
    return true;
}

std::size_t ENetPeer::LargestPacket() { return peer ? peer->host->maximumPacketSize : 0; }

}  // namespace engine
