#include "math/Transform.h"

#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

const Mat4& Identity() {
    static const Mat4 identity;
    return identity;
}

// m == Identity(), the translation first: most matrices that are not the identity differ there,
// and every moved entity's matrix is tested.
bool IsIdentity(const Mat4& m) {
    const Mat4& identity = Identity();
    return m.t == identity.t && m.i == identity.i && m.j == identity.j && m.k == identity.k;
}

// v.x·m.i + v.y·m.j + v.z·m.k.
Vec3 Turn(const Vec3& v, const Mat4& m) {
    double x = v.x, y = v.y, z = v.z;
    return Vec3(static_cast<float>(x * m.i.x + y * m.j.x + z * m.k.x),
                static_cast<float>(x * m.i.y + y * m.j.y + z * m.k.y),
                static_cast<float>(x * m.i.z + y * m.j.z + z * m.k.z));
}

// The turn of a matrix's rows. A mirror's rows hold none: its first row is turned back first,
// so that a turn carried through a mirrored space keeps its other two axes and the mirror
// shows on x.
Quat TurnOf(Mat4 m) {
    if (m.GetDeterminant() < 0) m.i = m.i * -1.0f;
    return m.GetQuaternion();
}

// TurnOf as a unit quaternion. Rows that are not square to each other (a space scaled
// unevenly) give none, and a rotation built from it would squash and shear.
Quat UnitTurnOf(const Mat4& m) {
    const Quat q = TurnOf(m);
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1) > 1e-6f ? q.Normalize() : q;
}

// How far Inverse(m) can stretch a direction along any one world axis: the longest column of
// its 3×3 part.
float LongestColumn(const Mat4& m) {
    float longest = 0;
    for (int a = 0; a < 3; ++a) {
        float length = Vec3(m.i[a], m.j[a], m.k[a]).Length();
        if (length > longest) longest = length;
    }
    return longest;
}

// The xyz parts of u and v multiplied and summed, in double.
double Dot3(const Vec4& u, const Vec4& v) {
    return static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y +
           static_cast<double>(u.z) * v.z;
}

// What a product with the identity gives: every value unchanged, except that -0 becomes +0.
Vec3 ThroughIdentity(const Vec3& v) { return Vec3(v.x + 0.0f, v.y + 0.0f, v.z + 0.0f); }

}  // namespace

Vec3 Transform::Point(const Vec3& p, const Mat4& src, const Mat4& dst) {
    return Point(p, &src, &dst);
}

Vec3 Transform::Point(float x, float y, float z, const Mat4& src, const Mat4& dst) {
    return Point(Vec3(x, y, z), &src, &dst);
}

Vec3 Transform::Point(const Vec3& p, const Mat4* src, const Mat4* dst) {
    // Entities without a parent pass world space at either end: an identity step is skipped.
    Vec3 world = !src ? p : IsIdentity(*src) ? ThroughIdentity(p) : *src * p;
    if (!dst) return world;
    return IsIdentity(*dst) ? ThroughIdentity(world) : dst->Inverse() * world;
}

Vec3 Transform::Point(float x, float y, float z, const Mat4* src, const Mat4* dst) {
    return Point(Vec3(x, y, z), src, dst);
}

Vec3 Transform::Vector(const Vec3& v, const Mat4& src, const Mat4& dst) {
    return Vector(v, &src, &dst);
}

Vec3 Transform::Vector(const Vec3& v, const Mat4* src, const Mat4* dst) {
    // World space is common at either end: an identity step costs nothing.
    Vec3 world = !src || IsIdentity(*src) ? v : Turn(v, *src);
    if (!dst) return world;
    return IsIdentity(*dst) ? world : Turn(world, dst->Inverse());
}

Vec3 Transform::Vector(float x, float y, float z, const Mat4& src, const Mat4& dst) {
    return Vector(Vec3(x, y, z), src, dst);
}

Vec3 Transform::Normal(const Vec3& n, const Mat4& src, const Mat4& dst) {
    Vec3 v = Vector(n, src, dst);
    return v / v.Length();
}

Vec3 Transform::Normal(float x, float y, float z, const Mat4& src, const Mat4& dst) {
    return Normal(Vec3(x, y, z), src, dst);
}

Vec3 Transform::SurfaceNormal(const Vec3& n, const Mat4& m) {
    if (n.x == 0 && n.y == 0 && n.z == 0) return n;
    // The inverse transpose up to its scale: the cofactors, with the mirror's sign.
    // Worked in double: the cofactors grow as the square of the scale, and their length as its
    // square squared, which a float loses past a scale of about 1e9 and gave a zero normal.
    const double i[3] = {m.i.x, m.i.y, m.i.z}, j[3] = {m.j.x, m.j.y, m.j.z},
                 k[3] = {m.k.x, m.k.y, m.k.z};
    const double side = m.GetDeterminant() < 0 ? -1.0 : 1.0;
    auto cross = [](const double* u, const double* v, int a) {
        const int b = (a + 1) % 3, d = (a + 2) % 3;
        return u[b] * v[d] - u[d] * v[b];
    };
    double c[3], length = 0;
    for (int a = 0; a < 3; ++a) {
        c[a] = (cross(j, k, a) * n.x + cross(k, i, a) * n.y + cross(i, j, a) * n.z) * side;
        length += c[a] * c[a];
    }
    length = std::sqrt(length);
    if (!(length > 0) || !std::isfinite(length)) return Normal(n, m, Mat4());
    return Vec3(float(c[0] / length), float(c[1] / length), float(c[2] / length));
}

