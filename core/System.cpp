/*
 * Implements System's process-wide services on one heap-allocated state that is never freed. The
 * state holds a multimap of hooks keyed by id, four callback slots, and a map of command-line
 * properties. Print writes a line to standard output, flushes it, then hands the text to every
 * PrintHook; MessageBox and the free Print functions all end there. Hook passes go through
 * HookWalk, and RemoveHook reports each removal to it so that a pass under way can account for it.
 */
#include "core/System.h"

#include "core/HookWalk.h"
#include "core/Object.h"
#include "core/ScriptHost.h"
#include "core/String.h"

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace engine {

namespace {

struct SystemState {
    std::multimap<int, void*> hooks;
    void* callbacks[4] = {nullptr, nullptr, nullptr, nullptr};
    std::map<std::string, std::string> properties;
};

SystemState& State() {
    // Never deleted, so the hooks and properties stay reachable from static destructors and exit
    // handlers.
    static SystemState* state = new SystemState;  // lives until the process ends
    return *state;
}

}  // namespace

void System::Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Runs after the flush, so the line is already on standard output whatever a hook does.
    CallHooks(PrintHook, text.c_str());
}

void System::Print(const char* text) { Print(std::string(text ? text : "")); }
void System::Print(int value) { Print(String::FromNumber(value)); }
void System::Print(long value) { Print(String::FromNumber(value)); }
void System::Print(unsigned long value) { Print(String::FromNumber(value)); }
void System::Print(float value) { Print(String::FromNumber(static_cast<double>(value))); }
void System::Print(double value) { Print(String::FromNumber(value)); }
// A null object prints whatever Object::GetAddress gives for null.
void System::Print(Object* object) { Print(object ? object->ToString() : Object::GetAddress(nullptr)); }
void System::Print(Object& object) { Print(object.ToString()); }

// Duplicates are kept as separate entries, and RemoveHook takes out only one per call.
void System::AddHook(int id, void* function) { State().hooks.emplace(id, function); }

void System::RemoveHook(int id, void* function) {
    auto [first, last] = State().hooks.equal_range(id);
    for (auto it = first; it != last; ++it) {
        if (it->second == function) {
            State().hooks.erase(it);
            // Called after the erase, with the state, id and function, so walks under way over
            // this id can adjust.
            HookWalk::Removed(&State(), id, function);
            return;
        }
    }
}

void System::CallHooks(int id) {
    HookWalk walk(&State(), State().hooks, id);
    while (void* function = walk.Next()) reinterpret_cast<void (*)()>(function)();
}

void System::CallHooks(int id, const char* text) {
    HookWalk walk(&State(), State().hooks, id);
    void* function = walk.Next();
    // With no hooks, no copy is made.
    if (!function) return;
    // The hooks share one temporary copy that none of them may keep.
    std::vector<char> copy(text, text + std::char_traits<char>::length(text) + 1);
    for (; function; function = walk.Next()) reinterpret_cast<void (*)(char*)>(function)(copy.data());
}

void System::SetCallback(int kind, void* function) {
    // Kinds are 1 to 4. Any other kind is ignored, and GetCallback answers null for it.
    if (kind >= 1 && kind <= 4) State().callbacks[kind - 1] = function;
}

void* System::GetCallback(int kind) {
    return kind >= 1 && kind <= 4 ? State().callbacks[kind - 1] : nullptr;
}

void System::ParseCommandLine(int argc, const char* const* argv) {
    std::string pending;
    bool haspending = false;
    // Starts at 1, skipping the program name.
    for (int n = 1; n < argc; ++n) {
        std::string argument = argv[n] ? argv[n] : "";
        // The argument after +key becomes its value even when it starts with - or +: "+name -x"
        // stores name as "-x".
        if (haspending) {
            State().properties[pending] = argument;
            haspending = false;
        } else if (argument.size() <= 1) {
            continue;
        } else if (argument[0] == '+') {
            pending = argument.substr(1);
            haspending = true;
        } else if (argument[0] == '-') {
            // -key stores "1"; a later -key or +key for the same key overwrites it.
            State().properties.insert_or_assign(argument.substr(1), std::string(1, '1'));
        }
    }
}

std::string System::GetProperty(const std::string& key, const std::string& defaultvalue) {
    auto it = State().properties.find(key);
    return it == State().properties.end() ? defaultvalue : it->second;
}

void System::ClearProperties() { State().properties.clear(); }

int System::GetMemoryUsage() {
    struct mallinfo2 info = mallinfo2();
    // Bytes in use from the heap plus blocks mapped separately, clamped so that a larger total
    // reads as INT_MAX instead of wrapping.
    size_t bytes = info.uordblks + info.hblkhd;
    return bytes > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}

std::string System::GetPlatformName() { return "Linux"; }

// Goes to the installed ScriptHost; with none installed, the default does nothing.
void System::CollectGarbage() { ScriptHost::Get()->CollectGarbage(); }

// A modal box would hang every run without a person at the screen: the text goes to the log.
void System::MessageBox(const std::string& text) { Print(text); }

// Free shorthands that forward to System::Print.
void Print(const std::string& text) { System::Print(text); }
void Print(int value) { System::Print(value); }
void Print(float value) { System::Print(value); }
void Print(Object* object) { System::Print(object); }

}  // namespace engine
