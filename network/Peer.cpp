/*
 * Base peer binds to the current driver; by default a packet has no size limit.
 */
#include "network/Peer.h"

#include "network/NetworkDriver.h"

#include <cstdint>

namespace engine {

Peer::Peer() : driver(NetworkDriver::GetCurrent()) {}

Peer::~Peer() = default;

std::size_t Peer::LargestPacket() { return SIZE_MAX; }

}  // namespace engine
