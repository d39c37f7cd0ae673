#pragma once

// Hand-written glue of the mesh classes.

#include "bindings/Glue.h"

// Surface.Add(other, matrix): the engine appends to the other surface, so nil (or a surface
// that has died) there is an argument error rather than a call with nothing to append to.
#define TOLUA_DISABLE_tolua_engine_Surface_Add00
int tolua_engine_Surface_Add00(lua_State* tolua_S);
