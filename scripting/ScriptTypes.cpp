#include "scripting/ScriptTypes.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "core/Driver.h"
#include "core/Object.h"
#include "core/Stream.h"
#include "graphics/Event.h"
#include "graphics/GraphicsDriver.h"
#include "math/AABB.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"
#include "physics/PhysicsDriver.h"
#include "scene/Entity.h"
#include "scene/PickInfo.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <typeinfo>

namespace engine {

namespace {

// The registry key of the owner a field's value keeps alive: a light userdata no script can
// spell, stored in the value's peer table.
const char ownerkey = 0;

// Registry keys of what every argument check reads, found once by name and kept under keys no
// script can spell: the table of values by pointer, and each object class's script name.
const char boxkey = 0;
const char namekey = 0;
// The pointers of objects that scripts stored as user data; they stay objects' pointers after
// the script's value of the object is gone.
const char storedkey = 0;

struct ValueClass {
    const char* name;
    size_t size;
};

const ValueClass ValueClasses[] = {
    {"Vec4", sizeof(Vec4)},   {"Vec2", sizeof(Vec2)},   {"Mat4", sizeof(Mat4)},
    {"Quat", sizeof(Quat)},   {"PickInfo", sizeof(PickInfo)}, {"Plane", sizeof(Plane)},
    {"Vec3", sizeof(Vec3)},   {"Mat3", sizeof(Mat3)},   {"dVec3", sizeof(dVec3)},
    {"Event", sizeof(Event)}, {"AABB", sizeof(AABB)}};

// The size of a value class's object; 0 for other classes.
size_t ValueSize(const char* type) {
    for (const ValueClass& value : ValueClasses) {
        if (std::strcmp(value.name, type) == 0) return value.size;
    }
    return 0;
}

// A block too small for a pointer (a proxy given a class's metatable through the debug library)
// holds no object, whatever its metatable says.
bool SmallBlock(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) < sizeof(void*);
}

// Nor does a light userdata: all of them share the one metatable a script may give them.
bool HoldsNoObject(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TLIGHTUSERDATA || SmallBlock(L, index);
}

// A table stands for the value under its ".c_instance" (the run time's inheritance), which the
// run time reads in the table's place: that value is put there first, so it is what is checked.
void TakeInstance(lua_State* L, int index) {
    if (!lua_istable(L, index)) return;
    lua_pushstring(L, ".c_instance");
    lua_gettable(L, index);
    if (lua_isuserdata(L, -1)) {
        lua_replace(L, index);
    } else {
        lua_pop(L, 1);
    }
}

// The type name of the userdata at the index, or NULL.
const char* TypeOf(lua_State* L, int index) {
    if (SmallBlock(L, index)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Type names are interned for the life of the state by the registry.
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1);
    return type;
}

bool Registered(lua_State* L, const char* type) {
    luaL_getmetatable(L, type);
    bool found = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return found;
}

// Pushes the table kept under the key in the registry.
void PushRegistryTable(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pushes the value kept in the registry under the key's address.
void PushKeyed(lua_State* L, const char& key) {
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pushes the per-pointer value table of the engine's object classes (shared by every class
// derived from Object), or nil before the bindings are open.
void PushObjectBox(lua_State* L) {
    PushKeyed(L, boxkey);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    luaL_getmetatable(L, "Object");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, const_cast<char*>(&boxkey));
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
    }
}

// Pushes the script value held for the pointer, or nil when scripts hold none.
void PushBoxed(lua_State* L, void* pointer) {
    PushObjectBox(L);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_remove(L, -2);
}

// Whether the userdata block is the value the bindings hold for the pointer in it.
bool IsHeldValue(lua_State* L, void** block) {
    if (!lua_checkstack(L, 2)) return false;
    PushBoxed(L, *block);
    const bool held = lua_touserdata(L, -1) == block;
    lua_pop(L, 1);
    return held;
}

// "Face" is the one script type the bindings do not treat as an engine object, though the class
// derives from Object: scripts can call nothing on a face, and its death does not reach its values.
bool IsFace(const char* type) {
    return std::strcmp(type, "Face") == 0 || std::strcmp(type, "const Face") == 0;
}

// True when the type is the class or one of its bases (a "const" name among them).
bool IsKindOf(lua_State* L, const char* type, const char* kind) {
    // The state keeps one copy of each text: one name read twice is one pointer.
    if (type == kind || std::strcmp(type, kind) == 0) return true;
    luaL_getmetatable(L, type);
    PushRegistryTable(L, "tolua_super");
    bool found = false;
    if (lua_istable(L, -1) && lua_istable(L, -2)) {
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, kind);
            lua_rawget(L, -2);
            found = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return found;
}

// A class name without its "const ".
const char* WithoutConst(const char* type) {
    return std::strncmp(type, "const ", 6) == 0 ? type + 6 : type;
}

// A value of one class given another's metatable through the debug library: the run time goes
// by the metatable alone and would take the object for one of that class. Only the value held
// for an engine object is one (a file handle or a face is not); an object whose class scripts
// know only by a base (NameOf) may still be of the metatable's class.
bool PosesAsOtherClass(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || SmallBlock(L, index)) return false;
    void** block = static_cast<void**>(lua_touserdata(L, index));
    const char* type = TypeOf(L, index);
    if (!*block || !type) return false;
    const bool object = IsHeldValue(L, block);
    if (IsFace(type)) return object;
    if (!object) return true;
    type = WithoutConst(type);
    const char* real = ScriptTypes::NameOf(L, static_cast<Object*>(*block));
    return !IsKindOf(L, real, type) && !IsKindOf(L, type, real);
}

