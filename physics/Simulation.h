#pragma once

#include "core/Object.h"

#include <list>
#include <string>
#include <vector>

namespace engine {

class Body;
class Joint;
class PhysicsDriver;
class Vec3;
class World;
struct CollisionInfo;

// The physics world of one World. It advances in fixed steps of 1/60 s however long the frames
// are, and keeps one step running on a worker thread while the application renders; between
// steps it places entities between their two latest physics poses.
class Simulation : public Object {
public:
    // One step as a time span in milliseconds, and as the library's time step in seconds.
    static constexpr double StepTime = 16.666666666666668;
    static constexpr float StepSeconds = 0.016666668f;
    static constexpr int MaxSynchronousSteps = 3;

    explicit Simulation(PhysicsDriver* driver);
    ~Simulation() override;

    std::string GetClassName() override;

    // Called first thing in every World::Update. Below one step of elapsed time it only
    // interpolates; otherwise it completes the step in flight, runs up to three more at once,
    // carries the rest of the time over, and starts the next step in the background.
    virtual void Update();

    int GetStepCounter() const { return stepcounter; }
    int GetLastUpdate() const { return lastupdate; }
    int GetRemainder() const { return remainder; }

    // Holds a reference.
    PhysicsDriver* driver;
    World* world = nullptr;
    // The driver's collision list this simulation's steps write: one of its own while at most
    // PhysicsDriver::MaxLists simulations live, so that worlds stepping at the same time do not
    // share one.
    int thread = 0;
    // Bodies read back since the last final interpolation; a destroyed body leaves a NULL.
    std::vector<Body*> moved;
    // True while collisions go to scripts and hooks, which may free bodies.
    bool dispatching = false;
    // Joints to build before the next step.
    std::list<Joint*> jointqueue;

protected:
    // The engine's work around each step, in its fixed order; the back end's part is below.
    // Before a step: the step counter, navigation, the UpdatePhysics walk, the world's
    // gravity and the queued changes.
    virtual void PreStep();
    // After a step: the characters' steps, collisions to scripts and hooks, read-back, deferred
    // deletions, then the characters' contacts to scripts.
    virtual void PostStep();
    // Places the moved entities between their two latest poses; final forgets the moved ones.
    virtual void Interpolate(bool final);

    // The back end: library calls only.
    // Waits until the step in flight, if any, has finished.
    virtual void WaitForStep() = 0;
    // One step on the calling thread.
    virtual void Step() = 0;
    // One step on the worker thread; returns at once.
    virtual void StartStep() = 0;
    // The world's gravity for the next step.
    virtual void SetGravity(const Vec3& gravity);
    // Sends every queued body change to the library.
    virtual void ApplyQueued();
    // After the scripts and hooks of one collision: what the pair still owes the library.
    virtual void CollisionDispatched(Body* a, Body* b);
    // Takes the pose and velocities of every body the step moved.
    virtual void ReadBack();
    // Frees the bodies whose deletion waited for the dispatch.
    virtual void FreeDeferred();

    // Milliseconds of the application clock.
    int lastupdate = 0;
    int stepcounter = 0;
    int remainder = 0;

private:
    // The collision list is this simulation's alone, to give back when it ends.
    bool ownsthread = false;
    // True while Update runs, scripts and hooks with it.
    bool updating = false;

    void FinishStep();
    void WalkUpdatePhysics();
    // False when nobody listened to the collision, so nothing was called.
    bool DispatchCollision(const CollisionInfo& info);
};

}  // namespace engine
