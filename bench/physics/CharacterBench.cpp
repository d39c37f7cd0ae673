// 50 characters walking among 500 resting boxes for 300 steps: through World::Update, and in
// the library alone doing what a character needs of it each step (a ground cast, the bodies
// near it, a contact test with each) without the engine's rules around it.

#include "bench/physics/BenchSupport.h"
#include "core/Time.h"
#include "math/Math.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace engine {
namespace {

constexpr int BoxCount = 500;
// The 500 boxes in rows of 25 form a 25 × 20 grid. BoxAt spaces them 2.5 apart, x from -30 to 30
// and z from -25 to 22.5.
constexpr int BoxRow = 25;
constexpr int CharacterCount = 50;
constexpr int Steps = 300;
// The slab spans -40 to 40, under both the box grid and the ring of radius 20.
constexpr float SlabSize = 80;
// The cylinder's radius and height are used only by LibraryCharacters.
constexpr float Radius = 0.4f;
constexpr float Height = 1.8f;

using bench::Block;
using bench::FakeClock;

// Boxes resting on the slab in a grid with lanes between them.
Vec3 BoxAt(int n) { return Vec3(2.5f * float(n % BoxRow - BoxRow / 2), 0.5f, 2.5f * float(n / BoxRow - 10)); }

// Characters start on a ring and walk across it, through the boxes.
Vec3 CharacterAt(int n) {
    // The 50 characters are 7.2 degrees apart on the ring: a = 0, 7.2, …, 352.8.
    const float a = 360.0f * float(n) / CharacterCount;
    return Vec3(20 * Math::Sin(a), 0, 20 * Math::Cos(a));
}

// Adding 180 to the start angle turns each character toward the ring's centre: the direction
// (sin(a + 180), cos(a + 180)) is the negated position.
float Heading(int n) { return 180.0f + 360.0f * float(n) / CharacterCount; }

void EngineCharacters(benchmark::State& state) {
    // Under the fake clock each frame is exactly 17 ms, so every run takes the same steps however
    // busy the machine is.
    FakeClock::Use();
    for (auto _ : state) {
        state.PauseTiming();
        // The clock is reset before the world is made, so each iteration starts from time zero.
        Time::Reset();
        Time::Step(0);
        World* world = World::Create();
        World::SetCurrent(world);
        Shape* slabshape = Shape::Box(0, 0, 0, 0, 0, 0, SlabSize, 1, SlabSize);
        Shape* boxshape = Shape::Box();
        auto* slab = new Block();
        slab->SetShape(slabshape);
        slab->SetPosition(0, -0.5f, 0);
        for (int n = 0; n < BoxCount; ++n) {
            auto* box = new Block();
            box->SetShape(boxshape);
            box->SetMass(1);
            box->SetPosition(BoxAt(n));
        }
        std::vector<Entity*> characters;
        for (int n = 0; n < CharacterCount; ++n) {
            auto* character = new Block();
            character->SetMass(10);
            character->SetPosition(CharacterAt(n));
            character->SetPhysicsMode(Entity::CharacterPhysics);
            character->SetInput(Heading(n), 1);
            characters.push_back(character);
        }
        // The first update, untimed, applies every body. The timed loop runs the other 299
        // updates, which is why step starts at 1.
        world->Update();
        state.ResumeTiming();
        for (int step = 1; step < Steps; ++step) {
            FakeClock::Advance(17);
            Time::Step(0);
            world->Update();
        }
        state.PauseTiming();
        // Reading a position keeps the simulated work from being seen as unused.
        benchmark::DoNotOptimize(characters.front()->GetPosition(true));
        // The world is released before the shapes its entities use.
        world->Release();
        slabshape->Release();
        boxshape->Release();
        state.ResumeTiming();
    }
    // The clock source is cleared so later benchmarks do not read the fake timer.
    Time::SetSource(nullptr, nullptr);
    Time::Reset();
}

// Reports every overlap of the query object.
struct Overlaps : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Only penetrating points count: each adds the contact normal scaled by its depth. The sum
        // is the push that moves the character out.
        if (point.getDistance() < 0) push += point.m_normalWorldOnB * -point.getDistance();
        return 0;
    }
    btVector3 push{0, 0, 0};
};

