#include "network/NetworkDriver.h"

#include "network/Client.h"
#include "network/Peer.h"
#include "network/enet/ENetNetworkDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace engine {
namespace {

TEST(NetworkDriverTest, TheCurrentDriverIsMadeOnceAndKept) {
    NetworkDriver* driver = NetworkDriver::GetCurrent();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(NetworkDriver::GetCurrent(), driver);
    std::unique_ptr<Client> client(Client::Create());
    EXPECT_EQ(client->driver, driver);
    EXPECT_EQ(client->serverpeer, nullptr);
}

TEST(NetworkDriverTest, ANewDriverBecomesCurrentAndLeavesWhenDeleted) {
    NetworkDriver* old = NetworkDriver::GetCurrent();
    auto* second = new ENetNetworkDriver;
    EXPECT_EQ(NetworkDriver::GetCurrent(), second);
    std::unique_ptr<Peer> peer(second->CreatePeer());
    EXPECT_EQ(peer->driver, second);
    EXPECT_FALSE(peer->IsAttached());
    peer.reset();
    delete second;
    NetworkDriver::SetCurrent(old);
    EXPECT_EQ(NetworkDriver::GetCurrent(), old);
}

}  // namespace
}  // namespace engine
