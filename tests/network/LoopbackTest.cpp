#include "Loopback.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "network/Address.h"
#include "network/Peer.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>

namespace engine::test {
namespace {

class LoopbackTest : public testing::Test {
protected:
    void SetUp() override {
        server.reset(ServerOnFreePort(port));
        ASSERT_NE(server, nullptr);
    }

    // Connects a client and waits for both connect notices; the server's peer or NULL.
    Peer* Join(Client* client, Received& atclient) {
        EXPECT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
        int before = atserver.Count(Message::Connected);
        int mine = atclient.Count(Message::Connected);
        bool joined = PumpUntil({{client, &atclient}}, {{server.get(), &atserver}}, [&] {
            return atclient.Count(Message::Connected) == mine + 1 &&
                   atserver.Count(Message::Connected) == before + 1;
        });
        if (!joined) return nullptr;
        for (auto it = atserver.messages.rbegin(); it != atserver.messages.rend(); ++it) {
            if ((*it)->id == Message::Connected) return (*it)->peer;
        }
        return nullptr;
    }

    int port = 0;
    std::unique_ptr<Server> server;
    Received atserver;
};

TEST_F(LoopbackTest, TwoClientsGiveTwoConnectNoticesWithDistinctPeers) {
    std::unique_ptr<Client> first(Client::Create()), second(Client::Create());
    Received atfirst, atsecond;
    std::unique_ptr<Peer> a(Join(first.get(), atfirst));
    std::unique_ptr<Peer> b(Join(second.get(), atsecond));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The client's connect notice carries its server peer.
    EXPECT_EQ(atfirst.messages[0]->peer, first->serverpeer);
}

TEST_F(LoopbackTest, AGracefulDisconnectGivesExactlyOneNoticeOnEachSide) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    Peer* peer = Join(client.get(), atclient);
    ASSERT_NE(peer, nullptr);

    PrintCapture printed;
    client->Disconnect(false);
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
        return atclient.Count(Message::Disconnected) == 1 && atserver.Count(Message::Disconnected) == 1;
    }));
    // A little longer, to see that no second notice follows.
    PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [] { return false; }, 200);
    EXPECT_EQ(atclient.Count(Message::Disconnected), 1);
    EXPECT_EQ(atserver.Count(Message::Disconnected), 1);
    EXPECT_EQ(atclient.messages.back()->peer, nullptr);
    // The server's notice carries the peer its connect notice did; it stays for the caller.
    EXPECT_EQ(atserver.messages.back()->peer, peer);
    EXPECT_TRUE(printed.Contains("Disconnected..."));
    EXPECT_NE(client->serverpeer, nullptr);
    delete peer;
}

TEST_F(LoopbackTest, MessagesArriveWithoutAPeerBothWays) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);

    EXPECT_TRUE(client->Send(7, "ab", 5, 0));
    EXPECT_TRUE(server->Send(peer.get(), -101, "", 0, 3));
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
        return atclient.Count(-101) == 1 && atserver.Count(7) == 1;
    }));
    const Message& up = *atserver.messages.back();
    EXPECT_EQ(up.peer, nullptr);
    ASSERT_NE(up.data, nullptr);
    EXPECT_EQ(up.data->PeekString(0), "ab");
    const Message& down = *atclient.messages.back();
    EXPECT_EQ(down.peer, nullptr);
    EXPECT_EQ(down.data, nullptr);
}

TEST_F(LoopbackTest, TheServerSeesTheConnectionWithoutFurtherClientPolls) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    ASSERT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
    // Polled one event at a time, and not once more after its connect notice.
    ASSERT_TRUE(PumpUntil({}, {{server.get(), &atserver}}, [&] {
        if (Message* message = client->Update(0)) atclient.messages.emplace_back(message);
        return atclient.Count(Message::Connected) == 1;
    }));
    // The client is not polled any more.
    ASSERT_TRUE(PumpUntil({}, {{server.get(), &atserver}}, [&] { return atserver.Count(Message::Connected) == 1; }));
    delete atserver.messages.back()->peer;
}

