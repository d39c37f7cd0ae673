/*
 * Implements dVec3's construction, text and stream forms, arithmetic and ordering. Parsing,
 * formatting and Euler angles go through the Components helpers. Several operations round through
 * float: Length, Dot, the scalar Multiply and Divide, and the stream form. Distances and the
 * compound operators stay in double.
 */
#include "math/dVec3.h"

#include "core/Stream.h"
#include "math/Components.h"
#include "math/Vec3.h"

#include <cmath>

namespace engine {

dVec3::dVec3() = default;

dVec3::dVec3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}

dVec3::dVec3(const double& v) : x(v), y(v), z(v) {}

dVec3::dVec3(const double& x, const double& y) : x(x), y(y), z(y) {}

dVec3::dVec3(const double& x, const double& y, const double& z) : x(x), y(y), z(z) {}

// The helper fills floats, so the angles carry only float precision.
dVec3::dVec3(const Quat& q) {
    float pitch, yaw, roll;
    Components::Euler(q, false, pitch, yaw, roll);
    x = pitch;
    y = yaw;
    z = roll;
}

dVec3::dVec3(const std::string& text) {
    double c[3];
    // A failed parse leaves the components at zero.
    if (Components::Parse(text, c, 3) == 0) return;
    x = c[0];
    y = c[1];
    z = c[2];
}

std::string dVec3::GetClassName() { return "dVec3"; }

std::string dVec3::Debug() {
    double c[3] = {x, y, z};
    return Components::Debug(c, 3);
}

std::string dVec3::ToString() {
    double c[3] = {x, y, z};
    return Components::Format(c, 3, ", ");
}

// Precision beyond float is lost on a round trip. For example, 100000001 is written as a float and
// reads back as 100000000.
void dVec3::Write(Stream* stream) {
    stream->WriteFloat(static_cast<float>(x));
    stream->WriteFloat(static_cast<float>(y));
    stream->WriteFloat(static_cast<float>(z));
}

void dVec3::Read(Stream* stream) {
    x = stream->ReadFloat();
    y = stream->ReadFloat();
    z = stream->ReadFloat();
}

// This takes the same route to the free operator as Vec4's member form.
bool dVec3::operator<(dVec3 v) {
    const dVec3& self = *this;
    return self < v;
}

// The sum and the root are computed in double, and only the result is rounded to float.
float dVec3::Length() const { return static_cast<float>(std::sqrt(x * x + y * y + z * z)); }

// This divides by the float length. A zero vector returns zeros rather than NaN.
dVec3 dVec3::Normalize() const {
    float l = Length();
    if (l == 0) return dVec3(0.0, 0.0, 0.0);
    return dVec3(x / l, y / l, z / l);
}

// Multiplying by -1 is exact, so this only flips the signs.
dVec3 dVec3::Inverse() const { return Multiply(-1.0f); }

// The point is widened to double first, so unlike Length the distance keeps full precision.
double dVec3::DistanceToPoint(const Vec3& p) const { return DistanceToPoint(dVec3(p)); }

double dVec3::DistanceToPoint(const dVec3& p) const {
    double dx = p.x - x, dy = p.y - y, dz = p.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

dVec3 dVec3::Cross(const dVec3& v) const {
    return dVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

dVec3 dVec3::Add(const dVec3& v) const { return dVec3(x + v.x, y + v.y, z + v.z); }

dVec3 dVec3::Subtract(const dVec3& v) const { return dVec3(x - v.x, y - v.y, z - v.z); }

// The float factor is promoted to double for each product.
dVec3 dVec3::Multiply(float f) const { return dVec3(x * f, y * f, z * f); }

dVec3 dVec3::Multiply(const dVec3& v) const { return dVec3(x * v.x, y * v.y, z * v.z); }

dVec3 dVec3::Divide(float f) const { return dVec3(x / f, y / f, z / f); }

dVec3 dVec3::Divide(const dVec3& v) const { return dVec3(x / v.x, y / v.y, z / v.z); }

// The products and the sum are taken in double, then rounded to float.
float dVec3::Dot(const dVec3& v) const { return static_cast<float>(x * v.x + y * v.y + z * v.z); }

void dVec3::PushToLua() { Object::PushToLua(false); }

dVec3 dVec3::operator+(const dVec3& v) const { return Add(v); }

dVec3 dVec3::operator-(const dVec3& v) const { return Subtract(v); }

dVec3 dVec3::operator*(const dVec3& v) const { return Multiply(v); }

dVec3 dVec3::operator/(const dVec3& v) const { return Divide(v); }

// The factor is rounded to float first. For example, 0.1 becomes 0.100000001490116, so this can
// differ slightly from operator*=(double).
dVec3 dVec3::operator*(double f) const { return Multiply(static_cast<float>(f)); }

dVec3 dVec3::operator/(double f) const { return Divide(static_cast<float>(f)); }

// Vec3 components are widened, so the sum is taken in double.
dVec3 dVec3::operator+(const Vec3& v) const { return dVec3(x + v.x, y + v.y, z + v.z); }

dVec3 dVec3::operator-(const Vec3& v) const { return dVec3(x - v.x, y - v.y, z - v.z); }

dVec3 dVec3::operator-() const { return dVec3(-x, -y, -z); }

dVec3& dVec3::operator+=(const dVec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

dVec3& dVec3::operator-=(const dVec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

dVec3& dVec3::operator*=(const dVec3& v) {
    x *= v.x;
    y *= v.y;
    z *= v.z;
    return *this;
}

dVec3& dVec3::operator/=(const dVec3& v) {
    x /= v.x;
    y /= v.y;
    z /= v.z;
    return *this;
}

dVec3& dVec3::operator*=(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
}

dVec3& dVec3::operator/=(double f) {
    x /= f;
    y /= f;
    z /= f;
    return *this;
}

bool dVec3::operator==(const dVec3& v) const { return x == v.x && y == v.y && z == v.z; }

bool dVec3::operator!=(const dVec3& v) const { return !(*this == v); }

// The operands are swapped: a > b holds exactly when b < a.
bool dVec3::operator>(dVec3 v) { return v < *this; }

// Negative and out-of-range indices fall through to x.
double& dVec3::operator[](int i) {
    if (i == 1) return y;
    if (i == 2) return z;
    return x;
}

// The const form only reads through the cast and returns a copy.
double dVec3::operator[](int i) const { return const_cast<dVec3&>(*this)[i]; }

// Equal vectors give false. A NaN component compares false both ways, so the comparison moves on
// to the next axis.
bool operator<(const dVec3& a, const dVec3& b) {
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    if (a.y < b.y) return true;
    if (b.y < a.y) return false;
    return a.z < b.z;
}

bool operator>(const dVec3& a, const dVec3& b) { return b < a; }

}  // namespace engine
