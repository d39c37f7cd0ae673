/*
 * Checks byte by byte what the engine's ENet client and server put on the wire, and how they
 * handle packets an engine peer would not send, by placing bare RawHost library hosts at the other
 * end. ClientWireTest links one engine client to a raw host acting as server; ServerWireTest links
 * two raw hosts to an engine server on a free port. Each fixture's poll services the raw side
 * first, then drains every message Update(0) hands out into received, and Until repeats poll until
 * a condition holds or its time limit passes. Packets are a 4-byte little-endian id followed by
 * the payload.
 */
#include "../Loopback.h"
#include "RawHost.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "network/Address.h"
#include "network/Peer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <memory>

namespace engine::test {
namespace {

// The explicit length keeps embedded zero bytes that a plain C string would cut off.
std::string Bytes(const char* text, std::size_t length) { return std::string(text, length); }

// Packets whose id is one of the local notices: no peer may forge a notice.
const std::string forgednotices[] = {
    Bytes("\xff\xff\xff\xff", 4),
    Bytes("\xfe\xff\xff\xff", 4),
    Bytes("\xfe\xff\xff\xff" "x", 5),
};

// A UDP port on the loopback address where nothing answers; it tells from which port the first
// datagram came.
class SilentPort {
public:
    SilentPort() : fd(LoopbackSocket(port)) {}
    ~SilentPort() { close(fd); }
    // The sender's port, or 0 when nothing came within the limit (ms).
    int SenderPort(int limit = 3000) {
        pollfd waiting{fd, POLLIN, 0};
        // A timeout (0) or an error (-1) both count as nothing having come.
        if (::poll(&waiting, 1, limit) != 1) return 0;
        char buffer[2048];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        // Only the sender's address matters; the datagram's contents are thrown away.
        if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length) <
            0)
            return 0;
        // The socket address holds the port in network byte order.
        return ntohs(sender.sin_port);
    }
    int port = 0;
    int fd = -1;
};

// An engine client connected to a raw host acting as its server.
class ClientWireTest : public testing::Test {
protected:
    // Waits until both ends see the link, so every test starts with exactly one entry in
    // raw.connected, the raw host's peer for the client.
    void SetUp() override {
        client.reset(Client::Create());
        ASSERT_NE(client->Connect(Address("127.0.0.1", static_cast<unsigned short>(raw.Port()))), nullptr);
        ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Connected) == 1 && raw.connected.size() == 1; }));
    }

    // Declared before client, so client is destroyed first and the raw host is still there while
    // it goes.
    RawHost raw;
    std::unique_ptr<Client> client;
    Received received;
    // Services the raw host, then takes every message the client has ready without waiting.
    std::function<void()> poll = [this] {
        raw.Poll();
        while (Message* message = client->Update(0)) received.messages.emplace_back(message);
    };
};

// Ids go out as their low byte first, and text gets its terminating zero, so 7 with "ab" gives 7
// bytes and -101 with no text only 4.
TEST_F(ClientWireTest, PacketsAreByteExactReliableAndOnChannelZero) {
    struct Case {
        int id;
        std::string text;
        std::string bytes;
    } cases[] = {
        {7, "ab", Bytes("\x07\x00\x00\x00" "ab\0", 7)},
        {-101, "", Bytes("\x9b\xff\xff\xff", 4)},
        {1, "hello", Bytes("\x01\x00\x00\x00" "hello\0", 10)},
    };
    for (const Case& c : cases) {
        // Whatever channel and flags ask for, client packets go reliably on channel 0.
        EXPECT_TRUE(client->Send(c.id, c.text, 5, 0));
    }
    // All three go reliably on one channel and arrive in order, so packets[i] matches cases[i].
    ASSERT_TRUE(Until(poll, [&] { return raw.packets.size() == 3; }));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(raw.packets[i].bytes, cases[i].bytes) << i;
        EXPECT_EQ(raw.packets[i].flags, unsigned(ENET_PACKET_FLAG_RELIABLE)) << i;
        EXPECT_EQ(raw.packets[i].channel, 0) << i;
    }
}

