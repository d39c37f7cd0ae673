// A script calling a bound engine function ten million times, against the same loop calling
// a raw Lua C function that does the same work: read the object, push its reference count.

#include "core/FileSystem.h"
#include "core/Object.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace engine;

namespace {

constexpr int Calls = 10000000;

int RawRefCount(lua_State* L) {
    auto* box = static_cast<Object**>(lua_touserdata(L, 1));
    if (!box || !*box) return luaL_error(L, "object expected");
    lua_pushnumber(L, (*box)->GetRefCount());
    return 1;
}

// One state for the run, made in the data folder that holds its error handler.
void Prepare() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    std::string previous = FileSystem::GetCurrentDir();
    const char* data = std::getenv("ENGINE_DATA_DIR");
    FileSystem::ChangeDir(data ? data : "data");
    Interpreter::Reset();
    FileSystem::ChangeDir(previous);
    lua_register(Interpreter::GetState(), "RawRefCount", RawRefCount);
    static Object object;
    Interpreter::PushObject(&object);
    Interpreter::SetGlobal("object");
}

void RunLoop(benchmark::State& state, const char* loop) {
    Prepare();
    std::string code = std::string("local o, n = object, ") + std::to_string(Calls) + "\n" + loop;
    for (auto _ : state) {
        if (!Interpreter::ExecuteString(code)) state.SkipWithError("the loop failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Calls));
}

void RawCFunction(benchmark::State& state) {
    RunLoop(state, "local f = RawRefCount for i = 1, n do f(o) end");
}

void BoundFunction(benchmark::State& state) {
    RunLoop(state, "local f = o.GetRefCount for i = 1, n do f(o) end");
}

void BoundMethod(benchmark::State& state) {
    RunLoop(state, "for i = 1, n do o:GetRefCount() end");
}

BENCHMARK(RawCFunction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BoundFunction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BoundMethod)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
