/*
 * Generates the colour-named accessors of the vector types. The macro expands each name into a
 * getter and a setter that instantiate Get or Set with a pointer to the matching member, so r, g,
 * b and a read and write x, y, z and w directly. Each pair gets its own error text naming the
 * colour, built by joining string literals.
 */
#include "bindings/VectorGlue.h"

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"

namespace {

// The component is a pointer to member fixed at compile time, so one template serves every class
// and field. The value is widened to lua_Number, which keeps a dVec3 double exactly.
template <typename Class, typename Number, Number Class::*component>
int Get(lua_State* L, const char* noself) {
    auto* self = static_cast<Class*>(engine::ScriptTypes::ToUserType(L, 1, nullptr));
    if (!self) tolua_error(L, noself, nullptr);
    tolua_pushnumber(L, static_cast<lua_Number>(self->*component));
    return 1;
}

template <typename Class, typename Number, Number Class::*component>
int Set(lua_State* L, const char* noself) {
    auto* self = static_cast<Class*>(engine::ScriptTypes::ToUserType(L, 1, nullptr));
    if (!self) tolua_error(L, noself, nullptr);
    tolua_Error error;
    // Only a number passes. The store narrows it to Number, so a float component keeps the nearest
    // float, about 0.1000000015 for 0.1.
    if (!tolua_isnumber(L, 2, 0, &error)) {
        tolua_error(L, "#vinvalid type in variable assignment.", &error);
    }
    self->*component = static_cast<Number>(tolua_tonumber(L, 2, 0));
    return 0;
}

}  // namespace

// For example, ENGINE_COLOUR_NAME(Vec3, float, x, r) defines tolua_get_Vec3_r and tolua_set_Vec3_r
// on engine::Vec3::x, both with the text "invalid 'self' in accessing variable 'r'".
#define ENGINE_COLOUR_NAME(Class, Number, component, name)                                     \
    int tolua_get_##Class##_##name(lua_State* tolua_S) {                                       \
        return Get<engine::Class, Number, &engine::Class::component>(                          \
            tolua_S, "invalid 'self' in accessing variable '" #name "'");                     \
    }                                                                                          \
    int tolua_set_##Class##_##name(lua_State* tolua_S) {                                       \
        return Set<engine::Class, Number, &engine::Class::component>(                          \
            tolua_S, "invalid 'self' in accessing variable '" #name "'");                     \
    }

ENGINE_COLOUR_NAME(Vec2, float, x, r)
ENGINE_COLOUR_NAME(Vec2, float, y, g)
ENGINE_COLOUR_NAME(Vec3, float, x, r)
ENGINE_COLOUR_NAME(Vec3, float, y, g)
ENGINE_COLOUR_NAME(Vec3, float, z, b)
ENGINE_COLOUR_NAME(Vec4, float, x, r)
ENGINE_COLOUR_NAME(Vec4, float, y, g)
ENGINE_COLOUR_NAME(Vec4, float, z, b)
ENGINE_COLOUR_NAME(Vec4, float, w, a)
ENGINE_COLOUR_NAME(dVec3, double, x, r)
ENGINE_COLOUR_NAME(dVec3, double, y, g)
ENGINE_COLOUR_NAME(dVec3, double, z, b)