// Keeps the owner at stack position 1 alive as long as the value on top lives.
void PinOwner(lua_State* L) {
    lua_getfenv(L, -1);
    if (!lua_istable(L, -1) || lua_rawequal(L, -1, TOLUA_NOPEER)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfenv(L, -3);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&ownerkey));
    lua_pushvalue(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// A script stopped the collector; a step would start it again.
bool collectorstopped = false;

// The base library's collectgarbage, in place (its errors name it as before), noting whether
// the script stopped the collector: in this Lua a step or a full collection starts it again.
int CollectGarbageCall(lua_State* L) {
    auto original = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* option = lua_isnoneornil(L, 1) ? "collect"
                         : lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
    int results = original(L);
    if (std::strcmp(option, "stop") == 0) {
        collectorstopped = true;
    } else if (std::strcmp(option, "restart") == 0 || std::strcmp(option, "collect") == 0 ||
               std::strcmp(option, "step") == 0) {
        collectorstopped = false;
    }
    return results;
}

}  // namespace

int ScriptTypes::RegisterCollected(lua_State* L, int index) {
    // The object, and its entries (a 40-byte node each) in the collector's table and in the
    // table of values by pointer: none of it is in the state's count.
    constexpr size_t TableEntries = 2 * 40;
    static size_t unaccounted = 0;
    int registered = tolua_register_gc(L, index);
    const char* type = TypeOf(L, index);
    // A value handed to the collector is a copy of its own, whatever Push took it for.
    if (type && IsValueClass(type)) (*static_cast<Object**>(lua_touserdata(L, index)))->scriptfield = false;
    // A collector the script stopped stays stopped until the script starts it.
    if (collectorstopped) return registered;
    unaccounted += (type ? ValueSize(type) : 0) + TableEntries;
    if (unaccounted >= 1024) {
        lua_gc(L, LUA_GCSTEP, static_cast<int>(unaccounted / 1024));
        unaccounted %= 1024;
    }
    return registered;
}

int ScriptTypes::Collect(lua_State* L) {
    // Scripts reach it as well, as the class table's ".collector": like a collection, it deletes
    // only a value the script owns, and that value only once.
    if (lua_type(L, 1) != LUA_TUSERDATA || SmallBlock(L, 1)) return 0;
    auto* object = *static_cast<Object**>(lua_touserdata(L, 1));
    if (!object || !IsScriptOwned(L, object)) return 0;
    ReleaseOwnership(L, object);
    delete object;
    return 0;
}

bool ScriptTypes::IsValueClass(const char* type) { return ValueSize(type) != 0; }

