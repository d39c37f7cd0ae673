#pragma once

#include <map>
#include <string>

namespace engine {

class Object;

// Process-wide services: the log, global hooks, callbacks and command-line properties.
class System {
public:
    static constexpr int PrintHook = 1;
    static constexpr int NavTileHook = 5;
    static constexpr int DebugErrorHook = 100;

    static void Print(const std::string& text);
    static void Print(const char* text);
    static void Print(int value);
    static void Print(long value);
    static void Print(unsigned long value);
    static void Print(float value);
    static void Print(double value);
    static void Print(Object* object);
    static void Print(Object& object);

    static void AddHook(int id, void* function);
    static void RemoveHook(int id, void* function);
    // Calls every hook under the id in registration order; one removed during the pass is not
    // called, and one added during it waits for the next (see HookWalk).
    static void CallHooks(int id);
    static void CallHooks(int id, const char* text);

    static void SetCallback(int kind, void* function);
    static void* GetCallback(int kind);

    static void ParseCommandLine(int argc, const char* const* argv);
    static std::string GetProperty(const std::string& key, const std::string& defaultvalue = "");
    // Only the command line fills the properties; tests reset them through this.
    static void ClearProperties();

    static int GetMemoryUsage();
    static std::string GetPlatformName();
    static void CollectGarbage();
    static void MessageBox(const std::string& text);
};

void Print(const std::string& text);
void Print(int value);
void Print(float value);
void Print(Object* object);

}  // namespace engine
