/*
 * Implements a two-component float vector: construction from numbers or parsed text, length and
 * distance, component-wise in-place arithmetic, and an x-then-y ordering. Text goes through
 * Components for parsing, debug output and formatting. Write and Read move x then y as floats, so
 * the two must keep the same order for stored data to read back.
 */
#include "math/Vec2.h"

#include "core/Debug.h"
#include "core/Stream.h"
#include "math/Components.h"

#include <cmath>

namespace engine {

Vec2::Vec2() = default;

Vec2::Vec2(float v) : x(v), y(v) {}

Vec2::Vec2(float x, float y) : x(x), y(y) {}

Vec2::Vec2(const std::string& text) {
    double c[2];
    // A parse that yields no components returns early, leaving x and y at zero.
    if (Components::Parse(text, c, 2) == 0) return;
    x = static_cast<float>(c[0]);
    y = static_cast<float>(c[1]);
}

std::string Vec2::GetClassName() { return "Vec2"; }

std::string Vec2::Debug() {
    double c[2] = {x, y};
    return Components::Debug(c, 2);
}

void Vec2::Write(Stream* stream) {
    stream->WriteFloat(x);
    stream->WriteFloat(y);
}

void Vec2::Read(Stream* stream) {
    x = stream->ReadFloat();
    y = stream->ReadFloat();
}

float Vec2::Length() const {
    // Both squares are summed in double and rounded to float once before the root: (3, 4) gives
    // 25, then 5.
    float s = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
    return std::sqrt(s);
}

Vec2 Vec2::Normalize() const {
    float l = Length();
    // A zero length returns (0, 0) instead of dividing 0 by 0.
    if (l == 0) return Vec2(0.0f, 0.0f);
    return Vec2(x / l, y / l);
}

float Vec2::DistanceToPoint(const Vec2& p) const {
    return Vec2(p.x - x, p.y - y).Length();
}

std::string Vec2::ToString() const {
    double c[2] = {x, y};
    return Components::Format(c, 2, ", ");
}

Vec2 Vec2::operator*(float f) const { return Vec2(x * f, y * f); }

Vec2& Vec2::operator*=(const Vec2& v) {
    x *= v.x;
    y *= v.y;
    return *this;
}

Vec2& Vec2::operator+=(const Vec2& v) {
    x += v.x;
    y += v.y;
    return *this;
}

Vec2& Vec2::operator/=(float f) {
    x /= f;
    y /= f;
    return *this;
}

bool Vec2::operator==(const Vec2& v) const { return x == v.x && y == v.y; }

bool Vec2::operator!=(const Vec2& v) const { return !(*this == v); }

bool Vec2::operator<(Vec2 v) {
    // Through a const reference the non-const member is not viable, so the call picks the free
    // operator below instead of recursing here.
    const Vec2& self = *this;
    return self < v;
}

float& Vec2::operator[](int i) {
    if (i == 0) return x;
    if (i == 1) return y;
    Debug::Error("Index out of range.");
}

bool operator<(const Vec2& a, const Vec2& b) {
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    return a.y < b.y;
}

bool operator>(const Vec2& a, const Vec2& b) { return b < a; }

}  // namespace engine
