// A script calling a bound engine function ten million times, against the same loop calling
// a raw Lua C function that does the same work: read the object, push its reference count.
// Then Vec3 arithmetic and field reads against the same on plain Lua tables.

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

// Vec3 arithmetic in a script loop, against the same arithmetic on Lua tables of three numbers:
// each step makes two new values (a scaled one and a sum) and drops the old sum.
constexpr int Steps = 1000000;

void RunSteps(benchmark::State& state, const char* loop) {
    Prepare();
    std::string code = std::string("local n = ") + std::to_string(Steps) + "\n" + loop;
    for (auto _ : state) {
        if (!Interpreter::ExecuteString(code)) state.SkipWithError("the loop failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Steps));
}

void LuaTableArithmetic(benchmark::State& state) {
    RunSteps(state,
             "local s, v = {0, 0, 0}, {1, 2, 3}\n"
             "for i = 1, n do\n"
             "  local m = {v[1] * 0.5, v[2] * 0.5, v[3] * 0.5}\n"
             "  s = {s[1] + m[1], s[2] + m[2], s[3] + m[3]}\n"
             "end");
}

void Vec3Arithmetic(benchmark::State& state) {
    RunSteps(state,
             "local s, v = Vec3(0, 0, 0), Vec3(1, 2, 3)\n"
             "for i = 1, n do s = s + v * 0.5 end");
}

// Reading a field: a Vec3's x, against a plain Lua table's first number.
void LuaTableField(benchmark::State& state) {
    RunSteps(state, "local v, s = {1, 2, 3}, 0\nfor i = 1, n do s = s + v[1] end");
}

void Vec3Field(benchmark::State& state) {
    RunSteps(state, "local v, s = Vec3(1, 2, 3), 0\nfor i = 1, n do s = s + v.x end");
}

BENCHMARK(RawCFunction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BoundFunction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BoundMethod)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LuaTableArithmetic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Vec3Arithmetic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LuaTableField)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Vec3Field)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
