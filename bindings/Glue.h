#pragma once

// What the generated binding unit needs besides the engine headers of each package: the
// ordered type names, the global functions and the hand-written glue.

#include "scripting/ScriptTypes.h"

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <string>

// Registers the 65 script type names in their fixed order.
void tolua_engine_reg_types(lua_State* L);

namespace engine {

// The engine's "dofile" and "require" (see Interpreter::DoFile and Interpreter::Require).
bool ScriptDoFile(const std::string& path);
bool ScriptRequire(const std::string& path);

}  // namespace engine
