// The cost of the script debugger's hook, which every script state carries whether or not a
// debugger is attached: the same loop of lines, calls and returns in the engine's state,
// against a bare Lua state without a hook and with an empty one. A breakpoint is set on a line the loop never
// reaches, so each line event takes the breakpoint lookup.

#include "core/FileSystem.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace engine;

namespace {

constexpr int Iterations = 1000000;

const std::string Loop = "local function f(x) return x + 1 end\n"
                         "local s = 0\n"
                         "for i = 1, " + std::to_string(Iterations) + " do\n"
                         "  s = f(s)\n"
                         "end\n";

void Run(benchmark::State& state, lua_State* L) {
    for (auto _ : state) {
        if (luaL_loadbuffer(L, Loop.data(), Loop.size(), "loop") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError("the loop failed");
            lua_settop(L, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Iterations));
}

void WithTheDebugHook(benchmark::State& state) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        std::string previous = FileSystem::GetCurrentDir();
        const char* data = std::getenv("ENGINE_DATA_DIR");
        FileSystem::ChangeDir(data ? data : "data");
        Interpreter::Reset();
        FileSystem::ChangeDir(previous);
        Interpreter::AddBreakpoint("\\elsewhere.lua", 99);
    }
    Run(state, Interpreter::GetState());
}

void RawWithoutAHook(benchmark::State& state) {
    static lua_State* L = [] {
        lua_State* raw = luaL_newstate();
        luaL_openlibs(raw);
        return raw;
    }();
    Run(state, L);
}

// The same bare state with a hook that does nothing: what Lua's own hook calls cost.
void RawWithAnEmptyHook(benchmark::State& state) {
    static lua_State* L = [] {
        lua_State* raw = luaL_newstate();
        luaL_openlibs(raw);
        lua_sethook(raw, [](lua_State*, lua_Debug*) {}, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
        return raw;
    }();
    Run(state, L);
}

}  // namespace

BENCHMARK(RawWithoutAHook)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWithAnEmptyHook)->Unit(benchmark::kMillisecond);
BENCHMARK(WithTheDebugHook)->Unit(benchmark::kMillisecond);
