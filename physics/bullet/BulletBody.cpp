#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletJoint.h"

#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletOwnedShapes.h"
#include "physics/bullet/BulletPhysicsDriver.h"
#include "physics/bullet/BulletShape.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"

#include <btBulletDynamicsCommon.h>

#include "core/Prefetch.h"
#include "core/QuietStore.h"
#include "core/System.h"
#include "math/Math.h"

#include <cmath>
#include <limits>

namespace engine {

using bullet::ToBullet;
using bullet::OwnedCompoundShape;

namespace {

constexpr float DegreesToRadians = 0.0174532925f;

// The library's pose of a body: rows of an axis its scale mirrors are turned back, as its
// collision carries that mirror, and the library can only turn a body, not mirror it.
btTransform LibraryPose(const Mat4& matrix, const Vec3& scale) {
    btTransform pose = ToBullet(matrix);
    if (scale.x < 0 || scale.y < 0 || scale.z < 0) {
        pose.setBasis(pose.getBasis().scaled(bullet::MirrorSigns(ToBullet(scale))));
    }
    // Rows sheared by a turned parent scaled unevenly hold no turn: the library would take them
    // as one, and a joint built on them would hold other points than those it was given.
    const btMatrix3x3& basis = pose.getBasis();
    if (std::fabs(basis[0].dot(basis[1])) + std::fabs(basis[1].dot(basis[2])) +
            std::fabs(basis[0].dot(basis[2])) >
        1e-4f) {
        btQuaternion turn;
        basis.getRotation(turn);
        if (turn.length2() > 0) pose.setRotation(turn.normalized());
    }
    return pose;
}

// Tells the simulation which bodies a step moved; runs on the stepping thread.
class MovedState : public btMotionState {
public:
    explicit MovedState(BulletBody* body) : body(body) {}
    void getWorldTransform(btTransform& transform) const override {
        transform = LibraryPose(body->matrix, body->scale) * body->offset;
    }
    void setWorldTransform(const btTransform&) override {
        if (BulletSimulation* simulation = body->GetSimulation()) {
            simulation->movedlist.push_back(body);
            body->TakeStep(simulation->steppose, simulation->steprotation);
        }
    }

private:
    BulletBody* body;
};

bool IsCharacter(Entity* entity) { return entity && entity->GetPhysicsMode() == Entity::CharacterPhysics; }

// Wakes every body whose bounds meet those the broadphase holds for one body.
class WakeOthers : public btBroadphaseAabbCallback {
public:
    explicit WakeOthers(const btBroadphaseProxy* self) : self(self) {}
    bool process(const btBroadphaseProxy* proxy) override {
        if (proxy != self) static_cast<btCollisionObject*>(proxy->m_clientObject)->activate();
        return true;
    }

private:
    const btBroadphaseProxy* self;
};

// The library wakes nothing for a body that leaves the world, or for a static body set anew:
// bodies asleep against it would stay where they are, held by nothing.
void WakeTouching(btRigidBody* body, btBroadphaseInterface* broadphase) {
    const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
    if (!proxy) return;
    WakeOthers wake(proxy);
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, wake);
}

}  // namespace

BulletBody::BulletBody(BulletPhysicsDriver* driver) : Body(driver) {
    offset.setIdentity();
    inverseoffset = offset.inverse();
}

BulletBody::~BulletBody() {
    if (BulletSimulation* owner = GetSimulation()) {
        // The slot stays, empty, until the next final interpolation clears the list.
        if (moved) owner->moved[movedindex] = nullptr;
        std::vector<BulletBody*>& read = owner->readbefore;
        if (readindex < read.size() && read[readindex] == this) read[readindex] = nullptr;
        if (queued) owner->queue.erase(queueposition);
    }
    moved = queued = false;
    DestroyLibraryBody();
}

BulletSimulation* BulletBody::GetSimulation() const { return static_cast<BulletSimulation*>(simulation); }

