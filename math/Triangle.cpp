#include "math/Triangle.h"

#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "math/Vec2.h"
#include "math/dVec3.h"

#include <cmath>

namespace engine {

namespace {

double Dot(const dVec3& u, const dVec3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// The part of v across the unit direction e.
dVec3 Across(const dVec3& v, const dVec3& e) {
    dVec3 along = e;
    along *= Dot(v, e);
    return v - along;
}

// The sphere centre on the segment where it first comes within radius of the line through
// a and b: the entry into the cylinder around that line, the crossing nearer p0.
Vec3 EdgeContact(const Vec3& p0, const Vec3& p1, const Vec3& a, const Vec3& b, float radius) {
    dVec3 e = dVec3(b) - dVec3(a);
    e /= std::sqrt(Dot(e, e));
    dVec3 d = dVec3(p1) - dVec3(p0);
    dVec3 w = Across(dVec3(p0) - dVec3(a), e);
    dVec3 v = Across(d, e);
    double qa = Dot(v, v), qb = 2 * Dot(w, v);
    double qc = Dot(w, w) - static_cast<double>(radius) * radius;
    double discriminant = qb * qb - 4 * qa * qc;
    // Parallel to the edge, or only grazing it: the point of nearest approach.
    double s = 0;
    if (qa > 0) s = discriminant > 0 ? (-qb - std::sqrt(discriminant)) / (2 * qa) : -qb / (2 * qa);
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
    d *= s;
    return Vec3(dVec3(p0) + d);
}

}  // namespace

Triangle::Triangle() = default;

Triangle::Triangle(const Vec3& v0, const Vec3& v1, const Vec3& v2) : vertices{v0, v1, v2} {}

void Triangle::Update() {
    box.min = vertices[0];
    box.max = vertices[0];
    box.min = Math::Min(Math::Min(box.min, vertices[1]), vertices[2]);
    box.max = Math::Max(Math::Max(box.max, vertices[1]), vertices[2]);
    box.Update();
    plane = Plane(Triangle(vertices[0], vertices[1], vertices[2]));
}

bool Triangle::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, float radius) {
    if (radius == 0) return IntersectsSegment(p0, p1, out);
    return IntersectsSphere(p0, p1, out, radius);
}

Vec3& Triangle::GetVertex(int index) {
    if (index == 1) return vertices[1];
    if (index == 2) return vertices[2];
    return vertices[0];
}

Vec3 Triangle::GetNormal() const { return Plane(*this).GetNormal(); }

bool Triangle::IntersectsSegment(const Vec3& p0, const Vec3& p1, Vec3& out) const {
    if (plane.DistanceToPoint(p0) < 0) return false;
    if (!plane.IntersectsLine(p0, p1, out)) return false;
    // Barycentric test of the ray from p0 along the unnormalised segment.
    Vec3 dir = p1 - p0;
    Vec3 e1 = vertices[1] - vertices[0];
    Vec3 e2 = vertices[2] - vertices[0];
    Vec3 p = dir.Cross(e2);
    float det = e1.Dot(p);
    if (-0.00001f < det && det < 0.00001f) return false;
    float inv = 1 / det;
    Vec3 s = p0 - vertices[0];
    float u = s.Dot(p) * inv;
    if (u < 0 || u > 1) return false;
    Vec3 q = s.Cross(e1);
    float v = dir.Dot(q) * inv;
    return v >= 0 && u + v <= 1;
}

bool Triangle::IntersectsSphere(const Vec3& p0, const Vec3& p1, Vec3& out, float radius) {
    const float r = radius;
    if (plane.DistanceToPoint(p0) < -r) return false;
    // Where the centre reaches the plane moved forward by r. A sphere that starts less than r
    // in front of the plane never passes this.
    float d = plane.d;
    plane.d = d - r;
    bool crosses = plane.IntersectsLine(p0, p1, out);
    plane.d = d;
    if (!crosses) return false;

    // The sweep frame: the centre runs from its origin along +z.
    Mat4 frame;
    frame.AlignToVector((p1 - p0).Normalize(), 2);
    frame.t = Vec4(p0, 1);
    const Mat4 world;
    Vec3 n = plane.GetNormal();
    Vec3 corner[3];
    for (int v = 0; v < 3; ++v) corner[v] = Transform::Point(vertices[v] + n * r, world, frame);

    const Vec3 z(0, 0, 1);
    float side[3], outside[3], start[3], end[3];
    for (int e = 0; e < 3; ++e) {
        const Vec3& a = corner[e];
        const Vec3& b = corner[(e + 1) % 3];
        // Contains the sweep direction and the pushed edge; its normal points into the prism.
        Plane s(Triangle(a, b, a + z));
        side[e] = s.DistanceToPoint(0, 0, 0);
        outside[e] = side[e] + r;
        // At or above 0 when the path passes beyond that end of the edge.
        Vec3 m = s.GetNormal() * r;
        start[e] = Plane(Triangle(a, a + m, a + z)).DistanceToPoint(0, 0, 0);
        end[e] = Plane(Triangle(b + z, b + m, b)).DistanceToPoint(0, 0, 0);
    }
    for (int e = 0; e < 3; ++e) {
        if (outside[e] < 0) return false;
    }
    if (side[0] >= 0 && side[1] >= 0 && side[2] >= 0) return true;
    for (int e = 0; e < 3; ++e) {
        if (side[e] < 0 && start[e] < 0 && end[e] < 0) {
            out = EdgeContact(p0, p1, vertices[e], vertices[(e + 1) % 3], r);
            return true;
        }
    }
    // A corner lies between the end of the edge arriving at it and the start of the one
    // leaving it.
    for (int v = 0; v < 3; ++v) {
        if (end[(v + 2) % 3] >= 0 && start[v] >= 0 && r > corner[v].xy().Length()) {
            out = Transform::Point(Vec3(0, 0, corner[v].z), frame, world);
            return true;
        }
    }
    return false;
}

}  // namespace engine
