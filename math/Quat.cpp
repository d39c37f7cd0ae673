#include "math/Quat.h"

#include "math/Components.h"
#include "math/Math.h"
#include "math/Vec3.h"

#include <cmath>

namespace engine {

namespace {

float F(double value) { return static_cast<float>(value); }

struct Weights {
    double a;
    double b;
};

// The weights of the two ends of a slerp over the angle whose cosine is c, for c >= 0. At
// either end, and from c = 1 on, they are exactly 1 - t and t, and no angle is needed.
// Float trigonometry in radians is enough: the angle is at most a quarter turn, where an ulp of
// it moves the weights by about an ulp, and the sums they feed still round once. The sine of
// the angle is the root of (1 - c)(1 + c), in which 1 - c is exact for the c near 1 that matter.
// Opaque to the caller, which then reads the quaternions after it instead of holding them in
// registers across the library calls.
#if __has_cpp_attribute(gnu::noipa)
[[gnu::noipa]]
#else
[[gnu::noinline]]
#endif
Weights SlerpWeights(float c, float t) {
    if (!(c < 1 && t != 0 && t != 1)) return {1.0 - t, t};
    float theta = std::acos(c);
    double s = std::sqrt((1.0 - c) * (1.0 + c));
    return {std::sin((1 - t) * theta) / s, std::sin(t * theta) / s};
}

}  // namespace

Quat::Quat(const Vec3& euler) {
    // Whole turns are dropped first, so angles differing by full turns may give -q.
    double hx = -F(Math::Mod(euler.x, 360.0)) / 2.0;
    double hy = -F(Math::Mod(euler.y, 360.0)) / 2.0;
    double hz = -F(Math::Mod(euler.z, 360.0)) / 2.0;
    double cz = F(Math::Cos(hz)), sz = F(Math::Sin(hz));
    double cx = F(Math::Cos(hx)), sx = F(Math::Sin(hx));
    double cy = F(Math::Cos(hy)), sy = F(Math::Sin(hy));
    double a = F(cz * cx), b = F(sz * sx);
    x = F(cz * sx * cy - sz * cx * sy);
    y = F(a * sy + b * cy);
    z = F(sz * cx * cy + cz * sx * sy);
    w = F(a * cy - b * sy);
}

Quat::Quat(float angle, const Vec3& axis) {
    double half = angle / 2.0;
    double s = F(Math::Sin(half));
    x = F(s * axis.x);
    y = F(s * axis.y);
    z = F(s * axis.z);
    w = F(Math::Cos(half));
}

Quat::Quat(const std::string& text) {
    double c[4];
    if (Components::Parse(text, c, 4) == 0) return;
    x = F(c[0]);
    y = F(c[1]);
    z = F(c[2]);
    w = F(c[3]);
}

std::string Quat::GetClassName() { return "Quat"; }

std::string Quat::ToString() {
    double c[4] = {x, y, z, w};
    return Components::Format(c, 4, ",");
}

Quat Quat::Slerp(const Quat& q, float t) const {
    float c = Dot(q);
    bool flip = c < 0;
    Weights k = SlerpWeights(flip ? -c : c, t);
    if (flip) k.b = -k.b;
    return Quat(F(k.a * x + k.b * q.x), F(k.a * y + k.b * q.y), F(k.a * z + k.b * q.z),
                F(k.a * w + k.b * q.w));
}

Vec3 Quat::GetAngularVelocity(const Quat& q, double time) const {
    if (Dot(q) < 0) return GetAngularVelocity(Quat(-q.x, -q.y, -q.z, -q.w), time);
    Quat d = Inverse() * q;
    Vec3 v(d.x, d.y, d.z);
    float l2 = v.Dot(v);
    if (l2 < 1e-10) return Vec3(0.0f, 0.0f, 0.0f);
    float l = std::sqrt(l2);
    float angle = Math::ATan2(l, d.w);
    return v * F((2.0 * angle / time) / l);
}

void Quat::ToAxisAngle(float& angle, Vec3& axis) const {
    float half = Math::ACos(w);
    angle = 2 * half;
    if (angle > 0) {
        axis = Vec3(x, y, z) * F(1.0 / Math::Sin(half));
    } else {
        axis = Vec3(0.0f, 0.0f, 0.0f);
    }
}

}  // namespace engine