void BulletBody::Queue() {
    BulletSimulation* owner = GetSimulation();
    if (queued || !owner) return;
    queued = true;
    // A node of an earlier step's queue is reused: moving bodies queue every update. Made in
    // batches, so that the nodes of bodies queued one after another lie together in memory.
    std::list<BulletBody*>& spare = owner->sparequeuenodes;
    if (spare.empty()) spare.resize(64);
    spare.front() = this;
    owner->queue.splice(owner->queue.end(), spare, spare.begin());
    queueposition = std::prev(owner->queue.end());
}

void BulletBody::Build() {
    if (librarybody) return;
    rebuildcollision = true;
    Queue();
}

void BulletBody::SetFriction(float staticvalue, float kineticvalue) {
    pendingstaticfriction = staticvalue;
    pendingkineticfriction = kineticvalue;
    Queue();
}

Vec2 BulletBody::GetFriction() { return Vec2(staticfriction, kineticfriction); }

Vec3 BulletBody::GetOmega() { return omega; }

void BulletBody::SetGravityMode(bool mode) {
    // Against the value waiting to be applied: a mode set back before the step must undo it.
    if (mode == pendinggravitymode) return;
    pendinggravitymode = mode;
    Queue();
}

void BulletBody::SetSweptCollisionMode(bool mode) {
    if (mode == sweptcollisionmode) return;
    sweptcollisionmode = mode;
    Queue();
}

void BulletBody::SetCollisionType(int type) {
    if (!Collision::IsValidType(type)) {
        System::Print("Error: Invalid collision type.");
        return;
    }
    pendingcollisiontype = type;
    collisiontypechanged = true;
    Queue();
}

void BulletBody::AddForce(const Vec3& value) {
    Queue();
    force = force + value;
}

void BulletBody::AddTorque(const Vec3& value) {
    Queue();
    torque = torque + value;
}

bool BulletBody::GetAwake() { return !sleeping; }

bool BulletBody::GetMoved() {
    const BulletSimulation* owner = GetSimulation();
    return owner && owner->GetStepCounter() == lastreadstep + 1;
}

void BulletBody::Free() {
    BulletSimulation* owner = GetSimulation();
    if (queued) {
        owner->queue.erase(queueposition);
        queued = false;
    }
    entity = nullptr;
    LeaveWorld();
    // A running step may still call back into a library body, and a dispatch may still hold
    // records of any body: both wait for the end of the next dispatch.
    if (owner && (librarybody || owner->dispatching)) {
        owner->deletions.push_back(this);
    } else {
        delete this;
    }
}

void BulletBody::ShapeChanged() {
    rebuildcollision = true;
    Queue();
}

Vec3 BulletBody::GetVelocity() { return velocity; }

void BulletBody::SetMass(float value) {
    if (value == mass) return;
    mass = value;
    Queue();
    masschanged = true;
    if (!shape) rebuildcollision = true;
}

void BulletBody::SetScale(const Vec3& value) {
    if (value == scale) return;
    // A scale that is not a number would make the collision's bounds NaN, and the library then
    // drops the body from the simulation for good: it keeps the last scale it could take.
    if (!value.IsFinite()) return;
    scale = value;
    Queue();
    scalechanged = true;
}

namespace {

// The row divided by its length, as Vec4::Normalize gives it, into both poses. Every moving
// entity comes through here, mostly with rows that stay as they were: see QuietStore.
void StoreUnitRow(const Vec4& row, float length, Vec4& to, Vec4& alsoto) {
    const float unit[4] = {row.x / length, row.y / length, row.z / length, row.w / length};
    QuietStore::Floats<4>(&to.x, unit);
    QuietStore::Floats<4>(&alsoto.x, unit);
}

void StoreRow(const Vec4& row, Vec4& to, Vec4& alsoto) {
    const float values[4] = {row.x, row.y, row.z, row.w};
    QuietStore::Floats<4>(&to.x, values);
    QuietStore::Floats<4>(&alsoto.x, values);
}

void StoreQuat(const Quat& q, Quat& to, Quat& alsoto) {
    const float values[4] = {q.x, q.y, q.z, q.w};
    QuietStore::Floats<4>(&to.x, values);
    QuietStore::Floats<4>(&alsoto.x, values);
}

}  // namespace