int ScriptTypes::IsValueNil(lua_State* L, int lo, tolua_Error* err) {
    if (tolua_isvaluenil(L, lo, err)) return 1;
    if (lua_type(L, lo) != LUA_TUSERDATA || !TypeOf(L, lo)) return 0;
    if (*static_cast<void**>(lua_touserdata(L, lo))) return 0;
    // Reported as the run time reports nil.
    err->index = lo;
    err->array = 0;
    err->type = "value";
    return 1;
}

int ScriptTypes::IsUserType(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    if (!tolua_isusertype(L, lo, type, def, err)) return 0;
    // The run time goes by the metatable alone, then reads a pointer, self's as well.
    if (HoldsNoObject(L, lo) || PosesAsOtherClass(L, lo)) {
        err->index = lo;
        err->array = 0;
        err->type = type;
        return 0;
    }
    if (lua_type(L, lo) != LUA_TUSERDATA) return 1;
    if (lo == 1) return 1;
    if (*static_cast<void**>(lua_touserdata(L, lo))) return 1;
    // The report reads "argument #2 is 'Entity'; 'live Entity' expected."
    static std::string expected;
    expected = std::string("live ") + type;
    err->index = lo;
    err->array = 0;
    err->type = expected.c_str();
    return 0;
}

void* ScriptTypes::ToUserType(lua_State* L, int lo, void* def) {
    if (lo >= 1) TakeInstance(L, lo);
    return HoldsNoObject(L, lo) || PosesAsOtherClass(L, lo) ? nullptr
                                                            : tolua_tousertype(L, lo, def);
}

std::string ScriptTypes::ToText(lua_State* L, int lo, const char* def) {
    // Absent: the default; nil: the empty text.
    if (lua_gettop(L) < std::abs(lo)) return def ? def : "";
    if (lua_type(L, lo) == LUA_TNUMBER) {
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, lua_tonumber(L, lo),
                                 std::chars_format::general, 14);
        return std::string(text, end.ptr);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, lo, &length);
    return text ? std::string(text, length) : std::string();
}

void ScriptTypes::PushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

int ScriptTypes::ToInt(lua_State* L, int lo, double def) {
    const double value = tolua_tonumber(L, lo, def);
    // The comparisons are false for NaN.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int>(value);
    return std::numeric_limits<int>::min();
}

int ScriptTypes::IsUserTable(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    if (std::strcmp(type, "Interpreter") == 0) {
        bool main = lua_pushthread(L);
        lua_pop(L, 1);
        if (!main) luaL_error(L, "Interpreter functions run only on the main script thread.");
    }
    return tolua_isusertable(L, lo, type, def, err);
}

namespace {

// An engine error raised under a guard outside any script call, on its way to the engine's
// protected call that ran the script.
std::exception_ptr engineerror;
// Its text, kept here: the script error leaves the guard by a long jump, which would skip the
// destructor of a string of the guard's own.
std::string engineerrortext;

int Guarded(lua_State* L) {
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    bool pending = false;
    bool engine = false;
    try {
        return function(L);
    } catch (const std::bad_alloc&) {
    } catch (const ScriptTypes::PendingError&) {
        pending = true;
    } catch (const DebugError& error) {
        // Unwound through the interpreter, it would leave the state inside this call's frame:
        // it leaves as a script error, and the engine raises it again past the interpreter.
        engineerror = std::current_exception();
        engine = true;
        engineerrortext = error.what();
    }
    if (pending) return lua_error(L);
    if (engine) {
        lua_pushlstring(L, engineerrortext.data(), engineerrortext.size());
        return lua_error(L);
    }
    // Raised outside the handler: the error leaves by a long jump, which must not skip the
    // exception's own clean-up.
    return luaL_error(L, "not enough memory");
}

// Calls the handler the guard stands for (upvalue 1) with the guard's arguments. One that
// keeps no upvalues of its own is called in place through its C function (upvalue 2): a
// method lookup pays one test, not a second call.
int CallGuarded(lua_State* L) {
    if (auto direct = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(2)))) {
        return direct(L);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Lookups and stores read their object and key at fixed stack places, and through the
// object's metatable when it is a table.
void CheckEventTarget(lua_State* L) {
    int type = lua_type(L, 1);
    if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) return;
    if (type == LUA_TTABLE && lua_getmetatable(L, 1)) {
        lua_pop(L, 1);
        return;
    }
    luaL_typerror(L, 1, "userdata");
}

