#pragma once

#include "core/Object.h"

#include <cmath>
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
    virtual float Length() const {
        double s = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
        return std::sqrt(static_cast<float>(s));
    }
    // A zero vector gives (0, 0, 0).
    virtual Vec3 Normalize() const {
        float l = Vec3::Length();
        if (l == 0) return Vec3(0.0f, 0.0f, 0.0f);
        return Vec3(x / l, y / l, z / l);
    }
    virtual Vec3 Inverse() const { return Vec3::Multiply(-1.0f); }
    virtual float DistanceToPoint(const Vec3& p) const {
        return Vec3(p.x - x, p.y - y, p.z - z).Vec3::Length();
    }
    virtual Vec3 Cross(const Vec3& v) const {
        return Vec3(static_cast<float>(static_cast<double>(y) * v.z - static_cast<double>(z) * v.y),
                    static_cast<float>(static_cast<double>(z) * v.x - static_cast<double>(x) * v.z),
                    static_cast<float>(static_cast<double>(x) * v.y - static_cast<double>(y) * v.x));
    }
    virtual Vec3 Add(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    virtual Vec3 Subtract(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    virtual Vec3 Multiply(float f) const { return Vec3(x * f, y * f, z * f); }
    virtual Vec3 Multiply(const Vec3& v) const { return Vec3(x * v.x, y * v.y, z * v.z); }
    virtual Vec3 Divide(float f) const { return Vec3(x / f, y / f, z / f); }
    virtual Vec3 Divide(const Vec3& v) const { return Vec3(x / v.x, y / v.y, z / v.z); }
    virtual float Dot(const Vec3& v) const {
        return static_cast<float>(static_cast<double>(x) * v.x + static_cast<double>(y) * v.y +
                                  static_cast<double>(z) * v.z);
    }
    // Hands this vector to the script state, which must not free it.
    virtual void PushToLua();
    using Object::PushToLua;

    // The arithmetic operators run the operations above; nothing derives from Vec3, so they
    // call them directly and inline.
    Vec3 operator+(const Vec3& v) const { return Vec3::Add(v); }
    Vec3 operator-(const Vec3& v) const { return Vec3::Subtract(v); }
    Vec3 operator*(float f) const { return Vec3::Multiply(f); }
    Vec3 operator*(const Vec3& v) const { return Vec3::Multiply(v); }
    Vec3 operator/(float f) const { return Vec3::Divide(f); }
    Vec3 operator/(const Vec3& v) const { return Vec3::Divide(v); }
    // Sums taken in double.
    dVec3 operator+(const dVec3& v) const;
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3& operator+=(const Vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(const Vec3& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        return *this;
    }
    Vec3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Vec3& operator/=(const Vec3& v) {
        x /= v.x;
        y /= v.y;
        z /= v.z;
        return *this;
    }
    Vec3& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    // No component is NaN or infinite.
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }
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