void BulletBody::SetMatrix(const Mat4& value, const Quat& quat) {
    // value.Normalize() into both poses. Rows without a direction (an entity scaled to nothing,
    // or by NaN) would give the library a NaN rotation, which spreads to every body touching
    // it and comes back into the entity: the body keeps the rotation it had.
    const float li = value.i.Vec4::Length(), lj = value.j.Vec4::Length(), lk = value.k.Vec4::Length();
    if (li > 0 && lj > 0 && lk > 0 && li + lj + lk < std::numeric_limits<float>::infinity()) {
        StoreUnitRow(value.i, li, previousmatrix.i, matrix.i);
        StoreUnitRow(value.j, lj, previousmatrix.j, matrix.j);
        StoreUnitRow(value.k, lk, previousmatrix.k, matrix.k);
    } else {
        previousmatrix.i = matrix.i;
        previousmatrix.j = matrix.j;
        previousmatrix.k = matrix.k;
    }
    StoreRow(value.t, previousmatrix.t, matrix.t);
    StoreQuat(quat, previousrotation, rotation);
    matrixchanged = true;
    // Without a library body there is nothing to send: the body that is built later takes the
    // stored pose then. Most moving entities have none, and the queue would touch each of them.
    if (librarybody) Queue();
}

void BulletBody::SetVelocity(float x, float y, float z) {
    Queue();
    velocitychanged = true;
    pendingvelocity = Vec3(x, y, z);
}

void BulletBody::SetOmega(float x, float y, float z) {
    Queue();
    omegachanged = true;
    pendingomega = Vec3(x, y, z);
}

void BulletBody::Detach() {
    DestroyLibraryBody();
    moved = queued = false;
    simulation = nullptr;
}

void BulletBody::DestroyLibraryBody() {
    if (librarybody) {
        BulletSimulation* owner = GetSimulation();
        // Joints on the body lose their library joints first; a joint still wanted is built
        // again, and finds out then that this side has no library body.
        for (int n = librarybody->getNumConstraintRefs() - 1; n >= 0; --n) {
            btTypedConstraint* constraint = librarybody->getConstraintRef(n);
            if (owner) {
                // What hangs off the body, asleep, would stay hanging from nothing.
                constraint->getRigidBodyA().activate();
                constraint->getRigidBodyB().activate();
                owner->dynamicsworld->removeConstraint(constraint);
            }
            auto* joint = constraint->getUserConstraintType() == BulletJoint::Tag
                              ? static_cast<BulletJoint*>(constraint->getUserConstraintPtr())
                              : nullptr;
            if (joint) {
                joint->constraint = nullptr;
                joint->conetwist = false;
                joint->Queue();
            } else if (owner) {
                std::erase(owner->constraintdeletions, constraint);
            }
            delete constraint;
        }
        if (owner) {
            WakeTouching(librarybody, owner->broadphase);
            owner->dynamicsworld->removeRigidBody(librarybody);
        }
        delete librarybody;
        librarybody = nullptr;
    }
    delete motionstate;
    motionstate = nullptr;
    delete collision;
    collision = nullptr;
}

btCollisionShape* BulletBody::CreateCollision() {
    auto* source = static_cast<BulletShape*>(shape);
    const btVector3 factor = ToBullet(scale);
    offset.setIdentity();
    const int count = source->CountParts();
    if (count == 0) return new btEmptyShape();
    if (count == 1) {
        // One part keeps its placement as the body's centre of mass.
        return source->CreateScaledPart(0, factor, offset);
    }
    // Several parts make a compound about its principal axes; the library accepts only convex
    // children there, so mesh parts are left out.
    auto* compound = new OwnedCompoundShape();
    for (int n = 0; n < count; ++n) {
        btTransform placement;
        btCollisionShape* part = source->CreateScaledPart(n, factor, placement);
        if (!part->isConvex() && !part->isCompound()) {
            delete part;
            continue;
        }
        compound->addChildShape(placement, part);
    }
    const int children = compound->getNumChildShapes();
    if (children > 0) {
        btAlignedObjectArray<btScalar> masses;
        masses.resize(children, btScalar(1) / children);
        btVector3 inertia;
        compound->calculatePrincipalAxisTransform(&masses[0], offset, inertia);
        const btTransform inverse = offset.inverse();
        for (int n = 0; n < children; ++n) {
            compound->updateChildTransform(n, inverse * compound->getChildTransform(n), false);
        }
        compound->recalculateLocalAabb();
    }
    return compound;
}

