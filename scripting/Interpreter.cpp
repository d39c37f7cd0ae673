#include "scripting/Interpreter.h"

#include "scripting/ScriptTypes.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Object.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "math/AABB.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "network/Client.h"
#include "scripting/Debugger.h"
#include "scripting/InterpreterHost.h"
#include "scripting/StackDump.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

#include <memory>

// Generated from the package files in bindings/: registers every script class of the engine.
int tolua_engine_open(lua_State* L);

namespace engine {

namespace {

lua_State* state = nullptr;
int generation = 0;
int componenttableref = LUA_NOREF;
bool inscriptcall = false;
InterpreterHost interpreterhost;
std::map<std::string, bool> loadedfiles;
std::map<std::string, bool> builtinnames;

// Global names that the debugger's dump leaves out even before the state exists.
const char* const FixedNames[] = {"componenttable", "scriptbasetable", "entityscripttable",
                                  "Vec2", "Vec3", "Vec4", "Mat3", "Mat4", "AABB", "Window",
                                  "Buffer", "Context", "World", "Entity", "Model", "Camera",
                                  "Pivot", "Material", "Shader"};

// The text of a table key: a string is itself, a number its decimal text. Read from a copy,
// as converting the key in place would derail the table walk.
std::string KeyText(lua_State* L, int index) {
    lua_pushvalue(L, index);
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* data = lua_tolstring(L, -1, &length);
        text.assign(data, length);
    }
    lua_pop(L, 1);
    return text;
}

// A whole file through the engine's file system (packages included), NULs kept. False when
// it cannot be opened.
bool ReadText(const std::string& real, std::string& text) {
    std::unique_ptr<Stream, void (*)(Stream*)> stream(FileSystem::ReadFile(real),
                                                      [](Stream* s) { s->Release(); });
    if (!stream) return false;
    int size = stream->GetSize() - stream->GetPos();
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0) stream->Read(text.data(), size);
    return true;
}

// Misuse of the stack: a script that called in gets a script error it can catch; engine code
// gets the engine's error. Under a registered function's guard the error leaves by an
// exception, which unwinds the glue's frames; elsewhere texts stay plain: a script error
// skips the destructors above it.
[[noreturn]] void StackError(lua_State* L, const char* text) {
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar)) {
        if (ScriptTypes::InGuard(L)) {
            // Where the script called from, as luaL_error would put it.
            luaL_where(L, 1);
            lua_pushstring(L, text);
            lua_concat(L, 2);
            throw ScriptTypes::PendingError();
        }
        luaL_error(L, "%s", text);
    }
    Debug::Error(text);
}

// An index that names a value on the stack. The lowest int has no negation: compared as is.
lua_State* AtIndex(int index) {
    lua_State* L = Interpreter::GetState();
    int top = lua_gettop(L);
    if (index == 0 || index > top || index < -top) StackError(L, "Stack index out of range.");
    return L;
}

// An index to read: above the top reads as nil, below the bottom is refused.
lua_State* ReadAt(int index) {
    lua_State* L = Interpreter::GetState();
    if (index == 0 || index < -lua_gettop(L)) StackError(L, "Stack index out of range.");
    return L;
}

// Room for values to push.
lua_State* WithRoom(int count = 1) {
    lua_State* L = Interpreter::GetState();
    if (!lua_checkstack(L, count)) StackError(L, "Stack overflow.");
    return L;
}

