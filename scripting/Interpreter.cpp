#include "scripting/Interpreter.h"

#include "core/Debug.h"
#include "core/Object.h"
#include "network/Client.h"
#include "scripting/Debugger.h"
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
InterpreterHost interpreterhost;

}  // namespace

void Interpreter::Reset() {
    if (state) lua_close(state);
    Debugger::ResetClient();
    state = luaL_newstate();
    luaL_openlibs(state);
    tolua_open(state);
    ScriptHost::Set(&interpreterhost);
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
    ScriptHost::Set(&interpreterhost);
    inscriptcall = flag;
}

bool Interpreter::Connect(const std::string& host, int port, int timeout) {
    return Debugger::Connect(host, port, timeout);
}

bool Interpreter::Disconnect(int timeout) { return Debugger::Disconnect(timeout); }

bool Interpreter::IsConnected() { return Debugger::IsConnected(); }

bool Interpreter::Reconnect() { return Debugger::Reconnect(); }

bool Interpreter::LoadBreakpoints(const std::string& path) { return Debugger::GetBreakpoints().Load(path); }

void Interpreter::AddBreakpoint(const std::string& file, int line) { Debugger::GetBreakpoints().Add(file, line); }

void Interpreter::RemoveBreakpoint(const std::string& file, int line) {
    Debugger::GetBreakpoints().Remove(file, line);
}

bool Interpreter::HasBreakpoint(const std::string& source, int line) {
    return Debugger::GetBreakpoints().Has(source, line);
}

std::string Interpreter::GetStackDump() { return ""; }

void Interpreter::UpdateDebugger(const std::string&, bool wait) { Debugger::Update(wait); }

void Interpreter::SendToDebugger(int id, const std::string& text) {
    if (Client* client = Debugger::GetClient()) client->Send(id, text, 3, 1);
}

}  // namespace engine
