#pragma once

#include <functional>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace engine::test {

// A remote script debugger for tests: a bare ENet server on 127.0.0.1 and an ephemeral port
// that speaks the engine's debugger protocol. Its host is serviced only inside its own calls.
class TestDebugger {
public:
    struct Edit {
        int operation;
        std::string key;
        int line;
    };

    TestDebugger();
    ~TestDebugger();

    int Port() const;

    // Services the host for up to ms, returning early once the condition holds; the
    // condition is also given a chance to poll other things (a child's output).
    bool Until(const std::function<bool()>& done, int ms = 10000);
    bool WaitConnected(int ms = 10000);
    bool WaitDisconnected(int ms = 10000);
    // The next stack dump, without its NUL; false when none came in time.
    bool WaitDump(std::string& dump, int ms = 10000);

    // A command without payload: continue, a step or a pause request.
    void Send(int id);
    void SendEdits(const std::vector<Edit>& edits);
    // Any bytes at all as one packet.
    void SendRaw(const std::string& bytes);

    bool connected = false;
    bool disconnected = false;
    std::vector<std::string> dumps;
    // Packets that were not stack dumps, as they came.
    std::vector<std::string> others;

private:
    void Service();

    _ENetHost* host = nullptr;
    _ENetPeer* engine = nullptr;
    std::size_t dumpsread = 0;
};

}  // namespace engine::test
