/*
 * Each TOLUA_DISABLE_ define stops the tolua++ generated glue from emitting its own function of
 * that name. The declarations below name the replacements that ENGINE_COLOUR_NAME defines in the
 * source file. The defines take effect only when this header is seen before the generated code.
 * The disabled names and the declared names must match pair for pair, or a setter or getter is
 * either defined twice or missing.
 */
#pragma once

// The colour names of the vector components (Vec3.r is Vec3.x, ...). The generated accessors
// of a second name would name the component in their error texts; these name themselves.

#include "bindings/Glue.h"

#define TOLUA_DISABLE_tolua_get_Vec2_r
#define TOLUA_DISABLE_tolua_set_Vec2_r
#define TOLUA_DISABLE_tolua_get_Vec2_g
#define TOLUA_DISABLE_tolua_set_Vec2_g
#define TOLUA_DISABLE_tolua_get_Vec3_r
#define TOLUA_DISABLE_tolua_set_Vec3_r
#define TOLUA_DISABLE_tolua_get_Vec3_g
#define TOLUA_DISABLE_tolua_set_Vec3_g
#define TOLUA_DISABLE_tolua_get_Vec3_b
#define TOLUA_DISABLE_tolua_set_Vec3_b
#define TOLUA_DISABLE_tolua_get_Vec4_r
#define TOLUA_DISABLE_tolua_set_Vec4_r
#define TOLUA_DISABLE_tolua_get_Vec4_g
#define TOLUA_DISABLE_tolua_set_Vec4_g
#define TOLUA_DISABLE_tolua_get_Vec4_b
#define TOLUA_DISABLE_tolua_set_Vec4_b
#define TOLUA_DISABLE_tolua_get_Vec4_a
#define TOLUA_DISABLE_tolua_set_Vec4_a
#define TOLUA_DISABLE_tolua_get_dVec3_r
#define TOLUA_DISABLE_tolua_set_dVec3_r
#define TOLUA_DISABLE_tolua_get_dVec3_g
#define TOLUA_DISABLE_tolua_set_dVec3_g
#define TOLUA_DISABLE_tolua_get_dVec3_b
#define TOLUA_DISABLE_tolua_set_dVec3_b

// There are twelve names, each with a getter and a setter: two for Vec2, three each for Vec3 and
// dVec3, and four for Vec4.
int tolua_get_Vec2_r(lua_State* tolua_S);
int tolua_set_Vec2_r(lua_State* tolua_S);
int tolua_get_Vec2_g(lua_State* tolua_S);
int tolua_set_Vec2_g(lua_State* tolua_S);
int tolua_get_Vec3_r(lua_State* tolua_S);
int tolua_set_Vec3_r(lua_State* tolua_S);
int tolua_get_Vec3_g(lua_State* tolua_S);
int tolua_set_Vec3_g(lua_State* tolua_S);
int tolua_get_Vec3_b(lua_State* tolua_S);
int tolua_set_Vec3_b(lua_State* tolua_S);
int tolua_get_Vec4_r(lua_State* tolua_S);
int tolua_set_Vec4_r(lua_State* tolua_S);
int tolua_get_Vec4_g(lua_State* tolua_S);
int tolua_set_Vec4_g(lua_State* tolua_S);
int tolua_get_Vec4_b(lua_State* tolua_S);
int tolua_set_Vec4_b(lua_State* tolua_S);
int tolua_get_Vec4_a(lua_State* tolua_S);
int tolua_set_Vec4_a(lua_State* tolua_S);
int tolua_get_dVec3_r(lua_State* tolua_S);
int tolua_set_dVec3_r(lua_State* tolua_S);
int tolua_get_dVec3_g(lua_State* tolua_S);
int tolua_set_dVec3_g(lua_State* tolua_S);
int tolua_get_dVec3_b(lua_State* tolua_S);
int tolua_set_dVec3_b(lua_State* tolua_S);