int GuardedIndex(lua_State* L) {
    CheckEventTarget(L);
    lua_settop(L, 2);
    return CallGuarded(L);
}

int GuardedNewIndex(lua_State* L) {
    CheckEventTarget(L);
    lua_settop(L, 3);
    return CallGuarded(L);
}

// The collector reads the object pointer out of its argument's block.
int GuardedCollect(lua_State* L) {
    // A block too small for a pointer holds no object for the binding library's collector to
    // read.
    if (lua_type(L, 1) != LUA_TUSERDATA || SmallBlock(L, 1)) return 0;
    lua_settop(L, 1);
    const char* type = TypeOf(L, 1);
    // The block outlives the call, which takes the value off the stack: the collector frees it
    // in a later cycle.
    auto* block = static_cast<void**>(lua_touserdata(L, 1));
    CallGuarded(L);
    // A value the collector has let go of is no longer the one held for its object, so the
    // object's death would not reach it: one a script's finaliser keeps reaches nothing.
    if (type && !IsFace(type) && *block && !IsHeldValue(L, block)) *block = nullptr;
    return 0;
}

// The link is stored into the first argument as a table.
int GuardedInherit(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    return CallGuarded(L);
}

// The run time's collector would free an engine object under the engine that counts its
// references, or a field inside its owner: only a value's own copy is the script's to take.
int GuardedTakeOwnership(lua_State* L) {
    const char* type = lua_type(L, 1) == LUA_TUSERDATA ? TypeOf(L, 1) : nullptr;
    Object* object = type ? ScriptTypes::ToObject(L, 1) : nullptr;
    if (!object || !ScriptTypes::IsValueClass(type) || object->scriptfield) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_settop(L, 1);
    return CallGuarded(L);
}

// The run time's cast would push any pointer, a raw one too, as any class, and retype the
// value scripts already hold of it: a value may only be seen as its own class or a base. A raw
// pointer (what GetUserData hands back) is known only when it is an object scripts hold.
int GuardedCast(lua_State* L) {
    const char* kind = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const char* type = nullptr;
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        Object* object = ScriptTypes::ToObject(L, 1);
        type = object ? ScriptTypes::NameOf(L, object) : TypeOf(L, 1);
    } else if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        void* pointer = lua_touserdata(L, 1);
        PushBoxed(L, pointer);
        Object* object = ScriptTypes::ToObject(L, -1);
        if (object && object == pointer) type = ScriptTypes::NameOf(L, object);
        lua_pop(L, 1);
    }
    if (!kind || !type || !IsKindOf(L, type, kind)) {
        lua_pushnil(L);
        return 1;
    }
    lua_settop(L, 2);
    return CallGuarded(L);
}

// The run time stores whatever it is given as the value's table of fields: anything but a
// table (or nil for none) would be read as one.
int GuardedSetPeer(lua_State* L) {
    luaL_checktype(L, 1, LUA_TUSERDATA);
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    return CallGuarded(L);
}

// A variable's functions read self as their own class: the run time finds them through self's
// metatable, but a script may take one from a class's tables and call it with any value.
// Upvalues: the function, its class's name and the variable's name. One called with no value
// (a constant) reads none.
int GuardedVariable(lua_State* L) {
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    TakeInstance(L, 1);
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        const char* type = TypeOf(L, 1);
        if (!type || !IsKindOf(L, WithoutConst(type), lua_tostring(L, lua_upvalueindex(2)))) {
            lua_pushfstring(L, "invalid 'self' in accessing variable '%s'",
                            lua_tostring(L, lua_upvalueindex(3)));
            return lua_error(L);
        }
    }
    return function(L);
}

// Puts the guard before each function of the variable table under the name in the class
// metatable on top of the stack, whose type name is below it.
void GuardVariables(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_CFunction original = lua_tocfunction(L, -1);
            lua_pop(L, 1);
            if (!original || lua_type(L, -1) != LUA_TSTRING) continue;
            lua_pushvalue(L, -1);
            lua_pushlightuserdata(L, reinterpret_cast<void*>(original));
            lua_pushvalue(L, -6);
            lua_pushvalue(L, -3);
            lua_pushcclosure(L, GuardedVariable, 3);
            lua_rawset(L, -4);
        }
    }
    lua_pop(L, 1);
}

