// 1,000 boxes falling onto a slab for 600 steps: through World::Update, and in the library
// alone doing the same work.

#include "core/Time.h"
#include "physics/Body.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
namespace {

constexpr int Count = 1000;
constexpr int Row = 32;
constexpr int Steps = 600;
constexpr float SlabSize = 60;

std::uint32_t timer = 0;
std::uint32_t Now() { return timer; }
void Sleep(int milliseconds) { timer += static_cast<std::uint32_t>(milliseconds); }

class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

// One layer over the slab at staggered heights, so that every box lands and comes to rest.
Vec3 Place(int n) {
    const int x = n % Row, z = n / Row;
    return Vec3(1.5f * (x - Row / 2), 1.0f + 0.5f * static_cast<float>(n % 7), 1.5f * (z - Row / 2));
}

void EngineBoxes(benchmark::State& state) {
    Time::SetSource(&Now, &Sleep);
    for (auto _ : state) {
        state.PauseTiming();
        Time::Reset();
        Time::Step(0);
        World* world = World::Create();
        World::SetCurrent(world);
        Shape* slabshape = Shape::Box(0, 0, 0, 0, 0, 0, SlabSize, 1, SlabSize);
        Shape* boxshape = Shape::Box();
        auto* slab = new Block();
        slab->SetShape(slabshape);
        slab->SetPosition(0, -0.5f, 0);
        std::vector<Entity*> boxes;
        for (int n = 0; n < Count; ++n) {
            auto* box = new Block();
            box->SetShape(boxshape);
            box->SetMass(1);
            box->SetPosition(Place(n));
            boxes.push_back(box);
        }
        // The first update applies every body and starts the first step.
        world->Update();
        state.ResumeTiming();
        for (int step = 1; step < Steps; ++step) {
            timer += 17;
            Time::Step(0);
            world->Update();
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(boxes.front()->GetPosition(true));
        world->Release();
        slabshape->Release();
        boxshape->Release();
        state.ResumeTiming();
    }
    Time::SetSource(nullptr, nullptr);
    Time::Reset();
}

void LibraryBoxes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -20, 0));
        btBoxShape slabshape(btVector3(SlabSize / 2, 0.5f, SlabSize / 2));
        btBoxShape boxshape(btVector3(0.5f, 0.5f, 0.5f));
        std::vector<std::unique_ptr<btDefaultMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
            bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
            // The engine's default contact: friction 0.2 and elasticity 0.1 x 0.1 from the
            // products of the two bodies' values.
            bodies.back()->setFriction(std::sqrt(0.2f));
            bodies.back()->setRestitution(0.1f);
            world.addRigidBody(bodies.back().get());
        };
        add(&slabshape, 0, btVector3(0, -0.5f, 0));
        for (int n = 0; n < Count; ++n) {
            const Vec3 p = Place(n);
            add(&boxshape, 1, btVector3(p.x, p.y, p.z));
        }
        world.stepSimulation(Simulation::StepSeconds, 0);
        state.ResumeTiming();
        for (int step = 1; step < Steps; ++step) world.stepSimulation(Simulation::StepSeconds, 0);
        state.PauseTiming();
        benchmark::DoNotOptimize(bodies.back()->getWorldTransform().getOrigin().y());
        for (auto& body : bodies) world.removeRigidBody(body.get());
        state.ResumeTiming();
    }
}

BENCHMARK(EngineBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LibraryBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace engine
