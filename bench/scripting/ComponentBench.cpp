// The engine calling a script component's function by name, against the same protected call
// made straight through the Lua C API: the error handler, the instance table looked up in
// componenttable, the function field, self, the call.

#include "core/FileSystem.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lua.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace engine;

namespace {

constexpr int Calls = 100000;

// One state and one component for the run; the script counts its calls.
Component* Prepare() {
    static Component* component = nullptr;
    if (component) return component;
    std::string previous = FileSystem::GetCurrentDir();
    const char* data = std::getenv("ENGINE_DATA_DIR");
    FileSystem::ChangeDir(data ? data : "data");
    Interpreter::Reset();
    FileSystem::ChangeDir(previous);
    GraphicsDriver::SetCurrent(new OpenGL2GraphicsDriver);
    std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/benchcounter.lua";
    std::ofstream(path) << "Script.n = 0\nfunction Script:UpdateWorld() self.n = self.n + 1 end\n";
    component = Component::Load(path);
    std::remove(path.c_str());
    return component;
}

void EngineCall(benchmark::State& state) {
    Component* component = Prepare();
    if (!component) return state.SkipWithError("the script did not load");
    for (auto _ : state) {
        for (int n = 0; n < Calls; ++n) component->CallFunction("UpdateWorld");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Calls));
}

void RawCall(benchmark::State& state) {
    Component* component = Prepare();
    if (!component) return state.SkipWithError("the script did not load");
    lua_State* L = Interpreter::GetState();
    int base = lua_gettop(L);
    // The component's script value, pushed once the way the engine pushes it.
    component->PushToLua(false);
    int key = lua_gettop(L);
    for (auto _ : state) {
        for (int n = 0; n < Calls; ++n) {
            lua_getglobal(L, "LuaErrorHandler");
            int handler = lua_gettop(L);
            lua_getglobal(L, "componenttable");
            lua_pushvalue(L, key);
            lua_gettable(L, -2);
            lua_getfield(L, -1, "UpdateWorld");
            lua_pushvalue(L, -2);
            lua_pcall(L, 1, 0, handler);
            lua_settop(L, key);
        }
    }
    lua_settop(L, base);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Calls));
}

BENCHMARK(RawCall)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineCall)->Unit(benchmark::kMillisecond);

}  // namespace
