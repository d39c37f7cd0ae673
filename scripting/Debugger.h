#pragma once

#include "scripting/Breakpoints.h"

#include <string>

struct lua_State;
struct lua_Debug;

namespace engine {

class Client;

// The engine's end of the link to a remote script debugger: connecting and disconnecting with
// their waits, the breakpoints, the step mode and the message loop that serves the debugger's
// commands. Calling thread only; while it waits for the debugger nothing else runs.
class Debugger {
public:
    // Message ids: the dump goes to the debugger, the commands come from it.
    static constexpr int StackDump = -101;
    static constexpr int Continue = -104;
    static constexpr int StepLine = -105;
    static constexpr int StepCall = -106;
    static constexpr int StepReturn = -107;
    static constexpr int EditBreakpoints = -111;
    static constexpr int Pause = -112;

    // Stop at the next hook event of a kind.
    static constexpr int NoStep = 0;
    static constexpr int NextLine = 1;
    static constexpr int NextReturn = 2;
    static constexpr int NextCall = 3;

    // Milliseconds of script execution between two looks at the network.
    static constexpr int PollInterval = 200;

    // A new script state gets a new client: the old one is deleted and the link counts as down.
    static void ResetClient();
    static Client* GetClient();

    // Waits up to timeout ms (no limit for 0 or less) for the connection; false when it does
    // not come up or the attempt fails.
    static bool Connect(const std::string& host, int port, int timeout);
    // Waits up to timeout ms for the debugger's acknowledgement, then drops the connection;
    // true at once when not connected.
    static bool Disconnect(int timeout);
    static bool IsConnected();
    // Asks the client to connect again to the last address; does not wait.
    static bool Reconnect();

    static Breakpoints& GetBreakpoints();
    static int GetStepMode();
    static void SetStepMode(int mode);

    // Serves the debugger's messages with the application clock paused, until a continue, a
    // step command or a lost link; without wait also as soon as none is left.
    static void Update(bool wait);
    // Sends the dump of the moment and waits for the debugger; a dump that could not be sent
    // over a live link is reported instead, and nothing waits.
    static void Stop(const std::string& dump);
    // Looks at the network when PollInterval ms have passed since the last look.
    static void Poll();

    // The hook of every script state, for each call, return and line event: stops for a step
    // or a breakpoint, otherwise polls. Runs with or without a debugger.
    static void Hook(lua_State* L, lua_Debug* ar);
    // The dump of the script that runs now: the hooked one while a hook stops or polls, else
    // the interpreter's own state or the coroutine it runs. Building stops soon after the text
    // grows past limit bytes.
    static std::string GetStackDump(std::size_t limit = std::string::npos);
    // Stops with the dump of the script that runs now, built no longer than the link carries.
    static void StopHere();
};

}  // namespace engine
