// Falling boxes through World::Update, and in the library alone doing the same work: a layer
// of 1,000 boxes onto a slab (alone and paired), the demonstration's 27 boxes and 5,000 boxes
// (paired: engine and library alternate in one run, medians reported as counters). The step
// alone pairs the engine's steps on its worker, without the frames around them, with the
// library's steps of the same scene on the main thread, both timed step by step.

#include "bench/PairTimes.h"
#include "bench/physics/BenchSupport.h"
#include "core/Time.h"
#include "physics/Body.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "physics/bullet/BulletPhysicsDriver.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <memory>
#include <random>
#include <vector>

namespace engine {
namespace {

constexpr int Steps = 600;

using bench::Block;
using bench::FakeClock;

// A static slab and boxes of one size; friction and elasticity as each side combines them.
struct Scene {
    Vec3 slabat;
    Vec3 slabsize;
    float slabfriction = 0.2f;
    std::vector<Vec3> boxes;
    bool swept = false;
};

// One layer over the slab at staggered heights, so that every box lands and comes to rest.
Scene Layer(int count) {
    Scene scene;
    const int row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const float side = std::max(60.0f, 1.5f * static_cast<float>(row) + 4);
    scene.slabat = Vec3(0, -0.5f, 0);
    scene.slabsize = Vec3(side, 1, side);
    for (int n = 0; n < count; ++n) {
        const int x = n % row, z = n / row;
        scene.boxes.emplace_back(1.5f * (x - row / 2), 1.0f + 0.5f * static_cast<float>(n % 7), 1.5f * (z - row / 2));
    }
    return scene;
}

// The demonstration: two boxes near the slab, 25 dropped in a column with swept collision, a
// slab without friction.
Scene Demonstration() {
    Scene scene;
    scene.slabat = Vec3(0, -2, 0);
    scene.slabsize = Vec3(25, 1, 25);
    scene.slabfriction = 0;
    scene.swept = true;
    scene.boxes = {Vec3(0, 3, 0), Vec3(0.2f, 2, 0)};
    std::mt19937 random(27);
    std::uniform_real_distribution<float> across(-2, 2);
    for (int i = 0; i < 25; ++i) {
        const float z = across(random), x = across(random);
        scene.boxes.emplace_back(x, static_cast<float>(i * 2 + 5), z);
    }
    return scene;
}

// A simulation that times each of its steps on whichever thread takes it.
class TimedSimulation : public BulletSimulation {
public:
    explicit TimedSimulation(BulletPhysicsDriver* driver) : BulletSimulation(driver) {}

    // Waits until the steps asked for so far have ended, then forgets their times.
    void Settle() {
        WaitForSteps();
        stepped = std::chrono::steady_clock::duration::zero();
    }

    // Waits, without taking it itself, until the step in flight has ended on the worker.
    void WaitForSteps() {
        while (done.load(std::memory_order_acquire) != GetStepCounter()) std::this_thread::yield();
    }

    double SteppedMilliseconds() const { return std::chrono::duration<double, std::milli>(stepped).count(); }

protected:
    void Step() override {
        const auto start = std::chrono::steady_clock::now();
        BulletSimulation::Step();
        stepped += std::chrono::steady_clock::now() - start;
        done.fetch_add(1, std::memory_order_release);
    }

private:
    std::chrono::steady_clock::duration stepped{};
    std::atomic<int> done{0};
};

// The default back end making timed simulations; current while a world is made for the step alone.
class TimedDriver : public BulletPhysicsDriver {
public:
    Simulation* CreateSimulation() override { return new TimedSimulation(this); }
};

// The engine's side: built untimed, then the timed updates; gives the steps it took.
class EngineRun {
public:
    explicit EngineRun(const Scene& scene) {
        FakeClock::Use();
        Time::Reset();
        Time::Step(0);
        world = World::Create();
        World::SetCurrent(world);
        slabshape = Shape::Box(0, 0, 0, 0, 0, 0, scene.slabsize.x, scene.slabsize.y, scene.slabsize.z);
        boxshape = Shape::Box();
        auto* slab = new Block();
        slab->SetShape(slabshape);
        slab->SetPosition(scene.slabat);
        slab->SetFriction(scene.slabfriction, scene.slabfriction);
        for (const Vec3& at : scene.boxes) {
            auto* box = new Block();
            box->SetShape(boxshape);
            box->SetMass(1);
            box->SetPosition(at);
            if (scene.swept) box->SetSweptCollisionMode(true);
            boxes.push_back(box);
        }
        // The first update applies every body and starts the first step.
        world->Update();
        first = world->simulation->GetStepCounter();
    }

    ~EngineRun() {
        benchmark::DoNotOptimize(boxes.front()->GetPosition(true));
        world->Release();
        slabshape->Release();
        boxshape->Release();
        Time::SetSource(nullptr, nullptr);
        Time::Reset();
    }

    void Run() {
        for (int step = 1; step < Steps; ++step) {
            FakeClock::Advance(17);
            Time::Step(0);
            world->Update();
        }
    }

    // Frames that each come back once the worker has ended their step: only the steps, timed
    // inside the simulation, are returned (milliseconds).
    double RunSteps() {
        auto* simulation = static_cast<TimedSimulation*>(world->simulation);
        simulation->Settle();
        for (int step = 1; step < Steps; ++step) {
            FakeClock::Advance(17);
            Time::Step(0);
            world->Update();
            simulation->WaitForSteps();
        }
        return simulation->SteppedMilliseconds();
    }

