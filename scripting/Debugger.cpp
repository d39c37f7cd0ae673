#include "scripting/Debugger.h"

#include "core/String.h"
#include "core/System.h"
#include "core/Time.h"
#include "graphics/Window.h"
#include "network/Address.h"
#include "network/Client.h"
#include "network/Message.h"
#include "network/Peer.h"
#include "scripting/Interpreter.h"
#include "scripting/StackDump.h"

extern "C" {
#include <lua.h>
}

#include <memory>

namespace engine {

namespace {

Client* client = nullptr;
bool connected = false;
int stepmode = Debugger::NoStep;
int lastpoll = 0;
Address address;
Breakpoints breakpoints;
// The script thread whose hook stopped or polls, while it does.
lua_State* stoppedstate = nullptr;

// Runs the wait loop: calls the step until it says the wait is over, sleeping 1 ms whenever
// it asks for another look; false when the time limit (none for 0 or less) passed first.
template <typename Step>
bool WaitFor(int timeout, Step step) {
    int start = Time::Millisecs();
    for (;;) {
        std::unique_ptr<Message> message(client->Update(0));
        if (step(message.get())) return true;
        if (timeout > 0 && Time::Since(start) > timeout) return false;
        Time::Delay(1);
    }
}

// The longest dump the link carries: building one stops soon after, as more cannot be sent.
std::size_t LargestDump() { return client ? client->LargestText() : 0; }

}  // namespace

void Debugger::ResetClient() {
    delete client;
    client = nullptr;
    connected = false;
    client = Client::Create();
}

Client* Debugger::GetClient() { return client; }

bool Debugger::Connect(const std::string& host, int port, int timeout) {
    lastpoll = Time::Millisecs();
    Interpreter::GetState();
    if (!client) ResetClient();
    // Cut to 16 bits, a number past the port range would name another port and reach whatever
    // listens there.
    if (port < 0 || port > 0xFFFF) return false;
    address = Address(host, static_cast<unsigned short>(port));
    if (!client->Connect(address)) return false;
    bool refused = false;
    bool up = WaitFor(timeout, [&](Message* message) {
        if (!message) return false;
        if (message->id == Message::Connected) return true;
        // The library gave up on the attempt: waiting longer cannot help.
        refused = message->id == Message::Disconnected;
        return refused;
    });
    connected = up && !refused;
    return connected;
}

bool Debugger::Disconnect(int timeout) {
    if (!connected) return true;
    client->Disconnect(false);
    // An attempt not yet answered (after Reconnect) ends at once, and no notice will come to
    // end the wait: nothing acknowledged it, as when the debugger does not answer.
    Peer* server = client->serverpeer;
    const bool ended = !server || !server->IsAttached();
    bool acknowledged = !ended && WaitFor(timeout, [](Message* message) {
        return message && message->id == Message::Disconnected;
    });
    if (!acknowledged) client->Disconnect(true);
    connected = false;
    return acknowledged;
}

bool Debugger::IsConnected() { return connected; }

bool Debugger::Reconnect() { return client && client->Connect(address) != nullptr; }

Breakpoints& Debugger::GetBreakpoints() { return breakpoints; }

int Debugger::GetStepMode() { return stepmode; }

void Debugger::SetStepMode(int mode) { stepmode = mode; }

void Debugger::Update(bool wait) {
    if (!connected) return;
    bool paused = Time::IsPaused();
    Time::Pause();
    bool finished = false;
    while (!finished) {
        std::unique_ptr<Message> message(client->Update(0));
        if (!message) {
            if (!wait) break;
            Time::Delay(1);
            continue;
        }
        switch (message->id) {
            case EditBreakpoints:
                breakpoints.Apply(Breakpoints::ReadEdits(message->data));
                break;
            case Pause:
                if (wait) {
                    // Already stopped: the debugger gets the dump again and the wait goes on,
                    // so repeated requests cannot nest stops without end.
                    const std::size_t largest = LargestDump();
                    std::string dump = GetStackDump(largest);
                    if (dump.size() <= largest) client->Send(StackDump, dump, 3, 1);
                } else {
                    StopHere();
                }
                break;
            case StepLine:
                stepmode = NextLine;
                finished = true;
                break;
            case StepCall:
                stepmode = NextCall;
                finished = true;
                break;
            case StepReturn:
                stepmode = NextReturn;
                finished = true;
                break;
            case Continue:
                if (Window* window = Window::GetCurrent()) window->Activate();
                stepmode = NoStep;
                finished = true;
                break;
            case Message::Disconnected:
                connected = false;
                finished = true;
                break;
            default:
                break;
        }
        if (!finished) Time::Delay(1);
    }
    if (!paused) Time::Resume();
}

void Debugger::Stop(const std::string& dump) {
    // Without a link the send fails quietly and the wait returns at once. A dump longer than
    // the link carries may have been cut short while it was built, and never goes out.
    const std::size_t largest = LargestDump();
    const bool fits = dump.size() <= largest;
    bool sent = fits && client && client->Send(StackDump, dump, 3, 1);
    if (!sent && connected) {
        // A dump the link refuses (a global string of tens of megabytes outgrows the largest
        // packet) never tells the debugger it stopped, so it would send nothing to end a wait.
        std::string size =
            fits ? String::FromNumber(dump.size()) : "more than " + String::FromNumber(largest);
        System::Print("Error: Failed to send a stack dump of " + size + " bytes to the debugger.");
        return;
    }
    Update(true);
}

void Debugger::StopHere() { Stop(GetStackDump(LargestDump())); }

void Debugger::Poll() {
    // Every script call, return and line comes here: with no debugger there is nothing to look
    // at, and the clock is not read. Connecting starts the interval again.
    if (!connected || Time::Since(lastpoll) < PollInterval) return;
    lastpoll = Time::Millisecs();
    Update(false);
}

void Debugger::Hook(lua_State* L, lua_Debug* ar) {
    int event = ar->event;
    bool step = (stepmode == NextCall && event == LUA_HOOKCALL) ||
                (stepmode == NextLine && event == LUA_HOOKLINE) ||
                (stepmode == NextReturn && (event == LUA_HOOKRET || event == LUA_HOOKTAILRET));
    bool stop = step;
    if (step) {
        stepmode = NoStep;
    } else if (event == LUA_HOOKLINE) {
        // Lua fills the current line of line events itself; the source is looked up only on
        // lines that hold a breakpoint somewhere.
        if (breakpoints.AnyAt(ar->currentline)) {
            lua_getinfo(L, "S", ar);
            stop = breakpoints.Has(ar->source, ar->currentline);
        }
    }
    // A pause that the poll serves dumps the hooked thread too, which may be a coroutine.
    lua_State* outer = stoppedstate;
    stoppedstate = L;
    if (stop) {
        Stop(StackDump::Build(L, LargestDump()));
    } else {
        Poll();
    }
    stoppedstate = outer;
}

std::string Debugger::GetStackDump(std::size_t limit) {
    return StackDump::Build(
        stoppedstate ? stoppedstate : StackDump::RunningThread(Interpreter::GetState()), limit);
}

}  // namespace engine
