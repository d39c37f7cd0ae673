/*
 * Turns one ENet host service call into a NetworkEvent, frees received packets and maps delivery
 * options to packet flags. A Receive event keeps its packet until Discard destroys it.
 */
#include "network/enet/ENetService.h"

#include "network/Peer.h"

#include <enet/enet.h>

namespace engine {

NetworkEvent ENetService::Service(_ENetHost* host, int timeout) {
    NetworkEvent result;
    ENetEvent event;
    // A negative timeout becomes 0, a poll that does not wait. No event (0) and failure (negative)
    // both return the default event.
    if (enet_host_service(host, &event, static_cast<enet_uint32>(timeout < 0 ? 0 : timeout)) <= 0) {
        return result;
    }
    result.link = event.peer;
    // The peer's data field is read as its engine Peer.
    result.peer = event.peer ? static_cast<Peer*>(event.peer->data) : nullptr;
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            result.type = NetworkEvent::Connect;
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            result.type = NetworkEvent::Disconnect;
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            result.type = NetworkEvent::Receive;
            result.packet = event.packet;
            if (event.packet) {
                result.bytes = event.packet->data;
                result.length = event.packet->dataLength;
            }
            break;
        default:
            result.type = NetworkEvent::Other;
            break;
    }
    return result;
}

void ENetService::Discard(NetworkEvent& event) {
    if (event.packet) enet_packet_destroy(static_cast<ENetPacket*>(event.packet));
    // Cleared, so a second Discard of the event does nothing.
    event.packet = nullptr;
    event.bytes = nullptr;
    event.length = 0;
}

unsigned ENetService::PacketFlags(bool reliable, bool unsequenced) {
    unsigned flags = 0;
    if (reliable) flags |= ENET_PACKET_FLAG_RELIABLE;
    if (unsequenced) flags |= ENET_PACKET_FLAG_UNSEQUENCED;
    return flags;
}

}  // namespace engine