Vec3 Transform::Rotation(const Vec3& euler, const Mat4& src, const Mat4& dst) {
    Mat4 rotation;
    Quat q(euler);
    q = Quat(Vec3(TurnOf(src * rotation.MakeRotation(q))));
    q = Quat(Vec3(TurnOf(dst.Inverse() * rotation.MakeRotation(q))));
    return Vec3(q);
}

Vec3 Transform::Rotation(float pitch, float yaw, float roll, const Mat4& src, const Mat4& dst) {
    return Rotation(Vec3(pitch, yaw, roll), src, dst);
}

Quat Transform::Rotation(const Quat& q, const Mat4& src, const Mat4& dst) {
    Mat4 rotation;
    rotation.MakeRotation(q);
    Quat world = UnitTurnOf(IsIdentity(src) ? rotation : src * rotation);
    rotation.MakeRotation(world);
    return UnitTurnOf(IsIdentity(dst) ? rotation : dst.Inverse() * rotation);
}

engine::Plane Transform::Plane(const engine::Plane& plane, const Mat4& src, const Mat4& dst) {
    Vec3 normal = plane.GetNormal();
    Vec3 carried = Vector(normal, src, dst);
    // The point of the plane nearest the origin, -d·n / |n|², goes along with it; a zero normal
    // has none and keeps the origin.
    double squared = static_cast<double>(normal.x) * normal.x +
                     static_cast<double>(normal.y) * normal.y +
                     static_cast<double>(normal.z) * normal.z;
    Vec3 on;
    if (squared > 0) on = normal * static_cast<float>(-plane.d / squared);
    Vec3 point = Point(on, src, dst);
    return engine::Plane(carried.x, carried.y, carried.z, -carried.Dot(point));
}

engine::AABB Transform::AABB(const engine::AABB& box, const Mat4* src, const Mat4* dst,
                             bool exact) {
    engine::AABB result = box;
    if (exact) {
        for (int n = 0; n < 8; ++n) {
            Vec3 corner((n & 1 ? box.max : box.min).x, (n & 2 ? box.max : box.min).y,
                        (n & 4 ? box.max : box.min).z);
            Vec3 carried = Point(corner, src, dst);
            if (n == 0) {
                result.min = carried;
                result.max = carried;
            } else {
                result.min = Math::Min(result.min, carried);
                result.max = Math::Max(result.max, carried);
            }
        }
        result.Update();
        return result;
    }
    // Half the side of a cube around the bounding sphere of the box.
    float r = (box.size / 2).Length();
    if (src) {
        Vec3 c = Point(result.center, src, nullptr);
        r = BoundingRadius(box.size / 2, *src);
        result.min = c - Vec3(r);
        result.max = c + Vec3(r);
        result.Update();
    }
    if (dst) {
        // Going into a space can stretch as much as the inverse of its matrix does.
        Vec3 c = Point(result.center, nullptr, dst);
        r *= LongestColumn(dst->Inverse());
        result.min = c - Vec3(r);
        result.max = c + Vec3(r);
    }
    result.Update();
    return result;
}

engine::AABB Transform::AABB(const engine::AABB& box, const Mat4& src, const Mat4& dst,
                             bool exact) {
    return AABB(box, &src, &dst, exact);
}

float Transform::BoundingRadius(const Vec3& half, const Mat4& m) {
    const float r = (half * m.GetScale()).Length();
    // Rows square to each other carry all four diagonals of the box to that same length.
    const double hx = half.x, hy = half.y, hz = half.z;
    const double ij = hx * hy * Dot3(m.i, m.j), ik = hx * hz * Dot3(m.i, m.k),
                 jk = hy * hz * Dot3(m.j, m.k);
    if (std::fabs(ij) + std::fabs(ik) + std::fabs(jk) <= 1e-5 * r * r) return r;
    // Sheared rows stretch one diagonal past the scaled box's: the longest one decides.
    double longest = 0;
    for (double sy : {1.0, -1.0}) {
        for (double sz : {1.0, -1.0}) {
            const double x = hx * m.i.x + sy * hy * m.j.x + sz * hz * m.k.x;
            const double y = hx * m.i.y + sy * hy * m.j.y + sz * hz * m.k.y;
            const double z = hx * m.i.z + sy * hy * m.j.z + sz * hz * m.k.z;
            longest = std::max(longest, x * x + y * y + z * z);
        }
    }
    return std::max(r, static_cast<float>(std::sqrt(longest)));
}

}  // namespace engine