TEST_F(LoopbackTest, ABusyPortGivesNoServer) {
    EXPECT_EQ(Server::Create(port), nullptr);
}

TEST(ServerPortTest, NumbersThatAreNoPortGiveNoServer) {
    // Cut to 16 bits they would name another port, or any free one.
    for (int port : {-1, -65536, 65536, 65536 + 4464, INT_MAX, INT_MIN}) {
        std::unique_ptr<Server> server(Server::Create(port));
        EXPECT_EQ(server, nullptr) << port;
    }
}

TEST_F(LoopbackTest, ConnectingAgainDropsTheOldConnectionWithoutANotice) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    std::unique_ptr<Peer> again(Join(client.get(), atclient));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, peer);
    EXPECT_EQ(atclient.Count(Message::Disconnected), 0);
    EXPECT_EQ(atclient.Count(Message::Connected), 2);
    EXPECT_NE(client->serverpeer, nullptr);
    // The server hears at once that the old connection ended, long before any time-out.
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}},
                          [&] { return atserver.Count(Message::Disconnected) == 1; }));
    for (const auto& message : atserver.messages) {
        if (message->id == Message::Disconnected) EXPECT_EQ(message->peer, peer.get());
    }
}

// The server's answers to the abandoned attempts are still on their way when the client asks
// again; they must not end the new attempt.
TEST_F(LoopbackTest, ConnectingAgainWhileAnAttemptIsUnansweredStillConnects) {
    for (int attempts : {2, 5}) {
        std::unique_ptr<Client> client(Client::Create());
        Received atclient;
        for (int i = 0; i < attempts; ++i) {
            ASSERT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
            // The server answers; the client does not read the answer.
            PumpUntil(
                {}, {{server.get(), &atserver}}, [] { return false; }, 20);
        }
        EXPECT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
            return atclient.Count(Message::Connected) == 1;
        })) << attempts;
        EXPECT_EQ(atclient.Count(Message::Disconnected), 0) << attempts;
        EXPECT_TRUE(client->Send(6, "after", 0, 0)) << attempts;
        EXPECT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
            return atserver.Count(6) == 1;
        })) << attempts;
        // The server's peers are ours to delete, those of the abandoned attempts too.
        std::set<Peer*> joined;
        for (const auto& message : atserver.messages) {
            if (message->id == Message::Connected) joined.insert(message->peer);
        }
        for (Peer* peer : joined) delete peer;
        atserver.messages.clear();
    }
}

TEST_F(LoopbackTest, SendingWithoutAnOpenConnectionFails) {
    std::unique_ptr<Client> client(Client::Create());
    EXPECT_FALSE(client->Send(1, "x", 0, 0));
    // Still connecting: the library refuses the packet, which must not leak.
    ASSERT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
    EXPECT_FALSE(client->Send(1, "x", 0, 0));
    client->Disconnect(true);
    EXPECT_EQ(client->serverpeer, nullptr);
    EXPECT_FALSE(client->Send(1, "x", 0, 0));
}

TEST_F(LoopbackTest, PeersOutliveTheirServerSafely) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->IsAttached());
    server.reset();
    EXPECT_FALSE(peer->IsAttached());
    EXPECT_FALSE(peer->Queue(nullptr, true, false));
    peer.reset();
}

TEST_F(LoopbackTest, APeerDeletedAfterItLeftCannotEndALaterConnection) {
    std::unique_ptr<Client> first(Client::Create());
    Received atfirst;
    Peer* gone = Join(first.get(), atfirst);
    ASSERT_NE(gone, nullptr);
    first->Disconnect(false);
    ASSERT_TRUE(PumpUntil({{first.get(), &atfirst}}, {{server.get(), &atserver}},
                          [&] { return atserver.Count(Message::Disconnected) == 1; }));

    // The library hands the freed slot to the next connection.
    std::unique_ptr<Client> second(Client::Create());
    Received atsecond;
    std::unique_ptr<Peer> current(Join(second.get(), atsecond));
    ASSERT_NE(current, nullptr);
    delete gone;
    EXPECT_TRUE(server->Send(current.get(), 3, "still here", 0, 3));
    ASSERT_TRUE(PumpUntil({{second.get(), &atsecond}}, {{server.get(), &atserver}},
                          [&] { return atsecond.Count(3) == 1; }));
    EXPECT_EQ(atsecond.Count(Message::Disconnected), 0);
}

