#pragma once

#include "physics/Body.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btTransform.h>

#include <list>

class btCollisionShape;
class btRigidBody;
class btMotionState;

namespace engine {

class BulletPhysicsDriver;
class BulletSimulation;

// A body over a library rigid body, which is made only when the body needs one: with a shape,
// with mass, or when asked to build.
class BulletBody : public Body {
public:
    explicit BulletBody(BulletPhysicsDriver* driver);
    ~BulletBody() override;

    void Build() override;
    void SetFriction(float staticfriction, float kineticfriction) override;
    Vec2 GetFriction() override;
    Vec3 GetOmega() override;
    void SetGravityMode(bool mode) override;
    void SetSweptCollisionMode(bool mode) override;
    void SetCollisionType(int type) override;
    void AddForce(const Vec3& force) override;
    void AddTorque(const Vec3& torque) override;
    bool GetAwake() override;
    bool GetMoved() override;
    void Free() override;
    Vec3 GetVelocity() override;
    void SetMass(float mass) override;
    void SetScale(const Vec3& scale) override;
    void SetMatrix(const Mat4& matrix, const Quat& rotation) override;
    void SetVelocity(float x, float y, float z) override;
    void SetOmega(float x, float y, float z) override;

    // Puts the body on its simulation's queue once.
    void Queue();
    // Sends every queued change to the library; only while no step runs.
    void Apply();
    // Starts loading what Apply reads, while the body before it is applied.
    void PrefetchApply() const;
    // On the stepping thread as the step ends, while the library body is still in that core's
    // cache: the pose and velocities the next ReadBack takes. pose and rotation are the
    // stepping thread's scratch values, so that no body makes its own.
    void TakeStep(Mat4& pose, Quat& rotation);
    // Takes the pose and velocities of the latest step.
    void ReadBack(int step);
    // Takes the library's sleep state and velocities, for a body the latest step did not move.
    void ReadSleep();

    BulletSimulation* GetSimulation() const;
    // Drops the library body when the simulation ends before the body.
    void Detach();

    // Tells library objects of engine bodies from any others.
    static constexpr int Tag = 0x42444f59;
    // The collision type and character mode as the library body of an engine body holds them.
    static int LibraryCollisionType(const btCollisionObject* object) {
        return object->getUserIndex2();
    }
    static bool LibraryCharacter(const btCollisionObject* object) {
        return object->getUserIndex3() != 0;
    }

    // What the stepping thread reads for every pair and every body it moves, on cache lines
    // apart from the read-back fields (see Body): the application thread writes these only as
    // it applies changes, never while a step runs.
    alignas(64) btRigidBody* librarybody = nullptr;
    float staticfriction = 0.2f;
    float kineticfriction = 0.2f;
    float elasticity = 0.1f;
    // The entity's physics mode is character: copied in Apply, read by the pair filter.
    bool character = false;
    btCollisionShape* collision = nullptr;
    // Where the library body sits in the entity's frame: the centre of mass of the collision;
    // and its inverse, which takes every step's pose back to the entity's frame.
    btTransform offset;
    btTransform inverseoffset;

    // From here on, written by the application thread as it reads every step back.
    alignas(64) btMotionState* motionstate = nullptr;

    std::list<BulletBody*>::iterator queueposition;
    bool queued = false;
    bool rebuildcollision = false;
    bool matrixchanged = false;
    bool scalechanged = false;
    bool masschanged = false;
    bool velocitychanged = false;
    int lastreadstep = -1;
    // The body's slot in its simulation's `readbefore`, while it is there.
    std::size_t readindex = 0;
    bool sleeping = true;
    bool collisiontypechanged = false;
    int pendingcollisiontype = 0;
    bool pendinggravitymode = true;
    Vec3 velocity;
    Vec3 omega;
    float pendingstaticfriction = 0.2f;
    float pendingkineticfriction = 0.2f;
    float pendingelasticity = 0.1f;
    // Written by the stepping thread in TakeStep, read by the application thread after the step:
    // plain floats on two cache lines of their own, which is all the read-back pulls across.
    struct alignas(64) Stepped {
        // The xyz of the pose's rows i, j, k and t.
        float matrix[12] = {};
        float rotation[4] = {};
        float velocity[3] = {};
        float omega[3] = {};
    } stepped;
    // Set on the stepping thread by a trigger overlap; the dispatch queues the body again.
    bool queueagain = false;
    bool omegachanged = false;
    Vec3 pendingvelocity;
    Vec3 pendingomega;

protected:
    void ShapeChanged() override;

private:
    // Force and torque back to zero, as every apply leaves them.
    void ClearForces();
    void DestroyLibraryBody();
    btCollisionShape* CreateCollision();
    void UpdateMass();
    // Moves the frames of the joints on the library body by shift, old centre to new.
    void ShiftJoints(const btTransform& shift);
};

}  // namespace engine
