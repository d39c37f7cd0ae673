#pragma once

// Hand-written glue of the shader's array uniforms, shared by the four setters.

extern "C" {
#include <lua.h>
}

namespace engine {

// The array form of a uniform setter: Set<Kind>(name, values, count), values a number or a
// table of numbers, count the number of elements of the given size (1 to 4 floats). A count
// beyond what the values hold is a script error; the engine never reads past them. Arguments
// of another shape go to the single-value form.
int ShaderSetArray(lua_State* L, const char* function, int size, lua_CFunction single);

}  // namespace engine
