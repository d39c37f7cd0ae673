/*
 * Implements the out-of-line parts of a three-component float vector: conversion from a double
 * vector or a quaternion, parsing and formatting through Components, Stream serialisation as x, y,
 * z floats, swizzles into Vec2, and an x, y, z ordering.
 */
#include "math/Vec3.h"

#include "core/Stream.h"
#include "math/Components.h"
#include "math/Vec2.h"
#include "math/dVec3.h"

#include <cmath>

namespace engine {

namespace {

float F(double value) { return static_cast<float>(value); }

}  // namespace

Vec3::Vec3(const dVec3& v) : x(F(v.x)), y(F(v.y)), z(F(v.z)) {}

Vec3::Vec3(const Quat& q) { Components::Euler(q, true, x, y, z); }

Vec3::Vec3(const std::string& text) {
    double c[3];
    // A parse that yields no components returns early and leaves the members as they were.
    if (Components::Parse(text, c, 3) == 0) return;
    x = F(c[0]);
    y = F(c[1]);
    z = F(c[2]);
}

std::string Vec3::GetClassName() { return "Vec3"; }

std::string Vec3::Debug() {
    double c[3] = {x, y, z};
    return Components::Debug(c, 3);
}

std::string Vec3::ToString() {
    double c[3] = {x, y, z};
    // Components are joined by a comma and a space, unlike Quat's bare commas.
    return Components::Format(c, 3, ", ");
}

void Vec3::Write(Stream* stream) {
    stream->WriteFloat(x);
    stream->WriteFloat(y);
    stream->WriteFloat(z);
}

void Vec3::Read(Stream* stream) {
    x = stream->ReadFloat();
    y = stream->ReadFloat();
    z = stream->ReadFloat();
}

bool Vec3::operator<(Vec3 v) {
    // Through a const reference the non-const member is not viable, so the free operator below is
    // called rather than this one.
    const Vec3& self = *this;
    return self < v;
}

Vec2 Vec3::xy() const { return Vec2(x, y); }

Vec2 Vec3::zy() const { return Vec2(z, y); }

Vec2 Vec3::xz() const { return Vec2(x, z); }

void Vec3::PushToLua() { Object::PushToLua(false); }

// Each float is widened and added in double, so the result keeps the precision of the double
// operand.
dVec3 Vec3::operator+(const dVec3& v) const { return dVec3(x + v.x, y + v.y, z + v.z); }

bool Vec3::operator>(Vec3 v) { return v < *this; }

bool operator<(const Vec3& a, const Vec3& b) {
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    if (a.y < b.y) return true;
    if (b.y < a.y) return false;
    return a.z < b.z;
}

bool operator>(const Vec3& a, const Vec3& b) { return b < a; }

}  // namespace engine