TEST_F(LoopbackTest, AForcedServerDisconnectLetsGoOfThePeer) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    server->Disconnect(peer.get(), true);
    EXPECT_FALSE(peer->IsAttached());
    EXPECT_FALSE(server->Send(peer.get(), 1, "x", 0, 3));
}

TEST_F(LoopbackTest, PayloadsTooBigToGoWithAnIdAreRefusedAndTheLinkStays) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    // Never written: the system hands out the pages only when they are touched.
    Bank* huge = Bank::Create(INT_MAX - Message::HeaderSize + 1);
    EXPECT_FALSE(client->Send(1, huge, 0, 0));
    EXPECT_FALSE(server->Send(peer.get(), 1, huge, 0, 3));
    EXPECT_TRUE(server->Broadcast(1, huge, 0, 3));
    huge->Release();
    EXPECT_TRUE(client->Send(2, "after", 0, 0));
    EXPECT_TRUE(server->Send(peer.get(), 3, "after", 0, 3));
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}},
                          [&] { return atserver.Count(2) == 1 && atclient.Count(3) == 1; }));
    EXPECT_EQ(atserver.Count(1) + atclient.Count(1), 0);
}

// More than the library lets go out in one flush: the rest waits for acknowledgements.
TEST_F(LoopbackTest, ReliableMessagesSentBeforeAGracefulDisconnectArriveBeforeIt) {
    struct Case {
        bool fromserver;
        int size;
        int count;
    } cases[] = {{false, 1 << 20, 1}, {false, 1000, 300}, {true, 1 << 20, 1}, {true, 1000, 300}};
    for (const Case& c : cases) {
        std::unique_ptr<Client> client(Client::Create());
        Received atclient;
        atserver.messages.clear();
        std::unique_ptr<Peer> peer(Join(client.get(), atclient));
        ASSERT_NE(peer, nullptr);
        Bank* payload = Bank::Create(c.size);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_TRUE(c.fromserver ? server->Send(peer.get(), 5, payload, 0, 3)
                                     : client->Send(5, payload, 0, 0));
        }
        payload->Release();
        if (c.fromserver) {
            server->Disconnect(peer.get(), false);
        } else {
            client->Disconnect(false);
        }
        Received& receiver = c.fromserver ? atclient : atserver;
        EXPECT_TRUE(PumpUntil(
            {{client.get(), &atclient}}, {{server.get(), &atserver}},
            [&] { return receiver.Count(Message::Disconnected) == 1; }, 10000))
            << c.fromserver << " " << c.size;
        EXPECT_EQ(receiver.Count(5), c.count) << c.fromserver << " " << c.size;
        // Nothing arrives after the notice of the end.
        EXPECT_EQ(receiver.messages.back()->id, Message::Disconnected);
    }
}

// The one test that waits for the library's own time-out.
TEST(ClientTimeoutTest, ConnectingWhereNothingListensEndsWithADisconnectNotice) {
    std::unique_ptr<Client> client(Client::Create());
    Peer* peer = client->Connect(Address("127.0.0.1", FreePort()));
    ASSERT_NE(peer, nullptr);
    Received received;
    ASSERT_TRUE(PumpUntil({{client.get(), &received}}, {},
                          [&] { return received.Count(Message::Disconnected) == 1; }, 40000));
    EXPECT_EQ(received.Count(Message::Connected), 0);
}

}  // namespace
}  // namespace engine::test
