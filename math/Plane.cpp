#include "math/Plane.h"

#include "math/Math.h"
#include "math/Triangle.h"
#include "math/Vec3.h"

#include <cmath>

namespace engine {

Plane::Plane() = default;

Plane::Plane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}

Plane::Plane(const Vec3& point, const Vec3& normal)
    : a(normal.x), b(normal.y), c(normal.z), d(-point.Dot(normal)) {}

Plane::Plane(const Triangle& t) {
    const Vec3& v0 = t.vertices[0];
    const Vec3& v1 = t.vertices[1];
    const Vec3& v2 = t.vertices[2];
    Vec3 n = (v2 - v1).Cross(v0 - v1).Normalize();
    a = n.x;
    b = n.y;
    c = n.z;
    d = -v1.Dot(n);
}

std::string Plane::GetClassName() { return "Plane"; }

Vec3 Plane::GetNormal() const { return Vec3(a, b, c); }

float Plane::DistanceToPoint(const Vec3& p) const { return DistanceToPoint(p.x, p.y, p.z); }

float Plane::DistanceToPoint(float x, float y, float z) const {
    return static_cast<float>(static_cast<double>(a) * x + static_cast<double>(b) * y +
                              static_cast<double>(c) * z + d);
}

void Plane::Invert() {
    a = -a;
    b = -b;
    c = -c;
    d = -d;
}

Plane Plane::Inverse() const { return Plane(-a, -b, -c, -d); }

void Plane::Normalize() {
    float l = GetNormal().Length();
    a /= l;
    b /= l;
    c /= l;
}

bool Plane::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out) const {
    // Only a segment from the front (or on the plane) to the back (or on it) can hit. NaN fails
    // every test, and an infinite segment has no crossing to work out: either gave a NaN point.
    if (!(DistanceToPoint(p0) >= 0)) return false;
    if (!(DistanceToPoint(p1) <= 0)) return false;
    Vec3 dir = p1 - p0;
    if (!dir.IsFinite()) return false;
    float den = GetNormal().Dot(dir);
    // Running along the plane, a zero-length segment included.
    if (Math::Abs(den) < 0.0001f) return false;
    float t = -DistanceToPoint(p0) / den;
    if (!(t >= 0 && t <= 1)) return false;
    out = p0 + dir * t;
    return true;
}

Vec3 Plane::IntersectsPlanes(const Plane& p2, const Plane& p3) const {
    Vec3 n1 = GetNormal(), n2 = p2.GetNormal(), n3 = p3.GetNormal();
    Vec3 n23 = n2.Cross(n3);
    float den = n1.Dot(n23);
    Vec3 sum = n23 * d + n3.Cross(n1) * p2.d + n1.Cross(n2) * p3.d;
    return -sum / den;
}

}  // namespace engine
