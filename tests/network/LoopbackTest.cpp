/*
 * Runs servers and clients against each other over the loopback address and checks connect and
 * disconnect notices, who owns each server-side Peer, and message delivery both ways. For each
 * test the fixture starts a server on a free port. Join connects a client to it and returns the
 * server's Peer, which the test must then delete. All traffic moves only through PumpUntil, so
 * messages collect in Received inboxes in arrival order, and the checks count ids or look at the
 * last message. The random-traffic test keeps its own model of every link and judges each arrival
 * against it.
 */
#include "Loopback.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "network/Address.h"
#include "network/Peer.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace engine::test {
namespace {

class LoopbackTest : public testing::Test {
protected:
    void SetUp() override {
        // ServerOnFreePort tries up to ten ports; a null result means every attempt lost its port,
        // and the assertion ends the test before anything uses port.
        server.reset(ServerOnFreePort(port));
        ASSERT_NE(server, nullptr);
    }

    // Connects a client and waits for both connect notices; the server's peer or NULL.
    Peer* Join(Client* client, Received& atclient) {
        EXPECT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
        // Counting before and after, instead of waiting for any notice, lets Join run again on the
        // same client or server, as the reconnect tests do.
        int before = atserver.Count(Message::Connected);
        int mine = atclient.Count(Message::Connected);
        bool joined = PumpUntil({{client, &atclient}}, {{server.get(), &atserver}}, [&] {
            return atclient.Count(Message::Connected) == mine + 1 &&
                   atserver.Count(Message::Connected) == before + 1;
        });
        if (!joined) return nullptr;
        // Searching from the back finds the newest Connected notice, the one this join produced,
        // since earlier joins left theirs in atserver.
        for (auto it = atserver.messages.rbegin(); it != atserver.messages.rend(); ++it) {
            if ((*it)->id == Message::Connected) return (*it)->peer;
        }
        return nullptr;
    }

    // The server's listening port, used by Join and by tests that try to bind it a second time.
    int port = 0;
    std::unique_ptr<Server> server;
    // Accumulates across Join calls within one test; tests that loop over cases clear it
    // themselves.
    Received atserver;
};

TEST_F(LoopbackTest, TwoClientsGiveTwoConnectNoticesWithDistinctPeers) {
    std::unique_ptr<Client> first(Client::Create()), second(Client::Create());
    Received atfirst, atsecond;
    // Each Peer comes from the server's connect notice and belongs to the test, hence the
    // unique_ptr.
    std::unique_ptr<Peer> a(Join(first.get(), atfirst));
    std::unique_ptr<Peer> b(Join(second.get(), atsecond));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Distinct pointers show the server made a separate Peer for each connection.
    EXPECT_NE(a, b);
    // The client's connect notice carries its server peer.
    EXPECT_EQ(atfirst.messages[0]->peer, first->serverpeer);
}

TEST_F(LoopbackTest, AGracefulDisconnectGivesExactlyOneNoticeOnEachSide) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    Peer* peer = Join(client.get(), atclient);
    ASSERT_NE(peer, nullptr);

    // Output printed from here on is captured, so the disconnect text can be checked after the
    // exchange.
    PrintCapture printed;
    client->Disconnect(false);
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
        return atclient.Count(Message::Disconnected) == 1 && atserver.Count(Message::Disconnected) == 1;
    }));
    // A little longer, to see that no second notice follows.
    PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [] { return false; }, 200);
    EXPECT_EQ(atclient.Count(Message::Disconnected), 1);
    EXPECT_EQ(atserver.Count(Message::Disconnected), 1);
    // The client's disconnect notice carries no peer, unlike its connect notice.
    EXPECT_EQ(atclient.messages.back()->peer, nullptr);
    // The server's notice carries the peer its connect notice did; it stays for the caller.
    EXPECT_EQ(atserver.messages.back()->peer, peer);
    EXPECT_TRUE(printed.Contains("Disconnected..."));
    // serverpeer stays set after a graceful disconnect; the forced Disconnect(true) clears it, as
    // another test shows.
    EXPECT_NE(client->serverpeer, nullptr);
    // The peer kept after the link ended carries nothing more.
    EXPECT_EQ(client->LargestText(), 0u);
    EXPECT_FALSE(client->Send(5, "late", 0, 0));
    // The server's Peer is still the test's to delete, even after its disconnect notice.
    delete peer;
}