TEST_F(ClientWireTest, PacketsTooShortForAnIdGiveNoMessage) {
    ASSERT_EQ(raw.connected.size(), 1u);
    // Three and two bytes are too short for an id, so only the 4-byte packet with id 9 gives a
    // message.
    raw.Send(raw.connected[0], Bytes("\x01\x02\x03", 3));
    raw.Send(raw.connected[0], Bytes("\x01\x02", 2));
    raw.Send(raw.connected[0], Bytes("\x09\x00\x00\x00", 4));
    ASSERT_TRUE(Until(poll, [&] { return received.Count(9) == 1; }));
    // The Connected message plus the one for id 9; nothing came from the two short packets.
    ASSERT_EQ(received.messages.size(), 2u);
    EXPECT_EQ(received.messages[1]->id, 9);
    EXPECT_EQ(received.messages[1]->data, nullptr);
}

TEST_F(ClientWireTest, PacketsWithANoticeIdAreDroppedAndTheLinkStays) {
    ::ENetPeer* server = raw.connected[0];
    int sevens = 0;
    for (const std::string& forged : forgednotices) {
        raw.Send(server, forged);
        raw.Send(server, Bytes("\x07\x00\x00\x00", 4));
        ++sevens;
        // Reliable packets come in order: once the 7 is here the forged one was handled.
        ASSERT_TRUE(Until(poll, [&] { return received.Count(7) == sevens; })) << sevens;
        // One Connected message plus one per 7 so far; no forged packet added a message.
        EXPECT_EQ(received.messages.size(), std::size_t(1 + sevens)) << sevens;
        EXPECT_EQ(server->state, ENET_PEER_STATE_CONNECTED) << sevens;
    }
    EXPECT_EQ(received.Count(Message::Connected), 1);
    EXPECT_EQ(received.Count(Message::Disconnected), 0);
    EXPECT_NE(client->serverpeer, nullptr);

    // The real notice still comes when the server leaves.
    enet_peer_disconnect(server, 0);
    ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Disconnected) == 1; }));
}

TEST_F(ClientWireTest, ConnectionsTheClientDidNotStartAreRefusedOnceItsLinkEnded) {
    // The client's host listens on its port: once its own link is over, a stranger that
    // connects there must not pass for the server nor have its messages handed out.
    const char* endings[] = {"the server left", "the client dropped the link",
                             "the client gave up its next attempt"};
    // Each pass ends by reconnecting to raw, so the next pass again starts with one raw peer.
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        received.messages.clear();
        ASSERT_EQ(raw.connected.size(), 1u);
        // Where the raw host saw the client; the stranger connects to that port.
        int port = raw.connected[0]->address.port;
        // Compares pointers, which works because ending is always taken from endings itself.
        if (ending == endings[0]) {
            enet_peer_disconnect(raw.connected[0], 0);
            ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Disconnected) == 1; }));
        } else if (ending == endings[1]) {
            client->Disconnect(true);
        } else {
            // Nothing answers there, so the attempt is still under way when it is given up. Its
            // first datagram shows where the client listens now.
            SilentPort silent;
            ASSERT_NE(
                client->Connect(Address("127.0.0.1", static_cast<unsigned short>(silent.port))),
                nullptr);
            // The client's first datagram toward the silent port gives its current port, which can
            // differ from the one raw saw.
            client->Disconnect(false);
            port = silent.SenderPort();
            ASSERT_NE(port, 0);
        }
        std::size_t before = received.messages.size();

        RawHost stranger;
        ::ENetPeer* link = stranger.Connect(port);
        auto both = [&] { stranger.Poll(); poll(); };
        // Either the stranger's handshake completed or it was turned away.
        ASSERT_TRUE(Until(both, [&] { return !stranger.connected.empty() || stranger.disconnects > 0; }));
        // The 7 is only sent when the link came up; it must not reach received.
        if (link->state == ENET_PEER_STATE_CONNECTED) stranger.Send(link, Bytes("\x07\x00\x00\x00", 4));
        // Its result is not checked: the expectations below decide.
        Until(both, [&] { return stranger.disconnects > 0; }, 1000);
        EXPECT_EQ(stranger.disconnects, 1);
        EXPECT_EQ(received.messages.size(), before);
        // Without a server link the client has nowhere to send.
        EXPECT_FALSE(client->Send(8, "x", 0, 0));
        // The condition never holds, so this just pumps both sides for 100 ms to let any stray
        // packet reach the stranger.
        Until(both, [] { return false; }, 100);
        EXPECT_TRUE(stranger.packets.empty());

        // The client still connects where it is told to.
        received.messages.clear();
        // Without this, the wait below would count the old peer too and raw.connected[0] would not
        // be the new link.
        raw.connected.clear();
        ASSERT_NE(client->Connect(Address("127.0.0.1", static_cast<unsigned short>(raw.Port()))), nullptr);
        ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Connected) == 1 && raw.connected.size() == 1; }));
    }
}

