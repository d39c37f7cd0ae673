#pragma once

#include <string>

struct lua_State;

namespace engine {

// The text the script debugger receives when execution stops: every level of the script call
// stack (outermost first, nested) with its locals, then the script's own globals.
class StackDump {
public:
    static std::string Build(lua_State* L);
    // The number of levels of the running script's call stack.
    static int CountLevels(lua_State* L);
    // A value as the dump shows it; tables down to depth levels, strings quoted when asked.
    static std::string ValueText(lua_State* L, int index, int depth, bool quote);
};

}  // namespace engine