TEST_F(LoopbackTest, MessagesArriveWithoutAPeerBothWays) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);

    // The client sends id 7 with text, and the server sends id -101 with empty text, which arrives
    // with no data at all, as checked below.
    EXPECT_TRUE(client->Send(7, "ab", 5, 0));
    EXPECT_TRUE(server->Send(peer.get(), -101, "", 0, 3));
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
        return atclient.Count(-101) == 1 && atserver.Count(7) == 1;
    }));
    // Only one message follows the connect notices on each side, so back() is the one waited for.
    const Message& up = *atserver.messages.back();
    // An ordinary message carries a null peer on both sides.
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
        // The client is polled at most once per check and no more once its connect notice is in,
        // so the server must finish the handshake without further client polls.
        if (Message* message = client->Update(0)) atclient.messages.emplace_back(message);
        return atclient.Count(Message::Connected) == 1;
    }));
    // The client is not polled any more.
    ASSERT_TRUE(PumpUntil({}, {{server.get(), &atserver}}, [&] { return atserver.Count(Message::Connected) == 1; }));
    // The server's last message is its connect notice, whose Peer the test owns.
    delete atserver.messages.back()->peer;
}

TEST_F(LoopbackTest, ABusyPortGivesNoServer) {
    // SetUp's server still holds port, so a second server on it is refused.
    EXPECT_EQ(Server::Create(port), nullptr);
}

TEST(ServerPortTest, NumbersThatAreNoPortGiveNoServer) {
    // Cut to 16 bits they would name another port, or any free one.
    for (int port : {-1, -65536, 65536, 65536 + 4464, INT_MAX, INT_MIN}) {
        // For example, 65536 + 4464 keeps only 4464 in its low 16 bits, and -65536 keeps 0.
        std::unique_ptr<Server> server(Server::Create(port));
        EXPECT_EQ(server, nullptr) << port;
    }
}

TEST_F(LoopbackTest, ConnectingAgainDropsTheOldConnectionWithoutANotice) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    // Join on the same client calls Connect again; since its counts are relative, it waits for the
    // second pair of connect notices.
    std::unique_ptr<Peer> again(Join(client.get(), atclient));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, peer);
    // The client hears no disconnect for the link it abandoned.
    EXPECT_EQ(atclient.Count(Message::Disconnected), 0);
    EXPECT_EQ(atclient.Count(Message::Connected), 2);
    EXPECT_NE(client->serverpeer, nullptr);
    // The server hears at once that the old connection ended, long before any time-out.
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}},
                          [&] { return atserver.Count(Message::Disconnected) == 1; }));
    // The one disconnect notice the server gave must name the first link's Peer, not the new one.
    for (const auto& message : atserver.messages) {
        if (message->id == Message::Disconnected) EXPECT_EQ(message->peer, peer.get());
    }
}

// The server's answers to the abandoned attempts are still on their way when the client asks
// again; they must not end the new attempt.
TEST_F(LoopbackTest, ConnectingAgainWhileAnAttemptIsUnansweredStillConnects) {
    // Two and five attempts vary how many stale answers are in flight when the last Connect is
    // made.
    for (int attempts : {2, 5}) {
        std::unique_ptr<Client> client(Client::Create());
        Received atclient;
        for (int i = 0; i < attempts; ++i) {
            ASSERT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
            // The server answers; the client does not read the answer.
            PumpUntil(
                {}, {{server.get(), &atserver}}, [] { return false; }, 20);
        }
        // Exactly one connect notice must result, however many answers were left unread.
        EXPECT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
            return atclient.Count(Message::Connected) == 1;
        })) << attempts;
        EXPECT_EQ(atclient.Count(Message::Disconnected), 0) << attempts;
        // A send that succeeds and arrives shows the surviving link is open on both ends.
        EXPECT_TRUE(client->Send(6, "after", 0, 0)) << attempts;
        EXPECT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}}, [&] {
            return atserver.Count(6) == 1;
        })) << attempts;
        // The server's peers are ours to delete, those of the abandoned attempts too.
        std::set<Peer*> joined;
        for (const auto& message : atserver.messages) {
            if (message->id == Message::Connected) joined.insert(message->peer);
        }
        // The set makes sure each Peer is deleted once.
        for (Peer* peer : joined) delete peer;
        // Clearing drops the notices of the deleted peers, so the next round counts from zero.
        atserver.messages.clear();
    }
}

