/*
 * Runs the test side of the engine's debugger link over ENet. The constructor binds a loopback
 * host on a system-chosen port, which Port reports for the engine to connect to. Packets are only
 * taken in while Service runs inside Until and the Wait calls. Service records connects and
 * disconnects as flags and sorts each received packet by its leading four-byte id into stack dumps
 * and others. Commands go out through SendRaw, which does nothing until a peer has connected, so a
 * test waits for the connection before sending.
 */
#include "TestDebugger.h"

#include "core/Time.h"

#include <enet/enet.h>

#include <cstring>

namespace engine::test {

namespace {

// These are the message ids this side reads or writes: StackDump leads a packet of dump text, and
// EditBreakpoints leads a breakpoint edit list.
constexpr int StackDump = -101;
constexpr int EditBreakpoints = -111;

// Writes the least significant byte first whatever the host order, so -101 becomes the bytes 9B FF
// FF FF.
void PutInt(std::string& bytes, int value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xff);
}

}  // namespace

TestDebugger::TestDebugger() {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system pick a free port, which ENet writes back into host->address for Port
    // to read. If creation fails, host stays null and every call that needs it does nothing.
    address.port = 0;
    host = enet_host_create(&address, 4, 2, 0, 0);
}

TestDebugger::~TestDebugger() {
    if (host) enet_host_destroy(host);
}

int TestDebugger::Port() const { return host ? host->address.port : 0; }

void TestDebugger::Service() {
    ENetEvent event;
    // A timeout of 0 makes each service call return at once, so the loop drains every queued event
    // and never blocks.
    while (host && enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // A later connection replaces engine, so commands go to the newest peer.
                engine = event.peer;
                connected = true;
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // disconnected is set for any peer's disconnect, but engine is cleared only when
                // the current peer leaves.
                if (event.peer == engine) engine = nullptr;
                disconnected = true;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                std::string bytes(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength);
                enet_packet_destroy(event.packet);
                int id = 0;
                // The id is read in host byte order. A packet shorter than four bytes keeps id 0
                // and goes to others.
                if (bytes.size() >= 4) std::memcpy(&id, bytes.data(), 4);
                if (id == StackDump) {
                    std::string text = bytes.substr(4);
                    // The text travels with its NUL.
                    if (!text.empty() && text.back() == '\0') text.pop_back();
                    dumps.push_back(text);
                } else {
                    others.push_back(bytes);
                }
                break;
            }
            default:
                break;
        }
    }
}

// Services before testing done, so an event already queued satisfies the wait even with ms 0. It
// then polls about once a millisecond until more than ms have passed since start.
bool TestDebugger::Until(const std::function<bool()>& done, int ms) {
    int start = Time::Millisecs();
    for (;;) {
        Service();
        if (done()) return true;
        if (Time::Millisecs() - start > ms) return false;
        Time::Delay(1);
    }
}

bool TestDebugger::WaitConnected(int ms) {
    return Until([&] { return connected; }, ms);
}

bool TestDebugger::WaitDisconnected(int ms) {
    return Until([&] { return disconnected; }, ms);
}

bool TestDebugger::WaitDump(std::string& dump, int ms) {
    // dumpsread counts the dumps already handed out, so each dump is returned once, in arrival
    // order.
    if (!Until([&] { return dumps.size() > dumpsread; }, ms)) return false;
    dump = dumps[dumpsread++];
    return true;
}

void TestDebugger::Send(int id) {
    std::string bytes;
    PutInt(bytes, id);
    SendRaw(bytes);
}

// Layout is the id, the edit count, then for each edit its operation, its key's bytes ended by a
// NUL, and its line.
void TestDebugger::SendEdits(const std::vector<Edit>& edits) {
    std::string bytes;
    PutInt(bytes, EditBreakpoints);
    PutInt(bytes, static_cast<int>(edits.size()));
    for (const Edit& edit : edits) {
        PutInt(bytes, edit.operation);
        bytes += edit.key;
        bytes += '\0';
        PutInt(bytes, edit.line);
    }
    SendRaw(bytes);
}

void TestDebugger::SendRaw(const std::string& bytes) {
    if (!engine) return;
    // The reliable flag makes ENet resend until acknowledged and keep order on channel 0. The
    // flush sends at once instead of at the next service.
    enet_peer_send(engine, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
}

void TestDebugger::Disconnect() {
    if (!engine) return;
    // This only starts a graceful close; the disconnect event comes in a later Service, which is
    // what WaitDisconnected waits for.
    enet_peer_disconnect(engine, 0);
    enet_host_flush(host);
}

}  // namespace engine::test
