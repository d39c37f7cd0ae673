#pragma once

#include "core/Object.h"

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
    virtual std::string ToString() const;
    virtual float Length() const;
    virtual float Dot(const Vec4& v) const;
    // No test for zero: a zero vector gives NaN components.
    virtual Vec4 Normalize() const;
    virtual float DistanceToPoint(const Vec4& p) const;

    Vec4 operator+(const Vec4& v) const;
    Vec4 operator*(float f) const;
    Vec4 operator/(float f) const;
    Vec4& operator*=(float f);
    bool operator==(const Vec4& v) const;
    bool operator!=(const Vec4& v) const;
    // Lexicographic, x first.
    bool operator<(Vec4 v);
    // 0 gives x, 1 y, 2 z and every other index w.
    float& operator[](int i);
    float operator[](int i) const;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

bool operator<(const Vec4& a, const Vec4& b);
bool operator>(const Vec4& a, const Vec4& b);

}  // namespace engine
