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
    const Vec3& self = *this;
    return self < v;
}

Vec2 Vec3::xy() const { return Vec2(x, y); }

Vec2 Vec3::zy() const { return Vec2(z, y); }

Vec2 Vec3::xz() const { return Vec2(x, z); }

float Vec3::Length() const {
    double s = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
    return std::sqrt(F(s));
}

Vec3 Vec3::Normalize() const {
    float l = Length();
    if (l == 0) return Vec3(0.0f, 0.0f, 0.0f);
    return Vec3(x / l, y / l, z / l);
}

Vec3 Vec3::Inverse() const { return Multiply(-1.0f); }

float Vec3::DistanceToPoint(const Vec3& p) const {
    return Vec3(p.x - x, p.y - y, p.z - z).Length();
}

Vec3 Vec3::Cross(const Vec3& v) const {
    return Vec3(F(static_cast<double>(y) * v.z - static_cast<double>(z) * v.y),
                F(static_cast<double>(z) * v.x - static_cast<double>(x) * v.z),
                F(static_cast<double>(x) * v.y - static_cast<double>(y) * v.x));
}

Vec3 Vec3::Add(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }

Vec3 Vec3::Subtract(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }

Vec3 Vec3::Multiply(float f) const { return Vec3(x * f, y * f, z * f); }

Vec3 Vec3::Multiply(const Vec3& v) const { return Vec3(x * v.x, y * v.y, z * v.z); }

Vec3 Vec3::Divide(float f) const { return Vec3(x / f, y / f, z / f); }

Vec3 Vec3::Divide(const Vec3& v) const { return Vec3(x / v.x, y / v.y, z / v.z); }

float Vec3::Dot(const Vec3& v) const {
    return F(static_cast<double>(x) * v.x + static_cast<double>(y) * v.y +
                 static_cast<double>(z) * v.z);
}

void Vec3::PushToLua() { Object::PushToLua(false); }

Vec3 Vec3::operator+(const Vec3& v) const { return Add(v); }

Vec3 Vec3::operator-(const Vec3& v) const { return Subtract(v); }

Vec3 Vec3::operator*(float f) const { return Multiply(f); }

Vec3 Vec3::operator*(const Vec3& v) const { return Multiply(v); }

Vec3 Vec3::operator/(float f) const { return Divide(f); }

Vec3 Vec3::operator/(const Vec3& v) const { return Divide(v); }

dVec3 Vec3::operator+(const dVec3& v) const { return dVec3(x + v.x, y + v.y, z + v.z); }

Vec3 Vec3::operator-() const { return Vec3(-x, -y, -z); }

Vec3& Vec3::operator+=(const Vec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

Vec3& Vec3::operator-=(const Vec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

Vec3& Vec3::operator*=(const Vec3& v) {
    x *= v.x;
    y *= v.y;
    z *= v.z;
    return *this;
}

Vec3& Vec3::operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

Vec3& Vec3::operator/=(const Vec3& v) {
    x /= v.x;
    y /= v.y;
    z /= v.z;
    return *this;
}

Vec3& Vec3::operator/=(float f) {
    x /= f;
    y /= f;
    z /= f;
    return *this;
}

bool Vec3::operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }

bool Vec3::operator!=(const Vec3& v) const { return !(*this == v); }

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
