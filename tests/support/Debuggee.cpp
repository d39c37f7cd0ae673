// A program that starts as the demonstration does, runs one script (the "script" property)
// under the script debugger and ends: the debugger tests drive it as a child process. It
// prints how far the application clock and the system timer moved while the script ran.
#include "Main.h"

#include "core/String.h"
#include "core/System.h"
#include "core/Time.h"
#include "scripting/Interpreter.h"

using namespace engine;

int main(int argc, char* argv[]) {
    System::ParseCommandLine(argc, argv);
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&DebugErrorCallback));
    if (!ConnectDebugger()) return 0;
    Time::Update();
    int clock = Time::GetCurrent();
    int timer = Time::Millisecs();
    Interpreter::ExecuteFile(System::GetProperty("script"));
    Time::Update();
    System::Print("clock " + String::FromNumber(Time::GetCurrent() - clock) + " timer " +
                  String::FromNumber(Time::Millisecs() - timer));
    DisconnectDebugger();
    return 0;
}
