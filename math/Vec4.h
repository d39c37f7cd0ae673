#pragma once

#include "core/Object.h"

#include <cmath>
#include <string>

namespace engine {

class Vec2;
class Vec3;

// Four-component float vector: colours with alpha, the rows of Mat4, shader values.
class Vec4 : public Object {
public:
    Vec4() = default;
    explicit Vec4(float v) : x(v), y(v), z(v), w(v) {}
    Vec4(float x, float y) : x(x), y(y), z(y), w(y) {}
    Vec4(float x, float y, float z) : x(x), y(y), z(z), w(z) {}
    Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    Vec4(const Vec3& v, float w);
    // "x,y,z,w"; a missing component takes the one before it.
    explicit Vec4(const std::string& text);
    Vec4(const Vec4& other) = default;
    Vec4& operator=(const Vec4& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual Vec2 xy() const;
    virtual Vec3 xyz() const;
    // "%f, %f, %f, %f". Object's ToString stays in place for a Vec4 reached as an Object.
    // Hidden on purpose: a using-declaration would send calls on a non-const value to
    // Object's form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual std::string ToString() const;
#pragma GCC diagnostic pop
    virtual float Length() const { return std::sqrt(Vec4::Dot(*this)); }
    virtual float Dot(const Vec4& v) const {
        return static_cast<float>(static_cast<double>(x) * v.x + static_cast<double>(y) * v.y +
                                  static_cast<double>(z) * v.z + static_cast<double>(w) * v.w);
    }
    // No test for zero: a zero vector gives NaN components.
    virtual Vec4 Normalize() const {
        float l = Vec4::Length();
        return Vec4(x / l, y / l, z / l, w / l);
    }
    virtual float DistanceToPoint(const Vec4& p) const {
        return Vec4(p.x - x, p.y - y, p.z - z, p.w - w).Vec4::Length();
    }

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4 operator*(float f) const { return Vec4(x * f, y * f, z * f, w * f); }
    Vec4 operator/(float f) const { return Vec4(x / f, y / f, z / f, w / f); }
    Vec4& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vec4& v) const { return !(*this == v); }
    // Lexicographic, x first.
    bool operator<(Vec4 v);
    // 0 gives x, 1 y, 2 z and every other index w.
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

bool operator<(const Vec4& a, const Vec4& b);
bool operator>(const Vec4& a, const Vec4& b);

}  // namespace engine
