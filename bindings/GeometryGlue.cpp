/*
 * Hand-written Lua glue for Surface: two SetVertexTexCoords overloads turn a texture coordinate
 * set other than 0 or 1 into a Lua error before forwarding to the surface, and the Surface.Add
 * binding checks its arguments before appending.
 */
#include "bindings/GeometryGlue.h"

#include "geometry/Surface.h"
#include "math/Mat4.h"
#include "math/Vec2.h"

extern "C" {
#include <lauxlib.h>
}

namespace engine::geometryglue {

namespace {

// luaL_error does not return, so a bad set stops the call before the surface sees it.
void CheckTexCoordSet(lua_State* L, int set) {
    if (set != 0 && set != 1) luaL_error(L, "Invalid texture coordinate set.");
}

}  // namespace

void SetVertexTexCoords(Surface* self, lua_State* L, int vertex, const Vec2& texcoords, int set) {
    CheckTexCoordSet(L, set);
    self->SetVertexTexCoords(vertex, texcoords, set);
}

void SetVertexTexCoords(Surface* self, lua_State* L, int vertex, float u, float v, int set) {
    CheckTexCoordSet(L, set);
    self->SetVertexTexCoords(vertex, u, v, set);
}

}  // namespace engine::geometryglue

int tolua_engine_Surface_Add00(lua_State* tolua_S) {
    tolua_Error tolua_err;
    using engine::ScriptTypes;
    // The other surface and the matrix are each tested for nil before their type, so nil is
    // refused, and tolua_isnoobj rejects a fourth argument.
    if (!ScriptTypes::IsUserType(tolua_S, 1, "Surface", 0, &tolua_err) ||
        ScriptTypes::IsValueNil(tolua_S, 2, &tolua_err) ||
        !ScriptTypes::IsUserType(tolua_S, 2, "Surface", 0, &tolua_err) ||
        ScriptTypes::IsValueNil(tolua_S, 3, &tolua_err) ||
        !ScriptTypes::IsUserType(tolua_S, 3, "const Mat4", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 4, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'Add'.", &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Surface*>(ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    auto* other = static_cast<engine::Surface*>(ScriptTypes::ToUserType(tolua_S, 2, nullptr));
    const auto* matrix =
        static_cast<const engine::Mat4*>(ScriptTypes::ToUserType(tolua_S, 3, nullptr));
    if (!self) tolua_error(tolua_S, "invalid 'self' in function 'Add'", nullptr);
    self->Add(other, *matrix);
    return 0;
}