void BulletBody::ShiftJoints(const btTransform& shift) {
    for (int n = 0; n < librarybody->getNumConstraintRefs(); ++n) {
        btTypedConstraint* constraint = librarybody->getConstraintRef(n);
        if (constraint->getUserConstraintType() != BulletJoint::Tag) continue;
        if (auto* joint = static_cast<BulletJoint*>(constraint->getUserConstraintPtr())) {
            joint->ShiftFrame(librarybody, shift);
        }
    }
}

void BulletBody::UpdateMass() {
    if (!librarybody || !collision) return;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (collision->isConvex() || collision->isCompound()) collision->calculateLocalInertia(mass, inertia);
        if (inertia.isZero()) inertia.setValue(mass * 0.001f, mass * 0.001f, mass * 0.001f);
    }
    // A negative mass would give the library a negative inverse mass: it stays static instead.
    librarybody->setMassProps(mass > 0 ? mass : 0, inertia);
    librarybody->updateInertiaTensor();
}

void BulletBody::PrefetchApply() const {
    Prefetch::Range(this, &world);
    Prefetch::Range(&entity, &velocity);
    Prefetch::Range(&pendingstaticfriction, &stepped);
}

void BulletBody::Apply() {
    queued = false;
    BulletSimulation* owner = GetSimulation();
    if (!owner) return;
    btDiscreteDynamicsWorld* dynamics = owner->dynamicsworld;
    QuietStore::Value(character, IsCharacter(entity));
    // Characters are moved by their controllers and never have a library body, not even one
    // a joint asks for.
    if (character) {
        if (librarybody) {
            DestroyLibraryBody();
        } else {
            // Nothing in the library uses them, but they read back as given.
            QuietStore::Value(staticfriction, pendingstaticfriction);
            QuietStore::Value(kineticfriction, pendingkineticfriction);
            QuietStore::Value(elasticity, pendingelasticity);
            QuietStore::Value(gravitymode, pendinggravitymode);
        }
        if (collisiontypechanged) collisiontype = pendingcollisiontype;
        collisiontypechanged = false;
        ClearForces();
        return;
    }
    // Most applies change none of these: see QuietStore.
    QuietStore::Value(staticfriction, pendingstaticfriction);
    QuietStore::Value(kineticfriction, pendingkineticfriction);
    QuietStore::Value(elasticity, pendingelasticity);
    QuietStore::Value(gravitymode, pendinggravitymode);
    // What rests on a static or sleeping body set anew is woken while the broadphase has it as
    // it was: a sleeping body moved away, or rebuilt smaller, leaves the pair and its island,
    // and what slept on it would stay in the air. An awake body keeps its island awake itself.
    if (librarybody && (librarybody->isStaticObject() || !librarybody->isActive()) &&
        (matrixchanged || rebuildcollision || scalechanged ||
         (collisiontypechanged && pendingcollisiontype != collisiontype))) {
        WakeTouching(librarybody, owner->broadphase);
    }
    if (collisiontypechanged) {
        collisiontypechanged = false;
        collisiontype = pendingcollisiontype;
    }
    // A rebuild takes the scale in, so the flag is cleared with it; left set, every later change
    // would rebuild the body and stop it.
    if (scalechanged) rebuildcollision = true;
    const bool restructure = rebuildcollision || masschanged;
    if (librarybody && restructure) dynamics->removeRigidBody(librarybody);
    if (rebuildcollision) {
        scalechanged = false;
        rebuildcollision = false;
        matrixchanged = true;
        btCollisionShape* old = collision;
        const btTransform oldoffset = offset;
        collision = nullptr;
        if (shape) {
            collision = CreateCollision();
        } else if (mass > 0 || (entity && !entity->joints.empty())) {
            // A joint needs a library body on both sides, shape or not.
            offset.setIdentity();
            collision = new btEmptyShape();
        }
        if (!collision) {
            collision = old;
            DestroyLibraryBody();
            old = nullptr;
        } else if (!librarybody) {
            motionstate = new MovedState(this);
            btRigidBody::btRigidBodyConstructionInfo info(0, motionstate, collision);
            librarybody = new btRigidBody(info);
            librarybody->setUserPointer(this);
            librarybody->setUserIndex(Tag);
            // Joints that lost their library joints with an earlier library body, and whose
            // builds failed while there was none, are built again now.
            if (entity) {
                for (Joint* joint : entity->joints) {
                    if (!static_cast<BulletJoint*>(joint)->constraint) joint->Queue();
                }
            }
        } else {
            librarybody->setCollisionShape(collision);
            // The library body moves to the new centre: its joints must keep holding the
            // entity where they held it, not the same offset from the centre.
            if (!(offset == oldoffset)) ShiftJoints(offset.inverse() * oldoffset);
        }
        delete old;
        inverseoffset = offset.inverse();
        masschanged = true;
    }
    if (masschanged) {
        masschanged = false;
        UpdateMass();
    }
    if (librarybody && restructure) dynamics->addRigidBody(librarybody);
    if (!librarybody) {
        ClearForces();
        return;
    }
    // Both change only here: the pair filter reads them from the library body.
    librarybody->setUserIndex2(collisiontype);
    librarybody->setUserIndex3(character);
    if (gravitymode) {
        librarybody->setFlags(librarybody->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        librarybody->setGravity(dynamics->getGravity());
    } else {
        librarybody->setFlags(librarybody->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        librarybody->setGravity(btVector3(0, 0, 0));
    }
    if (matrixchanged) {
        matrixchanged = false;
        const btTransform pose = LibraryPose(matrix, scale) * offset;
        librarybody->setWorldTransform(pose);
        librarybody->setInterpolationWorldTransform(pose);
        librarybody->setLinearVelocity(btVector3(0, 0, 0));
        librarybody->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        // The library takes a body whose bounds overflowed (placed at a NaN or infinite
        // position) out of the simulation for good: a finite pose set later brings it back, at
        // rest, as the turn it had may be NaN too and would spread through its contacts. One
        // made static since comes back asleep, as static bodies stay.
        if (librarybody->getActivationState() == DISABLE_SIMULATION &&
            Math::AllFinite({matrix.t.x, matrix.t.y, matrix.t.z})) {
            librarybody->forceActivationState(mass > 0 ? ACTIVE_TAG : ISLAND_SLEEPING);
            librarybody->setAngularVelocity(btVector3(0, 0, 0));
            librarybody->setInterpolationAngularVelocity(btVector3(0, 0, 0));
        }
    }
    if (sweptcollisionmode) {
        btVector3 lo, hi;
        collision->getAabb(btTransform::getIdentity(), lo, hi);
        const btScalar extent = (hi - lo)[(hi - lo).minAxis()];
        librarybody->setCcdMotionThreshold(0.5f * extent);
        librarybody->setCcdSweptSphereRadius(0.2f * extent);
    } else {
        librarybody->setCcdMotionThreshold(0);
    }
    // Static bodies stay asleep, or every body resting on them would be computed every step.
    if (mass > 0) librarybody->activate(true);
    if (omegachanged) {
        omegachanged = false;
        librarybody->setAngularVelocity(ToBullet(pendingomega));
    }
    if (velocitychanged) {
        velocitychanged = false;
        librarybody->setLinearVelocity(ToBullet(pendingvelocity));
    }
    // A static body that changed may have moved away from what hangs off it: bodies asleep on its
    // joints would never notice. The library leaves static partners as they are.
    if (mass <= 0) {
        for (int n = 0; n < librarybody->getNumConstraintRefs(); ++n) {
            btTypedConstraint* joint = librarybody->getConstraintRef(n);
            for (btRigidBody* other : {&joint->getRigidBodyA(), &joint->getRigidBodyB()}) {
                if (other != librarybody) other->activate();
            }
        }
    }
    // Forces reach the library here, right before the step, so a force always lands in the
    // next step and the stepping thread never reads what the application thread writes.
    if (mass > 0) {
        if (!(force == Vec3())) librarybody->applyCentralForce(ToBullet(force));
        if (!(torque == Vec3())) librarybody->applyTorque(ToBullet(torque) * DegreesToRadians);
    }
    ClearForces();
}

void BulletBody::ClearForces() {
    // Mostly zero already: see QuietStore.
    const float zero[3] = {};
    QuietStore::Floats<3>(&force.x, zero);
    QuietStore::Floats<3>(&torque.x, zero);
}

namespace {

void Store(const btVector3& v, float* out) {
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

void Load(const float* v, Vec3& out) {
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
}

}  // namespace

void BulletBody::TakeStep(Mat4& pose, Quat& q) {
    Store(librarybody->getLinearVelocity(), stepped.velocity);
    Store(librarybody->getAngularVelocity(), stepped.omega);
    // The library's pose back in the entity's frame, column-major: rows i, j, k and t by four.
    btScalar m[16];
    (librarybody->getWorldTransform() * inverseoffset).getOpenGLMatrix(m);
    for (int r = 0; r < 4; ++r) {
        stepped.matrix[3 * r] = m[4 * r];
        stepped.matrix[3 * r + 1] = m[4 * r + 1];
        stepped.matrix[3 * r + 2] = m[4 * r + 2];
    }
    pose.i.x = m[0];
    pose.i.y = m[1];
    pose.i.z = m[2];
    pose.j.x = m[4];
    pose.j.y = m[5];
    pose.j.z = m[6];
    pose.k.x = m[8];
    pose.k.y = m[9];
    pose.k.z = m[10];
    pose.GetQuaternion(q);
    stepped.rotation[0] = q.x;
    stepped.rotation[1] = q.y;
    stepped.rotation[2] = q.z;
    stepped.rotation[3] = q.w;
}

void BulletBody::ReadSleep() {
    if (!librarybody) return;
    sleeping = librarybody->getActivationState() == ISLAND_SLEEPING;
    // The step that puts a body to sleep stops it, but hands it over no more: the last velocities
    // read back would stay behind.
    bullet::Assign(velocity, librarybody->getLinearVelocity());
    bullet::Assign(omega, librarybody->getAngularVelocity());
}

void BulletBody::ReadBack(int step) {
    if (lastreadstep == step || !librarybody) return;
    // Component by component: the values are all that changes, and every body moved by a step
    // comes through here.
    Load(stepped.velocity, velocity);
    Load(stepped.omega, omega);
    lastreadstep = step;
    // The library hands over only the bodies it still moves; one it puts to sleep is found by
    // ReadSleep.
    sleeping = false;
    if (!entity) return;
    // Placed since the step began: the step moved the body from where it was taken, and its pose
    // would undo the placement that the next apply sends to the library.
    if (matrixchanged) return;
    BulletSimulation* owner = GetSimulation();
    if (!moved) {
        moved = true;
        movedindex = owner->moved.size();
        owner->moved.push_back(this);
    }
    previousmatrix = matrix;
    previousrotation = rotation;
    // The pose as the library gives it: rotation rows with w 0, the translation with w 1.
    const float* m = stepped.matrix;
    Vec4* rows[4] = {&matrix.i, &matrix.j, &matrix.k, &matrix.t};
    for (int r = 0; r < 4; ++r) {
        rows[r]->x = m[3 * r];
        rows[r]->y = m[3 * r + 1];
        rows[r]->z = m[3 * r + 2];
        rows[r]->w = r == 3 ? 1.0f : 0.0f;
    }
    rotation.x = stepped.rotation[0];
    rotation.y = stepped.rotation[1];
    rotation.z = stepped.rotation[2];
    rotation.w = stepped.rotation[3];
}

}  // namespace engine
