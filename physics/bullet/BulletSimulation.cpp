#include "physics/bullet/BulletSimulation.h"

#include "physics/PhysicsDriver.h"
#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletJoint.h"
#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletPhysicsDriver.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

namespace engine {

using bullet::ToBullet;

namespace {

// Contact points farther apart than this are kept by the library for later steps but are not
// touching yet, so they are not reported.
constexpr btScalar ContactDistance = 0.005f;

constexpr std::chrono::microseconds WorkerSpin{1000};
constexpr std::chrono::microseconds WaitSpin{4000};
// Steps taken at once by the application thread before the worker is no longer woken for them.
constexpr int QuietAfter = 2;
// A frame that comes back for its step sooner than the worker takes to wake, or than a quarter
// of the step (what the step loses on a core that does not have its bodies in cache), would
// gain nothing from the worker.
constexpr std::chrono::microseconds WakeCost{50};

BulletBody* BodyOf(const btCollisionObject* object) {
    if (!object || object->getUserIndex() != BulletBody::Tag) return nullptr;
    return static_cast<BulletBody*>(object->getUserPointer());
}

// Contacts are never quite frictionless: a body given friction 0 slides like ice rather than
// keeping its sliding speed for ever.
constexpr btScalar MinimumFriction = 0.01f;

// Friction and elasticity of a contact from the two bodies' applied values. The library has
// one friction coefficient: the static one is used.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    const BulletBody* first = BodyOf(a);
    const BulletBody* second = BodyOf(b);
    if (!first || !second) return btMin(a->getFriction() * b->getFriction(), btScalar(10));
    return btMax(btMin(first->staticfriction, second->staticfriction), MinimumFriction);
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    const BulletBody* first = BodyOf(a);
    const BulletBody* second = BodyOf(b);
    if (!first || !second) return a->getRestitution() * b->getRestitution();
    return first->elasticity * second->elasticity;
}

// Each stepping thread reuses one array for the manifolds of the pair at hand, so that no pair
// costs an allocation.
btManifoldArray& PairManifolds() {
    thread_local btManifoldArray manifolds;
    manifolds.resize(0);
    return manifolds;
}

void ForgetContacts(btBroadphasePair& pair) {
    if (!pair.m_algorithm) return;
    btManifoldArray& manifolds = PairManifolds();
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int n = 0; n < manifolds.size(); ++n) manifolds[n]->clearManifold();
}

btScalar ApproachSpeed(const btManifoldPoint& point, const btCollisionObject* a, const btCollisionObject* b) {
    btVector3 velocity(0, 0, 0);
    if (const btRigidBody* body = btRigidBody::upcast(a)) {
        velocity += body->getVelocityInLocalPoint(point.getPositionWorldOnA() - body->getCenterOfMassPosition());
    }
    if (const btRigidBody* body = btRigidBody::upcast(b)) {
        velocity -= body->getVelocityInLocalPoint(point.getPositionWorldOnB() - body->getCenterOfMassPosition());
    }
    return -velocity.dot(point.m_normalWorldOnB);
}

// The dispatcher of one simulation: the pair filter finds the simulation through it.
class SimulationDispatcher : public btCollisionDispatcher {
public:
    SimulationDispatcher(btCollisionConfiguration* configuration, BulletSimulation* simulation)
        : btCollisionDispatcher(configuration), simulation(simulation) {}

    BulletSimulation* const simulation;
};

