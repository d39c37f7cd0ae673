/*
 * Runs a server over an ENet host it owns; servicing and discarding are shared with the client
 * through ENetService.
 */
#include "network/enet/ENetServer.h"

#include "core/Bank.h"
#include "network/Peer.h"
#include "network/enet/ENetService.h"

#include <enet/enet.h>

namespace engine {

ENetServer::ENetServer(_ENetHost* host) : host(host) {}

ENetServer::~ENetServer() {
    if (!host) return;
    // Peers still attached let go of their slots before the host is freed, so the application's
    // peers never touch freed records.
    for (size_t i = 0; i < host->peerCount; ++i) {
        if (auto* peer = static_cast<Peer*>(host->peers[i].data)) peer->Detach();
    }
    enet_host_destroy(host);
}

void ENetServer::Flush() { enet_host_flush(host); }

NetworkEvent ENetServer::Service(int timeout) { return ENetService::Service(host, timeout); }

void ENetServer::Discard(NetworkEvent& event) { ENetService::Discard(event); }

void ENetServer::QueueToAll(Bank* packet, bool reliable, bool unsequenced) {
    ENetPacket* copy = enet_packet_create(packet->GetData(), static_cast<size_t>(packet->GetSize()),
                                          ENetService::PacketFlags(reliable, unsequenced));
    // Channel 0 carries every broadcast.
    if (copy) enet_host_broadcast(host, 0, copy);
}

}  // namespace engine
