/*
 * Builds an address from a raw host and port, or from a name resolved by the current driver.
 */
#include "network/Address.h"

#include "network/NetworkDriver.h"

namespace engine {

Address::Address(unsigned host, unsigned short port) : host(host), port(port) {}

Address::Address(const std::string& hostname, unsigned short port)
    : host(NetworkDriver::GetCurrent()->ResolveHost(hostname)), port(port) {}

}  // namespace engine
