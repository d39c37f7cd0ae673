#pragma once

#include "graphics/Uniform.h"

namespace engine {

// A uniform set through the OpenGL 2.0 uniform calls on the program in use.
class OpenGL2Uniform : public Uniform {
public:
    bool SetInt(int value) override;
    bool SetFloat(const float* values, int count) override;
    bool SetFloat(float value) override;
    bool SetVec2(const float* values, int count) override;
    bool SetVec2(const Vec2& value) override;
    bool SetVec3(const float* values, int count) override;
    bool SetVec3(const Vec3& value) override;
    bool SetVec4(const float* values, int count) override;
    bool SetVec4(const Vec4& value) override;
    bool SetMat3(const Mat3& value) override;
    bool SetMat4(const Mat4& value) override;

    // Writes the stored value again through a different one, so that the current context takes
    // it even though the device skips writes of an unchanged value. Samplers are left alone.
    void Rewrite(unsigned int program);
    // Writes one element of a float-typed uniform of the program in use; other types are left.
    static void WriteFloats(unsigned int type, int location, const float* values);

private:
    // Type and count checks shared by the setters: count 0 means a single-value setter.
    bool Accept(unsigned int expected, const char* word, int count);
};

}  // namespace engine