// The pair filter and the contact report, on the stepping thread: the response table decides
// every step whether a pair collides, only reports a trigger, or is ignored. The filter reads
// only the library bodies, whose copies of the values it needs lie on a cache line the library
// reads anyway: every overlapping pair comes through here every step. A body in the library
// world is the simulation's, and so of its driver.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* first = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* second = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    BulletBody* a = BodyOf(first);
    BulletBody* b = BodyOf(second);
    BulletSimulation* simulation = static_cast<SimulationDispatcher&>(dispatcher).simulation;
    PhysicsDriver* driver = simulation->driver;
    int response = Collision::None;
    if (a && b && !BulletBody::LibraryCharacter(first) && !BulletBody::LibraryCharacter(second)) {
        response = driver->GetCollisionResponse(BulletBody::LibraryCollisionType(first),
                                                BulletBody::LibraryCollisionType(second));
    }
    if (response == Collision::None) {
        // Points kept from earlier steps would still push the pair apart.
        ForgetContacts(pair);
        return;
    }
    // Pairs at rest are not computed again, and their kept points are not reported again.
    if (!dispatcher.needsCollision(first, second)) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (!pair.m_algorithm) return;
    btManifoldArray& manifolds = PairManifolds();
    pair.m_algorithm->getAllContactManifolds(manifolds);
    if (response == Collision::Trigger) {
        bool touching = false;
        for (int m = 0; m < manifolds.size(); ++m) {
            for (int p = 0; p < manifolds[m]->getNumContacts(); ++p) {
                touching = touching || manifolds[m]->getContactPoint(p).getDistance() <= 0;
            }
            manifolds[m]->clearManifold();
        }
        if (touching) {
            driver->AddCollision(a, b, Vec3(), Vec3(), 0, simulation->thread);
            a->queueagain = true;
            b->queueagain = true;
        }
        return;
    }
    // One pair of vectors carries every point's values.
    Vec3 position, normal;
    for (int m = 0; m < manifolds.size(); ++m) {
        const btPersistentManifold* manifold = manifolds[m];
        BulletBody* bodya = BodyOf(manifold->getBody0());
        BulletBody* bodyb = BodyOf(manifold->getBody1());
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (point.getDistance() > ContactDistance) continue;
            bullet::Assign(position, (point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            bullet::Assign(normal, point.m_normalWorldOnB);
            driver->AddCollision(bodya, bodyb, position, normal,
                                 ApproachSpeed(point, manifold->getBody0(), manifold->getBody1()),
                                 simulation->thread);
        }
    }
}

