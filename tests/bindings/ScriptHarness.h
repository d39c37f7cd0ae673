#pragma once

#include <string>
#include <vector>

struct lua_State;

namespace engine::test {

// Runs the engine's script tests: Lua files that check the bindings through the engine, each
// in a fresh state with a "test" table of helpers (see ScriptHarness.cpp) and the assertions
// of lua/support/Testing.lua, with the constants table of lua/support/Constants.lua.
class ScriptHarness {
public:
    // The test files: tests/bindings/lua/*.lua, by name.
    static std::vector<std::string> Files();
    // Runs one file; the lines it printed, and whether it ran to its end without an error.
    static bool Run(const std::string& name, std::vector<std::string>& lines);
    // The folder of the test files.
    static std::string Folder();
    // Adds the helpers for sounds, textures and windows to the "test" table.
    static void RegisterMediaHelpers(lua_State* L);
    // Adds the helpers that end entities and read their and their worlds' internals to the
    // "test" table.
    static void RegisterSceneHelpers(lua_State* L);
    // Adds the helpers that read back what a camera drew and what cameras and shapes hold.
    static void RegisterViewHelpers(lua_State* L);
};

}  // namespace engine::test
