#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <cstddef>
#include <list>

namespace engine {

class Entity;
class PhysicsDriver;
class Shape;
class Simulation;
class World;

// The physics side of one entity. Setters only store values and queue the body; the simulation
// applies every queued body just before its next step, so the library sees one change per step
// and is never touched while a step runs. Values read back are those of the latest step.
class Body {
public:
    // Joins the current world's body list and takes its simulation; a world must be current.
    explicit Body(PhysicsDriver* driver);
    virtual ~Body();

    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    // Makes sure a library body exists after the next step, even without shape or mass.
    virtual void Build() = 0;
    virtual void SetFriction(float staticfriction, float kineticfriction) = 0;
    // The applied values: a change shows only after the next step.
    virtual Vec2 GetFriction() = 0;
    // Radians per second, as the library reports it.
    virtual Vec3 GetOmega() = 0;
    virtual void SetGravityMode(bool mode) = 0;
    virtual bool GetGravityMode();
    virtual void SetSweptCollisionMode(bool mode) = 0;
    virtual bool GetSweptCollisionMode();
    virtual void SetCollisionType(int type) = 0;
    virtual int GetCollisionType();
    // World space; the torque in degrees.
    virtual void AddForce(const Vec3& force) = 0;
    virtual void AddTorque(const Vec3& torque) = 0;
    virtual bool GetAwake() = 0;
    // True when the body moved in the latest completed step.
    virtual bool GetMoved() = 0;
    // Ends the body: called by its entity instead of delete.
    virtual void Free() = 0;
    // Holds the new shape and lets go of the old one here, where the destructor lets go of it
    // too; the back end only rebuilds. The matrix is not used.
    void SetShape(Shape* shape, const Mat4& matrix);
    // The shape last given, or null; no reference is added.
    virtual Shape* GetShape();
    virtual Vec3 GetVelocity() = 0;
    virtual void SetMass(float mass) = 0;
    virtual float GetMass();
    virtual void SetScale(const Vec3& scale) = 0;
    virtual void SetMatrix(const Mat4& matrix, const Quat& rotation) = 0;
    virtual void SetVelocity(float x, float y, float z) = 0;
    virtual void SetOmega(float x, float y, float z) = 0;

    // Leaves the world's body list, if still on it.
    void LeaveWorld();

    // First, apart from the pose and the moved flag below: the stepping thread reads these for
    // every pair while the application thread writes those after every step, and fields
    // sharing a cache line would move it between the two cores for each body and step.
    PhysicsDriver* driver;
    World* world = nullptr;
    Simulation* simulation = nullptr;
    float mass = 0.0f;
    int collisiontype = 0;
    std::list<Body*>::iterator worldposition;
    Vec3 scale = Vec3(1, 1, 1);
    // Rows i, j, k of unit length; t is the position.
    Mat4 matrix;
    Mat4 previousmatrix;
    Quat previousrotation;
    Quat rotation;
    Entity* entity = nullptr;
    Shape* shape = nullptr;
    Vec3 force;
    Vec3 torque;
    bool gravitymode = true;
    bool sweptcollisionmode = false;
    // On its simulation's list of bodies read back since the last final interpolation, at
    // movedindex.
    bool moved = false;
    std::size_t movedindex = 0;

protected:
    // The back end's part of SetShape: `shape` already holds the new shape, or null.
    virtual void ShapeChanged() = 0;
};

}  // namespace engine
