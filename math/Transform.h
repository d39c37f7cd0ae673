#pragma once

namespace engine {

class AABB;
class Entity;
class Mat4;
class Plane;
class Quat;
class Vec3;

// Carries points, directions, normals, rotations, planes and boxes from a source space into a
// destination space: first into world space by src's matrix, then into dst's space by the
// inverse of dst's matrix. A space is an entity (its global matrix; null is world space) or a
// matrix that maps into world space.
class Transform {
public:
    Transform() = delete;

    static Vec3 Point(const Vec3& p, const Mat4& src, const Mat4& dst);
    static Vec3 Point(float x, float y, float z, const Mat4& src, const Mat4& dst);
    // A null matrix is world space; its step is skipped.
    static Vec3 Point(const Vec3& p, const Mat4* src, const Mat4* dst);
    static Vec3 Point(float x, float y, float z, const Mat4* src, const Mat4* dst);
    // Translations take no part.
    static Vec3 Vector(const Vec3& v, const Mat4& src, const Mat4& dst);
    // A null matrix is world space, as the identity is.
    static Vec3 Vector(const Vec3& v, const Mat4* src, const Mat4* dst);
    static Vec3 Vector(float x, float y, float z, const Mat4& src, const Mat4& dst);
    // Carried as a direction, not by the inverse transpose, then made unit length.
    static Vec3 Normal(const Vec3& n, const Mat4& src, const Mat4& dst);
    static Vec3 Normal(float x, float y, float z, const Mat4& src, const Mat4& dst);
    // A surface's normal carried out of m's space by the inverse transpose, so that through an
    // uneven scale or a shear it stays square to the surface, made unit length; a zero normal
    // stays zero, and a matrix that flattens the surface carries it as a direction.
    static Vec3 SurfaceNormal(const Vec3& n, const Mat4& m);
    // Euler angles on the quaternion path, read back through Euler angles at each step.
    static Vec3 Rotation(const Vec3& euler, const Mat4& src, const Mat4& dst);
    static Vec3 Rotation(float pitch, float yaw, float roll, const Mat4& src, const Mat4& dst);
    static Quat Rotation(const Quat& q, const Mat4& src, const Mat4& dst);
    // The normal is carried as a direction and not normalised; d follows a point of the plane.
    static engine::Plane Plane(const engine::Plane& plane, const Mat4& src, const Mat4& dst);
    // A cube around the carried centre that contains the carried box whatever the rotation;
    // with exact set, the bounds of the eight carried corners. A null matrix is world space.
    static engine::AABB AABB(const engine::AABB& box, const Mat4* src, const Mat4* dst,
                             bool exact = false);
    static engine::AABB AABB(const engine::AABB& box, const Mat4& src, const Mat4& dst,
                             bool exact = false);
    // The radius, around its carried centre, of a box of half size half carried by m's rows:
    // half the diagonal of the box scaled by m, or, where the rows are not square to each other
    // (a turn under an uneven scale), half the longest diagonal of the carried box.
    static float BoundingRadius(const Vec3& half, const Mat4& m);

    // The same with entities standing for their local spaces.
    static Vec3 Point(const Vec3& p, Entity* src, Entity* dst);
    static Vec3 Point(float x, float y, float z, Entity* src, Entity* dst);
    static Vec3 Vector(const Vec3& v, Entity* src, Entity* dst);
    static Vec3 Vector(float x, float y, float z, Entity* src, Entity* dst);
    static Vec3 Normal(const Vec3& n, Entity* src, Entity* dst);
    static Vec3 Normal(float x, float y, float z, Entity* src, Entity* dst);
    static Vec3 Rotation(const Vec3& euler, Entity* src, Entity* dst);
    static Vec3 Rotation(float pitch, float yaw, float roll, Entity* src, Entity* dst);
    static Quat Rotation(const Quat& q, Entity* src, Entity* dst);
    static engine::Plane Plane(const engine::Plane& plane, Entity* src, Entity* dst);
    static engine::AABB AABB(const engine::AABB& box, Entity* src, Entity* dst, bool exact = false);
};

}  // namespace engine
