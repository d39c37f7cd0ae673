#include "scripting/Interpreter.h"

#include "core/Debug.h"
#include "core/Object.h"
#include "scripting/InterpreterHost.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

namespace engine {

namespace {

lua_State* state = nullptr;
bool inscriptcall = false;
InterpreterHost host;

}  // namespace

void Interpreter::Reset() {
    if (state) lua_close(state);
    state = luaL_newstate();
    luaL_openlibs(state);
    tolua_open(state);
    ScriptHost::Set(&host);
}

lua_State* Interpreter::GetState() {
    if (!state) Reset();
    return state;
}

long Interpreter::GetMemoryUsage() {
    if (!state) return 0;
    return lua_gc(state, LUA_GCCOUNT, 0) * 1024L + lua_gc(state, LUA_GCCOUNTB, 0);
}

int Interpreter::GetStackSize() { return lua_gettop(GetState()); }

void Interpreter::SetStackSize(int size) {
    lua_State* L = GetState();
    if (lua_gettop(L) < size) Debug::Error("Stack size error.");
    lua_settop(L, size);
}

void Interpreter::GetGlobal(const std::string& name) { lua_getglobal(GetState(), name.c_str()); }

bool Interpreter::IsTable(int index) { return lua_istable(GetState(), index); }

bool Interpreter::IsFunction(int index) { return lua_isfunction(GetState(), index); }

void Interpreter::PushValue(int index) { lua_pushvalue(GetState(), index); }

void Interpreter::PushNull() { lua_pushnil(GetState()); }

void Interpreter::SetTable(int index) { lua_settable(GetState(), index); }

void Interpreter::PushObject(Object* object, bool ownership) {
    lua_State* L = GetState();
    std::string type = object->GetClassName();
    // The bindings register a metatable per type name; pushing a type they do not know would
    // crash inside them, and the object is still a usable key as a plain pointer.
    luaL_getmetatable(L, type.c_str());
    bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) {
        lua_pushlightuserdata(L, object);
        return;
    }
    tolua_pushusertype(L, object, type.c_str());
    if (ownership) tolua_register_gc(L, lua_gettop(L));
}

void Interpreter::PushObject(Object* object) {
    if (!object) {
        PushNull();
        return;
    }
    PushObject(object, false);
}

bool Interpreter::Invoke(int arguments, int results, int handler) {
    lua_State* L = GetState();
    bool outer = inscriptcall;
    inscriptcall = true;
    int status = lua_pcall(L, arguments, results, handler);
    inscriptcall = outer;
    if (status != 0) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void Interpreter::CollectGarbage() {
    if (state) lua_gc(state, LUA_GCCOLLECT, 0);
}

bool Interpreter::InScriptCall() { return inscriptcall; }

void Interpreter::SetInScriptCall(bool flag) {
    ScriptHost::Set(&host);
    inscriptcall = flag;
}

bool Interpreter::IsConnected() { return false; }

std::string Interpreter::GetStackDump() { return ""; }

void Interpreter::UpdateDebugger(const std::string&, bool) {}

void Interpreter::SendToDebugger(int, const std::string&) {}

}  // namespace engine
