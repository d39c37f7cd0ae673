#include "physics/Joint.h"

#include "core/Debug.h"
#include "core/System.h"
#include "math/Math.h"
#include "physics/Body.h"
#include "physics/PhysicsDriver.h"
#include "physics/Simulation.h"
#include "scene/World.h"

#include <cmath>
#include <iterator>

namespace engine {

namespace {

// The least cone and twist the ball creators with angles take: a ball joint with limits of 0
// would hold nothing.
constexpr float LeastBallLimit = 0.01746f;

// False, with an error line, for a zero or non-finite axis: the library would turn it into a
// NaN frame, and the child's pose with it.
bool CheckAxis(const Vec3& axis) {
    if (axis.Normalize().Length() > 0.5f) return true;
    System::Print("Error: Joint axis is not a finite nonzero direction.");
    return false;
}

// Whether the entity stands where a joint can be made from it: a NaN position gives the library
// joint frames that would stay NaN for good. A ball's cone axis is also carried through the
// entity's turn, which a turn or scale by NaN or to nothing leaves without a direction.
bool Placed(const Entity* entity, bool turned) {
    const Mat4& m = entity->mat;
    if (turned) {
        for (const Vec4* row : {&m.i, &m.j, &m.k}) {
            if (!(row->x * row->x + row->y * row->y + row->z * row->z > 0)) return false;
        }
    }
    return Math::AllFinite({m.t.x, m.t.y, m.t.z});
}

}  // namespace

Joint::Joint() {
    classid = JointClass;
    if (world) {
        world->joints.push_back(this);
        worldposition = std::prev(world->joints.end());
        simulation = world->simulation;
    }
}

Joint::~Joint() {
    if (queued && simulation) simulation->jointqueue.erase(queueposition);
    queued = false;
    LeaveEntity(parententity, parentposition);
    LeaveEntity(childentity, childposition);
    if (world) world->joints.erase(worldposition);
}

std::string Joint::GetClassName() { return "Joint"; }

Entity* Joint::Copy(bool) { return nullptr; }

Entity* Joint::Instance(bool) { return nullptr; }

Joint* Joint::Create(int type, const Vec3& pivot, Entity* parent, Entity* child) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    if (!driver) return nullptr;
    if (!pivot.IsFinite()) {
        System::Print("Error: Joint pivot is not a finite number.");
        return nullptr;
    }
    // The library joins two bodies: a joint to nothing, to itself or to an entity made outside
    // any world has nothing to hold.
    if (!parent || !child || parent == child || !parent->body || !child->body) {
        System::Print("Error: A joint needs two different entities with bodies.");
        return nullptr;
    }
    // The joint is built by the current world's simulation, which steps only its own bodies.
    if (parent->world != World::GetCurrent() || child->world != World::GetCurrent()) {
        System::Print("Error: A joint needs entities of the current world.");
        return nullptr;
    }
    Joint* joint = driver->CreateJoint();
    if (!joint) return nullptr;
    joint->pivot = pivot;
    joint->type = type;
    joint->parententity = parent;
    joint->childentity = child;
    parent->joints.push_back(joint);
    joint->parentposition = std::prev(parent->joints.end());
    child->joints.push_back(joint);
    joint->childposition = std::prev(child->joints.end());
    parent->body->Build();
    child->body->Build();
    joint->Queue();
    return joint;
}

Joint* Joint::Hinge(float x, float y, float z, float pinx, float piny, float pinz, Entity* parent, Entity* child) {
    const Vec3 pin(pinx, piny, pinz);
    if (!CheckAxis(pin)) return nullptr;
    Joint* joint = Create(HingeType, Vec3(x, y, z), parent, child);
    if (joint) joint->pin = pin.Normalize();
    return joint;
}

Joint* Joint::Hinge(float x, float y, float z, float pinx, float piny, float pinz, Entity* parent, Entity* child,
                    float low, float high) {
    Joint* joint = Hinge(x, y, z, pinx, piny, pinz, parent, child);
    if (joint) joint->SetLimits(low, high);
    return joint;
}

Joint* Joint::Ball(float x, float y, float z, Entity* parent, Entity* child) {
    return Create(BallType, Vec3(x, y, z), parent, child);
}

Joint* Joint::Ball(float x, float y, float z, Entity* parent, Entity* child, float coneangle) {
    Joint* joint = Ball(x, y, z, parent, child);
    if (joint) joint->SetLimits(Math::Max(coneangle, LeastBallLimit), 0);
    return joint;
}

Joint* Joint::Ball(float x, float y, float z, Entity* parent, Entity* child, float coneangle, float twistangle) {
    Joint* joint = Ball(x, y, z, parent, child);
    if (joint) joint->SetLimits(Math::Max(coneangle, LeastBallLimit), Math::Max(twistangle, LeastBallLimit));
    return joint;
}

Joint* Joint::Slider(float x, float y, float z, float axisx, float axisy, float axisz, Entity* parent,
                     Entity* child) {
    const Vec3 axis(axisx, axisy, axisz);
    if (!CheckAxis(axis)) return nullptr;
    Joint* joint = Create(SliderType, Vec3(x, y, z), parent, child);
    if (joint) joint->pin = axis.Normalize();
    return joint;
}

Joint* Joint::Slider(float x, float y, float z, float axisx, float axisy, float axisz, Entity* parent,
                     Entity* child, float low, float high) {
    Joint* joint = Slider(x, y, z, axisx, axisy, axisz, parent, child);
    if (joint) joint->SetLimits(low, high);
    return joint;
}

Joint* Joint::Fixed(float x, float y, float z, Entity* parent, Entity* child) {
    return Create(FixedType, Vec3(x, y, z), parent, child);
}

void Joint::SetLimits(float a, float b) {
    limits[0] = a;
    limits[1] = b;
    limitsenabled = true;
    Queue();
}

Vec2 Joint::GetLimits() { return Vec2(limits[0], limits[1]); }

void Joint::Queue() {
    if (queued || !simulation) return;
    queued = true;
    simulation->jointqueue.push_back(this);
    queueposition = std::prev(simulation->jointqueue.end());
}

void Joint::Build() {
    queued = false;
    // Both sides must have been given library bodies by the queue applied just before.
    const bool ready = parententity && childentity && parententity->body && childentity->body &&
                       IsSimulated(parententity) && IsSimulated(childentity);
    Debug::Assert(ready, "Joint error");
    if (!ready) return;
    // The build waits for a step at which both stand somewhere.
    if (!Placed(parententity, type == BallType) || !Placed(childentity, type == BallType)) {
        Queue();
        return;
    }
    BuildLibraryJoint();
}

void Joint::Forget(Entity* entity) {
    if (parententity == entity) LeaveEntity(parententity, parentposition);
    if (childentity == entity) LeaveEntity(childentity, childposition);
}

void Joint::LeaveEntity(Entity*& entity, std::list<Joint*>::iterator& position) {
    if (!entity) return;
    entity->joints.erase(position);
    entity = nullptr;
}

void Joint::DetachFromWorld() {
    ReleaseLibraryJoint();
    if (queued && simulation) simulation->jointqueue.erase(queueposition);
    queued = false;
    simulation = nullptr;
    if (world) world->joints.erase(worldposition);
    Entity::DetachFromWorld();
}

}  // namespace engine
