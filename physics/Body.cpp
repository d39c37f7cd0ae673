/*
 * Links each body into its world's body list, keeping an iterator to its own node for removal, and
 * holds an owner reference to its shape.
 */
#include "physics/Body.h"

#include "core/Debug.h"
#include "core/ObjectHold.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/World.h"

namespace engine {

Body::Body(PhysicsDriver* driver) : driver(driver) {
    world = World::GetCurrent();
    if (!world) Debug::Error("No current world.");
    world->bodies.push_front(this);
    // After push_front, begin() is this body's node. A list iterator stays valid while other
    // bodies join or leave.
    worldposition = world->bodies.begin();
    // A body of another driver than the world's simulation could never be stepped by it.
    if (world->simulation && world->simulation->driver == driver) simulation = world->simulation;
}

Body::~Body() {
    LeaveWorld();
    ReleaseAsOwner(shape);
    shape = nullptr;
}

void Body::LeaveWorld() {
    if (!world) return;
    world->bodies.erase(worldposition);
    // Cleared, so the destructor's call after an explicit leave does nothing.
    world = nullptr;
}

bool Body::GetGravityMode() { return gravitymode; }

bool Body::GetSweptCollisionMode() { return sweptcollisionmode; }

int Body::GetCollisionType() { return collisiontype; }

float Body::GetMass() { return mass; }

void Body::SetShape(Shape* value, const Mat4&) {
    // Holding before releasing keeps a shape set twice alive.
    HoldAsOwner(value);
    ReleaseAsOwner(shape);
    shape = value;
    ShapeChanged();
}

Shape* Body::GetShape() { return shape; }

}  // namespace engine
