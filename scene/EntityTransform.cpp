// The entity forms of Transform: an entity stands for its global matrix, NULL for world space.
// They live with the entity, since they read its matrix.

#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"
#include "math/Vec3.h"
#include "scene/Entity.h"

namespace engine {

namespace {

// Read in place: copying a matrix costs more than most of the transforms below.
const Mat4& SpaceOf(Entity* entity) {
    static const Mat4 world;
    return entity ? entity->mat : world;
}

}  // namespace

Vec3 Transform::Point(const Vec3& p, Entity* src, Entity* dst) {
    return Point(p, SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Point(float x, float y, float z, Entity* src, Entity* dst) {
    return Point(Vec3(x, y, z), SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Vector(const Vec3& v, Entity* src, Entity* dst) {
    return Vector(v, src ? &src->mat : nullptr, dst ? &dst->mat : nullptr);
}

Vec3 Transform::Vector(float x, float y, float z, Entity* src, Entity* dst) {
    return Vector(Vec3(x, y, z), SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Normal(const Vec3& n, Entity* src, Entity* dst) {
    return Normal(n, SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Normal(float x, float y, float z, Entity* src, Entity* dst) {
    return Normal(Vec3(x, y, z), SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Rotation(const Vec3& euler, Entity* src, Entity* dst) {
    return Rotation(euler, SpaceOf(src), SpaceOf(dst));
}

Vec3 Transform::Rotation(float pitch, float yaw, float roll, Entity* src, Entity* dst) {
    return Rotation(Vec3(pitch, yaw, roll), SpaceOf(src), SpaceOf(dst));
}

Quat Transform::Rotation(const Quat& q, Entity* src, Entity* dst) {
    return Rotation(q, SpaceOf(src), SpaceOf(dst));
}

engine::Plane Transform::Plane(const engine::Plane& plane, Entity* src, Entity* dst) {
    return Plane(plane, SpaceOf(src), SpaceOf(dst));
}

engine::AABB Transform::AABB(const engine::AABB& box, Entity* src, Entity* dst, bool exact) {
    return AABB(box, src ? &src->mat : nullptr, dst ? &dst->mat : nullptr, exact);
}

}  // namespace engine
