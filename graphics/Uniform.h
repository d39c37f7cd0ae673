#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

class Vec2;
class Vec3;
class Vec4;
class Mat3;
class Mat4;

// One active uniform of a linked program. Each setter checks the type and the element count
// before the value reaches the device, and answers whether it did.
class Uniform : public Object {
public:
    virtual bool SetInt(int value) = 0;
    virtual bool SetFloat(const float* values, int count) = 0;
    virtual bool SetFloat(float value) = 0;
    virtual bool SetVec2(const float* values, int count) = 0;
    virtual bool SetVec2(const Vec2& value) = 0;
    virtual bool SetVec3(const float* values, int count) = 0;
    virtual bool SetVec3(const Vec3& value) = 0;
    virtual bool SetVec4(const float* values, int count) = 0;
    virtual bool SetVec4(const Vec4& value) = 0;
    virtual bool SetMat3(const Mat3& value) = 0;
    virtual bool SetMat4(const Mat4& value) = 0;

    int location = -1;
    // The device's type enumerant as reported for the active uniform.
    unsigned int type = 0;
    // Elements: 1 for a plain uniform, the declared length for an array.
    int size = 0;
    // As reported: an array carries "[0]" after its name.
    std::string name;
    // The last value of the single-float setter, valid while the flag is set.
    bool floatcached = false;
    float cachedfloat = 0.0f;

protected:
    // Prints the type message ("Error: Uniform "name" is not a <word> value.") and answers false.
    bool TypeError(const char* word);
    // Prints the size message for a single-value setter and answers false.
    bool SingleSizeError();
    // Prints the size message naming the given count and answers false.
    bool ArraySizeError(int count);
};

}  // namespace engine