TEST_F(LoopbackTest, SendingWithoutAnOpenConnectionFails) {
    std::unique_ptr<Client> client(Client::Create());
    // There has been no Connect yet, so Send must refuse.
    EXPECT_FALSE(client->Send(1, "x", 0, 0));
    // Still connecting: the library refuses the packet, which must not leak.
    ASSERT_NE(client->Connect(Address("127.0.0.1", port)), nullptr);
    EXPECT_FALSE(client->Send(1, "x", 0, 0));
    // The forced disconnect clears serverpeer at once, unlike the graceful form.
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
    // The server is destroyed while the test still owns its Peer, which must then report itself
    // detached.
    server.reset();
    EXPECT_FALSE(peer->IsAttached());
    // Queue on a detached Peer reports failure rather than reaching the destroyed server.
    EXPECT_FALSE(peer->Queue(nullptr, true, false));
    // Deleting the Peer after its server is gone must still work.
    peer.reset();
}

TEST_F(LoopbackTest, APeerDeletedAfterItLeftCannotEndALaterConnection) {
    std::unique_ptr<Client> first(Client::Create());
    Received atfirst;
    // A raw pointer, because it is deleted only after the next connection has reused its slot.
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
    // Deleting the old Peer after a new connection has taken its slot must leave that new
    // connection alone.
    delete gone;
    EXPECT_TRUE(server->Send(current.get(), 3, "still here", 0, 3));
    ASSERT_TRUE(PumpUntil({{second.get(), &atsecond}}, {{server.get(), &atserver}},
                          [&] { return atsecond.Count(3) == 1; }));
    // The later message still arrives, and the second client gets no disconnect notice.
    EXPECT_EQ(atsecond.Count(Message::Disconnected), 0);
}

TEST_F(LoopbackTest, AForcedServerDisconnectLetsGoOfThePeer) {
    std::unique_ptr<Client> client(Client::Create());
    Received atclient;
    std::unique_ptr<Peer> peer(Join(client.get(), atclient));
    ASSERT_NE(peer, nullptr);
    // The forced form detaches the Peer at once, so no notice is awaited, and sends on it fail.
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
    // Broadcast still returns true with the same payload; the checks below show that no id 1
    // reaches anyone.
    EXPECT_TRUE(server->Broadcast(1, huge, 0, 3));
    huge->Release();
    EXPECT_TRUE(client->Send(2, "after", 0, 0));
    EXPECT_TRUE(server->Send(peer.get(), 3, "after", 0, 3));
    ASSERT_TRUE(PumpUntil({{client.get(), &atclient}}, {{server.get(), &atserver}},
                          [&] { return atserver.Count(2) == 1 && atclient.Count(3) == 1; }));
    // Neither side received any id 1 message, including from the broadcast.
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
        // Cleared for each case, so the counts and back() see only this case's messages.
        atserver.messages.clear();
        std::unique_ptr<Peer> peer(Join(client.get(), atclient));
        ASSERT_NE(peer, nullptr);
        Bank* payload = Bank::Create(c.size);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_TRUE(c.fromserver ? server->Send(peer.get(), 5, payload, 0, 3)
                                     : client->Send(5, payload, 0, 0));
        }
        // The test drops its own reference once all sends are made.
        payload->Release();
        if (c.fromserver) {
            server->Disconnect(peer.get(), false);
        } else {
            client->Disconnect(false);
        }
        Received& receiver = c.fromserver ? atclient : atserver;
        // The 10 second limit gives the queued data time to drain before the disconnect notice.
        EXPECT_TRUE(PumpUntil(
            {{client.get(), &atclient}}, {{server.get(), &atserver}},
            [&] { return receiver.Count(Message::Disconnected) == 1; }, 10000))
            << c.fromserver << " " << c.size;
        EXPECT_EQ(receiver.Count(5), c.count) << c.fromserver << " " << c.size;
        // Nothing arrives after the notice of the end.
        EXPECT_EQ(receiver.messages.back()->id, Message::Disconnected);
    }
}