// Replaces the function under the name in the table on top of the stack with the guard.
void Guard(lua_State* L, const char* name, lua_CFunction guard) {
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction original = lua_tocfunction(L, -1);
    if (!original || original == guard) {
        lua_pop(L, 1);
        return;
    }
    bool upvalues = lua_getupvalue(L, -1, 1) != nullptr;
    if (upvalues) {
        lua_pop(L, 1);
        lua_pushnil(L);
    } else {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(original));
    }
    lua_pushcclosure(L, guard, 2);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, -3);
}

}  // namespace

void ScriptTypes::GuardHandlers(lua_State* L) {
    // Every class metatable is a registry key whose value is its type name, and that name's
    // value the metatable.
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        bool named = false;
        if (lua_istable(L, -2) && lua_type(L, -1) == LUA_TSTRING) {
            lua_rawget(L, LUA_REGISTRYINDEX);
            named = lua_rawequal(L, -1, -2);
        }
        lua_pop(L, 1);
        if (named) {
            Guard(L, "__index", GuardedIndex);
            Guard(L, "__newindex", GuardedNewIndex);
            Guard(L, "__gc", GuardedCollect);
            lua_pushvalue(L, -1);
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_insert(L, -2);
            GuardVariables(L, ".get");
            GuardVariables(L, ".set");
            lua_insert(L, -2);
            lua_pop(L, 1);
            // The generated collect functions delete whatever they are given.
            lua_pushstring(L, ".collector");
            lua_rawget(L, -2);
            bool collected = lua_iscfunction(L, -1);
            lua_pop(L, 1);
            if (collected) {
                lua_pushstring(L, ".collector");
                lua_pushcfunction(L, Collect);
                lua_rawset(L, -3);
            }
        }
    }
    for (const char* key : {&namekey, &storedkey}) {
        lua_pushlightuserdata(L, const_cast<char*>(key));
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    collectorstopped = false;
    lua_getglobal(L, "collectgarbage");
    if (lua_CFunction original = lua_tocfunction(L, -1)) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(original));
        lua_pushcclosure(L, CollectGarbageCall, 1);
        lua_setglobal(L, "collectgarbage");
    }
    lua_pop(L, 1);
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        Guard(L, "inherit", GuardedInherit);
        Guard(L, "takeownership", GuardedTakeOwnership);
        Guard(L, "cast", GuardedCast);
        Guard(L, "setpeer", GuardedSetPeer);
    }
    lua_pop(L, 1);
}

void ScriptTypes::CollectorStarted() { collectorstopped = false; }

void ScriptTypes::RaiseEngineError(lua_State* L, int top) {
    if (!engineerror) return;
    if (L) lua_settop(L, top);
    std::exception_ptr error = engineerror;
    engineerror = nullptr;
    std::rethrow_exception(error);
}

void ScriptTypes::ForgetEngineError() { engineerror = nullptr; }

bool ScriptTypes::InGuard(lua_State* L) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar)) return false;
    bool guarded = lua_tocfunction(L, -1) == Guarded;
    lua_pop(L, 1);
    return guarded;
}

void ScriptTypes::RaiseError(lua_State* L, const char* message, tolua_Error* err) {
    if (message[0] != '#' && lua_checkstack(L, 3) && InGuard(L)) {
        // The place the run time's raise gives the text (luaL_error's).
        luaL_where(L, 1);
        lua_pushstring(L, message);
        lua_concat(L, 2);
        throw PendingError();
    }
    tolua_error(L, message, err);
    // The run time's raise leaves by a long jump.
    std::abort();
}

void ScriptTypes::RegisterFunction(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    lua_pushcclosure(L, Guarded, 1);
    lua_rawset(L, -3);
}

