/*
 * Gives tests a text view of the shared Lua state behind Interpreter. Define installs a global
 * note function that appends each call's joined arguments to the global notes table. Notes drains
 * that table into C++ strings and empties it. Value and Eval turn a component instance's field, or
 * a chunk's first result, into text through Describe. Each of the last three records the stack top
 * and restores it with lua_settop, so the stack is left as they found it.
 */
#include "ScriptProbe.h"

#include "core/Object.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <filesystem>
#include <fstream>

namespace engine::test {

namespace {

// Reads the value at index without popping it. Numbers go through lua_tostring, which turns the
// stack slot into a string in place. Userdata that ScriptTypes maps to an engine object becomes
// its class name, then the vector's ToString text, then " owned" when the script owns it.
std::string Describe(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER:
        case LUA_TSTRING: return lua_tostring(L, index);
        case LUA_TUSERDATA:
            if (Object* object = ScriptTypes::ToObject(L, index)) {
                std::string text = object->GetClassName();
                std::string value;
                // Each matching cast overwrites value, so the last matching vector type's text is
                // the one kept.
                if (auto* v2 = dynamic_cast<Vec2*>(object)) value = v2->ToString();
                if (auto* v3 = dynamic_cast<Vec3*>(object)) value = v3->ToString();
                if (auto* v4 = dynamic_cast<Vec4*>(object)) value = v4->ToString();
                if (!value.empty()) text += " " + value;
                if (ScriptTypes::IsScriptOwned(L, object)) text += " owned";
                return text;
            }
            // Covers userdata that ScriptTypes does not map to an object.
            return "userdata";
        // Tables, functions, threads and light userdata all land here and give their type name,
        // such as "table".
        default: return lua_typename(L, lua_type(L, index));
    }
}

}  // namespace

void ScriptProbe::Define() {
    // select("#") counts trailing nils and tostring converts every argument, so note(1, nil)
    // stores "1 nil".
    Interpreter::ExecuteString(R"(
notes = {}
function note(...)
    local words = {}
    for i = 1, select("#", ...) do words[i] = tostring((select(i, ...))) end
    notes[#notes + 1] = table.concat(words, " ")
end)");
}

std::vector<std::string> ScriptProbe::Notes() {
    lua_State* L = Interpreter::GetState();
    int top = lua_gettop(L);
    std::vector<std::string> lines;
    lua_getglobal(L, "notes");
    // Reads notes[1], notes[2] and so on until the first nil; the table check makes a missing or
    // non-table notes give no lines.
    for (int n = 1; lua_istable(L, -1); ++n) {
        lua_rawgeti(L, -1, n);
        if (lua_isnil(L, -1)) break;
        lines.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    // Drops the notes table and the nil that ended the loop.
    lua_settop(L, top);
    // Empties notes so the next call returns only lines noted after this one.
    Interpreter::ExecuteString("notes = {}");
    return lines;
}

void ScriptProbe::Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Opening the file this way truncates any earlier content.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ScriptProbe::Value(Component* component, const std::string& name) {
    lua_State* L = Interpreter::GetState();
    int top = lua_gettop(L);
    // Returns a marker text in place of a value when the component has no instance to push.
    if (!component->PushInstance()) return "no instance";
    // lua_getfield honours __index, so a field the instance gets through its metatable is
    // described too.
    lua_getfield(L, -1, name.c_str());
    std::string text = Describe(L, -1);
    lua_settop(L, top);
    return text;
}

std::string ScriptProbe::Eval(const std::string& code, Object* a, Object* b) {
    lua_State* L = Interpreter::GetState();
    int top = lua_gettop(L);
    Interpreter::PushObject(a);
    // The globals stay set after the call, so later chunks still see them until the next Eval
    // replaces them.
    Interpreter::SetGlobal("a");
    Interpreter::PushObject(b);
    Interpreter::SetGlobal("b");
    std::string text;
    // Asks lua_pcall for exactly one result, so a chunk that returns nothing is described as "nil"
    // and any extra results are dropped.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        text = std::string("error: ") + lua_tostring(L, -1);
    } else {
        text = Describe(L, -1);
    }
    lua_settop(L, top);
    return text;
}

}  // namespace engine::test