    int StepsTaken() const { return world->simulation->GetStepCounter() - first; }

private:
    World* world = nullptr;
    Shape* slabshape = nullptr;
    Shape* boxshape = nullptr;
    std::vector<Entity*> boxes;
    int first = 0;
};

// The library's side of the same scene, one step already taken as the engine's first update.
class LibraryRun {
public:
    explicit LibraryRun(const Scene& scene)
        : dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration),
          slabshape(btVector3(scene.slabsize.x / 2, scene.slabsize.y / 2, scene.slabsize.z / 2)),
          boxshape(btVector3(0.5f, 0.5f, 0.5f)) {
        // The engine's contacts to the bit, so that both sides compute the same motion (a pile
        // of boxes goes its own way for a friction one rounding apart): the library's hooks
        // take the smaller of the two frictions, at least 0.01, and the product of the
        // elasticities (0.1 each). The hooks are the process's, so the engine's come back after.
        enginefriction = gCalculateCombinedFrictionCallback;
        enginerestitution = gCalculateCombinedRestitutionCallback;
        gCalculateCombinedFrictionCallback = [](const btCollisionObject* a, const btCollisionObject* b) {
            return btMax(btMin(a->getFriction(), b->getFriction()), btScalar(0.01f));
        };
        gCalculateCombinedRestitutionCallback = [](const btCollisionObject* a, const btCollisionObject* b) {
            return a->getRestitution() * b->getRestitution();
        };
        world.setGravity(btVector3(0, -20, 0));
        Add(&slabshape, 0, scene.slabat, scene.slabfriction, false);
        for (const Vec3& at : scene.boxes) Add(&boxshape, 1, at, 0.2f, scene.swept);
        world.stepSimulation(Simulation::StepSeconds, 0);
    }

    ~LibraryRun() {
        benchmark::DoNotOptimize(bodies.back()->getWorldTransform().getOrigin().y());
        for (auto& body : bodies) world.removeRigidBody(body.get());
        gCalculateCombinedFrictionCallback = enginefriction;
        gCalculateCombinedRestitutionCallback = enginerestitution;
    }

    void Run(int steps) {
        for (int step = 0; step < steps; ++step) world.stepSimulation(Simulation::StepSeconds, 0);
    }

    // The same steps each timed on its own, as the engine's worker times its steps
    // (milliseconds).
    double RunTimedSteps(int steps) {
        std::chrono::steady_clock::duration stepped{};
        for (int step = 0; step < steps; ++step) {
            const auto start = std::chrono::steady_clock::now();
            world.stepSimulation(Simulation::StepSeconds, 0);
            stepped += std::chrono::steady_clock::now() - start;
        }
        return std::chrono::duration<double, std::milli>(stepped).count();
    }

private:
    void Add(btCollisionShape* shape, float mass, const Vec3& at, float friction, bool swept) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(
            btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        bodies.back()->setFriction(friction);
        bodies.back()->setRestitution(0.1f);
        if (swept) {
            // As the engine sizes them: from the shape's box, margin included.
            btVector3 lo, hi;
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            const btScalar extent = (hi - lo)[(hi - lo).minAxis()];
            bodies.back()->setCcdMotionThreshold(0.5f * extent);
            bodies.back()->setCcdSweptSphereRadius(0.2f * extent);
        }
        world.addRigidBody(bodies.back().get());
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape slabshape;
    btBoxShape boxshape;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    CalculateCombinedCallback enginefriction = nullptr;
    CalculateCombinedCallback enginerestitution = nullptr;
};

void EngineBoxes(benchmark::State& state) {
    const Scene scene = Layer(1000);
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<EngineRun>(scene);
        state.ResumeTiming();
        run->Run();
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

void LibraryBoxes(benchmark::State& state) {
    const Scene scene = Layer(1000);
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<LibraryRun>(scene);
        state.ResumeTiming();
        run->Run(Steps - 1);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

// Each iteration is one pair; the library takes as many steps as the engine did (its clock
// runs a little fast, so it sometimes catches up a step).
void Paired(benchmark::State& state, const Scene& scene) {
    PairTimes times;
    for (auto _ : state) {
        double enginems = 0;
        int steps = 0;
        {
            // Gone, with its last step, before the library runs.
            EngineRun engine(scene);
            enginems = PairTimes::Measure([&] { engine.Run(); });
            steps = engine.StepsTaken();
        }
        LibraryRun library(scene);
        const double libraryms = PairTimes::Measure([&] { library.Run(steps); });
        times.Add(enginems, libraryms);
    }
    times.Report(state);
}

void PairedDemonstration(benchmark::State& state) { Paired(state, Demonstration()); }
void PairedLayer(benchmark::State& state) { Paired(state, Layer(static_cast<int>(state.range(0)))); }

// The engine's steps, each timed on its worker thread, against the library's steps of the same
// scene, each timed on the main thread, pair by pair.
void PairedStep(benchmark::State& state) {
    const Scene scene = Layer(static_cast<int>(state.range(0)));
    static TimedDriver* timed = new TimedDriver();
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PairTimes times;
    for (auto _ : state) {
        PhysicsDriver::SetCurrent(timed);
        double enginems = 0;
        int steps = 0;
        {
            EngineRun engine(scene);
            enginems = engine.RunSteps();
            steps = engine.StepsTaken();
        }
        PhysicsDriver::SetCurrent(previous);
        LibraryRun library(scene);
        times.Add(enginems, library.RunTimedSteps(steps));
    }
    times.Report(state);
}

BENCHMARK(EngineBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LibraryBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PairedDemonstration)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(PairedLayer)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PairedLayer)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PairedStep)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace engine