// Raw hosts connected as clients to an engine server.
class ServerWireTest : public testing::Test {
protected:
    // Waits for one Connected message per raw host and takes the peers those messages carry.
    void SetUp() override {
        server.reset(ServerOnFreePort(port));
        ASSERT_NE(server, nullptr);
        for (RawHost& raw : raws) raw.Connect(port);
        ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Connected) == 2; }));
        for (const auto& message : received.messages) peers.emplace_back(message->peer);
    }

    // Filled in by ServerOnFreePort with the port the server listens on.
    int port = 0;
    std::unique_ptr<Server> server;
    RawHost raws[2];
    Received received;
    // Declared last, so the peers are deleted before the raw hosts and the server.
    std::vector<std::unique_ptr<Peer>> peers;
    std::function<void()> poll = [this] {
        for (RawHost& raw : raws) raw.Poll();
        while (Message* message = server->Update(0)) received.messages.emplace_back(message);
    };
};

// Each case uses its flags value as the id too, so a packet's first byte tells which case sent it:
// flags 3 and 2 arrive reliable, 1 arrives with no flags, and 0 arrives unsequenced.
TEST_F(ServerWireTest, SendAndBroadcastFlagsMapToDeliveryAndSendsPrintTheSize) {
    // What arrives: reliable packets stay reliable, unreliable ones say whether they were
    // sequenced.
    struct Case {
        int flags;
        unsigned seen;
    } cases[] = {
        {3, ENET_PACKET_FLAG_RELIABLE},
        {2, ENET_PACKET_FLAG_RELIABLE},
        {1, 0},
        {0, ENET_PACKET_FLAG_UNSEQUENCED},
    };
    Bank* ten = Bank::Create(10);
    for (int i = 0; i < 10; ++i) ten->PokeByte(i, static_cast<unsigned char>(i));
    PrintCapture printed;
    // Each send is 4 id bytes plus the 10-byte bank, which is the 14 in the printed line.
    for (const Case& c : cases) EXPECT_TRUE(server->Send(peers[0].get(), c.flags, ten, 7, c.flags));
    ten->Release();
    // Broadcasts print nothing and come bare, 4 bytes.
    for (const Case& c : cases) EXPECT_TRUE(server->Broadcast(c.flags, "", 7, c.flags));
    EXPECT_EQ(printed.Lines(), std::vector<std::string>(4, "data size: 14"));

    ASSERT_TRUE(
        Until(poll, [&] { return raws[0].packets.size() == 8 && raws[1].packets.size() == 4; }));
    for (RawHost& raw : raws) {
        for (const RawHost::Packet& packet : raw.packets) {
            ASSERT_TRUE(packet.bytes.size() == 14u || packet.bytes.size() == 4u);
            // The low byte of an id from 0 to 3 is the id itself.
            int flags = packet.bytes[0];
            const Case* c = std::find_if(std::begin(cases), std::end(cases),
                                         [&](const Case& k) { return k.flags == flags; });
            ASSERT_NE(c, std::end(cases));
            EXPECT_EQ(packet.flags, c->seen) << flags << " " << packet.bytes.size();
            EXPECT_EQ(packet.channel, 0) << flags;
            // Only Send's packets carry the bank's bytes; broadcasts with empty text carry none.
            if (packet.bytes.size() == 14u) {
                EXPECT_EQ(&raw, &raws[0]);
                EXPECT_EQ(packet.bytes.substr(4), Bytes("\0\1\2\3\4\5\6\7\x08\x09", 10));
            }
        }
    }
}

