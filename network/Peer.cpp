#include "network/Peer.h"

#include "network/NetworkDriver.h"

namespace engine {

Peer::Peer() : driver(NetworkDriver::GetCurrent()) {}

Peer::~Peer() = default;

}  // namespace engine
