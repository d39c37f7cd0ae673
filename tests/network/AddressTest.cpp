/*
 * Checks that Address stores a dotted-quad host in network byte order, leaves host zero for names
 * that do not resolve, and keeps host, port and name through default construction and copy
 * assignment.
 */
#include "network/Address.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

TEST(AddressTest, DottedQuadIsStoredInNetworkOrder) {
    Address address("127.0.0.1", 7777);
    unsigned char bytes[4];
    std::memcpy(bytes, &address.host, 4);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(address.port, 7777);
    EXPECT_EQ(address.name, "");
}

TEST(AddressTest, UnresolvableNamesGiveHostZero) {
    for (const char* name : {"", "no.such.host.invalid", "not a host"}) {
        Address address(name, 5);
        EXPECT_EQ(address.host, 0u) << name;
        EXPECT_EQ(address.port, 5) << name;
    }
}

TEST(AddressTest, ValuesAreStoredAndCopied) {
    Address empty;
    EXPECT_EQ(empty.host, 0u);
    EXPECT_EQ(empty.port, 0);
    Address numeric(0x0100007F, 80);
    numeric.name = "loop";
    Address copy;
    copy = numeric;
    EXPECT_EQ(copy.host, 0x0100007Fu);
    EXPECT_EQ(copy.port, 80);
    EXPECT_EQ(copy.name, "loop");
}

}  // namespace
}  // namespace engine
