#pragma once

#include "core/Object.h"

namespace engine {

class Entity;
class Mat4;
class Quat;
class Shape;
class Vec3;

// The physics body of an entity, as the scene drives it. Setters are queued by the back end.
class Body : public Object {
public:
    virtual void SetCollisionType(int type) = 0;
    // The entity's global matrix and its local quaternion.
    virtual void SetMatrix(const Mat4& mat, const Quat& rotation) = 0;
    virtual void SetScale(const Vec3& scale) = 0;
    // World-space velocity of the latest completed step.
    virtual Vec3 GetVelocity() = 0;
    // The collision shape, or NULL.
    virtual Shape* GetShape() = 0;
    // Detaches the body from its entity and ends it.
    virtual void Free() = 0;

    Entity* entity = nullptr;
};

}  // namespace engine
