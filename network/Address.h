#pragma once

#include <string>

namespace engine {

// Names a remote host. The first two fields match the library's own address record, so it
// converts field by field.
struct Address {
    Address() = default;
    Address(unsigned host, unsigned short port);
    // Resolves the name (a host name, else a dotted quad); an unknown name gives host 0.
    Address(const std::string& hostname, unsigned short port);

    // IPv4 address in network byte order; 0 means any address.
    unsigned host = 0;
    unsigned short port = 0;
    // Never filled by the engine; only copied.
    std::string name;
};

}  // namespace engine