struct Nearby : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // The slab is left out: it lies under every character, and the ground cast already handles
        // its height.
        if (object != slab) objects.push_back(object);
        // Returning true lets the broadphase go on to further proxies.
        return true;
    }
    std::vector<btCollisionObject*> objects;
    btCollisionObject* slab = nullptr;
};

void LibraryCharacters(benchmark::State& state) {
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
        btCylinderShape cylinder(btVector3(Radius, Height / 2, Radius));
        std::vector<std::unique_ptr<btDefaultMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
            btVector3 inertia(0, 0, 0);
            // A mass of 0 keeps zero inertia and makes the body static, as for the slab.
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
            bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
            // The vectors own every motion state and body. The bodies are removed from the world
            // at the end of the iteration, before the vectors, declared after the world, destroy
            // them.
            world.addRigidBody(bodies.back().get());
        };
        add(&slabshape, 0, btVector3(0, -0.5f, 0));
        for (int n = 0; n < BoxCount; ++n) {
            const Vec3 p = BoxAt(n);
            add(&boxshape, 1, btVector3(p.x, p.y, p.z));
        }
        std::vector<btVector3> feet;
        std::vector<btVector3> velocities;
        for (int n = 0; n < CharacterCount; ++n) {
            const Vec3 p = CharacterAt(n);
            feet.emplace_back(p.x, p.y, p.z);
            // Each velocity is a unit vector; at 1/60 of it per step, every character moves 1/60
            // unit per step.
            velocities.emplace_back(Math::Sin(Heading(n)), 0, Math::Cos(Heading(n)));
        }
        btCollisionObject query;
        query.setCollisionShape(&cylinder);
        Nearby nearby;
        nearby.slab = bodies.front().get();
        world.stepSimulation(Simulation::StepSeconds, 0);
        state.ResumeTiming();
        const btVector3 lift(0, Height / 2, 0);
        for (int step = 1; step < Steps; ++step) {
            for (int n = 0; n < CharacterCount; ++n) {
                btVector3& at = feet[n];
                at += velocities[n] / 60;
                btCollisionWorld::ClosestConvexResultCallback ground(at, at);
                // The cylinder is swept from 0.525 above standing height to 0.1 below it. Ground
                // up to 0.525 above the feet, or a drop of up to 0.1, is found, and the feet take
                // the hit's y.
                world.convexSweepTest(&cylinder, btTransform(btQuaternion::getIdentity(), at + lift + btVector3(0, 0.525f, 0)),
                                      btTransform(btQuaternion::getIdentity(), at + lift - btVector3(0, 0.1f, 0)), ground);
                if (ground.hasHit()) at.setY(ground.m_hitPointWorld.y());
                nearby.objects.clear();
                // The test box reaches Radius + 1 in x and z, and from 1 below the feet to Height
                // + 1 above them.
                const btVector3 reach(Radius + 1, 1, Radius + 1);
                broadphase.aabbTest(at - reach, at + reach + btVector3(0, Height, 0), nearby);
                query.setWorldTransform(btTransform(btQuaternion::getIdentity(), at + lift));
                for (btCollisionObject* object : nearby.objects) {
                    Overlaps overlaps;
                    world.contactPairTest(&query, object, overlaps);
                    // Only the push's x and z are applied; the height stays as the ground cast set
                    // it.
                    at += btVector3(overlaps.push.x(), 0, overlaps.push.z());
                }
            }
            // The world steps once after every character has moved. Characters are not bodies
            // here, so they push no boxes.
            world.stepSimulation(Simulation::StepSeconds, 0);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(feet.front().x());
        for (auto& body : bodies) world.removeRigidBody(body.get());
        state.ResumeTiming();
    }
}

// Each benchmark runs three iterations of a full 300-step run.
BENCHMARK(EngineCharacters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LibraryCharacters)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace engine
