#include "scripting/StackDump.h"

#include "core/Object.h"
#include "core/String.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Values each dump line may push at once, beyond those of the levels walked.
constexpr int StackRoom = 8;

// True for a userdata of the bindings (its metatable is a registered class, and it has room
// for the pointer it holds), whatever that pointer is.
bool MadeByBindings(lua_State* L, int index) {
    if (lua_objlen(L, index) < sizeof(void*) || !lua_getmetatable(L, index)) return false;
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool registered = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return registered;
}

// What a text of limit bytes has left after used.
std::size_t RoomLeft(std::size_t limit, const std::string& used) {
    return used.size() < limit ? limit - used.size() : 0;
}

std::string UserdataText(lua_State* L, int index, int depth) {
    if (Object* object = ScriptTypes::ToObject(L, index)) {
        return depth > 0 ? object->Debug() : Object::GetAddress(object);
    }
    // A script value whose object is gone holds nothing.
    if (MadeByBindings(L, index) && !*static_cast<void**>(lua_touserdata(L, index))) {
        return Object::GetAddress(nullptr);
    }
    return "<userdata>";
}

std::string BoundedText(lua_State* L, int index, int depth, bool quote, std::size_t room);

// Stops after the entry that takes the text past room, leaving the table unclosed: a table that
// holds itself multiplies its size by itself for every level shown.
std::string TableText(lua_State* L, int index, int depth, std::size_t room) {
    if (depth <= 0) return "{}";
    if (index < 0) index = lua_gettop(L) + index + 1;
    if (!lua_checkstack(L, StackRoom)) return "{}";
    std::string text = "{";
    bool first = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (!first) text += ",";
        first = false;
        text += StackDump::ValueText(L, -2, 0, false) + "=";
        text += BoundedText(L, -1, depth - 1, true, RoomLeft(room, text));
        lua_pop(L, 1);
        if (text.size() > room) {
            lua_pop(L, 1);
            return text;
        }
    }
    return text + "}";
}

std::string NumberText(lua_State* L, int index) {
    return String::FromNumber(static_cast<double>(lua_tonumber(L, index)));
}

std::string Line(const std::string& indent, const std::string& text) { return indent + text + "\n"; }

std::string BoundedText(lua_State* L, int index, int depth, bool quote, std::size_t room) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
            return NumberText(L, index);
        case LUA_TSTRING: {
            // A string Lua reads as a number shows as that number.
            if (lua_isnumber(L, index)) return NumberText(L, index);
            size_t length = 0;
            const char* data = lua_tolstring(L, index, &length);
            std::string text(data, length);
            if (!quote) return text;
            return "\"" + String::Replace(text, "\n", " ") + "\"";
        }
        case LUA_TTABLE: return TableText(L, index, depth, room);
        case LUA_TNIL:
            return "nil";
        case LUA_TFUNCTION:
            return lua_iscfunction(L, index) ? "[CFunction]" : "[Function]";
        case LUA_TTHREAD:
            return "[Thread]";
        case LUA_TLIGHTUSERDATA:
            return "[LightUserData]";
        case LUA_TUSERDATA:
            return UserdataText(L, index, depth);
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        default:
            return "(?)";
    }
}

}  // namespace

std::string StackDump::ValueText(lua_State* L, int index, int depth, bool quote) {
    return BoundedText(L, index, depth, quote, std::string::npos);
}