TEST_F(ServerWireTest, BroadcastsReachEveryPeer) {
    EXPECT_TRUE(server->Broadcast(-101, "", 9, 3));
    EXPECT_TRUE(server->Broadcast(8, "ok", 0, 3));
    ASSERT_TRUE(Until(poll, [&] { return raws[0].packets.size() == 2 && raws[1].packets.size() == 2; }));
    for (RawHost& raw : raws) {
        EXPECT_EQ(raw.packets[0].bytes, Bytes("\x9b\xff\xff\xff", 4));
        EXPECT_EQ(raw.packets[1].bytes, Bytes("\x08\x00\x00\x00" "ok\0", 7));
        EXPECT_EQ(raw.packets[0].flags, unsigned(ENET_PACKET_FLAG_RELIABLE));
    }
}

TEST_F(ServerWireTest, PacketsTooShortForAnIdGiveNoMessage) {
    // host->peers is the first peer slot of the raw host, its one link to the server.
    raws[0].Send(raws[0].host->peers, Bytes("\x01\x02\x03", 3));
    raws[0].Send(raws[0].host->peers, Bytes("\xff\xff\xff\x7f" "z", 5));
    // Two Connected messages plus the one for id 0x7fffffff; the 3-byte packet gave none.
    ASSERT_TRUE(Until(poll, [&] { return received.messages.size() == 3; }));
    const Message& last = *received.messages.back();
    EXPECT_EQ(last.id, 0x7fffffff);
    EXPECT_EQ(last.peer, nullptr);
    ASSERT_NE(last.data, nullptr);
    // The payload is just 'z', with no terminator added on reading.
    EXPECT_EQ(last.data->GetSize(), 1);
}

TEST_F(ServerWireTest, PacketsWithANoticeIdAreDroppedAndThePeerStays) {
    RawHost& raw = raws[0];
    int sevens = 0;
    for (const std::string& forged : forgednotices) {
        PrintCapture printed;
        raw.Send(raw.host->peers, forged);
        raw.Send(raw.host->peers, Bytes("\x07\x00\x00\x00", 4));
        ++sevens;
        ASSERT_TRUE(Until(poll, [&] { return received.Count(7) == sevens; })) << sevens;
        EXPECT_EQ(printed.Lines(), std::vector<std::string>{"Notice id received in a packet?"}) << sevens;
        // Two Connected messages plus one per 7; the server prints a line for each forged id but
        // hands out no message for it.
        EXPECT_EQ(received.messages.size(), std::size_t(2 + sevens)) << sevens;
        EXPECT_EQ(raw.host->peers->state, ENET_PEER_STATE_CONNECTED) << sevens;
    }
    EXPECT_EQ(received.Count(Message::Connected), 2);
    EXPECT_EQ(received.Count(Message::Disconnected), 0);
    EXPECT_EQ(raw.disconnects, 0);

    // The peer's real departure still comes, with its peer.
    enet_peer_disconnect(raw.host->peers, 0);
    ASSERT_TRUE(Until(poll, [&] { return received.Count(Message::Disconnected) == 1; }));
    EXPECT_NE(received.messages.back()->peer, nullptr);
}

}  // namespace
}  // namespace engine::test
