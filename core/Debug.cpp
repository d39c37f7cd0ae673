#include "core/Debug.h"

#include "core/ScriptHost.h"
#include "core/String.h"
#include "core/System.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {
// Atomic: an error may be raised on a worker thread.
std::atomic<int> errors = 0;
}  // namespace

int Debug::CountErrors() { return errors; }

void Debug::Error(const std::string& message) {
    // First: a hook may end the process, and what is still open then wants to know.
    ++errors;
    if (void* callback = System::GetCallback(2)) {
        std::vector<char> copy(message.begin(), message.end());
        copy.push_back('\0');
        reinterpret_cast<void (*)(char*)>(callback)(copy.data());
    }
    System::CallHooks(System::DebugErrorHook, message.c_str());

    if (ScriptHost::Get()->InScriptCall()) {
        if (String::Left(message, 10) == "Lua Error:") {
            System::Print(message);
        } else {
            System::Print("Error: " + message);
        }
        Stop();
        std::fflush(stdout);
        std::exit(1);
    }
    System::Print("Error: " + message);
    throw DebugError("Error: " + message);
}

void Debug::Assert(bool condition, const std::string& message) {
    if (!condition) Error(message);
}

void Debug::Stop(const std::string&) {
    ScriptHost* scripts = ScriptHost::Get();
    if (!scripts->InScriptCall() || !scripts->IsDebuggerConnected()) return;
    System::Print("Sending stack to debugger...");
    scripts->SendStackToDebugger();
}

}  // namespace engine
