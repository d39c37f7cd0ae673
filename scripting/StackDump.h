#pragma once

#include <string>

struct lua_State;

namespace engine {

// The text the script debugger receives when execution stops: every level of the script call
// stack (outermost first, nested) with its locals, then the script's own globals.
class StackDump {
public:
    // Building stops soon after the text grows past limit bytes, leaving it cut short: a dump
    // longer than the link carries is not sent, and a table that holds itself could fill memory.
    static std::string Build(lua_State* L, std::size_t limit = std::string::npos);
    // The thread that runs now. A thread that resumed a coroutine waits in the resume's C frame,
    // its innermost level, which holds the coroutine as its first upvalue (a function made by
    // coroutine.wrap) or its first value (coroutine.resume); the coroutine runs, or waits in a
    // resume of its own, while it is neither suspended nor finished.
    static lua_State* RunningThread(lua_State* L);
    // The number of levels of the running script's call stack.
    static int CountLevels(lua_State* L);
    // A value as the dump shows it; tables down to depth levels, strings quoted when asked.
    static std::string ValueText(lua_State* L, int index, int depth, bool quote);
};

}  // namespace engine
