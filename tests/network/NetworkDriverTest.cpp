#include "network/NetworkDriver.h"

#include "Loopback.h"
#include "TestSupport.h"

#include "core/System.h"
#include "network/Address.h"
#include "network/Client.h"
#include "network/Peer.h"
#include "network/Server.h"
#include "network/enet/ENetNetworkDriver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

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
    // One deleted while another is current leaves that one current.
    auto* third = new ENetNetworkDriver;
    NetworkDriver::SetCurrent(old);
    delete third;
    EXPECT_EQ(NetworkDriver::GetCurrent(), old);
}

TEST(NetworkDriverTest, ClientsAndServersKeepTheirDriverWhenItsOwnerLetsGo) {
    NetworkDriver* old = NetworkDriver::GetCurrent();
    auto* driver = new ENetNetworkDriver;
    std::unique_ptr<Client> client(Client::Create());
    int port = 0;
    std::unique_ptr<Server> server(test::ServerOnFreePort(port));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(driver->GetRefCount(), 3);
    // A script may release the current driver; both still make peers through it.
    driver->Release();
    ASSERT_NE(client->Connect(Address("127.0.0.1", static_cast<unsigned short>(port))), nullptr);
    test::Received atclient, atserver;
    ASSERT_TRUE(test::PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}},
                                [&] { return atserver.Count(Message::Connected) == 1; }));
    std::unique_ptr<Peer> peer(atserver.messages.back()->peer);
    EXPECT_EQ(peer->driver, driver);
    peer.reset();
    client.reset();
    // The last of them takes the driver with it.
    server.reset();
    NetworkDriver::SetCurrent(old);
}

// Hands out the events a test gives it, one per update.
class ScriptedServer : public Server {
public:
    std::vector<NetworkEvent> events;
    int discarded = 0;

protected:
    void Flush() override {}
    NetworkEvent Service(int) override {
        if (events.empty()) return {};
        NetworkEvent event = events.front();
        events.erase(events.begin());
        return event;
    }
    void Discard(NetworkEvent&) override { ++discarded; }
    void QueueToAll(Bank*, bool, bool) override {}
};

TEST(NetworkDriverTest, AReceivedEventWithoutAPacketGivesNoMessage) {
    ScriptedServer server;
    NetworkEvent empty;
    empty.type = NetworkEvent::Receive;
    server.events.push_back(empty);
    test::PrintCapture printed;
    EXPECT_EQ(server.Update(0), nullptr);
    EXPECT_EQ(printed.Lines(), std::vector<std::string>{"Empty packet received?"});
    EXPECT_EQ(server.discarded, 0);
}

// The limit in force before the test lowered it.
rlimit openlimit{};

// First in every error: the limit goes back before the error is reported, as reporting may need
// descriptors of its own (a sanitiser's checks open pipes).
void RestoreOpenLimit(char*) { setrlimit(RLIMIT_NOFILE, &openlimit); }

TEST(NetworkDriverTest, AClientWithoutASocketIsAnError) {
    NetworkDriver* driver = NetworkDriver::GetCurrent();
    const int references = driver->GetRefCount();
    // The same path once with descriptors to spare, so that nothing before the socket is the
    // first of its kind while none is left.
    delete Client::Create();
    ASSERT_EQ(driver->GetRefCount(), references);
    // No descriptor left to open: the lowest free one is the limit.
    const int next = open("/dev/null", O_RDONLY);
    ASSERT_GE(next, 0);
    close(next);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &openlimit), 0);
    rlimit lowered = openlimit;
    lowered.rlim_cur = rlim_t(next);
    void* previous = System::GetCallback(2);
    System::SetCallback(2, reinterpret_cast<void*>(&RestoreOpenLimit));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::string message = test::ErrorOf([] { delete Client::Create(); });
    setrlimit(RLIMIT_NOFILE, &openlimit);
    System::SetCallback(2, previous);
    EXPECT_EQ(message, "Failed to create client.");
    EXPECT_EQ(driver->GetRefCount(), references);
}

}  // namespace
}  // namespace engine
