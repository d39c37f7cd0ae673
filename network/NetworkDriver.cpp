/*
 * Keeps the process-wide current driver; every driver registers itself on construction, so a
 * lookup with none simply creates the ENet back end.
 */
#include "network/NetworkDriver.h"

#include "network/enet/ENetNetworkDriver.h"

namespace engine {

namespace {

NetworkDriver* current = nullptr;

}  // namespace

NetworkDriver::NetworkDriver() { current = this; }

NetworkDriver::~NetworkDriver() {
    if (current == this) current = nullptr;
}

NetworkDriver* NetworkDriver::GetCurrent() {
    if (!current) new ENetNetworkDriver;
    return current;
}

void NetworkDriver::SetCurrent(NetworkDriver* driver) { current = driver; }

}  // namespace engine
