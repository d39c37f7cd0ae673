#include "scripting/ComponentBase.h"

#include "core/Debug.h"
#include "core/Driver.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace engine {

namespace {

// The declared property of one line "Script.name = value --type further words": false when
// the line declares nothing.
bool ParseDeclaration(const std::string& line, std::string& name, std::string& type) {
    if (line.empty()) return false;
    std::vector<std::string> pieces = String::Split(line, "--");
    if (pieces.size() < 2) return false;
    std::string comment = String::Trim(pieces[1]);
    if (comment.empty()) return false;
    std::vector<std::string> words = String::Split(comment, "");
    Debug::Assert(!words.empty());
    std::string declaration = String::Trim(pieces[0]);
    if (declaration.compare(0, 7, "Script.") != 0) return false;
    std::vector<std::string> halves = String::Split(declaration.substr(7), "=");
    if (halves.size() != 2) return false;
    name = String::Trim(halves[0]);
    type = String::Lower(String::Trim(words[0]));
    return true;
}

// Pushes the global "Script", nil when a strict global table refuses the name.
void PushScriptGlobal() {
    if (!Interpreter::TryGetGlobal("Script")) {
        Interpreter::Pop();
        Interpreter::PushNull();
    }
}

}  // namespace

ComponentBase::~ComponentBase() {
    if (!path.empty()) System::Print("Deleting script \"" + path + "\"");
    // Out of the cache before "Cleanup" runs: a cleanup that loads this script again gets a
    // fresh one, not the script being deleted.
    if (owner) owner->ForgetAsset(this);
    ComponentBase::Reset();
}

std::string ComponentBase::GetClassName() { return "ComponentBase"; }

bool ComponentBase::ReadDeclarations() {
    properties.clear();
    Stream* stream = FileSystem::ReadFile(file);
    if (!stream) return false;
    while (!stream->Eof()) {
        std::string name, type;
        if (ParseDeclaration(stream->ReadLine(), name, type)) properties[name] = type;
    }
    stream->Release();
    return true;
}

bool ComponentBase::Reload(int) {
    int base = Interpreter::GetStackSize();
    if (!ReadDeclarations()) return false;
    classname = FileSystem::StripAll(path);
    // A script loaded while another script's file runs (an attach from its body) must hand
    // that file its own "Script" back.
    PushScriptGlobal();
    int previous = Interpreter::GetStackSize();
    auto restore = [&] {
        Interpreter::SetStackSize(previous);
        Interpreter::TrySetGlobal("Script");
        Interpreter::SetStackSize(base);
    };
    Interpreter::NewTable();
    Interpreter::TrySetGlobal("Script");
    if (!Interpreter::ExecuteFile(path, file)) {
        restore();
        return false;
    }
    Interpreter::TryGetGlobal("Script");
    // A script that replaced its table has no class to make components of.
    if (!Interpreter::IsTable(-1)) {
        restore();
        return false;
    }
    lua_State* L = Interpreter::GetState();
    if (IsLoaded()) luaL_unref(L, LUA_REGISTRYINDEX, classref);
    Interpreter::PushValue(-1);
    classref = luaL_ref(L, LUA_REGISTRYINDEX);
    generation = Interpreter::GetGeneration();
    // A class named like a global the state starts with (a standard library such as "table",
    // a base function such as "tostring") is not published: every script relies on those.
    if (!Interpreter::IsBuiltinName(classname)) Interpreter::TrySetGlobal(classname);
    restore();
    return true;
}

bool ComponentBase::IsLoaded() const {
    return generation != 0 && generation == Interpreter::GetGeneration();
}

Component* ComponentBase::Instance() {
    // A class that never loaded, or whose state was reset since, has no table to copy.
    if (!IsLoaded()) return nullptr;
    lua_State* L = Interpreter::GetState();
    int base = Interpreter::GetStackSize();
    auto* component = new Component;
    component->base = this;
    component->generation = generation;
    Interpreter::PushComponentTable();
    component->PushToLua(false);
    Interpreter::PushValue(-1);
    component->keyref = luaL_ref(L, LUA_REGISTRYINDEX);
    Interpreter::NewTable();
    lua_rawset(L, -3);
    component->PushToLua(false);
    lua_rawget(L, -2);
    int instance = Interpreter::GetStackSize();
    component->PushToLua(false);
    Interpreter::SetField("component", -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, classref);
    if (!Interpreter::IsTable(-1)) Debug::Error("Script classname " + classname + " not found.");
    // A shallow copy: functions and tables shared, numbers, strings and booleans copied.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        lua_settable(L, instance);
        lua_pop(L, 1);
    }
    Interpreter::SetStackSize(base);
    AddRef();
    return component;
}

void ComponentBase::Reset() {
    properties.clear();
    if (!IsLoaded()) {
        generation = 0;
        return;
    }
    lua_State* L = Interpreter::GetState();
    int base = Interpreter::GetStackSize();
    // A class unloaded while another script's file runs (its body let go of the last
    // instance) must hand that file its own "Script" back.
    PushScriptGlobal();
    int previous = Interpreter::GetStackSize();
    Interpreter::TryGetGlobal("LuaErrorHandler");
    int handler = Interpreter::GetStackSize();
    lua_rawgeti(L, LUA_REGISTRYINDEX, classref);
    int table = Interpreter::GetStackSize();
    Interpreter::PushValue(table);
    Interpreter::TrySetGlobal("Script");
    Interpreter::TryGetField("Cleanup", table);
    if (Interpreter::IsFunction(-1)) {
        Interpreter::PushValue(table);
        Interpreter::Invoke(1, 0, handler - Interpreter::GetStackSize() - 1);
    }
    Interpreter::SetStackSize(table);
    // The global goes only while it is still this script's: another script of the same file
    // name may have published its own class since.
    Interpreter::TryGetGlobal(classname);
    if (lua_rawequal(L, -1, table)) {
        Interpreter::PushNull();
        Interpreter::TrySetGlobal(classname);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, classref);
    generation = 0;
    Interpreter::SetStackSize(previous);
    Interpreter::TrySetGlobal("Script");
    Interpreter::SetStackSize(base);
}

Asset* ComponentBase::Copy() { return nullptr; }

}  // namespace engine
