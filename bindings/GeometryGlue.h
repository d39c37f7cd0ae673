#pragma once

// Hand-written glue of the mesh classes.

#include "bindings/Glue.h"

namespace engine {

class Surface;
class Vec2;

namespace geometryglue {

// A texture coordinate set other than 0 or 1 is a script error, not the engine's fatal one.
void SetVertexTexCoords(Surface* self, lua_State* L, int vertex, const Vec2& texcoords, int set);
void SetVertexTexCoords(Surface* self, lua_State* L, int vertex, float u, float v, int set);

}  // namespace geometryglue

}  // namespace engine

// Surface.Add(other, matrix): the engine appends to the other surface, so nil (or a surface
// that has died) there is an argument error rather than a call with nothing to append to.
#define TOLUA_DISABLE_tolua_engine_Surface_Add00
int tolua_engine_Surface_Add00(lua_State* tolua_S);