// Both sides spin a little before they sleep: a frame that waits at once for its step (or a
// worker that gets the next one at once) would otherwise pay a thread wake-up. Yielding, not
// pausing, keeps a busy machine's other threads running (measured: pauses cost more there).
// Returns the state that ended the wait.
template <typename Done>
int WaitUntil(const std::atomic<int>& state, Done done, std::chrono::microseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int value = state.load(std::memory_order_acquire);
        if (done(value)) return value;
        if (std::chrono::steady_clock::now() > until) {
            state.wait(value, std::memory_order_acquire);
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace

BulletSimulation::BulletSimulation(BulletPhysicsDriver* driver) : Simulation(driver) {
    // A world that ended with a step in flight may have left records in this list.
    driver->ResetCollisions(thread);
    configuration = new btDefaultCollisionConfiguration();
    dispatcher = new SimulationDispatcher(configuration, this);
    dispatcher->setNearCallback(NearCallback);
    broadphase = new btDbvtBroadphase();
    solver = new btSequentialImpulseConstraintSolver();
    dynamicsworld = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
    dynamicsworld->setGravity(btVector3(0, 0, 0));
    // Process-wide in the library: set once, never while another world steps.
    static std::once_flag combiners;
    std::call_once(combiners, [] {
        gCalculateCombinedFrictionCallback = CombinedFriction;
        gCalculateCombinedRestitutionCallback = CombinedRestitution;
    });
}

BulletSimulation::~BulletSimulation() {
    WaitForStep();
    if (worker.joinable()) {
        workerstate.store(Quit, std::memory_order_release);
        workerstate.notify_all();
        worker.join();
    }
    // The last step's records name bodies of this world: the next world on this list must
    // not see them.
    driver->ResetCollisions(thread);
    DeleteConstraints();
    // Joints that outlive the world lose their library joints with it.
    for (int n = dynamicsworld->getNumConstraints() - 1; n >= 0; --n) {
        btTypedConstraint* constraint = dynamicsworld->getConstraint(n);
        if (constraint->getUserConstraintType() == BulletJoint::Tag && constraint->getUserConstraintPtr()) {
            static_cast<BulletJoint*>(constraint->getUserConstraintPtr())->constraint = nullptr;
        }
        dynamicsworld->removeConstraint(constraint);
        delete constraint;
    }
    for (Joint* joint : jointqueue) joint->queued = false;
    jointqueue.clear();
    for (BulletBody* body : deletions) delete body;
    deletions.clear();
    // Bodies whose entities outlive the world keep their settings but lose the library.
    for (BulletBody* body : queue) body->queued = false;
    queue.clear();
    moved.clear();
    readbefore.clear();
    btCollisionObjectArray& objects = dynamicsworld->getCollisionObjectArray();
    for (int n = objects.size() - 1; n >= 0; --n) {
        if (BulletBody* body = BodyOf(objects[n])) {
            body->Detach();
        } else {
            dynamicsworld->removeCollisionObject(objects[n]);
        }
    }
    delete dynamicsworld;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
}

std::string BulletSimulation::GetClassName() { return "BulletSimulation"; }

void BulletSimulation::RunWorker() {
    for (;;) {
        const int state =
            WaitUntil(workerstate, [](int value) { return value == StepRequested || value == Quit; }, WorkerSpin);
        if (state == Quit) return;
        if (!TakeRequestedStep()) continue;
        Step();
        workerstate.store(Idle, std::memory_order_release);
        workerstate.notify_all();
    }
}

bool BulletSimulation::TakeRequestedStep() {
    int requested = StepRequested;
    return workerstate.compare_exchange_strong(requested, StepRunning, std::memory_order_acq_rel);
}

void BulletSimulation::WaitForStep() {
    // A step the worker has not begun is taken here: a worker kept off its core by a busy
    // machine, or still waking, would only add its delay to the frame.
    if (TakeRequestedStep()) {
        const auto start = std::chrono::steady_clock::now();
        Step();
        const auto end = std::chrono::steady_clock::now();
        workerstate.store(Idle, std::memory_order_release);
        // Came back too soon for the worker to have saved this frame any time.
        const auto gain = std::max<std::chrono::steady_clock::duration>(WakeCost, (end - start) / 4);
        takenatonce = start - requested < gain ? takenatonce + 1 : 0;
        return;
    }
    takenatonce = 0;
    WaitUntil(workerstate, [](int value) { return value != StepRunning; }, WaitSpin);
}

void BulletSimulation::StartStep() {
    if (!worker.joinable()) {
        try {
            worker = std::thread(&BulletSimulation::RunWorker, this);
        } catch (const std::system_error&) {
            // A system out of threads gives no worker: the step stays requested, and the next
            // update takes it on the calling thread.
        }
    }
    requested = std::chrono::steady_clock::now();
    workerstate.store(StepRequested, std::memory_order_release);
    // An application that keeps coming back for its step at once has nothing to overlap it
    // with: waking the worker for it would only cost a system call every frame. The first frame
    // with time to spare takes its step late, and the worker is woken again from then on.
    if (takenatonce < QuietAfter) workerstate.notify_all();
}

void BulletSimulation::Step() {
    // Held once for the whole step rather than for every pair it records.
    std::lock_guard<std::mutex> hold(contactlock);
    dynamicsworld->stepSimulation(StepSeconds, 0);
}

void BulletSimulation::SetGravity(const Vec3& value) {
    const btVector3 gravity = ToBullet(value);
    if (gravity == dynamicsworld->getGravity()) return;
    dynamicsworld->setGravity(gravity);
    // The library gives the new gravity to awake bodies only: one asleep would wake under the old.
    btAlignedObjectArray<btRigidBody*>& bodies = dynamicsworld->getNonStaticRigidBodies();
    for (int n = 0; n < bodies.size(); ++n) {
        if (!(bodies[n]->getFlags() & BT_DISABLE_WORLD_GRAVITY)) bodies[n]->setGravity(gravity);
    }
}

void BulletSimulation::ApplyQueued() {
    DeleteConstraints();
    while (!queue.empty()) {
        BulletBody* body = queue.front();
        sparequeuenodes.splice(sparequeuenodes.begin(), queue, queue.begin());
        if (!queue.empty()) queue.front()->PrefetchApply();
        body->Apply();
    }
}

void BulletSimulation::CollisionDispatched(Body* first, Body* second) {
    // Trigger overlaps are found again only by bodies queued for the next step.
    for (Body* body : {first, second}) {
        auto* bullet = static_cast<BulletBody*>(body);
        if (!bullet->queueagain) continue;
        bullet->queueagain = false;
        bullet->Queue();
    }
}

void BulletSimulation::ReadBack() {
    for (std::size_t n = 0; n < movedlist.size(); ++n) {
        movedlist[n]->ReadBack(stepcounter);
        movedlist[n]->readindex = n;
    }
    // Moved the step before, not by this one: the library may have put it to sleep.
    for (BulletBody* body : readbefore) {
        if (body && body->lastreadstep != stepcounter) body->ReadSleep();
    }
    readbefore.swap(movedlist);
    movedlist.clear();
}

void BulletSimulation::FreeDeferred() {
    DeleteConstraints();
    for (BulletBody* body : deletions) delete body;
    deletions.clear();
}

void BulletSimulation::DeleteConstraints() {
    for (btTypedConstraint* constraint : constraintdeletions) {
        // A body the joint held, asleep, would stay where the joint left it.
        constraint->getRigidBodyA().activate();
        constraint->getRigidBodyB().activate();
        dynamicsworld->removeConstraint(constraint);
        delete constraint;
    }
    constraintdeletions.clear();
}

}  // namespace engine
