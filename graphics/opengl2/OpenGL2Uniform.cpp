/*
 * Each setter checks the uniform's GL type and array size against the call, then writes the value
 * with the matching glUniform call on the program in use, with CheckGLError around the write.
 * Accept holds the checks shared by the vector, matrix and array setters; SetInt has its own
 * because it also takes sampler types and checks the texture unit. SetFloat keeps a one-float
 * cache so that a repeated unchanged value skips GL, and the float array setter keeps that cache
 * current. Rewrite reads the stored value back and writes a different value, then the stored one,
 * using WriteFloats for the float types.
 */
#include "graphics/opengl2/OpenGL2Uniform.h"

#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <GL/glew.h>

#include <algorithm>

namespace engine {

// Type is tested before size. A single-value call (count 0) needs size 1, and an array call needs
// count to equal size exactly: a vec3[4] uniform refuses count 3.
bool OpenGL2Uniform::Accept(unsigned int expected, const char* word, int count) {
    if (type != expected) return TypeError(word);
    // The CheckGLError below runs before the caller's glUniform call, so an error already pending
    // is checked apart from this write.
    if (count == 0 && size != 1) return SingleSizeError();
    if (count != 0 && count != size) return ArraySizeError(count);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetInt(int value) {
    // Sampler uniforms are set through this integer setter, and their value is a texture unit
    // index.
    if (type != GL_INT && type != GL_SAMPLER_2D && type != GL_SAMPLER_CUBE) {
        return TypeError("integer");
    }
    if (size != 1) return SingleSizeError();
    // A unit the device lacks is refused by GL with an error that would end the process.
    if (type != GL_INT &&
        (value < 0 || value >= GraphicsDriver::GetGLInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS))) {
        System::Print("Error: Uniform \"" + name + "\" cannot sample texture unit " +
                      String::FromNumber(value) + ".");
        return false;
    }
    GraphicsDriver::CheckGLError();
    glUniform1i(location, value);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetFloat(const float* values, int count) {
    // A count of 0 must be stopped here, because Accept would read it as a single-value call.
    if (count <= 0) return false;
    if (!Accept(GL_FLOAT, "float", count)) return false;
    glUniform1fv(location, count, values);
    // The single-float cache must follow every write of the uniform, not only its own.
    floatcached = true;
    // Only the first element is cached. SetFloat(float) accepts only size 1, so the cache is read
    // only when that element is the whole uniform.
    cachedfloat = values[0];
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetFloat(float value) {
    if (type != GL_FLOAT) return TypeError("float");
    if (size != 1) return SingleSizeError();
    // NaN never compares equal, so a NaN value always reaches GL.
    if (floatcached && cachedfloat == value) return true;
    cachedfloat = value;
    floatcached = true;
    GraphicsDriver::CheckGLError();
    glUniform1f(location, value);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec2(const float* values, int count) {
    if (count <= 0) return false;
    if (!Accept(GL_FLOAT_VEC2, "vec2", count)) return false;
    glUniform2fv(location, count, values);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec2(const Vec2& value) {
    if (!Accept(GL_FLOAT_VEC2, "vec2", 0)) return false;
    glUniform2f(location, value.x, value.y);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec3(const float* values, int count) {
    if (count <= 0) return false;
    if (!Accept(GL_FLOAT_VEC3, "vec3", count)) return false;
    glUniform3fv(location, count, values);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec3(const Vec3& value) {
    if (!Accept(GL_FLOAT_VEC3, "vec3", 0)) return false;
    glUniform3f(location, value.x, value.y, value.z);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec4(const float* values, int count) {
    if (count <= 0) return false;
    if (!Accept(GL_FLOAT_VEC4, "vec4", count)) return false;
    glUniform4fv(location, count, values);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetVec4(const Vec4& value) {
    if (!Accept(GL_FLOAT_VEC4, "vec4", 0)) return false;
    glUniform4f(location, value.x, value.y, value.z, value.w);
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Uniform::SetMat3(const Mat3& value) {
    if (!Accept(GL_FLOAT_MAT3, "mat3", 0)) return false;
    // The engine's rows arrive as the GLSL matrix's columns.
    const float m[9] = {value.i.x, value.i.y, value.i.z, value.j.x, value.j.y,
                        value.j.z, value.k.x, value.k.y, value.k.z};
    glUniformMatrix3fv(location, 1, GL_FALSE, m);
    GraphicsDriver::CheckGLError();
    return true;
}

void OpenGL2Uniform::Rewrite(unsigned int program) {
    // Built-in gl_ state (gl_ModelViewMatrix...) has no location: each context keeps its own,
    // and reading location -1 is an error.
    if (location < 0) return;
    // A bool is read as an int. value ^ 1 always differs, for example 5 is written as 4 and then
    // as 5 again.
    if (type == GL_INT || type == GL_BOOL) {
        GLint value = 0;
        glGetUniformiv(program, location, &value);
        glUniform1i(location, value ^ 1);
        glUniform1i(location, value);
        return;
    }
    // Sixteen zeroed floats hold the largest type that WriteFloats handles, a mat4.
    float values[16] = {};
    glGetUniformfv(program, location, values);
    float other[16];
    std::copy(values, values + 16, other);
    // Differs from the stored bits whatever they are, NaN and negative zero included.
    other[0] = values[0] != 0 ? -values[0] : 1.0f;
    // Types outside WriteFloats' switch, samplers among them, reach only its default case, so
    // nothing is written for them.
    WriteFloats(type, location, other);
    WriteFloats(type, location, values);
}

// One element is written (count 1) whatever the uniform's array size, so for an array only element
// 0 is rewritten.
void OpenGL2Uniform::WriteFloats(unsigned int type, int location, const float* values) {
    switch (type) {
        case GL_FLOAT: glUniform1fv(location, 1, values); break;
        case GL_FLOAT_VEC2: glUniform2fv(location, 1, values); break;
        case GL_FLOAT_VEC3: glUniform3fv(location, 1, values); break;
        case GL_FLOAT_VEC4: glUniform4fv(location, 1, values); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(location, 1, GL_FALSE, values); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(location, 1, GL_FALSE, values); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, 1, GL_FALSE, values); break;
        default: break;
    }
}

bool OpenGL2Uniform::SetMat4(const Mat4& value) {
    if (!Accept(GL_FLOAT_MAT4, "mat4", 0)) return false;
    // Rows i, j, k and t become the GLSL matrix's columns, with no transpose, as in SetMat3.
    const float m[16] = {value.i.x, value.i.y, value.i.z, value.i.w, value.j.x, value.j.y,
                         value.j.z, value.j.w, value.k.x, value.k.y, value.k.z, value.k.w,
                         value.t.x, value.t.y, value.t.z, value.t.w};
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
    GraphicsDriver::CheckGLError();
    return true;
}

}  // namespace engine
