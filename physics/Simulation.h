#pragma once

#include "core/Object.h"

#include <list>
#include <string>

namespace engine {

class Joint;
class PhysicsDriver;
class World;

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

    PhysicsDriver* driver;
    World* world = nullptr;
    // The driver's collision list this simulation's steps write, so that worlds stepping at
    // the same time never share one.
    int thread = 0;
    // Joints to build before the next step.
    std::list<Joint*> jointqueue;

protected:
    // Waits until the step in flight, if any, has finished.
    virtual void WaitForStep() = 0;
    // Engine work before a step: the step counter, navigation, the UpdatePhysics walk and the
    // queued changes.
    virtual void PreStep() = 0;
    // One step on the calling thread.
    virtual void Step() = 0;
    // One step on the worker thread; returns at once.
    virtual void StartStep() = 0;
    // Engine work after a step: collisions to scripts and hooks, read-back, deferred deletions.
    virtual void PostStep() = 0;
    // Places the moved entities between their two latest poses; final forgets the moved ones.
    virtual void Interpolate(bool final) = 0;

    // Milliseconds of the application clock.
    int lastupdate = 0;
    int stepcounter = 0;
    int remainder = 0;

private:
    void FinishStep();
};

}  // namespace engine