lua_State* StackDump::RunningThread(lua_State* L) {
    for (;;) {
        lua_Debug ar;
        if (!lua_getstack(L, 0, &ar) || !lua_checkstack(L, 2)) return L;
        lua_getinfo(L, "Sf", &ar);
        lua_State* resumed = nullptr;
        if (std::strcmp(ar.what, "C") == 0) {
            if (lua_getupvalue(L, -1, 1)) {
                resumed = lua_tothread(L, -1);
                lua_pop(L, 1);
            }
            if (!resumed && lua_getlocal(L, &ar, 1)) {
                resumed = lua_tothread(L, -1);
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        lua_Debug inner;
        if (!resumed || resumed == L || lua_status(resumed) != 0 ||
            !lua_getstack(resumed, 0, &inner)) {
            return L;
        }
        L = resumed;
    }
}

int StackDump::CountLevels(lua_State* L) {
    lua_Debug ar;
    int levels = 0;
    while (lua_getstack(L, levels, &ar)) ++levels;
    return levels;
}

std::string StackDump::Build(lua_State* L, std::size_t limit) {
    int base = lua_gettop(L);
    int levels = CountLevels(L);
    std::string text;
    auto finish = [&] {
        lua_settop(L, base);
        // The dump travels as text ended by its NUL: a NUL in a script's string would end it there.
        std::replace(text.begin(), text.end(), '\0', ' ');
        return std::move(text);
    };
    std::string indent;
    for (int i = 0; i < levels; ++i) {
        // Each level is indented one tab deeper: deep recursion alone makes a long text.
        if (text.size() > limit) return finish();
        int level = levels - 1 - i;
        lua_Debug ar;
        text += Line(indent, "Level" + String::FromNumber(level) + " {");
        if (lua_getstack(L, level, &ar) && lua_checkstack(L, StackRoom)) {
            lua_getinfo(L, "nSluf", &ar);
            // The function "f" pushed is not needed: each level leaves the stack as it found it.
            lua_pop(L, 1);
            text += Line(indent, std::string("\tsource: ") + ar.source);
            text += Line(indent, std::string("\tshort_src: ") + ar.short_src);
            text += Line(indent, "\tlinedefined: " + String::FromNumber(ar.linedefined));
            text += Line(indent, "\tlastlinedefined: " + String::FromNumber(ar.lastlinedefined));
            text += Line(indent, std::string("\twhat: ") + ar.what);
            text += Line(indent, "\tcurrentline: " + String::FromNumber(ar.currentline));
            if (ar.name) text += Line(indent, std::string("\tname: ") + ar.name);
            if (ar.namewhat) text += Line(indent, std::string("\tnamewhat: ") + ar.namewhat);
            text += Line(indent, "\tnups: " + String::FromNumber(ar.nups));
            text += Line(indent, "\tlocals {");
            for (int n = 1;; ++n) {
                const char* name = lua_getlocal(L, &ar, n);
                if (!name) break;
                std::string local = name;
                // Temporaries "(*...)" and names the script marks private with "_" stay out.
                if (local.rfind("(*", 0) != 0 && local.rfind("_", 0) != 0) {
                    text += indent + "\t\t" + local + "=";
                    text += BoundedText(L, -1, 3, true, RoomLeft(limit, text));
                    if (text.size() > limit) return finish();
                    text += "\n";
                }
                lua_pop(L, 1);
            }
            text += Line(indent, "\t}");
        }
        indent += "\t";
    }
    for (int i = 0; i + 1 < levels; ++i) text += std::string(levels - 1 - i, '\t') + "}\n";
    text += "\n";
    text += "\tGlobals {\n";
    // Raw: a script's __index on its globals (a strict mode) would run inside the stop, and
    // its error would leave through the hook.
    lua_pushstring(L, "_G");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1) && lua_checkstack(L, StackRoom)) {
        int globals = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, globals) != 0) {
            if (!lua_isfunction(L, -1)) {
                std::string key = ValueText(L, -2, 0, false);
                if (!Interpreter::IsBuiltinName(key)) {
                    text += "\t" + key + "=";
                    text += BoundedText(L, -1, 3, true, RoomLeft(limit, text));
                    if (text.size() > limit) return finish();
                    text += "\n";
                }
            }
            lua_pop(L, 1);
        }
    }
    text += "\t}";
    text += "}";
    return finish();
}

}  // namespace engine