// Clients connect, send, disconnect either way and are dropped or released in random order while
// messages go both ways; every message that arrives must belong to a link that is still up on the
// receiving side, reliable ones in the order sent and without gaps, and a pause in the traffic
// must bring every reliable message of an undisturbed link to its end.
TEST_F(LoopbackTest, RandomTrafficKeepsEveryLinkWholeAndInOrder) {
    // Captured output is ignored, which keeps the many disconnect messages off the console.
    PrintCapture quiet;
    // Client-side state: ClientClosing and ServerClosing await a notice, and Dropped means the
    // server ended its side without one; a disconnect notice is an error only in Idle, Up or
    // Connecting.
    enum State { Idle, Connecting, Up, ClientClosing, ServerClosing, Dropped };
    // One client with its inbox, its state and the index in links of its current link, -1 before
    // its first connect.
    struct Far {
        std::unique_ptr<Client> client;
        Received inbox;
        State state = Idle;
        int link = -1;
    };
    // The test's model of one connection; entries are never removed from links, so the indices
    // stay valid.
    struct Link {
        Peer* peer = nullptr;  // owned by the test until the server's notice or a forced end
        bool serverdone = false;
        int tocount = 0;            // client messages sent on the link
        int fromnext = 0;           // next client message the server must see
        std::vector<int> reliable;  // server messages sent reliably on the link
        std::set<int> maybe;        // may arrive once, or not at all
        // Index into reliable of the next server message the client must see.
        std::size_t reliablenext = 0;
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        // pick(n) yields 0 to n-1 from the seeded generator, so each seed replays the same run.
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        std::vector<Far> fars(4);
        std::vector<Link> links;
        // Maps each server Peer the test still owns to its link, to match server disconnect
        // notices.
        std::map<Peer*, int> linkof;
        // A single sequence shared by all links, so each link's reliable list holds increasing
        // numbers.
        int serverseq = 0;
        // The Peer from a server connect notice that is not yet tied to a link.
        Peer* joining = nullptr;
        atserver.messages.clear();
        for (Far& far : fars) far.client.reset(Client::Create());

        auto payload = [&](int a, int b, int c) {
            // Sizes run from 12 to 211 bytes, or, one time in eight, from 12 to 6011 bytes.
            int size = 12 + (pick(8) == 0 ? pick(6000) : pick(200));
            Bank* bank = Bank::Create(size);
            // The first three ints hold the link index, a sequence number and a flag.
            bank->PokeInt(0, a);
            bank->PokeInt(4, b);
            bank->PokeInt(8, c);
            return bank;
        };
        auto pump = [&]() {
            for (std::size_t i = 0; i < fars.size(); ++i) {
                Far& far = fars[i];
                while (Message* raw = far.client->Update(0)) {
                    MessagePtr message(raw);
                    if (message->id == Message::Disconnected) {
                        ASSERT_TRUE(far.state != Idle && far.state != Up && far.state != Connecting)
                            << "seed " << seed << " client " << i << " state " << far.state;
                        // Back to Idle; the old link stays in links, and the next connect makes a
                        // new one.
                        far.state = Idle;
                        continue;
                    }
                    if (message->id == Message::Connected) {
                        ASSERT_EQ(far.state, Connecting) << "seed " << seed;
                        far.state = Up;
                        continue;
                    }
                    ASSERT_EQ(message->id, 9) << "seed " << seed;
                    ASSERT_NE(message->data, nullptr);
                    int link = message->data->PeekInt(0), seq = message->data->PeekInt(4);
                    // A broadcast carries link -1; anything else must name the client's current
                    // link, so nothing from an older link may show up after a reconnect.
                    ASSERT_TRUE(link == far.link || link == -1)
                        << "seed " << seed << " client " << i;
                    ASSERT_NE(far.state, Idle);
                    Link& l = links[far.link];
                    // A reliable message must be exactly the next one expected; anything else must
                    // still be listed in maybe, and erasing it lets it arrive only once.
                    if (l.reliablenext < l.reliable.size() && seq == l.reliable[l.reliablenext]) {
                        ++l.reliablenext;
                    } else {
                        ASSERT_EQ(l.maybe.erase(seq), 1u) << "seed " << seed << " seq " << seq;
                    }
                }
            }
            while (Message* raw = server->Update(0)) {
                MessagePtr message(raw);
                if (message->id == Message::Disconnected) {
                    // The notice must name a Peer the test still owns; a link ended by serverend
                    // must give no notice.
                    ASSERT_EQ(linkof.count(message->peer), 1u) << "seed " << seed;
                    Link& l = links[linkof[message->peer]];
                    ASSERT_FALSE(l.serverdone);
                    l.serverdone = true;
                    linkof.erase(message->peer);
                    // The server's disconnect notice ends the test's ownership, so the Peer is
                    // deleted here.
                    delete message->peer;
                    l.peer = nullptr;
                    continue;
                }
                if (message->id == Message::Connected) {
                    // Connects happen one at a time, so at most one unclaimed connect notice may
                    // be pending.
                    ASSERT_EQ(joining, nullptr) << "seed " << seed;
                    joining = message->peer;
                    continue;
                }
                ASSERT_EQ(message->id, 8) << "seed " << seed;
                int link = message->data->PeekInt(0), seq = message->data->PeekInt(4);
                ASSERT_LT(link, int(links.size()));
                Link& l = links[link];
                ASSERT_FALSE(l.serverdone) << "seed " << seed << " link " << link;
                // Every client message must arrive in the order sent; a gap fails at the next
                // arrival.
                ASSERT_EQ(seq, l.fromnext) << "seed " << seed << " link " << link;
                ++l.fromnext;
            }
        };
        // The server's side of a link ends here, without a notice.
        auto serverend = [&](Link& l, bool release) {
            if (release) {
                delete l.peer;
            } else {
                server->Disconnect(l.peer, true);
                ASSERT_FALSE(l.peer->IsAttached());
                delete l.peer;
            }
            linkof.erase(l.peer);
            l.peer = nullptr;
            l.serverdone = true;
        };

        for (int step = 0; step < 600; ++step) {
            int i = pick(int(fars.size()));
            Far& far = fars[i];
            Link* l = far.link >= 0 ? &links[far.link] : nullptr;
            // Ends of links are rarer than the traffic on them.
            static const int weights[] = {1, 1, 1, 1, 1, 6, 0, 6, 2, 4};
            int op = 0;
            for (int roll = pick(23); roll >= weights[op]; roll -= weights[op]) ++op;
            switch (op) {
                case 0: {  // connect, dropping whatever link there was at once
                    ASSERT_NE(far.client->Connect(Address("127.0.0.1", port)), nullptr);
                    far.state = Connecting;
                    far.link = int(links.size());
                    links.emplace_back();
                    // Waits until the client is Up and the server's connect notice is in; pump's
                    // own assertions can fail inside, hence the HasFatalFailure checks.
                    bool joined = PumpUntil({}, {}, [&] {
                        pump();
                        return HasFatalFailure() || (far.state == Up && joining);
                    });
                    if (HasFatalFailure()) return;
                    ASSERT_TRUE(joined) << "seed " << seed << " step " << step;
                    links.back().peer = joining;
                    linkof[joining] = far.link;
                    joining = nullptr;
                    break;
                }
                case 1:
                    // From Up the client now expects a disconnect notice; any other state is left
                    // as it is.
                    if (far.state == Up) far.state = ClientClosing;
                    far.client->Disconnect(false);
                    break;
                case 2:
                    // A forced client disconnect must give the client no notice, so it goes
                    // straight to Idle.
                    far.client->Disconnect(true);
                    far.state = Idle;
                    break;
                case 3:
                    // A graceful server close happens only while the test holds the Peer and the
                    // server side is still open.
                    if (l && l->peer && !l->serverdone) {
                        server->Disconnect(l->peer, false);
                        if (far.state == Up) far.state = ServerClosing;
                    }
                    break;
                case 4:
                    if (l && l->peer && !l->serverdone) {
                        serverend(*l, pick(2) == 0);
                        // The client is not told; leaving Up keeps the pause check from waiting on
                        // this link.
                        if (far.state == Up) far.state = Dropped;
                    }
                    break;
                case 5:
                case 6: {
                    // The sequence is the link's count of sent messages; a send from Idle must
                    // fail, and only a successful send is counted.
                    Bank* bank = payload(far.link, l ? l->tocount : 0, 1);
                    bool sent = far.client->Send(8, bank, pick(8), pick(4));
                    bank->Release();
                    if (far.state == Idle) {
                        ASSERT_FALSE(sent) << "seed " << seed << " step " << step;
                    } else if (sent) {
                        ++l->tocount;
                    }
                    break;
                }
                case 7: {
                    // No server messages go on a link whose Peer is gone.
                    if (!l || !l->peer) break;
                    int flags = pick(4);
                    // The Server::Reliable bit of the random flags decides which list the number
                    // joins; a refused send records nothing but still uses up the number.
                    bool reliable = (flags & Server::Reliable) != 0;
                    Bank* bank = payload(far.link, serverseq, reliable);
                    if (server->Send(l->peer, 9, bank, pick(8), flags)) {
                        if (reliable) {
                            l->reliable.push_back(serverseq);
                        } else {
                            l->maybe.insert(serverseq);
                        }
                    }
                    ++serverseq;
                    bank->Release();
                    break;
                }
                case 8: {
                    // Reaches every link the server holds open, surely those up on both sides.
                    int flags = pick(4);
                    bool reliable = (flags & Server::Reliable) != 0;
                    Bank* bank = payload(-1, serverseq, reliable);
                    EXPECT_TRUE(server->Broadcast(9, bank, pick(8), flags));
                    bank->Release();
                    // Only links the test still holds count: a reliable broadcast is owed to
                    // clients that are Up, and others may get it once or not at all.
                    for (Far& f : fars) {
                        if (f.link < 0 || !links[f.link].peer) continue;
                        if (reliable && f.state == Up) {
                            links[f.link].reliable.push_back(serverseq);
                        } else {
                            links[f.link].maybe.insert(serverseq);
                        }
                    }
                    ++serverseq;
                    break;
                }
                default:
                    // Ops 9 and above: everything is polled three times with short pauses.
                    for (int k = 0; k < 3; ++k) {
                        pump();
                        Time::Delay(1);
                    }
                    break;
            }
            if (HasFatalFailure()) return;
            // On steps 49, 99 and so on, waits up to 10 seconds.
            if (step % 50 == 49) {
                // A pause: every undisturbed link delivers everything reliable both ways.
                bool whole = PumpUntil(
                    {}, {},
                    [&] {
                        pump();
                        if (HasFatalFailure()) return true;
                        for (Far& f : fars) {
                            if (f.state != Up) continue;
                            Link& k = links[f.link];
                            // The server's reliable list and the client's sent count must both be
                            // fully matched.
                            if (k.reliablenext != k.reliable.size() || k.fromnext != k.tocount)
                                return false;
                        }
                        return true;
                    },
                    10000);
                if (HasFatalFailure()) return;
                ASSERT_TRUE(whole) << "seed " << seed << " step " << step;
            }
        }
        // Peers still in linkof were never ended and are the test's to delete; the clients go with
        // fars.
        for (auto& [peer, link] : linkof) delete peer;
    }
}

// The one test that waits for the library's own time-out.
TEST(ClientTimeoutTest, ConnectingWhereNothingListensEndsWithADisconnectNotice) {
    std::unique_ptr<Client> client(Client::Create());
    // FreePort closes its socket, so nothing answers the connect.
    Peer* peer = client->Connect(Address("127.0.0.1", FreePort()));
    ASSERT_NE(peer, nullptr);
    Received received;
    ASSERT_TRUE(PumpUntil({{client.get(), &received}}, {},
                          [&] { return received.Count(Message::Disconnected) == 1; }, 40000));
    // The attempt ends with no connect notice ever having arrived.
    EXPECT_EQ(received.Count(Message::Connected), 0);
}

}  // namespace
}  // namespace engine::test