namespace {

const char* FindNameOf(lua_State* L, Object* object) {
    // The name's text must outlive this call: registered names are interned by the state.
    std::string name = object->GetClassName();
    // "Object" is also the name of every class that does not give its own.
    if (name != "Object" && Registered(L, name.c_str())) {
        luaL_getmetatable(L, name.c_str());
        lua_rawget(L, LUA_REGISTRYINDEX);
        const char* interned = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (interned) return interned;
    }
    // Classes scripts do not know by name go as their nearest known base, most derived first.
    if (dynamic_cast<PhysicsDriver*>(object)) return "PhysicsDriver";
    if (dynamic_cast<GraphicsDriver*>(object)) return "GraphicsDriver";
    if (dynamic_cast<Driver*>(object)) return "Driver";
    if (dynamic_cast<Asset*>(object)) return "Asset";
    if (dynamic_cast<Stream*>(object)) return "Stream";
    if (dynamic_cast<Entity*>(object)) return "Entity";
    return "Object";
}

}  // namespace

const char* ScriptTypes::NameOf(lua_State* L, Object* object) {
    // A class's name follows from its C++ type alone: it is looked up once per state, as every
    // argument check asks for it.
    auto* kind = const_cast<std::type_info*>(&typeid(*object));
    PushKeyed(L, namekey);
    // Names found before the bindings are open are not kept.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return FindNameOf(L, object);
    }
    lua_pushlightuserdata(L, kind);
    lua_rawget(L, -2);
    // The table keeps the name's text alive for the life of the state.
    const char* name = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (!name) {
        lua_pushlightuserdata(L, kind);
        lua_pushstring(L, FindNameOf(L, object));
        name = lua_tostring(L, -1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return name;
}

void ScriptTypes::Push(lua_State* L, void* pointer, const char* type) {
    if (!pointer) {
        lua_pushnil(L);
        return;
    }
    tolua_pushusertype(L, pointer, type);
    if (!IsFace(type)) static_cast<Object*>(pointer)->pushedtoscripts = true;
    // A field of a script-owned value lies inside its owner's object: a new copy never does.
    if (IsValueClass(type) && lua_type(L, 1) == LUA_TUSERDATA) {
        char* owner = *static_cast<char**>(lua_touserdata(L, 1));
        // A value reached through another object is taken for its field until it is registered
        // for collection, as a result returned by value is right after this push.
        if (owner != pointer) static_cast<Object*>(pointer)->scriptfield = true;
        const char* ownertype = TypeOf(L, 1);
        size_t size = ownertype ? ValueSize(ownertype) : 0;
        char* field = static_cast<char*>(pointer);
        if (owner && field > owner && field < owner + size && IsScriptOwned(L, owner)) PinOwner(L);
    }
}

Object* ScriptTypes::ToObject(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    // Every class metatable of the bindings is a registry key whose value is its type name;
    // a userdata of another library's has none.
    const char* type = TypeOf(L, index);
    if (!type || IsFace(type)) return nullptr;
    auto* block = static_cast<void**>(lua_touserdata(L, index));
    // Only the value held for the pointer is the object's: the debug library gives any
    // userdata (a file handle) a class's metatable.
    if (!*block || !IsHeldValue(L, block)) return nullptr;
    return static_cast<Object*>(*block);
}

bool ScriptTypes::IsScriptOwned(lua_State* L, void* pointer) {
    PushRegistryTable(L, "tolua_gc");
    bool owned = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_rawget(L, -2);
        owned = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return owned;
}

bool ScriptTypes::IsHeldObject(lua_State* L, void* pointer) {
    if (IsScriptOwned(L, pointer)) return true;
    PushBoxed(L, pointer);
    bool held = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    if (held) return true;
    PushKeyed(L, storedkey);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_rawget(L, -2);
        held = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return held;
}

void ScriptTypes::RememberStoredObject(lua_State* L, void* pointer) {
    PushKeyed(L, storedkey);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void ScriptTypes::ReleaseOwnership(lua_State* L, void* pointer) {
    PushRegistryTable(L, "tolua_gc");
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void ScriptTypes::Forget(lua_State* L, Object* object) {
    ReleaseOwnership(L, object);
    PushObjectBox(L);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TUSERDATA) {
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
            lua_pushvalue(L, TOLUA_NOPEER);
            lua_setfenv(L, -2);
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace engine
