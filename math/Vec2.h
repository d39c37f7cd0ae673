#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

// Two-component float vector: screen positions and sizes, texture coordinates.
class Vec2 : public Object {
public:
    Vec2();
    explicit Vec2(float v);
    Vec2(float x, float y);
    // "x,y"; a missing y takes x.
    explicit Vec2(const std::string& text);
    Vec2(const Vec2& other) = default;
    Vec2& operator=(const Vec2& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    float Length() const;
    // A zero vector gives (0, 0).
    Vec2 Normalize() const;
    float DistanceToPoint(const Vec2& p) const;
    // "%f, %f". Object's ToString stays in place for a Vec2 reached as an Object.
    // Hidden on purpose: a using-declaration would send calls on a non-const value to
    // Object's form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    std::string ToString() const;
#pragma GCC diagnostic pop

    Vec2 operator*(float f) const;
    Vec2& operator*=(const Vec2& v);
    Vec2& operator+=(const Vec2& v);
    Vec2& operator/=(float f);
    bool operator==(const Vec2& v) const;
    bool operator!=(const Vec2& v) const;
    // Lexicographic, x first.
    bool operator<(Vec2 v);
    // 0 gives x, 1 gives y; any other index is an error.
    float& operator[](int i);

    float x = 0.0f;
    float y = 0.0f;
};

bool operator<(const Vec2& a, const Vec2& b);
bool operator>(const Vec2& a, const Vec2& b);

}  // namespace engine
