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

    // The default wait: long, as a child starting on a loaded machine (under the sanitizers)
    // may take many seconds to get as far as connecting; the waits end as soon as what they
    // wait for comes.
    static constexpr int Patience = 180000;

    // Services the host for up to ms, returning early once the condition holds; the
    // condition is also given a chance to poll other things (a child's output).
    bool Until(const std::function<bool()>& done, int ms = Patience);
    bool WaitConnected(int ms = Patience);
    bool WaitDisconnected(int ms = Patience);
    // The next stack dump, without its NUL; false when none came in time.
    bool WaitDump(std::string& dump, int ms = Patience);

    // A command without payload: continue, a step or a pause request.
    void Send(int id);
    void SendEdits(const std::vector<Edit>& edits);
    // Any bytes at all as one packet.
    void SendRaw(const std::string& bytes);
    // Asks the engine to close the link.
    void Disconnect();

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
