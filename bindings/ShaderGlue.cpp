#include "bindings/ShaderGlue.h"

#include "bindings/Glue.h"
#include "graphics/Shader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace engine {

namespace {

bool SetArray(Shader* shader, int size, const std::string& name, const float* values, int count) {
    switch (size) {
        case 1: return shader->SetFloat(name, values, count);
        case 2: return shader->SetVec2(name, values, count);
        case 3: return shader->SetVec3(name, values, count);
        default: return shader->SetVec4(name, values, count);
    }
}

}  // namespace

int ShaderSetArray(lua_State* L, const char* function, int size, lua_CFunction single) {
    tolua_Error tolua_err;
    bool table = lua_istable(L, 3);
    if (!engine::ScriptTypes::IsUserType(L, 1, "Shader", 0, &tolua_err) ||
        !tolua_iscppstring(L, 2, 0, &tolua_err) ||
        (!table && !tolua_isnumber(L, 3, 0, &tolua_err)) || !tolua_isnumber(L, 4, 0, &tolua_err) ||
        !tolua_isnoobj(L, 5, &tolua_err)) {
        return single(L);
    }
    auto* self = static_cast<Shader*>(engine::ScriptTypes::ToUserType(L, 1, nullptr));
    // Errors leave this frame by longjmp: every check comes before anything that owns memory,
    // and the texts live on the Lua stack.
    if (!self) tolua_error(L, lua_pushfstring(L, "invalid 'self' in function '%s'", function), nullptr);
    int supplied = table ? static_cast<int>(lua_objlen(L, 3)) : 1;
    for (int i = 1; table && i <= supplied; ++i) {
        lua_rawgeti(L, 3, i);
        bool number = lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
        if (!number) {
            tolua_error(L, lua_pushfstring(L, "error in function '%s': value %d is not a number", function, i),
                        nullptr);
        }
    }
    // Truncated first, as every int argument is: the count checked is the count passed on.
    double count = std::trunc(tolua_tonumber(L, 4, 0));
    if (count > 0 && count * size > supplied) {
        tolua_error(L,
                    lua_pushfstring(L, "error in function '%s': %d values cannot fill a count of %d",
                                    function, supplied, static_cast<int>(std::min(count, 1e9))),
                    nullptr);
    }
    std::vector<float> values(static_cast<size_t>(supplied));
    if (table) {
        for (int i = 1; i <= supplied; ++i) {
            lua_rawgeti(L, 3, i);
            values[static_cast<size_t>(i - 1)] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    } else {
        values[0] = static_cast<float>(tolua_tonumber(L, 3, 0));
    }
    // Read as every other glue function reads a text: a number keeps its point under any locale.
    std::string name = ScriptTypes::ToText(L, 2, "");
    bool ok = SetArray(self, size, name, values.data(), count > 0 ? static_cast<int>(count) : 0);
    tolua_pushboolean(L, ok);
    ScriptTypes::PushText(L, name);
    if (table) {
        lua_pushvalue(L, 3);
    } else {
        tolua_pushnumber(L, values[0]);
    }
    return 3;
}

}  // namespace engine