// Protected body of CollectGarbage.
int FullCollection(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// Protected body of TrySetField: table, key, value.
int SetFieldCall(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// Protected body of TryGetField: table, key.
int GetFieldCall(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Message handler of the engine's lookups: an error value that is not text (a script raising a
// table) is reported by its type name, as the collector's are; the report takes text only.
int LookupErrorText(lua_State* L) {
    if (!lua_isstring(L, 1)) lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

// Pseudo-indices (the globals) stay as they are.
int Absolute(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// A field's name as its key, all of it: the C form of the name would end it at a zero byte and
// name another field.
void PushName(lua_State* L, const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
}

// The store of TrySetField, without the raise of an engine error: the value on top goes into
// the field of the table at the index under protection. False when a metamethod refused it.
bool StoreField(lua_State* L, const std::string& name, int index) {
    int table = Absolute(L, index);
    WithRoom(4);
    lua_pushcfunction(L, SetFieldCall);
    lua_pushvalue(L, table);
    PushName(L, name);
    lua_pushvalue(L, -4);
    bool done = lua_pcall(L, 3, 0, 0) == 0;
    lua_pop(L, done ? 1 : 2);
    return done;
}

// A table read, or with store a store of the value on top, that may run a script's
// metamethod. It runs under protection: under a running guarded function an error raised
// leaves by the guard, not through the glue; elsewhere an engine error leaves past the
// interpreter's frames. The key is the name, or without one the value on
// top (below the value for a store).
void Access(lua_State* L, int index, const std::string* name, bool store) {
    int table = Absolute(L, index);
    bool guarded = ScriptTypes::InGuard(L);
    // A table without a metatable runs no script: no protection needed.
    bool plain = false;
    if (!guarded && lua_istable(L, table)) {
        WithRoom();
        plain = !lua_getmetatable(L, table);
        if (!plain) lua_pop(L, 1);
    }
    if (plain) {
        if (name) {
            PushName(L, *name);
            if (store) lua_insert(L, -2);
        }
        store ? lua_settable(L, table) : lua_gettable(L, table);
        return;
    }
    int values = store ? 2 : 1;
    WithRoom(values + 2);
    int top = lua_gettop(L);
    lua_pushcfunction(L, store ? SetFieldCall : GetFieldCall);
    lua_pushvalue(L, table);
    name ? PushName(L, *name) : lua_pushvalue(L, -2 - values);
    if (store) lua_pushvalue(L, -4);
    if (lua_pcall(L, values + 1, store ? 0 : 1, 0) != 0) {
        if (guarded) throw ScriptTypes::PendingError();
        // An engine error of the metamethod comes out past the interpreter; a script error
        // goes on where the plain access would have sent it.
        ScriptTypes::RaiseEngineError(L, top);
        lua_error(L);
    }
    // The operation's own key and value go, as the plain one takes them.
    if (store) {
        lua_pop(L, name ? 1 : 2);
    } else if (!name) {
        lua_remove(L, -2);
    }
}

}  // namespace

void Interpreter::Reset() {
    lua_Debug ar;
    // Closing the state under a running script would pull its stack from under it.
    if (state && lua_getstack(state, 0, &ar)) StackError(state, "Interpreter reset while a script runs.");
    // Finalisers that run while the old state closes work on it, as in any collection: with
    // no state they made a new one, which this reset then dropped.
    if (state) {
        lua_close(state);
        state = nullptr;
        ScriptTypes::RaiseEngineError();
    }
    builtinnames.clear();
    loadedfiles.clear();
    // The debugger's client goes with the old state (the link is down) and a new one comes.
    Debugger::ResetClient();
    System::Print("Initializing Lua...");
    for (const char* name : FixedNames) builtinnames[name] = true;

    state = luaL_newstate();
    ++generation;
    lua_sethook(state, DebugHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    lua_atpanic(state, PanicHandler);
    luaL_openlibs(state);
    tolua_open(state);
    ScriptHost::Set(&interpreterhost);
    tolua_engine_open(state);
    ScriptTypes::GuardHandlers(state);

    int base = GetStackSize();
    GetGlobal("_G");
    if (IsTable(-1)) {
        lua_pushnil(state);
        while (lua_next(state, -2) != 0) {
            builtinnames[KeyText(state, -2)] = true;
            lua_pop(state, 1);
        }
    }
    SetStackSize(base + 1);
    for (const char* name : {"componenttable", "scriptbasetable", "entityscripttable"}) {
        NewTable();
        SetGlobal(name);
    }
    GetGlobal("componenttable");
    componenttableref = luaL_ref(state, LUA_REGISTRYINDEX);
    SetStackSize(base);
    Debug::Assert(base == 0);

    ExecuteFile("Scripts/Error.lua");
    GetGlobal("LuaErrorHandler");
    Debug::Assert(IsFunction(1));
}

lua_State* Interpreter::GetState() {
    if (!state) Reset();
    return state;
}

int Interpreter::GetGeneration() { return generation; }

int Interpreter::GetStackSize() { return lua_gettop(GetState()); }

void Interpreter::SetStackSize(int size) {
    lua_State* L = GetState();
    if (size < 0 || lua_gettop(L) < size) StackError(L, "Stack size error.");
    lua_settop(L, size);
    if (lua_gettop(L) != size) StackError(L, "Stack size error.");
}

void Interpreter::Pop(int count) {
    lua_State* L = GetState();
    if (count < 0 || count > lua_gettop(L)) StackError(L, "Stack size error.");
    lua_pop(L, count);
}

void Interpreter::PushValue(int index) {
    AtIndex(index);
    lua_pushvalue(WithRoom(), index);
}

void Interpreter::Remove(int index) { lua_remove(AtIndex(index), index); }

void Interpreter::NewTable() { lua_newtable(WithRoom()); }

void Interpreter::GetTable(int index) { Access(AtIndex(index), index, nullptr, false); }

void Interpreter::SetTable(int index) {
    lua_State* L = AtIndex(index);
    if (lua_gettop(L) < 2) StackError(L, "Stack size error.");
    Access(L, index, nullptr, true);
}

void Interpreter::GetField(const std::string& name, int index) {
    AtIndex(index);
    Access(WithRoom(), index, &name, false);
}

void Interpreter::SetField(const std::string& name, int index) {
    Access(AtIndex(index), index, &name, true);
}

bool Interpreter::TrySetField(const std::string& name, int index) {
    lua_State* L = AtIndex(index);
    if (lua_gettop(L) < 2) StackError(L, "Stack size error.");
    bool done = StoreField(L, name, index);
    ScriptTypes::RaiseEngineError(L, lua_gettop(L));
    return done;
}

bool Interpreter::TryGetField(const std::string& name, int index) {
    lua_State* L = AtIndex(index);
    int table = Absolute(L, index);
    WithRoom(4);
    // A field the table holds itself, or a miss that no __index answers, runs no script
    // code: the lookups of every frame take this way.
    if (lua_istable(L, table)) {
        PushName(L, name);
        lua_rawget(L, table);
        if (!lua_isnil(L, -1) || !lua_getmetatable(L, table)) return true;
        lua_pushstring(L, "__index");
        lua_rawget(L, -2);
        bool answered = !lua_isnil(L, -1);
        lua_pop(L, answered ? 3 : 2);
        if (!answered) return true;
    }
    lua_pushcfunction(L, LookupErrorText);
    lua_pushcfunction(L, GetFieldCall);
    lua_pushvalue(L, table);
    PushName(L, name);
    bool found = Invoke(2, 1, -4);
    lua_remove(L, -2);
    return found;
}

void Interpreter::GetGlobal(const std::string& name) {
    Access(WithRoom(), LUA_GLOBALSINDEX, &name, false);
}

void Interpreter::SetGlobal(const std::string& name) {
    lua_State* L = GetState();
    if (lua_gettop(L) < 1) StackError(L, "Stack size error.");
    Access(L, LUA_GLOBALSINDEX, &name, true);
}

bool Interpreter::TryGetGlobal(const std::string& name) {
    lua_State* L = WithRoom();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    bool found = TryGetField(name, -1);
    lua_remove(L, -2);
    return found;
}

bool Interpreter::TrySetGlobal(const std::string& name) {
    lua_State* L = GetState();
    if (lua_gettop(L) < 1) StackError(L, "Stack size error.");
    WithRoom();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_insert(L, -2);
    bool done = StoreField(L, name, -2);
    lua_pop(L, 1);
    ScriptTypes::RaiseEngineError(L, lua_gettop(L));
    return done;
}

void Interpreter::PushComponentTable() {
    lua_State* L = WithRoom();
    lua_rawgeti(L, LUA_REGISTRYINDEX, componenttableref);
}

void Interpreter::PushNull() { lua_pushnil(WithRoom()); }

void Interpreter::PushBool(bool value) { lua_pushboolean(WithRoom(), value); }

void Interpreter::PushFloat(float value) { lua_pushnumber(WithRoom(), value); }

void Interpreter::PushInt(int value) {
    lua_pushnumber(WithRoom(), Math::Round(static_cast<float>(value)));
}

void Interpreter::PushString(const std::string& text) { lua_pushstring(WithRoom(), text.c_str()); }

void Interpreter::PushCObject(void* pointer) { lua_pushlightuserdata(WithRoom(), pointer); }

void Interpreter::PushObject(Object* object) {
    if (!object) {
        PushNull();
        return;
    }
    object->PushToLua(false);
}

void Interpreter::PushObject(Object* object, bool ownership) {
    lua_State* L = WithRoom(2);
    if (!object) {
        lua_pushnil(L);
        return;
    }
    ScriptTypes::Push(L, object, ScriptTypes::NameOf(L, object));
    if (ownership) ScriptTypes::RegisterCollected(L, lua_gettop(L));
}

void Interpreter::PushVec2(const Vec2& value) { PushObject(new Vec2(value), true); }

void Interpreter::PushVec3(const Vec3& value) { PushObject(new Vec3(value), true); }

void Interpreter::PushVec4(const Vec4& value) { PushObject(new Vec4(value), true); }

void Interpreter::PushMat3(const Mat3& value) { PushObject(new Mat3(value), true); }

void Interpreter::PushMat4(const Mat4& value) { PushObject(new Mat4(value), true); }

void Interpreter::PushAABB(const AABB& value) { PushObject(new AABB(value.min, value.max), true); }

bool Interpreter::IsString(int index) { return lua_isstring(ReadAt(index), index); }

bool Interpreter::IsBool(int index) { return lua_isboolean(ReadAt(index), index); }

bool Interpreter::IsFunction(int index) { return lua_isfunction(ReadAt(index), index); }

bool Interpreter::IsTable(int index) { return lua_istable(ReadAt(index), index); }

bool Interpreter::IsObject(int index) { return lua_isuserdata(ReadAt(index), index); }

std::string Interpreter::ToString(int index) {
    lua_State* L = ReadAt(index);
    if (!lua_isstring(L, index)) {
        Debug::Error("Lua index " + String::FromNumber(index) + " is not a string.");
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

bool Interpreter::ToBool(int index) { return lua_toboolean(ReadAt(index), index); }

Object* Interpreter::ToObject(int index) { return ScriptTypes::ToObject(ReadAt(index), index); }

void Interpreter::CheckError() { Debug::Assert(IsFunction(1)); }

void Interpreter::CollectGarbage() {
    if (!state) return;
    // Finalisers run on the thread that collects: the script's that runs now, so that an error
    // one raises reaches that script's own protection (a coroutine's resume), not the main
    // thread's past the coroutine, which would stay unresumable.
    lua_State* L = StackDump::RunningThread(state);
    int top = lua_gettop(L);
    bool failed = lua_checkstack(L, 2) && lua_cpcall(L, FullCollection, nullptr) != 0;
    ScriptTypes::CollectorStarted();
    ScriptTypes::RaiseEngineError(L, top);
    if (!failed) return;
    if (ScriptTypes::InGuard(L)) throw ScriptTypes::PendingError();
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar)) lua_error(L);
    // No script to hand the error to: a panic would end the process.
    if (lua_isstring(L, -1)) {
        ReportError();
    } else {
        System::Print(std::string("Lua Error: ") + luaL_typename(L, -1));
    }
    lua_pop(L, 1);
}

long Interpreter::GetMemoryUsage() {
    if (!state) return 0;
    return lua_gc(state, LUA_GCCOUNT, 0) * 1024L + lua_gc(state, LUA_GCCOUNTB, 0);
}

bool Interpreter::ExecuteFile(const std::string& path) { return ExecuteFile(path, path); }

bool Interpreter::ExecuteFile(const std::string& name, const std::string& file) {
    int base = GetStackSize();
    std::string real = FileSystem::RealPath(name);
    loadedfiles[String::Lower(real)] = true;
    System::Print("Executing file \"" + real + "\"");
    std::string text;
    if (!ReadText(file == name ? real : FileSystem::RealPath(file), text)) {
        System::Print("Error: Failed to read file \"" + real + "\".");
        return false;
    }
    bool result = false;
    lua_State* L = GetState();
    // Named by the bare path, the chunk reads as a string chunk: [string "/path"]:line:
    if (luaL_loadbuffer(L, text.data(), text.size(), real.c_str()) == 0) {
        result = Invoke(0, 0, 0);
    } else {
        ReportError();
    }
    SetStackSize(base);
    return result;
}

bool Interpreter::ExecuteString(const std::string& code) {
    int base = GetStackSize();
    lua_State* L = GetState();
    bool result = false;
    if (luaL_loadbuffer(L, code.data(), code.size(), "") == 0) {
        result = Invoke(0, 0, 0);
    } else {
        ReportError();
    }
    SetStackSize(base);
    return result;
}

bool Interpreter::EvaluateString(const std::string& code) {
    int base = GetStackSize();
    lua_State* L = GetState();
    bool result = luaL_loadbuffer(L, code.data(), code.size(), "") == 0;
    if (!result) System::Print("Lua:" + ToString(-1));
    SetStackSize(base);
    return result;
}

bool Interpreter::EvaluateFile(const std::string& path) {
    GetState();
    std::string text;
    if (!ReadText(FileSystem::RealPath(path), text)) return false;
    return EvaluateString(text);
}

bool Interpreter::Invoke(int arguments, int results, int handler) {
    lua_State* L = GetState();
    int top = lua_gettop(L);
    if (arguments < 0 || arguments >= top || results < LUA_MULTRET) {
        StackError(L, "Stack size error.");
    }
    if (handler != 0) AtIndex(handler);
    if (results > 0) WithRoom(results);
    bool outer = inscriptcall;
    inscriptcall = true;
    if (handler > 0) Debug::Assert(IsFunction(handler));
    if (lua_pcall(L, arguments, results, handler) == 0) {
        inscriptcall = outer;
        return true;
    }
    ReportError();
    inscriptcall = outer;
    return false;
}

void Interpreter::ReportError() {
    Debug::Assert(IsString(-1));
    std::string report;
    for (const std::string& piece : String::Split(ToString(-1), "\n")) {
        if (!report.empty()) report += "|";
        report += String::Trim(piece);
    }
    System::Print("Lua Error: " + report);
}

// The caller-relative step of dofile rests on chunk names with a drive letter; here every
// path resolves against the working directory, as it does there in effect.
bool Interpreter::DoFile(const std::string& path) { return ExecuteFile(path); }

bool Interpreter::Require(const std::string& path) {
    std::string key = String::Lower(FileSystem::RealPath(path));
    auto found = loadedfiles.find(key);
    if (found != loadedfiles.end() && found->second) return true;
    return ExecuteFile(key, path);
}

void Interpreter::ReleaseObject(Object* object) {
    Debug::Assert(object->GetRefCount() > 0);
    object->Release();
}

void Interpreter::GiveObjectToLua(Object* object) {
    int base = GetStackSize();
    PushObject(object, true);
    SetStackSize(base);
}

void Interpreter::ErrorCallback() { System::Print("Error callback!"); }

bool Interpreter::InScriptCall() { return inscriptcall; }

void Interpreter::SetInScriptCall(bool flag) {
    ScriptHost::Set(&interpreterhost);
    inscriptcall = flag;
}

void Interpreter::ForgetObject(Object* object) {
    if (state) ScriptTypes::Forget(state, object);
}

bool Interpreter::IsBuiltinName(const std::string& name) {
    auto found = builtinnames.find(name);
    return found != builtinnames.end() && found->second;
}

const std::map<std::string, bool>& Interpreter::GetLoadedFiles() { return loadedfiles; }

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

std::string Interpreter::GetStackDump() { return Debugger::GetStackDump(); }

std::string Interpreter::ValueToString(int index, int depth, bool quote) {
    return StackDump::ValueText(GetState(), index, depth, quote);
}

int Interpreter::CountStackLevels() { return StackDump::CountLevels(GetState()); }

void Interpreter::UpdateDebugger(const std::string&, bool wait) { Debugger::Update(wait); }

void Interpreter::SendToDebugger(int id, const std::string& text) {
    if (Client* client = Debugger::GetClient()) client->Send(id, text, 3, 1);
}

void Interpreter::DebugHook(lua_State* L, lua_Debug* ar) { Debugger::Hook(L, ar); }

int Interpreter::PanicHandler(lua_State*) {
    ScriptTypes::ForgetEngineError();
    Debug::Error("Lua panic triggered.");
    return 0;
}

}  // namespace engine
