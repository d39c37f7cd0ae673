#pragma once

// Conversions between the engine's value types and the library's. A Mat4's rows i, j, k, t are
// the library's column-major 4x4 layout.

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace engine::bullet {

inline btVector3 ToBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

inline Vec3 ToVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// ToVec3 into an existing vector, for loops that would otherwise make one for every value.
inline void Assign(Vec3& out, const btVector3& v) {
    out.x = v.x();
    out.y = v.y();
    out.z = v.z();
}

// The axes a body's scale mirrors, as -1 each, the others as 1. A scale negative on two axes
// only turns the body, which its pose's rows already do: it mirrors none.
inline btVector3 MirrorSigns(const btVector3& scale) {
    const btVector3 sign(scale.x() < 0 ? -1 : 1, scale.y() < 0 ? -1 : 1, scale.z() < 0 ? -1 : 1);
    return sign.x() * sign.y() * sign.z() < 0 ? sign : btVector3(1, 1, 1);
}

// The rotation rows are normalised: scale is carried by the collision, not the pose.
inline btTransform ToBullet(const Mat4& m) {
    btVector3 i(m.i.x, m.i.y, m.i.z);
    btVector3 j(m.j.x, m.j.y, m.j.z);
    btVector3 k(m.k.x, m.k.y, m.k.z);
    if (i.length2() > 0) i.normalize();
    if (j.length2() > 0) j.normalize();
    if (k.length2() > 0) k.normalize();
    btMatrix3x3 basis(i.x(), j.x(), k.x(), i.y(), j.y(), k.y(), i.z(), j.z(), k.z());
    return btTransform(basis, btVector3(m.t.x, m.t.y, m.t.z));
}

inline Mat4 ToMat4(const btTransform& transform) {
    btScalar m[16];
    transform.getOpenGLMatrix(m);
    return Mat4(m[0], m[1], m[2], 0, m[4], m[5], m[6], 0, m[8], m[9], m[10], 0, m[12], m[13], m[14], 1);
}

}  // namespace engine::bullet
