#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

class Vec2;
class dVec3;
class Quat;

// Three-component float vector: positions, directions, sizes, scales, colours and Euler
// rotations (pitch about x, yaw about y, roll about z, in degrees).
class Vec3 : public Object {
public:
    Vec3() = default;
    explicit Vec3(float v) : x(v), y(v), z(v) {}
    Vec3(float x, float y) : x(x), y(y), z(y) {}
    Vec3(float x, float y, float z) : x(x), y(y), z(z) {}
    // Each double rounded to float.
    explicit Vec3(const dVec3& v);
    // The Euler angles of a rotation, read in the quaternion convention.
    explicit Vec3(const Quat& q);
    // "x,y,z"; a missing component takes the one before it.
    explicit Vec3(const std::string& text);
    Vec3(const Vec3& other) = default;
    Vec3& operator=(const Vec3& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    std::string ToString() override;
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    // Lexicographic, x first.
    virtual bool operator<(Vec3 v);
    virtual Vec2 xy() const;
    virtual Vec2 zy() const;
    virtual Vec2 xz() const;
    virtual float Length() const;
    // A zero vector gives (0, 0, 0).
    virtual Vec3 Normalize() const;
    virtual Vec3 Inverse() const;
    virtual float DistanceToPoint(const Vec3& p) const;
    virtual Vec3 Cross(const Vec3& v) const;
    virtual Vec3 Add(const Vec3& v) const;
    virtual Vec3 Subtract(const Vec3& v) const;
    virtual Vec3 Multiply(float f) const;
    virtual Vec3 Multiply(const Vec3& v) const;
    virtual Vec3 Divide(float f) const;
    virtual Vec3 Divide(const Vec3& v) const;
    virtual float Dot(const Vec3& v) const;
    // Hands this vector to the script state, which must not free it.
    virtual void PushToLua();
    using Object::PushToLua;

    // The arithmetic operators call the virtual operations above.
    Vec3 operator+(const Vec3& v) const;
    Vec3 operator-(const Vec3& v) const;
    Vec3 operator*(float f) const;
    Vec3 operator*(const Vec3& v) const;
    Vec3 operator/(float f) const;
    Vec3 operator/(const Vec3& v) const;
    // Sums taken in double.
    dVec3 operator+(const dVec3& v) const;
    Vec3 operator-() const;
    Vec3& operator+=(const Vec3& v);
    Vec3& operator-=(const Vec3& v);
    Vec3& operator*=(const Vec3& v);
    Vec3& operator*=(float f);
    Vec3& operator/=(const Vec3& v);
    Vec3& operator/=(float f);
    bool operator==(const Vec3& v) const;
    bool operator!=(const Vec3& v) const;
    bool operator>(Vec3 v);
    // 0 gives x, 1 y, 2 z and every other index x.
    // Inline: box tests index their axes in the octree's innermost loops.
    float& operator[](int i) { return i == 1 ? y : i == 2 ? z : x; }
    float operator[](int i) const { return i == 1 ? y : i == 2 ? z : x; }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

bool operator<(const Vec3& a, const Vec3& b);
bool operator>(const Vec3& a, const Vec3& b);

}  // namespace engine
