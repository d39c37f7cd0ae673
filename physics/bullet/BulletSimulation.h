#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "physics/Simulation.h"

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class btBroadphaseInterface;
class btCollisionDispatcher;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btTypedConstraint;

namespace engine {

class BulletBody;
class BulletPhysicsDriver;

// A simulation over one library world, stepped on the calling thread or on a worker thread of
// its own. While the worker steps, nothing else touches the library world: the application
// thread only queues changes, which are applied before the next step.
class BulletSimulation : public Simulation {
public:
    explicit BulletSimulation(BulletPhysicsDriver* driver);
    ~BulletSimulation() override;

    std::string GetClassName() override;

    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btBroadphaseInterface* broadphase = nullptr;
    btConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* dynamicsworld = nullptr;

    // Bodies with changes to apply before the next step.
    std::list<BulletBody*> queue;
    // List nodes of bodies already applied, kept for the next ones queued.
    std::list<BulletBody*> sparequeuenodes;
    // Bodies the latest step moved; written by the stepping thread only.
    std::vector<BulletBody*> movedlist;
    // The bodies the last read-back took; a body freed since leaves its slot null. The library
    // hands over no body in the step that puts it to sleep, so the next read-back asks those its
    // step did not move.
    std::vector<BulletBody*> readbefore;
    // Bodies freed while a step or a dispatch could still reach them.
    std::vector<BulletBody*> deletions;
    // Library joints let go of while a step could still use them.
    std::vector<btTypedConstraint*> constraintdeletions;
    // Held while a step records collisions.
    std::mutex contactlock;
    // Scratch values of the thread taking a step, for what each moved body hands over.
    Mat4 steppose;
    Quat steprotation;

protected:
    void WaitForStep() override;
    void Step() override;
    void StartStep() override;
    void SetGravity(const Vec3& gravity) override;
    void ApplyQueued() override;
    void CollisionDispatched(Body* a, Body* b) override;
    void ReadBack() override;
    void FreeDeferred() override;

    // Removes and deletes the joints let go of; always before any body they join goes.
    void DeleteConstraints();

private:
    void RunWorker();
    // Claims the requested step for the calling thread; false when the other thread has it.
    bool TakeRequestedStep();

    // Nothing to do, one step asked for, that step under way, or the worker is to end.
    enum WorkerState { Idle, StepRequested, StepRunning, Quit };

    std::thread worker;
    // Set to StepRequested by the application thread; whichever thread claims the step sets
    // StepRunning, and Idle when it is done.
    std::atomic<int> workerstate{Idle};
    // When the latest step was asked for, and how many steps in a row the application thread
    // took itself too soon after asking for the worker to gain anything: application thread only.
    std::chrono::steady_clock::time_point requested;
    int takenatonce = 0;
};

}  // namespace engine
