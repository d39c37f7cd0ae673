#include "core/Debug.h"
#include "core/Hook.h"
#include "core/Time.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Body.h"
#include "physics/CharacterController.h"
#include "physics/Collision.h"
#include "physics/Joint.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include "SteppedWorld.h"
#include "TestSupport.h"

#include <btBulletDynamicsCommon.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace engine {
namespace {

using test::Block;

// A world of its own on a hand-driven clock, stepped one physics step per update.
class PhysicsWorld : public test::SteppedWorld {
protected:
    Block* Slab() {
        Block* slab = Box(Vec3(0, -2, 0), 0, Vec3(25, 1, 25));
        slab->SetCollisionType(Collision::Scene);
        return slab;
    }

    // A box of mass 1 floating at (0, 10, 0) with no gravity, moving and turning as given once
    // the library has it.
    Block* Floating(const Vec3& velocity, const Vec3& omega, const Vec3& rotation = Vec3()) {
        Block* block = Box(Vec3(0, 10, 0), 1, Vec3(1), rotation);
        block->SetGravityMode(false);
        block->body->SetVelocity(velocity.x, velocity.y, velocity.z);
        block->body->SetOmega(omega.x, omega.y, omega.z);
        Frame(2);
        return block;
    }
};

// A character's body has no library body, but still reads back what it was given.
TEST_F(PhysicsWorld, SettersWaitForTheNextStep) {
    for (int mode : {Entity::RigidBodyPhysics, Entity::CharacterPhysics}) {
        SCOPED_TRACE(mode);
        Block* block = Box(Vec3(0, 0, 0), 1);
        block->SetPhysicsMode(mode);
        EXPECT_EQ(block->body->GetFriction(), Vec2(0.2f, 0.2f));
        block->SetFriction(0.5f, 0.6f);
        EXPECT_EQ(block->body->GetFriction(), Vec2(0.2f, 0.2f));
        block->SetGravityMode(false);
        EXPECT_TRUE(block->GetGravityMode());
        // Swept collision is kept at once: it is sent at every step.
        EXPECT_FALSE(block->GetSweptCollisionMode());
        block->SetSweptCollisionMode(true);
        EXPECT_TRUE(block->GetSweptCollisionMode());
        EXPECT_TRUE(block->body->GetSweptCollisionMode());
        Frame();
        EXPECT_EQ(block->body->GetFriction(), Vec2(0.5f, 0.6f));
        EXPECT_FALSE(block->GetGravityMode());
        EXPECT_TRUE(block->GetSweptCollisionMode());
        block->SetSweptCollisionMode(false);
        EXPECT_FALSE(block->GetSweptCollisionMode());
        block->Release();
    }
}

// An entity made outside any world has no body: every physics call is taken and changes
// nothing, and the reads give the neutral values.
TEST_F(PhysicsWorld, AnEntityWithoutABodyTakesThePhysicsCallsAndReadsNeutral) {
    World::SetCurrent(nullptr);
    Pivot* loose = Pivot::Create();
    World::SetCurrent(world);
    ASSERT_EQ(loose->body, nullptr);
    loose->SetPosition(1, 2, 3);
    loose->SetMass(2);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"gravity", [&] { loose->SetGravityMode(true); }},
        {"swept", [&] { loose->SetSweptCollisionMode(true); }},
        {"friction", [&] { loose->SetFriction(0.5f, 0.5f); }},
        {"force", [&] { loose->AddForce(1, 2, 3, false); }},
        {"torque", [&] { loose->AddTorque(1, 2, 3, false); }},
        {"point force", [&] { loose->AddPointForce(1, 0, 0, 0, 1, 0, false); }},
        {"steer place", [&] { loose->PhysicsSetPosition(4, 5, 6); }},
        {"steer turn", [&] { loose->PhysicsSetRotation(10, 20, 30); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        test::PrintCapture capture;
        call();
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_FALSE(loose->GetGravityMode());
        EXPECT_FALSE(loose->GetSweptCollisionMode());
        EXPECT_FALSE(loose->GetBodyMoved());
        EXPECT_EQ(loose->GetOmega(true), Vec3(0, 0, 0));
        EXPECT_EQ(loose->GetOmega(false), Vec3(0, 0, 0));
        EXPECT_EQ(loose->GetPointVelocity(5, 5, 5), Vec3(0, 0, 0));
        EXPECT_EQ(loose->GetPosition(true), Vec3(1, 2, 3));
        EXPECT_EQ(loose->GetRotation(), Vec3(0, 0, 0));
        EXPECT_EQ(loose->GetMass(), 2);
    }
    Frame();
    EXPECT_EQ(loose->GetPosition(true), Vec3(1, 2, 3));
    loose->Release();
}

// A falling body placed between two frames, while the step in flight still moves it, starts
// the next step where it was placed: the step's result must not overwrite the placement.
TEST_F(PhysicsWorld, ABodyPlacedWhileAStepIsInFlightStaysPlaced) {
    struct Case {
        const char* name;
        bool child;
        void (*place)(Entity*, const Vec3&);
    };
    const Case cases[] = {
        {"SetPosition", false, [](Entity* e, const Vec3& p) { e->SetPosition(p, true); }},
        {"SetMatrix", false,
         [](Entity* e, const Vec3& p) {
             Mat4 m = e->GetMatrix(true);
             m.t = Vec4(p.x, p.y, p.z, 1);
             e->SetMatrix(m, true);
         }},
        {"Translate", false,
         [](Entity* e, const Vec3& p) {
             const Vec3 d = p - e->GetPosition(true);
             e->Translate(d.x, d.y, d.z, true);
         }},
        {"SetPosition of a child", true, [](Entity* e, const Vec3& p) { e->SetPosition(p, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* holder = new Block();
        Block* block = Box(Vec3(0, 10, 0), 1);
        if (c.child) block->SetParent(holder, true);
        Frame(3);
        ASSERT_LT(block->GetPosition(true).y, 10);
        const Vec3 to(40, 60, -30);
        c.place(block, to);
        Frame();
        EXPECT_NEAR(block->GetPosition(true).DistanceToPoint(to), 0, 0.5f);
        Frame(3);
        EXPECT_NEAR(block->GetPosition(true).x, to.x, 1e-3f);
        EXPECT_NEAR(block->GetPosition(true).z, to.z, 1e-3f);
        EXPECT_GT(block->GetPosition(true).y, to.y - 1);
        holder->Release();
        if (!c.child) block->Release();
    }
}

// The last gravity mode given before a step is the one it takes, even when it undoes another.
TEST_F(PhysicsWorld, TheLastGravityModeBeforeAStepHolds) {
    Block* block = Box(Vec3(0, 10, 0), 1);
    Frame();
    block->SetGravityMode(false);
    block->SetGravityMode(true);
    Frame(10);
    EXPECT_TRUE(block->GetGravityMode());
    EXPECT_LT(block->GetVelocity().y, -1.0f);
}

// An entity that keeps its local place under a new parent (or none) moves with it, and so does
// its body: a box dropped where the entity now is lands on it; one dropped where it was falls.
TEST_F(PhysicsWorld, ParentingThatKeepsTheLocalPlaceMovesTheBody) {
    struct Case {
        const char* name;
        bool detach;
    };
    for (const Case& c : {Case{"attached", false}, Case{"detached", true}}) {
        auto* parent = new Block();
        parent->SetPosition(10, 0, 0, true);
        Block* ledge = Box(Vec3(0, 0, 0), 0, Vec3(2, 1, 2));
        ledge->SetParent(parent, false);
        if (c.detach) ledge->SetParent(nullptr, false);
        const float x = c.detach ? 0.0f : 10.0f;
        EXPECT_EQ(ledge->GetPosition(true), Vec3(x, 0, 0)) << c.name;
        Block* onit = Box(Vec3(x, 3, 0), 1);
        Block* beside = Box(Vec3(10 - x, 3, 0), 1);
        Frame(120);
        EXPECT_NEAR(onit->GetPosition(true).y, 1, 0.05f) << c.name;
        EXPECT_LT(beside->GetPosition(true).y, -5.0f) << c.name;
        for (Entity* entity : {static_cast<Entity*>(onit), static_cast<Entity*>(beside),
                               static_cast<Entity*>(ledge), static_cast<Entity*>(parent)}) {
            entity->Release();
        }
    }
}

// A falling child keeps its own scale under a scaled parent, however long it falls.
TEST_F(PhysicsWorld, AFallingChildKeepsItsScaleUnderAScaledParent) {
    struct Case {
        float parentscale;
        float parentyaw;
    };
    for (const Case& c : {Case{1, 0}, Case{0.8f, 0}, Case{0.8f, 30}}) {
        auto* parent = new Block();
        parent->SetScale(c.parentscale, c.parentscale, c.parentscale);
        parent->SetRotation(0, c.parentyaw, 0, true);
        Block* child = Box(Vec3(0, 20, 0), 1);
        child->SetParent(parent, true);
        child->SetScale(1.2f, 1.2f, 1.2f);
        Frame(6);
        const Vec3 local = child->GetScale();
        const Vec3 global = child->GetScale(true);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(local[axis], 1.2f, 1e-4f) << c.parentscale << " " << c.parentyaw;
            EXPECT_NEAR(global[axis], 1.2f * c.parentscale, 1e-4f) << c.parentscale << " " << c.parentyaw;
        }
        EXPECT_LT(child->GetPosition(true).y, 20.0f);
        child->Release();
        parent->Release();
    }
}

TEST_F(PhysicsWorld, MassWithoutShapeFallsThroughEverything) {
    Slab();
    auto* ghost = new Block();
    ghost->SetPosition(0, 0, 0, true);
    ghost->SetMass(1);
    Frame(60);
    EXPECT_LT(ghost->GetPosition(true).y, -5.0f);
    EXPECT_LT(ghost->GetVelocity().y, -15.0f);
    ghost->SetMass(0);
    Frame();
    const float y = ghost->GetPosition(true).y;
    Frame(10);
    EXPECT_EQ(ghost->GetPosition(true).y, y);
    // Massless and shapeless, it leaves the library unless a joint holds it there.
    EXPECT_EQ(static_cast<BulletBody*>(ghost->body)->librarybody, nullptr);
    auto* held = new Block();
    held->SetMass(1);
    Joint::Ball(0, 0, 0, ghost, held);
    Frame();
    held->SetMass(0);
    Frame();
    EXPECT_NE(static_cast<BulletBody*>(held->body)->librarybody, nullptr);
}

TEST_F(PhysicsWorld, VelocityIsSentOnce) {
    Block* block = Box(Vec3(0, 10, 0), 1);
    block->SetGravityMode(false);
    block->body->SetVelocity(0, 5, 0);
    Frame(2);
    EXPECT_NEAR(block->GetVelocity().y, 5.0f, 1e-3f);
    block->AddForce(1, 0, 0);
    Frame(2);
    EXPECT_NEAR(block->GetVelocity().y, 5.0f, 1e-3f);
}

TEST_F(PhysicsWorld, OneStepOfForceChangesVelocityByForceOverSixty) {
    for (float push : {100.0f, -100.0f}) {
        Block* block = Box(Vec3(0, 20, 0), 1);
        block->SetGravityMode(false);
        Frame(2);
        const float before = block->GetVelocity().x;
        block->AddForce(push, 0, 0);
        Frame(2);
        EXPECT_NEAR(block->GetVelocity().x - before, push / 60.0f, 0.01f) << push;
        block->Release();
    }
}

// A small box crossing more than its own size and the wall's in one step would pass through.
TEST_F(PhysicsWorld, SweptCollisionStopsAFastBodyAtAThinWall) {
    Block* wall = Box(Vec3(5, 0, 0), 0, Vec3(0.1f, 4, 4));
    wall->SetCollisionType(Collision::Scene);
    Block* shot = Box(Vec3(0, 0, 0), 1, Vec3(0.2f));
    shot->SetGravityMode(false);
    shot->SetSweptCollisionMode(true);
    Frame(2);
    shot->body->SetVelocity(90, 0, 0);
    Frame(10);
    EXPECT_LT(shot->GetPosition(true).x, 5.0f);
}

TEST_F(PhysicsWorld, ForceOnAStaticBodyDoesNothing) {
    Block* block = Box(Vec3(0, 0, 0), 0);
    block->AddForce(100, 0, 0);
    block->AddTorque(90, 0, 0);
    Frame(5);
    EXPECT_EQ(block->GetPosition(true), Vec3(0, 0, 0));
}

TEST_F(PhysicsWorld, ScaledBodyKeepsMovingAfterLaterSetters) {
    Block* block = Box(Vec3(0, 20, 0), 1);
    block->SetScale(2, 2, 2);
    Frame(10);
    const float falling = block->GetVelocity().y;
    ASSERT_LT(falling, -2.0f);
    block->SetFriction(0.3f, 0.3f);
    Frame();
    EXPECT_LT(block->GetVelocity().y, falling);
}

TEST_F(PhysicsWorld, DemonstrationSceneSettles) {
    Slab();
    std::vector<Block*> boxes;
    for (int n = 0; n < 27; ++n) {
        boxes.push_back(Box(Vec3(1.1f * (n % 3 - 1), 1.5f * (n / 9) + 1, 1.1f * (n / 3 % 3 - 1)), 1));
        boxes.back()->SetSweptCollisionMode(true);
    }
    Frame(600);
    float lowest = 100;
    for (Block* box : boxes) {
        const Vec3 p = box->GetPosition(true);
        lowest = std::min(lowest, p.y);
        EXPECT_GT(p.y, -1.05f);
        EXPECT_LT(std::fabs(box->GetVelocity().y), 0.2f);
    }
    EXPECT_NEAR(lowest, -1.0f, 0.03f);
}

// A box sent sliding at 5 m/s over a static slab loses friction x gravity (20) of speed per
// second; contacts take the smaller friction of the two bodies (boxes have 0.2), and friction
// 0 still leaves a little, so nothing slides for ever.
TEST_F(PhysicsWorld, SlidingBoxesSlowByTheSmallerFriction) {
    struct Case {
        float ground;
        float speed;
    };
    for (const Case& c : {Case{0.0f, 4.8f}, Case{0.1f, 3.0f}, Case{1.0f, 1.0f}}) {
        Block* slab = Slab();
        slab->SetFriction(c.ground, c.ground);
        Block* box = Box(Vec3(0, -1, 0), 1);
        Frame(30);
        box->body->SetVelocity(5, 0, 0);
        Frame(60);
        EXPECT_NEAR(box->GetVelocity().x, c.speed, 0.1f) << c.ground;
        EXPECT_NEAR(box->GetPosition(true).y, -1.0f, 0.02f) << c.ground;
        box->Release();
        slab->Release();
    }
}

// Contacts take the product of the two bodies' elasticities, 0.01 by default: a box dropped on
// the slab stays where it lands.
TEST_F(PhysicsWorld, ADroppedBoxBarelyBounces) {
    Slab();
    Block* box = Box(Vec3(0, 8, 0), 1);
    int frames = 0;
    while (box->GetPosition(true).y > -0.9f && frames < 200) Frame(), ++frames;
    ASSERT_LT(frames, 200);
    float highest = box->GetPosition(true).y;
    for (int n = 0; n < 30; ++n) {
        Frame();
        highest = std::max(highest, box->GetPosition(true).y);
    }
    EXPECT_LT(highest, -0.85f);
}

struct Report {
    Entity* entity;
    Entity* other;
    Vec3 position;
    Vec3 normal;
    float speed;
};
std::vector<Report> reports;

void RecordCollision(Entity* entity, Entity* other, Vec3* position, Vec3* normal, float speed) {
    reports.push_back({entity, other, *position, *normal, speed});
}

TEST_F(PhysicsWorld, CollisionsReachBothHooksWithOpposedNormals) {
    Block* slab = Slab();
    Block* box = Box(Vec3(0, -1, 0), 1);
    slab->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    Frame(30);
    reports.clear();
    Frame();
    ASSERT_FALSE(reports.empty());
    ASSERT_EQ(reports.size() % 2, 0u);
    for (size_t n = 0; n < reports.size(); n += 2) {
        const Report& first = reports[n];
        const Report& second = reports[n + 1];
        EXPECT_EQ(first.other, second.entity);
        EXPECT_EQ(second.other, first.entity);
        EXPECT_EQ(first.position, second.position);
        EXPECT_EQ(first.normal * -1.0f, second.normal);
        const Vec3 up = first.entity == box ? first.normal : second.normal;
        EXPECT_NEAR(up.y, 1.0f, 1e-3f);
        EXPECT_NEAR(first.position.y, -1.5f, 0.02f);
    }
}

// A box dropped onto the slab reports the speed at which it meets it, as a speed of approach.
TEST_F(PhysicsWorld, ImpactsReportTheirSpeedOfApproach) {
    Slab();
    Block* box = Box(Vec3(0, 1, 0), 1);
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    reports.clear();
    float falling = 0;
    for (int n = 0; n < 60 && reports.empty(); ++n) {
        falling = -box->GetVelocity(true).y;
        Frame();
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(falling, 3.0f);
    EXPECT_NEAR(reports[0].speed, falling, 1.0f);
}

TEST_F(PhysicsWorld, ResponseTableSilencesAPairAtTheNextStep) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    Block* lower = Box(Vec3(0, 0, 0), 0);
    Block* upper = Box(Vec3(0, 1.2f, 0), 1);
    upper->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    Frame(60);
    EXPECT_NEAR(upper->GetPosition(true).y, 1.0f, 0.02f);
    driver->SetCollisionResponse(Collision::Prop, Collision::Prop, Collision::None);
    Frame();
    reports.clear();
    Frame(30);
    EXPECT_TRUE(reports.empty());
    EXPECT_LT(upper->GetPosition(true).y, 0.0f);
    driver->SetCollisionResponse(Collision::Prop, Collision::Prop, Collision::Collide);
    lower->Release();
}

// A hook that raises an engine error once; the application catches it and goes on.
bool failed = false;
void FailOnce(Entity*, Entity*, Vec3*, Vec3*, float) {
    if (!std::exchange(failed, true)) Debug::Error("Collision failed.");
}

int blocksgone = 0;
void CountBlockGone(Object*) { ++blocksgone; }

TEST_F(PhysicsWorld, AnEngineErrorInACollisionHookHoldsNeitherEntity) {
    Block* slab = Slab();
    Block* box = Box(Vec3(0, -1, 0), 1);
    Frame(30);
    failed = false;
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&FailOnce));
    EXPECT_ENGINE_ERROR(Frame(), "Collision failed.");
    box->RemoveHook(Hook::Collision, reinterpret_cast<void*>(&FailOnce));
    Frame();
    blocksgone = 0;
    for (Block* block : {box, slab}) {
        block->AddHook(Hook::Delete, reinterpret_cast<void*>(&CountBlockGone));
        block->Release();
    }
    EXPECT_EQ(blocksgone, 2);
}

// A hook that adds a hook to another entity during the dispatch: the new hook hears every point
// of the other entity recorded after the one being dispatched, however many went unheard before.
struct Relay {
    Entity* listener = nullptr;
    int expected = -1;
    int heard = 0;
} relay;

void Hear(Entity*, Entity*, Vec3*, Vec3*, float) { ++relay.heard; }

void AddListener(Entity* entity, Entity*, Vec3*, Vec3*, float) {
    if (relay.expected >= 0) return;
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    const int thread = entity->world->simulation->thread;
    auto touches = [](const CollisionInfo& info, Entity* which) {
        return info.bodya->entity == which || info.bodyb->entity == which;
    };
    // This hook runs for the entity's first record of the step.
    int n = 0;
    while (!touches(driver->GetCollision(thread, n), entity)) ++n;
    relay.expected = 0;
    for (++n; n < driver->CountCollisions(thread); ++n) {
        if (touches(driver->GetCollision(thread, n), relay.listener)) ++relay.expected;
    }
    relay.listener->AddHook(Hook::Collision, reinterpret_cast<void*>(&Hear));
}

TEST_F(PhysicsWorld, HooksAddedDuringADispatchHearTheRestOfIt) {
    Slab();
    Block* left = Box(Vec3(-3, -1, 0), 1);
    Block* right = Box(Vec3(3, -1, 0), 1);
    Frame(30);
    // The library orders the pairs: each box adds the other once, so one of them comes first.
    int expected = 0;
    for (auto [speaker, listener] : {std::pair{left, right}, std::pair{right, left}}) {
        relay = {listener};
        speaker->AddHook(Hook::Collision, reinterpret_cast<void*>(&AddListener));
        Frame();
        ASSERT_GE(relay.expected, 0);
        EXPECT_EQ(relay.heard, relay.expected);
        expected += relay.expected;
        speaker->RemoveHook(Hook::Collision, reinterpret_cast<void*>(&AddListener));
        listener->RemoveHook(Hook::Collision, reinterpret_cast<void*>(&Hear));
    }
    EXPECT_GT(expected, 0);
}

// Round shapes of size 1 stretched along one axis collide as stretched: a sphere scaled by
// (10, 1, 1) is the ellipsoid of radii 5, 0.5 and 0.5, whose slope is 0.40 high at x = 3; a
// cylinder or cone (tip up) scaled by (1, 1, 6) stands on an ellipse of radii 0.5 and 3; a cone
// scaled by -1 along y stands on its tip, one scaled by -1 across keeps it up. A small box that
// dips into the shape touches it, one just outside does not.
TEST_F(PhysicsWorld, RoundShapesScaledUnevenlyCollideAsStretched) {
    struct Case {
        const char* name;
        Shape* (*make)();
        Vec3 scale;
        Vec3 position;  // of the box, 0.1 on a side
        bool touches;
    };
    auto sphere = [] { return Shape::Sphere(0, 0, 0, 0, 0, 0, 1, 1, 1); };
    auto cylinder = [] { return Shape::Cylinder(0, 0, 0, 0, 0, 0, 1, 1, 1); };
    auto cone = [] { return Shape::Cone(0, 0, 0, 0, 0, 0, 1, 1, 1); };
    const Case cases[] = {
        {"sphere on its slope", sphere, Vec3(10, 1, 1), Vec3(3, 0.42f, 0), true},
        {"sphere above its slope", sphere, Vec3(10, 1, 1), Vec3(3, 0.48f, 0), false},
        {"sphere on its slope along z", sphere, Vec3(1, 1, 10), Vec3(0, 0.42f, -3), true},
        {"sphere above its slope along z", sphere, Vec3(1, 1, 10), Vec3(0, 0.48f, -3), false},
        {"cylinder along its long radius", cylinder, Vec3(1, 1, 6), Vec3(0, 0, 2.5f), true},
        {"cylinder past its long radius", cylinder, Vec3(1, 1, 6), Vec3(0, 0, 3.2f), false},
        {"cone along its long radius", cone, Vec3(1, 1, 6), Vec3(0, -0.45f, 2.5f), true},
        {"cone past its short radius", cone, Vec3(1, 1, 6), Vec3(0.6f, -0.45f, 0), false},
        {"cone upside down by its base", cone, Vec3(1, -1, 1), Vec3(0.4f, 0.42f, 0), true},
        {"cone upside down by its tip", cone, Vec3(1, -1, 1), Vec3(0.4f, -0.42f, 0), false},
        {"cone mirrored across by its tip", cone, Vec3(-1, 1, 1), Vec3(0.4f, 0.42f, 0), false},
        {"cone mirrored across by its base", cone, Vec3(-1, 1, 1), Vec3(0.4f, -0.42f, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* stretched = new Block();
        stretched->SetShape(Keep(c.make()));
        stretched->SetScale(c.scale);
        Block* box = Box(c.position, 1, Vec3(0.1f));
        box->SetGravityMode(false);
        box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
        reports.clear();
        Frame(3);
        EXPECT_EQ(!reports.empty(), c.touches);
        box->Release();
        stretched->Release();
    }
}

// The body's centre of mass is the part's placement, scaled with the entity: the entity stays
// where it is however often the scale changes.
TEST_F(PhysicsWorld, OffCentreShapesKeepTheirEntityInPlaceWhenRescaled) {
    auto* block = new Block();
    block->SetShape(Keep(Shape::Box(1, 0.5f, -0.25f, 10, 30, 0, 1, 1, 1)));
    block->SetMass(1);
    block->SetGravityMode(false);
    block->SetPosition(Vec3(2, 3, 4), true);
    Frame(3);
    const Mat4 pose = block->GetMatrix(true);
    for (const Vec3& scale : {Vec3(2, 1, 1), Vec3(0.5f, 3, 1), Vec3(1, 1, 1)}) {
        block->SetScale(scale);
        Frame(3);
        const Mat4 now = block->GetMatrix(true);
        for (const auto& [got, want] : {std::pair{now.t, pose.t}, std::pair{now.i / scale.x, pose.i},
                                        std::pair{now.k / scale.z, pose.k}}) {
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
    }
}

TEST_F(PhysicsWorld, TriggersReportWithoutPushing) {
    Block* trigger = Box(Vec3(0, 0, 0), 0, Vec3(4));
    trigger->SetCollisionType(Collision::Trigger);
    Block* walker = Box(Vec3(0, 0, 0), 1);
    walker->SetCollisionType(Collision::Character);
    walker->SetGravityMode(false);
    walker->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    // A prop inside the trigger: that pair is ignored altogether.
    Block* prop = Box(Vec3(1.4f, 0, 0), 1);
    prop->SetGravityMode(false);
    prop->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    Frame(2);
    reports.clear();
    Frame(5);
    EXPECT_EQ(reports.size(), 5u);
    for (const Report& report : reports) {
        EXPECT_EQ(report.entity, walker);
        EXPECT_EQ(report.other, trigger);
        EXPECT_EQ(report.position, Vec3());
        EXPECT_EQ(report.normal, Vec3());
        EXPECT_EQ(report.speed, 0.0f);
    }
    EXPECT_EQ(walker->GetPosition(true), Vec3(0, 0, 0));
    EXPECT_EQ(prop->GetPosition(true), Vec3(1.4f, 0, 0));
    // Still inside well past the time the library lets a body at rest fall asleep, the walker
    // goes on being reported at every step.
    reports.clear();
    Frame(180);
    EXPECT_EQ(reports.size(), 180u);
}

TEST_F(PhysicsWorld, InvalidCollisionTypesAreRejected) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    test::PrintCapture capture;
    block->SetCollisionType(100);
    block->SetCollisionType(-1);
    EXPECT_EQ(block->GetCollisionType(), Collision::Prop);
    EXPECT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0], "Error: Invalid collision type.");
}

int destroyed = 0;

void DestroyOther(Entity* entity, Entity* other, Vec3*, Vec3*, float) {
    ++destroyed;
    other->Release();
}

TEST_F(PhysicsWorld, CollisionHookMayDestroyTheOtherEntity) {
    Slab();
    for (int n = 0; n < 5; ++n) {
        Block* box = Box(Vec3(n * 2.0f, -1, 0), 1);
        box->AddHook(Hook::Collision, reinterpret_cast<void*>(&DestroyOther));
    }
    const size_t entities = world->entities.size();
    const size_t bodies = world->bodies.size();
    destroyed = 0;
    Frame(30);
    // The first box to touch the slab destroys it; the slab's other contacts of that step are
    // dropped with it rather than reaching a freed entity.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(world->entities.size(), entities - 1);
    EXPECT_EQ(world->bodies.size(), bodies - 1);
}

// What a hook lets go of before it asks its world for another update.
std::vector<Entity*> doomed;

void UpdateAgain(Entity* entity) {
    for (Entity* other : doomed) other->Release();
    doomed.clear();
    entity->world->Update();
}

void CollideAndUpdateAgain(Entity* entity, Entity*, Vec3*, Vec3*, float) { UpdateAgain(entity); }

// An update asked for from inside the update's own hooks would step the world again, and free
// the bodies whose contacts the dispatch still holds: it is refused, and the frame goes on.
TEST_F(PhysicsWorld, HooksCannotUpdateTheirWorldAgain) {
    struct Case {
        int hook;
        void* function;
    };
    for (const Case& c : {Case{Hook::Collision, reinterpret_cast<void*>(&CollideAndUpdateAgain)},
                          Case{Hook::UpdatePhysics, reinterpret_cast<void*>(&UpdateAgain)}}) {
        SCOPED_TRACE(c.hook);
        Block* slab = Slab();
        std::vector<Block*> boxes;
        for (int n = 0; n < 5; ++n) boxes.push_back(Box(Vec3(n * 2.0f, -1, 0), 1));
        doomed.assign(boxes.begin() + 1, boxes.end());
        boxes[0]->AddHook(c.hook, c.function);
        test::PrintCapture printed;
        const int steps = world->simulation->GetStepCounter();
        Frame(10);
        EXPECT_EQ(world->simulation->GetStepCounter(), steps + 10);
        EXPECT_TRUE(doomed.empty());
        EXPECT_TRUE(printed.Contains("Error: A world cannot update from inside its own physics update."));
        EXPECT_EQ(world->bodies.size(), 2u);
        boxes[0]->Release();
        slab->Release();
        Frame();
    }
}

TEST_F(PhysicsWorld, PhysicsModeKeepsTheMass) {
    Block* block = Box(Vec3(0, 0, 0), 0);
    block->SetMass(5);
    EXPECT_EQ(block->body->GetMass(), 5.0f);
    block->SetPhysicsMode(Entity::CharacterPhysics);
    EXPECT_EQ(block->body->GetMass(), 0.0f);
    EXPECT_EQ(block->GetMass(), 5.0f);
    block->SetPhysicsMode(Entity::RigidBodyPhysics);
    EXPECT_EQ(block->body->GetMass(), 5.0f);
    EXPECT_ENGINE_ERROR(block->SetPhysicsMode(7), "Invalid physics mode.");
    EXPECT_EQ(block->GetPhysicsMode(), 7);
}

// A body belongs to the world that is current when it is made; with none it cannot be made.
TEST_F(PhysicsWorld, ABodyMadeWithoutAWorldIsRefused) {
    const int bodies = static_cast<int>(std::distance(world->bodies.begin(), world->bodies.end()));
    World::SetCurrent(nullptr);
    EXPECT_ENGINE_ERROR(PhysicsDriver::GetCurrent()->CreateBody(), "No current world.");
    World::SetCurrent(world);
    EXPECT_EQ(std::distance(world->bodies.begin(), world->bodies.end()), bodies);
}

// A character's body leaves the library; back in rigid mode it takes part again, static or not:
// a box dropped on a slab that was a character lands on it.
TEST_F(PhysicsWorld, RigidBodiesComeBackFromCharacterMode) {
    Block* slab = Slab();
    Block* box = Box(Vec3(0, 3, 0), 1);
    Frame(2);
    for (Block* block : {slab, box}) block->SetPhysicsMode(Entity::CharacterPhysics);
    Frame(3);
    for (Block* block : {slab, box}) block->SetPhysicsMode(Entity::RigidBodyPhysics);
    slab->SetPosition(Vec3(0, -2, 0), true);
    box->SetPosition(Vec3(0, 3, 0), true);
    Frame(90);
    EXPECT_NEAR(slab->GetPosition(true).y, -2.0f, 1e-4f);
    EXPECT_NEAR(box->GetPosition(true).y, -1.0f, 0.05f);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

// A bad value for the lower of two stacked boxes is refused: in the library it would spread
// through the contact to the box on top.
TEST_F(PhysicsWorld, NonFiniteSettingsAreRefusedAndChangeNothing) {
    struct Case {
        const char* error;
        void (*call)(Entity*);
    };
    const Case cases[] = {
        {"Error: Mass is not a finite number.", [](Entity* e) { e->SetMass(NaN); }},
        {"Error: Force is not a finite number.", [](Entity* e) { e->AddForce(NaN, 0, 0); }},
        {"Error: Torque is not a finite number.", [](Entity* e) { e->AddTorque(Vec3(0, Infinity, 0), false); }},
        {"Error: Point force is not a finite number.",
         [](Entity* e) { e->AddPointForce(Vec3(0, 10, 0), Vec3(NaN, 0, 0)); }},
        // The force is sound, its turn about a far point is not: neither is applied.
        {"Error: Point force is not a finite number.",
         [](Entity* e) { e->AddPointForce(Vec3(0, 10, 0), Vec3(1e37f, 0, 0)); }},
        {"Error: Position or strength is not a finite number.",
         [](Entity* e) { e->PhysicsSetPosition(0, 3, 0, NaN); }},
        // Finite arguments may still ask for more force than a float holds.
        {"Error: Force is not a finite number.", [](Entity* e) { e->PhysicsSetPosition(0, 3, 0, 3e38f); }},
        {"Error: Force is not a finite number.", [](Entity* e) { e->PhysicsSetPosition(1e37f, 0, 0); }},
        {"Error: Rotation or strength is not a finite number.",
         [](Entity* e) { e->PhysicsSetRotation(0, -Infinity, 0); }},
        // The strength divides the turn: none at all asks for an infinite torque.
        {"Error: Torque is not a finite number.", [](Entity* e) { e->PhysicsSetRotation(0, 90, 0, 0); }},
        {"Error: Friction is not a finite number.", [](Entity* e) { e->SetFriction(0.5f, NaN); }},
        // Sound local values carried through a matrix scaled by NaN.
        {"Error: Force is not a finite number.",
         [](Entity* e) { e->SetScale(NaN), e->AddForce(Vec3(0, 10, 0), false), e->SetScale(1); }},
        {"Error: Torque is not a finite number.",
         [](Entity* e) { e->SetScale(NaN), e->AddTorque(Vec3(0, 10, 0), false), e->SetScale(1); }},
        {"Error: Point force is not a finite number.",
         [](Entity* e) { e->SetScale(NaN), e->AddPointForce(Vec3(0, 10, 0), Vec3(), false), e->SetScale(1); }},
    };
    Box(Vec3(0, -0.5f, 0), 0, Vec3(120, 1, 10));
    std::vector<std::pair<Block*, Block*>> stacks;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const float x = 5.0f * n - 15;
        stacks.emplace_back(Box(Vec3(x, 0.5f, 0), 1), Box(Vec3(x, 1.5f, 0), 1));
    }
    Frame(2);
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].error);
        test::PrintCapture printed;
        cases[n].call(stacks[n].first);
        EXPECT_EQ(printed.Lines(), std::vector<std::string>{cases[n].error});
        EXPECT_EQ(stacks[n].first->GetMass(), 1.0f);
    }
    Frame(60);
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].error);
        EXPECT_NEAR(stacks[n].first->GetPosition(true).y, 0.5f, 0.05f);
        EXPECT_NEAR(stacks[n].second->GetPosition(true).y, 1.5f, 0.05f);
        EXPECT_EQ(stacks[n].first->body->GetFriction(), Vec2(0.2f, 0.2f));
    }
}

// An entity scaled to nothing or by a number that is not one has rows without a direction: its
// body keeps its rotation and shape, the box on top stays where it is, and a sound scale later
// brings the entity back whole, its body still in the simulation.
TEST_F(PhysicsWorld, ScalesWithoutADirectionLeaveTheBodyWhole) {
    // Flattened along one axis only, the other two rows still have their directions.
    for (const Vec3& bad : {Vec3(NaN), Vec3(0.0f), Vec3(Infinity), Vec3(1, 0, 1)}) {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        Block* floor = Box(Vec3(0, -0.5f, 0), 0, Vec3(10, 1, 10));
        Block* lower = Box(Vec3(0, 0.5f, 0), 1);
        Block* upper = Box(Vec3(0, 1.5f, 0), 1);
        Frame(5);
        lower->SetScale(bad);
        Frame(3);
        lower->SetScale(1);
        Frame(30);
        EXPECT_TRUE(lower->GetRotation(true).IsFinite());
        EXPECT_EQ(lower->GetScale(), Vec3(1, 1, 1));
        EXPECT_NEAR(lower->GetPosition(true).y, 0.5f, 0.05f);
        EXPECT_NEAR(upper->GetPosition(true).y, 1.5f, 0.05f);
        upper->Release();
        lower->AddForce(0, 600, 0);
        Frame(2);
        EXPECT_GT(lower->GetVelocity().y, 1.0f);
        lower->Release();
        floor->Release();
    }
}

// A body placed where its bounds overflow leaves the simulation, and comes back to it when
// placed at a finite position again: it falls and lands, the one it stood on unmoved. A body
// made there comes back too.
TEST_F(PhysicsWorld, ABodyPlacedAtNoNumberFallsAgainOncePlacedBack) {
    for (const float bad : {NaN, Infinity, -Infinity}) {
        SCOPED_TRACE(bad);
        Block* floor = Box(Vec3(0, -0.5f, 0), 0, Vec3(10, 1, 10));
        Block* lower = Box(Vec3(0, 0.5f, 0), 1);
        Block* upper = Box(Vec3(0, 1.5f, 0), 1);
        Block* born = Box(Vec3(bad, 0, bad), 1);
        Frame(5);
        upper->SetPosition(Vec3(bad, bad, bad), true);
        Frame(3);
        upper->SetPosition(Vec3(0, 3, 0), true);
        born->SetPosition(Vec3(3, 3, 0), true);
        Frame(60);
        EXPECT_NEAR(lower->GetPosition(true).y, 0.5f, 0.05f);
        EXPECT_NEAR(upper->GetPosition(true).y, 1.5f, 0.05f);
        EXPECT_NEAR(born->GetPosition(true).y, 0.5f, 0.05f);
        born->Release();
        upper->Release();
        lower->Release();
        floor->Release();
    }
    // A slider whose limits lie out of reach gives its box a NaN pose and turn: placed back, the
    // box lands at rest on the other, which stays whole on the ground.
    Box(Vec3(0, -0.5f, 0), 0, Vec3(10, 1, 10));
    Block* lower = Box(Vec3(0, 0.5f, 0), 1);
    Block* anchor = Box(Vec3(0, 6, 0), 0, Vec3(0.5f));
    Block* slid = Box(Vec3(0, 4, 0), 1, Vec3(0.5f));
    Joint* slider = Joint::Slider(0, 6, 0, 0, 1, 0, anchor, slid, Infinity, Infinity);
    Frame(10);
    ASSERT_FALSE(slid->GetPosition(true).IsFinite());
    slider->Release();
    slid->SetPosition(Vec3(0, 3, 0), true);
    slid->SetRotation(Vec3(), true);
    Frame(60);
    EXPECT_NEAR(slid->GetPosition(true).y, 1.25f, 0.05f);
    EXPECT_NEAR(lower->GetPosition(true).y, 0.5f, 0.05f);
    EXPECT_TRUE(lower->GetRotation(true).IsFinite());
}

// A body made static while it stood at a NaN position is static once placed back: asleep, so
// that what comes to rest on it stops reporting collisions, as on any other static body.
TEST_F(PhysicsWorld, ABodyMadeStaticAtNoNumberSleepsOncePlacedBack) {
    for (const bool wasaway : {false, true}) {
        SCOPED_TRACE(wasaway);
        Block* slab = Slab();
        if (wasaway) {
            slab->SetMass(1);
            Frame();
            slab->SetPosition(Vec3(NaN, NaN, NaN), true);
            Frame(3);
            slab->SetMass(0);
            slab->SetPosition(Vec3(0, -2, 0), true);
        }
        Block* box = Box(Vec3(0, -1, 0), 1);
        box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
        Frame(300);
        EXPECT_NEAR(box->GetPosition(true).y, -1.0f, 0.02f);
        EXPECT_FALSE(box->body->GetAwake());
        reports.clear();
        Frame(10);
        EXPECT_EQ(reports.size(), 0u);
        box->Release();
        slab->Release();
    }
}

// A world's gravity that is not a number for a few steps is no gravity: once sound again, bodies
// and characters fall and land, the body resting on another as well.
TEST_F(PhysicsWorld, AGravityThatIsNoNumberLeavesBodiesAndCharactersWhole) {
    for (const float bad : {NaN, Infinity, -Infinity}) {
        SCOPED_TRACE(bad);
        Block* floor = Box(Vec3(0, -0.5f, 0), 0, Vec3(10, 1, 10));
        floor->SetCollisionType(Collision::Scene);
        Block* lower = Box(Vec3(0, 0.5f, 0), 1);
        Block* upper = Box(Vec3(0, 1.5f, 0), 1);
        Block* falling = Box(Vec3(3, 3, 0), 1);
        auto* character = new Block();
        character->SetMass(10);
        character->SetPosition(Vec3(-3, 3, 0), true);
        character->SetPhysicsMode(Entity::CharacterPhysics);
        Frame(2);
        world->gravity = Vec3(0, bad, 0);
        Frame(3);
        world->gravity = Vec3(0, -20, 0);
        Frame(90);
        EXPECT_NEAR(lower->GetPosition(true).y, 0.5f, 0.05f);
        EXPECT_NEAR(upper->GetPosition(true).y, 1.5f, 0.05f);
        EXPECT_NEAR(falling->GetPosition(true).y, 0.5f, 0.05f);
        EXPECT_NEAR(character->charactercontroller->GetPosition().y, 0, 0.05f);
        for (Block* block : {character, falling, upper, lower, floor}) block->Release();
    }
}

// A parent scaled to nothing or by NaN for a while, or turned by NaN, says nothing of a falling
// child's own scale: once the parent is sound again, the child has the scale it had. Nor does a
// turn by NaN of the falling entity itself, alone or as a child, once it is turned back.
TEST_F(PhysicsWorld, AFallingEntityKeepsItsScaleWhileItOrItsParentHasNone) {
    struct Case {
        const char* name;
        bool parented;
        bool spoilsparent;
        void (*spoil)(Entity*);
    };
    const Case cases[] = {
        {"parent scaled to nothing", true, true, [](Entity* e) { e->SetScale(0); }},
        {"parent scaled to nothing along x", true, true, [](Entity* e) { e->SetScale(0, 1, 1); }},
        {"parent scaled by NaN", true, true, [](Entity* e) { e->SetScale(NaN); }},
        {"parent turned by NaN", true, true, [](Entity* e) { e->SetRotation(NaN, 0, 0); }},
        {"turned by NaN", false, false, [](Entity* e) { e->SetRotation(NaN, 0, 0); }},
        {"turned by NaN as a child", true, false, [](Entity* e) { e->SetRotation(NaN, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = new Block();
        Block* child = Box(Vec3(0, 20, 0), 1);
        if (c.parented) child->SetParent(parent, true);
        child->SetScale(1.2f, 1.2f, 1.2f);
        Frame(3);
        c.spoil(c.spoilsparent ? parent : child);
        Frame(3);
        if (c.spoilsparent) {
            parent->SetScale(1);
            parent->SetRotation(0, 0, 0);
        } else {
            child->SetRotation(0, 0, 0);
        }
        Frame(3);
        EXPECT_EQ(child->GetScale(), Vec3(1.2f, 1.2f, 1.2f));
        EXPECT_TRUE(child->GetRotation(true).IsFinite());
        EXPECT_LT(child->GetPosition(true).y, 20.0f);
        child->Release();
        parent->Release();
    }
}

// Only a positive mass makes a body move and feel gravity; the mass set is still read back.
TEST_F(PhysicsWorld, NegativeMassKeepsABodyStatic) {
    Box(Vec3(0, -0.5f, 0), 0, Vec3(10, 1, 10));
    Block* resting = Box(Vec3(0, 0.5f, 0), 1);
    Block* floating = Box(Vec3(3, 3, 0), -1);
    Frame(30);
    resting->SetMass(-1);
    Frame(60);
    EXPECT_EQ(resting->GetMass(), -1.0f);
    EXPECT_EQ(resting->body->GetMass(), -1.0f);
    EXPECT_GT(resting->GetPosition(true).y, 0.45f);
    EXPECT_EQ(floating->GetPosition(true), Vec3(3, 3, 0));
    // Given a mass again, it falls.
    floating->SetMass(1);
    Frame(60);
    EXPECT_NEAR(floating->GetPosition(true).y, 0.5f, 0.05f);
}

TEST_F(PhysicsWorld, LocalForcesAndTorquesTurnWithTheEntity) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    block->SetRotation(0, 90, 0, true);
    const Vec3 x = Transform::Vector(Vec3(1, 0, 0), block, nullptr);
    block->AddForce(Vec3(1, 0, 0), false);
    EXPECT_NEAR(block->body->force.x, x.x, 1e-6f);
    EXPECT_NEAR(block->body->force.z, x.z, 1e-6f);
    block->AddTorque(Vec3(1, 0, 0), false);
    EXPECT_NEAR(block->body->torque.z, x.z, 1e-6f);
}

// The local turn is carried into the entity's space as its rotations are: from the world into
// an entity turned a quarter about y, a small turn comes out a quarter the other way.
TEST_F(PhysicsWorld, LocalOmegaIsCarriedIntoTheEntityAsARotation) {
    Block* block = Floating(Vec3(), Vec3(0, 0.5f, 0), Vec3(0, 90, 0));
    const Vec3 omega = block->GetOmega(true);
    ASSERT_NEAR(omega.y, 0.5f, 1e-3f);
    const Vec3 local = block->GetOmega(false);
    EXPECT_NEAR(local.y, omega.y - block->GetRotation(true).y, 1e-2f);
}

TEST_F(PhysicsWorld, PointForceAtTheCentreAddsNoTorque) {
    Block* block = Box(Vec3(2, 3, 4), 1);
    Frame();
    block->AddPointForce(Vec3(0, 10, 0), Vec3(2, 3, 4), true);
    EXPECT_EQ(block->body->force, Vec3(0, 10, 0));
    EXPECT_EQ(block->body->torque, Vec3(0, 0, 0));
    block->AddPointForce(Vec3(1, 0, 0), Vec3(0, 0, 0), false);
    EXPECT_EQ(block->body->force, Vec3(1, 10, 0));
    EXPECT_EQ(block->body->torque, Vec3(0, 0, 0));
    block->AddPointForce(Vec3(1, 0, 0), Vec3(2, 4, 4), true);
    EXPECT_NEAR(block->body->torque.z, -Math::Degrees(1), 1e-4f);
}

// A point ahead of the centre of a body turning about y moves with the turn as well.
TEST_F(PhysicsWorld, PointVelocityAddsTheTurnAboutTheCentre) {
    Block* block = Floating(Vec3(0, 2, 0), Vec3(0, 1, 0));
    const Vec3 omega = block->GetOmega();
    ASSERT_NEAR(omega.y, 1.0f, 1e-3f);
    const Vec3 velocity = block->GetPointVelocity(block->GetPosition(true) + Vec3(0, 0, 1));
    EXPECT_NEAR(velocity.x, omega.y, 1e-3f);
    EXPECT_NEAR(velocity.y, 2.0f, 1e-3f);
}

// Out of rigid mode a force goes to the character controller only; without one it is dropped.
TEST_F(PhysicsWorld, ForcesOutOfRigidModeMissTheBody) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    block->SetPhysicsMode(0);
    block->AddForce(Vec3(5, 0, 0));
    EXPECT_EQ(block->body->force, Vec3(0, 0, 0));
}

TEST_F(PhysicsWorld, PhysicsSetPositionDropsEarlierForces) {
    Block* block = Box(Vec3(1, 2, 3), 2);
    block->SetGravityMode(false);
    Frame();
    block->AddForce(50, 0, 0);
    block->PhysicsSetPosition(1, 2, 3);
    EXPECT_EQ(block->body->force, Vec3(0, 0, 0));
    block->PhysicsSetPosition(1, 3, 3, 0.5f);
    EXPECT_NEAR(block->body->force.y, 60.0f * 2 * 60 * 0.5f, 1e-2f);
    // Held at its place, a moving body is braked by its whole velocity within the step.
    block->body->SetVelocity(0, 3, 0);
    Frame(2);
    const Vec3 at = block->body->matrix.GetTranslation();
    const float speed = block->GetVelocity(true).y;
    ASSERT_GT(speed, 1.0f);
    block->PhysicsSetPosition(at.x, at.y, at.z, 1);
    EXPECT_NEAR(block->body->force.y, -speed * 2 * 60, 1e-2f);
}

// Steering to a rotation replaces the turn the body had, rather than adding to it.
TEST_F(PhysicsWorld, PhysicsSetRotationStopsTheTurnItHad) {
    Block* block = Floating(Vec3(), Vec3(0, 5, 0));
    ASSERT_NEAR(block->GetOmega().y, 5.0f, 1e-3f);
    const Vec3 now(block->body->rotation);
    block->PhysicsSetRotation(now.x, now.y, now.z);
    Frame(2);
    EXPECT_LT(block->GetOmega().Length(), 0.5f);
}

TEST_F(PhysicsWorld, TorqueReachesTheLibraryInRadians) {
    Block* block = Box(Vec3(0, 10, 0), 1);
    block->SetGravityMode(false);
    Frame(2);
    block->AddTorque(90, 0, 0);
    Frame(2);
    // A unit cube of mass 1 has inertia 1/6 about each axis.
    EXPECT_NEAR(block->GetOmega().x, (3.14159265f / 2) * 6 / 60, 1e-3f);
}

TEST_F(PhysicsWorld, AverageOmegaTakesTheShorterArc) {
    const Quat q(Vec3(10, 20, 30));
    EXPECT_EQ(Entity::CalcAverageOmega(q, q, 1), Vec3(0, 0, 0));
    const Quat flipped(-q.x, -q.y, -q.z, -q.w);
    EXPECT_EQ(Entity::CalcAverageOmega(q, flipped, 1), Vec3(0, 0, 0));
    const Vec3 spin = Entity::CalcAverageOmega(Quat(Vec3(0, 0, 0)), Quat(Vec3(0, 90, 0)), 2);
    EXPECT_NEAR(std::fabs(spin.y), 45.0f, 1e-3f);
    EXPECT_NEAR(spin.x, 0, 1e-4f);
}

TEST_F(PhysicsWorld, ShapesGivenToTheBodyOnly) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    Shape* stored = block->GetShape();
    Shape* other = Keep(Shape::Sphere());
    block->SetShape(other, Mat4());
    EXPECT_EQ(block->GetShape(), stored);
    EXPECT_EQ(block->body->GetShape(), other);
    const int count = stored->GetRefCount();
    block->SetShape(nullptr);
    EXPECT_EQ(block->GetShape(), nullptr);
    EXPECT_EQ(stored->GetRefCount(), count - 1);
}

TEST_F(PhysicsWorld, EntitiesFollowTheirBodiesOneStepBehind) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    block->SetGravityMode(false);
    block->body->SetVelocity(6, 0, 0);
    Frame(5);
    // The final interpolation of an updating frame comes right after its last step.
    EXPECT_EQ(block->GetPosition(true), block->body->previousmatrix.GetTranslation());
    EXPECT_NEAR(block->body->matrix.t.x - block->body->previousmatrix.t.x, 0.1f, 1e-4f);
    const Mat4 current = block->body->matrix;
    block->InterpolatePhysicsPose(1);
    EXPECT_EQ(block->GetPosition(true), current.GetTranslation());
    block->InterpolatePhysicsPose(0);
    EXPECT_EQ(block->GetPosition(true), block->body->previousmatrix.GetTranslation());
    // A frame too short for a step leaves bodies where the last one placed them: only
    // characters are carried on between steps.
    clock.Advance(10);
    world->Update();
    EXPECT_EQ(block->GetPosition(true), block->body->previousmatrix.GetTranslation());
    EXPECT_EQ(block->body->matrix, current);
    EXPECT_TRUE(block->GetBodyMoved());
}

// Moves made while a body has nothing in the library are not sent anywhere; the library body
// made later must still start where the entity stands then, turned as it is.
TEST_F(PhysicsWorld, ALibraryBodyMadeLaterStartsWhereTheEntityWasMoved) {
    for (const char* way : {"shape", "mass", "joint"}) {
        SCOPED_TRACE(way);
        auto* block = new Block();
        auto* body = static_cast<BulletBody*>(block->body);
        block->SetGravityMode(false);
        Frame(2);
        ASSERT_EQ(body->librarybody, nullptr);
        for (int n = 1; n <= 3; ++n) {
            block->SetPosition(Vec3(3.0f * n, 4, 5), true);
            block->SetRotation(Vec3(0, 30.0f * n, 0), true);
            Frame();
        }
        if (way == std::string("shape")) {
            block->SetShape(Keep(Shape::Box(0, 0, 0, 0, 0, 0, 1, 1, 1)));
        } else if (way == std::string("mass")) {
            block->SetMass(1);
        } else {
            Joint::Ball(0, 30, 0, Box(Vec3(0, 30, 0), 0), block);
        }
        Frame(2);
        ASSERT_NE(body->librarybody, nullptr);
        const btTransform& pose = body->librarybody->getWorldTransform();
        EXPECT_NEAR(pose.getOrigin().x(), 9, 1e-4f);
        EXPECT_NEAR(pose.getOrigin().y(), 4, 1e-4f);
        EXPECT_NEAR(pose.getOrigin().z(), 5, 1e-4f);
        btQuaternion turn = pose.getRotation();
        EXPECT_NEAR(std::fabs(turn.getY()), std::sin(Math::Radians(45)), 1e-4f);
        EXPECT_NEAR(block->GetPosition(true).x, 9, 1e-4f);
        block->Release();
    }
}

int contacts = 0;

void CountContact(Entity*, Entity*, Vec3*, Vec3*, float) { ++contacts; }

TEST_F(PhysicsWorld, AReleasedWorldLeavesNoCollisionsBehind) {
    Slab();
    Block* box = Box(Vec3(0, -1, 0), 1);
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&CountContact));
    contacts = 0;
    Frame(2);
    ASSERT_GT(contacts, 0);
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    const int thread = world->simulation->thread;
    // Worlds take the driver's collision lists in turn: a later world on this list would
    // otherwise dispatch contacts between freed bodies.
    world->Release();
    EXPECT_EQ(driver->CountCollisions(thread), 0);
    world = World::Create();
    World::SetCurrent(world);
}

TEST_F(PhysicsWorld, FreedBodiesWaitForTheNextDispatch) {
    Block* block = Box(Vec3(0, 5, 0), 1);
    Frame(3);
    EXPECT_TRUE(block->GetBodyMoved());
    const size_t bodies = world->bodies.size();
    auto* simulation = static_cast<BulletSimulation*>(world->simulation);
    block->Release();
    EXPECT_EQ(world->bodies.size(), bodies - 1);
    // The step in flight may still reach the library body, so the body outlives its entity
    // until the step's dispatch is over.
    EXPECT_EQ(simulation->deletions.size(), 1u);
    Frame(3);
    EXPECT_TRUE(simulation->deletions.empty());
    EXPECT_EQ(world->bodies.size(), bodies - 1);
}

TEST_F(PhysicsWorld, BodiesAreAwakeUntilTheLibraryPutsThemToSleep) {
    Slab();
    Block* box = Box(Vec3(0, 0, 0), 1);
    Block* gone = Box(Vec3(3, 0, 0), 1);
    EXPECT_FALSE(box->body->GetAwake());
    Frame(5);
    EXPECT_TRUE(box->body->GetAwake());
    // Moved by the latest step, then dropped from the library and freed at once: the next
    // read-back must not reach it.
    gone->SetShape(nullptr);
    gone->SetMass(0);
    Frame();
    gone->Release();
    // At rest on the slab, the library puts the box to sleep; the step that does so moves
    // nothing.
    Frame(300);
    EXPECT_FALSE(box->GetBodyMoved());
    EXPECT_FALSE(box->body->GetAwake());
    // Still, not creeping at the speed it had as it settled.
    EXPECT_EQ(box->GetVelocity(true), Vec3(0, 0, 0));
    EXPECT_EQ(box->GetOmega(true), Vec3(0, 0, 0));
    box->AddForce(0, 0, 100);
    Frame(2);
    EXPECT_TRUE(box->body->GetAwake());
}

// Nothing moves a sleeping body but what wakes it: whatever held it up and then goes, moves
// away or stops colliding with it has to.
TEST_F(PhysicsWorld, SleepingBodiesFallWhenWhatHeldThemGoes) {
    struct Case {
        const char* name;
        // Hangs the box off a static anchor above it; without one, the box rests on a slab.
        Joint* (*hang)(const Vec3& at, Entity* anchor, Entity* box);
        void (*change)(Block* holder, Joint* joint);
    };
    constexpr auto ball = [](const Vec3& at, Entity* a, Entity* b) {
        return Joint::Ball(at.x, at.y, at.z, a, b);
    };
    constexpr auto fixed = [](const Vec3& at, Entity* a, Entity* b) {
        return Joint::Fixed(at.x, at.y, at.z, a, b);
    };
    const Case cases[] = {
        {"ball joint's anchor released", ball, [](Block* holder, Joint*) { holder->Release(); }},
        {"fixed joint's anchor released", fixed, [](Block* holder, Joint*) { holder->Release(); }},
        {"joint released", ball, [](Block*, Joint* joint) { joint->Release(); }},
        {"slab released", nullptr, [](Block* holder, Joint*) { holder->Release(); }},
        {"slab moved away", nullptr,
         [](Block* holder, Joint*) {
             holder->SetPosition(holder->GetPosition(true) - Vec3(0, 20, 0), true);
         }},
        {"slab turned trigger", nullptr,
         [](Block* holder, Joint*) { holder->SetCollisionType(Collision::Trigger); }},
    };
    struct Setup {
        Block* holder;
        Block* box;
        Joint* joint;
    };
    std::vector<Setup> setups;
    // Far enough apart that no case touches another.
    float x = 0;
    for (const Case& c : cases) {
        Setup setup{};
        if (c.hang) {
            setup.holder = Box(Vec3(x, 5, 0), 0, Vec3(0.5f));
            setup.box = Box(Vec3(x, 4, 0), 1, Vec3(0.5f));
            setup.joint = c.hang(Vec3(x, 5, 0), setup.holder, setup.box);
        } else {
            setup.holder = Box(Vec3(x, -0.5f, 0), 0, Vec3(4, 1, 4));
            setup.box = Box(Vec3(x, 0.5f, 0), 1);
        }
        setups.push_back(setup);
        x += 10;
    }
    Frame(300);
    for (std::size_t n = 0; n < setups.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        ASSERT_FALSE(setups[n].box->body->GetAwake());
        cases[n].change(setups[n].holder, setups[n].joint);
    }
    Frame(60);
    for (std::size_t n = 0; n < setups.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        EXPECT_LT(setups[n].box->GetPosition(true).y, cases[n].hang ? 3.0f : 0.0f);
    }
}

// A box asleep on another box with mass, both asleep on a slab: when the lower box loses its
// shape, shrinks or is moved away, the box on top falls.
TEST_F(PhysicsWorld, SleepingBodiesFallWhenTheBodyUnderThemGoes) {
    struct Case {
        const char* name;
        void (*change)(Block* lower, Shape* small);
    };
    const Case cases[] = {
        {"shape removed", [](Block* lower, Shape*) { lower->SetShape(nullptr); }},
        {"shape made smaller", [](Block* lower, Shape* small) { lower->SetShape(small); }},
        {"scaled down", [](Block* lower, Shape*) { lower->SetScale(0.2f); }},
        {"moved away",
         [](Block* lower, Shape*) {
             lower->SetPosition(lower->GetPosition(true) + Vec3(0, 0, 5), true);
         }},
    };
    Shape* small = Keep(Shape::Box(0, 0, 0, 0, 0, 0, 0.2f, 0.2f, 0.2f));
    Slab();
    std::vector<std::pair<Block*, Block*>> stacks;
    // Far enough apart that no case touches another.
    float x = -9;
    for (std::size_t n = 0; n < std::size(cases); ++n, x += 6) {
        stacks.emplace_back(Box(Vec3(x, -1, 0), 5), Box(Vec3(x, 0, 0), 1));
    }
    Frame(400);
    for (std::size_t n = 0; n < stacks.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        ASSERT_FALSE(stacks[n].first->body->GetAwake());
        ASSERT_FALSE(stacks[n].second->body->GetAwake());
        cases[n].change(stacks[n].first, small);
    }
    Frame(60);
    for (std::size_t n = 0; n < stacks.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        EXPECT_LT(stacks[n].second->GetPosition(true).y, -0.5f);
    }
}

// A world's gravity changed while bodies sleep is the one they feel once woken; a body with its
// gravity mode off still feels none.
TEST_F(PhysicsWorld, SleepingBodiesWakeUnderTheWorldsNewGravity) {
    Block* slab = Slab();
    Block* box = Box(Vec3(-3, -1, 0), 1);
    Block* floating = Box(Vec3(3, -1, 0), 1);
    floating->SetGravityMode(false);
    Frame(300);
    ASSERT_FALSE(box->body->GetAwake());
    ASSERT_FALSE(floating->body->GetAwake());
    world->gravity = Vec3(0, 20, 0);
    Frame(2);
    // Moving the slab wakes what rests on it.
    slab->SetPosition(Vec3(0, -2.01f, 0), true);
    Frame(30);
    EXPECT_TRUE(box->body->GetAwake());
    EXPECT_GT(box->GetPosition(true).y, 0.0f);
    EXPECT_NEAR(floating->GetPosition(true).y, -1.0f, 0.05f);
}

// Ten seconds of frames, each leaving a step running on the worker while the application
// thread pushes, reads and picks; meant to be run under the thread sanitizer too.
TEST_F(PhysicsWorld, TenSecondsOfAsynchronousSteps) {
    Slab();
    std::vector<Block*> boxes;
    for (int n = 0; n < 27; ++n) {
        boxes.push_back(Box(Vec3(1.1f * (n % 3 - 1), 1.5f * (n / 9) + 1, 1.1f * (n / 3 % 3 - 1)), 1));
        boxes.back()->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    }
    Shape* probe = Keep(Shape::Box());
    PickInfo pick;
    for (int frame = 0; frame < 600; ++frame) {
        clock.Advance(frame % 3 == 0 ? 40 : 10);
        world->Update();
        reports.clear();
        Block* box = boxes[frame % boxes.size()];
        box->AddForce(frame % 2 ? 100.0f : -100.0f, 0, 0);
        box->SetFriction(0.2f + 0.01f * (frame % 5), 0.2f);
        EXPECT_TRUE(probe->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), pick, Vec3(0), true));
        EXPECT_TRUE(std::isfinite(box->GetPosition(true).y));
    }
    for (Block* box : boxes) EXPECT_GT(box->GetPosition(true).y, -1.1f);
}

// Falling boxes pushed about, frame after frame: the final poses and the collisions reported.
struct Outcome {
    std::vector<Mat4> poses;
    int collisions = 0;
};

Outcome PushedBoxes(std::chrono::microseconds between) {
    test::ManualClock clock;
    World* world = World::Create();
    World::SetCurrent(world);
    std::vector<Shape*> shapes = {Shape::Box(0, 0, 0, 0, 0, 0, 10, 1, 10), Shape::Box()};
    auto* slab = new Block();
    slab->SetShape(shapes[0]);
    slab->SetPosition(0, -1, 0, true);
    std::vector<Block*> boxes;
    for (int n = 0; n < 8; ++n) {
        boxes.push_back(new Block());
        boxes.back()->SetShape(shapes[1]);
        boxes.back()->SetMass(1);
        boxes.back()->SetPosition(1.1f * (n % 4) - 1.5f, 1.5f * (n / 4) + 0.5f, 0.3f * n, true);
        boxes.back()->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    }
    Outcome outcome;
    for (int frame = 0; frame < 120; ++frame) {
        clock.Step(17);
        reports.clear();
        world->Update();
        outcome.collisions += static_cast<int>(reports.size());
        Block* box = boxes[frame % boxes.size()];
        box->AddForce(frame % 2 ? 60.0f : -60.0f, 0, 0);
        box->SetFriction(0.2f + 0.01f * (frame % 5), 0.2f);
        EXPECT_TRUE(std::isfinite(box->GetPosition(true).y));
        if (between.count() > 0) std::this_thread::sleep_for(between);
    }
    for (Block* box : boxes) outcome.poses.push_back(box->GetMatrix(true));
    world->Release();
    World::SetCurrent(nullptr);
    for (Shape* shape : shapes) shape->Release();
    return outcome;
}

// A frame that comes back for its step at once takes the step itself; one with time to spare
// gets it from the worker, which then steps while the application thread reads and queues.
// Either way every step computes the same: meant to be run under the thread sanitizer too.
TEST(PhysicsWorlds, StepsComeOutTheSameOnEitherThread) {
    const Outcome atonce = PushedBoxes(std::chrono::microseconds(0));
    const Outcome spaced = PushedBoxes(std::chrono::microseconds(2000));
    EXPECT_GT(atonce.collisions, 0);
    EXPECT_EQ(atonce.collisions, spaced.collisions);
    EXPECT_EQ(atonce.poses, spaced.poses);
}

// Two worlds step at the same time: each records and dispatches only its own collisions.
void ExpectCollisionsKeptApart(World* first, World* second) {
    test::ManualClock clock;
    World* worlds[2] = {first, second};
    Block* boxes[2];
    std::vector<Shape*> shapes;
    for (int n = 0; n < 2; ++n) {
        World::SetCurrent(worlds[n]);
        auto* slab = new Block();
        shapes.push_back(Shape::Box(0, 0, 0, 0, 0, 0, 10, 1, 10));
        slab->SetShape(shapes.back());
        slab->SetPosition(0, -1, 0, true);
        boxes[n] = new Block();
        shapes.push_back(Shape::Box());
        boxes[n]->SetShape(shapes.back());
        boxes[n]->SetMass(1);
        boxes[n]->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    }
    int heard[2] = {};
    for (int frame = 0; frame < 120; ++frame) {
        clock.Step(17);
        for (int n = 0; n < 2; ++n) {
            reports.clear();
            World::SetCurrent(worlds[n]);
            worlds[n]->Update();
            for (const Report& report : reports) EXPECT_EQ(report.entity, boxes[n]);
            heard[n] += static_cast<int>(reports.size());
        }
        // Neither world is current while both steps run.
        World::SetCurrent(nullptr);
    }
    for (int n = 0; n < 2; ++n) {
        EXPECT_GT(heard[n], 0);
        EXPECT_NEAR(boxes[n]->GetPosition(true).y, 0.0f, 0.02f);
        worlds[n]->Release();
    }
    for (Shape* shape : shapes) shape->Release();
}

TEST(PhysicsWorlds, TwoWorldsKeepTheirCollisionsApart) {
    World* first = World::Create();
    ExpectCollisionsKeptApart(first, World::Create());
}

// A game that keeps one world and loads its levels into new ones goes through many worlds.
TEST(PhysicsWorlds, WorldsMadeLaterKeepTheirCollisionsApartToo) {
    World* kept = World::Create();
    // As many as there are lists besides the kept world's: each ended one gives its list back.
    for (int n = 0; n < PhysicsDriver::MaxLists - 1; ++n) World::Create()->Release();
    World* later = World::Create();
    EXPECT_NE(later->simulation->thread, kept->simulation->thread);
    ExpectCollisionsKeptApart(kept, later);
}

// A game may keep more worlds alive at once than one block of collision lists holds.
TEST(PhysicsWorlds, WorldsBeyondTheFirstListsKeepTheirCollisionsApart) {
    std::vector<World*> worlds;
    for (int n = 0; n <= PhysicsDriver::MaxThreads; ++n) worlds.push_back(World::Create());
    World* last = worlds.back();
    worlds.pop_back();
    auto same = std::find_if(worlds.begin(), worlds.end(), [&](World* world) {
        return world->simulation->thread == last->simulation->thread;
    });
    EXPECT_TRUE(same == worlds.end());
    auto partner = same != worlds.end() ? same : worlds.begin();
    World* first = *partner;
    worlds.erase(partner);
    ExpectCollisionsKeptApart(first, last);
    for (World* world : worlds) world->Release();
}

// A box of mass 1 over a slab of the current world, heard through its collision hook; the
// shape is the caller's to release.
Block* BoxOnSlab(Shape*& shape) {
    shape = Shape::Box(0, 0, 0, 0, 0, 0, 10, 1, 10);
    auto* slab = new Block();
    slab->SetShape(shape);
    slab->SetPosition(0, -1, 0, true);
    auto* box = new Block();
    box->SetShape(shape);
    box->SetMass(1);
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordCollision));
    return box;
}

// Within a second the box is heard landing on the slab and comes to rest on it.
void ExpectBoxSettles(World* world, test::ManualClock& clock, Block* box) {
    reports.clear();
    for (int frame = 0; frame < 60; ++frame) {
        clock.Step(17);
        world->Update();
    }
    EXPECT_FALSE(reports.empty());
    EXPECT_NEAR(box->GetPosition(true).y, 0.0f, 0.02f);
}

// A system at its limit of threads refuses the worker: the world still steps, on the thread
// that updates it.
TEST(PhysicsWorlds, AWorldStepsWhenNoWorkerThreadCanStart) {
    // Whatever a first update starts for itself (the sound device) is started beforehand.
    World::Create()->Update();
    World::GetCurrent()->Release();
    test::ManualClock clock;
    World* world = World::Create();
    World::SetCurrent(world);
    Shape* shape = nullptr;
    Block* box = BoxOnSlab(shape);
    // No address space holds a stack of this size, so every new thread is refused.
    struct RefusedThreads {
        pthread_attr_t saved;
        RefusedThreads() {
            pthread_getattr_default_np(&saved);
            pthread_attr_t huge;
            pthread_attr_init(&huge);
            pthread_attr_setstacksize(&huge, std::size_t(1) << 47);
            pthread_setattr_default_np(&huge);
            pthread_attr_destroy(&huge);
        }
        ~RefusedThreads() {
            pthread_setattr_default_np(&saved);
            pthread_attr_destroy(&saved);
        }
    } refused;
    ASSERT_THROW(std::thread([] {}).join(), std::system_error);
    ExpectBoxSettles(world, clock, box);
    world->Release();
    World::SetCurrent(nullptr);
    shape->Release();
}

// A script may release the current driver, whose reference that is, while a world steps with it.
TEST(PhysicsWorlds, AWorldKeepsItsDriverWhenTheCurrentOneIsReleased) {
    PhysicsDriver* kept = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(nullptr);
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    test::ManualClock clock;
    World* world = World::Create();
    World::SetCurrent(world);
    Shape* shape = nullptr;
    Block* box = BoxOnSlab(shape);
    clock.Step(17);
    world->Update();
    // The world's reference is left.
    ASSERT_EQ(driver->Release(), 1);
    ExpectBoxSettles(world, clock, box);
    world->Release();
    World::SetCurrent(nullptr);
    shape->Release();
    // The world's end let the driver go: the next request makes a new one.
    PhysicsDriver::GetCurrent()->Release();
    PhysicsDriver::SetCurrent(kept);
}

// A mirrored body turns as the simulation turns it and stays mirrored: left alone, it keeps its
// pose, also as the child of a turned parent scaled unevenly, mirroring or not. Under a
// mirroring parent it keeps it at every frame: it lost its mirror at every other one.
TEST_F(PhysicsWorld, MirroredBodyKeepsItsPose) {
    struct Case {
        Vec3 scale;
        Vec3 parentscale;
    };
    for (const Case& c :
         {Case{Vec3(-1, 1, 1), Vec3(1)}, Case{Vec3(1, -2, 1), Vec3(1)},
          Case{Vec3(-1, -1, -1), Vec3(1)}, Case{Vec3(-1, -1, 1), Vec3(1)},
          Case{Vec3(1), Vec3(1, 1, -2)}, Case{Vec3(1, -1, 1), Vec3(2, 1, 1)},
          Case{Vec3(1), Vec3(1, 1, 2)}, Case{Vec3(1), Vec3(-1, 1, 1)},
          Case{Vec3(-1, 1, 1), Vec3(1, 1, -2)}, Case{Vec3(1, 2, 1), Vec3(-1, -1, -1)}}) {
        SCOPED_TRACE(::testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z << " under "
                                          << c.parentscale.x << " " << c.parentscale.y << " " << c.parentscale.z);
        auto* parent = new Block();
        parent->SetScale(c.parentscale);
        parent->SetRotation(Vec3(10, 20, 30));
        Block* block = Box(Vec3(1, 2, 3), 1, Vec3(1), Vec3(20, 30, 40));
        block->SetGravityMode(false);
        block->SetScale(c.scale);
        block->SetParent(parent, true);
        const Mat4 pose = block->GetMatrix(true);
        const bool mirroringparent = c.parentscale.x * c.parentscale.y * c.parentscale.z < 0;
        for (int frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE(frame);
            Frame();
            if (frame < 3 && !mirroringparent) continue;
            const Mat4 now = block->GetMatrix(true);
            for (const auto& [got, want] :
                 {std::pair{now.i, pose.i}, std::pair{now.j, pose.j}, std::pair{now.k, pose.k}}) {
                EXPECT_NEAR(got.x, want.x, 1e-4f);
                EXPECT_NEAR(got.y, want.y, 1e-4f);
                EXPECT_NEAR(got.z, want.z, 1e-4f);
            }
        }
        block->Release();
        parent->Release();
    }
}

// A part placed off the centre of a mirrored entity stands where the mirror puts it: its place
// is mirrored by the body's pose or by its scale, not by both. Hulls and meshes go with it.
TEST_F(PhysicsWorld, MirroredBodyHoldsItsOffCentrePartOnTheMirroredSide) {
    struct Case {
        Vec3 scale;
        Vec3 parentscale;
    };
    const std::vector<Vec3> corners = {{2, -0.5f, -1}, {4, -0.5f, -1}, {2, 0.5f, -1}, {4, 0.5f, -1},
                                       {2, -0.5f, 1},  {4, -0.5f, 1},  {2, 0.5f, 1},  {4, 0.5f, 1}};
    const std::vector<Vec3> top = {{2, 0.5f, -1}, {4, 0.5f, -1}, {2, 0.5f, 1}, {4, 0.5f, 1}};
    const std::pair<const char*, Shape*> shapes[] = {{"box", Keep(Shape::Box(3, 0, 0, 0, 0, 0, 2, 1, 2))},
                                                     {"hull", Keep(Shape::ConvexHull(corners))},
                                                     {"mesh", Keep(Shape::PolyMesh(top, {0, 2, 1, 1, 2, 3}))}};
    for (const auto& [kind, shape] : shapes) {
        for (const Case& c : {Case{Vec3(-1, 1, 1), Vec3(1)}, Case{Vec3(-1, 1, -1), Vec3(1)}, Case{Vec3(1), Vec3(-1, 1, 1)},
                              Case{Vec3(-1, -1, -1), Vec3(1, -1, 1)}, Case{Vec3(1), Vec3(1)}}) {
            SCOPED_TRACE(::testing::Message() << kind << ": " << c.scale.x << " " << c.scale.y << " "
                                              << c.scale.z << " under " << c.parentscale.x << " " << c.parentscale.y
                                              << " " << c.parentscale.z);
            auto* parent = new Block();
            parent->SetScale(c.parentscale);
            auto* ledge = new Block();
            ledge->SetShape(shape);
            ledge->SetParent(parent, false);
            ledge->SetScale(c.scale);
            const float side = c.scale.x * c.parentscale.x;
            Block* faller = Box(Vec3(3 * side, 3, 0), 1);
            Frame(90);
            EXPECT_NEAR(faller->GetPosition(true).y, 1.0f, 0.05f);
            faller->Release();
            ledge->Release();
            parent->Release();
        }
    }
}

// A moving body's entity given a matrix that mirrors otherwise than its scale did, in world or
// in parent space, keeps that pose: left alone in the air, it neither turns nor moves.
TEST_F(PhysicsWorld, AMovingBodyGivenAMirroringMatrixKeepsThatPose) {
    struct Case {
        Vec3 before;
        Vec3 after;
    };
    for (Case c : {Case{Vec3(1), Vec3(-1, 1, 1)}, Case{Vec3(1), Vec3(1, -2, 1)},
                   Case{Vec3(-1, 1, 1), Vec3(1)}, Case{Vec3(1), Vec3(2, 1, 1)}}) {
        for (bool global : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.before.ToString() << " to " << c.after.ToString()
                                              << (global ? ", global" : ", local"));
            auto* crate = new Block();
            crate->SetShape(Keep(Shape::Box(1.5f, 0, 0, 0, 0, 0, 2, 0.5f, 0.5f)));
            crate->SetMass(1);
            crate->SetGravityMode(false);
            crate->SetScale(c.before);
            crate->SetPosition(0, 5, 0);
            Frame(2);
            Mat4 pose;
            pose.MakeTransform(Vec3(0, 5, 0), Quat(Vec3(10, 30, 0)), c.after);
            crate->SetMatrix(pose, global);
            Frame(30);
            const Mat4 now = crate->GetMatrix(true);
            for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
                EXPECT_LT((now * p - pose * p).Length(), 1e-3f) << p.ToString();
            }
            crate->Release();
        }
    }
}

// A body under a turned parent keeps the pose it is given on every frame after it: its first
// step started from its local turn, read in the parent's space, and showed it so for a frame.
TEST_F(PhysicsWorld, ABodyPlacedUnderATurnedParentHoldsItsTurnFromTheFirstFrame) {
    struct Case {
        const char* name;
        float parentscale;
        bool keeplocal;
    };
    for (const Case& c : {Case{"moved", 1, false}, Case{"moved, scaled parent", 2, false},
                          Case{"parented keeping its local place", 1, true}}) {
        auto* parent = new Block();
        parent->SetScale(c.parentscale, c.parentscale, c.parentscale);
        parent->SetRotation(20, 90, 0, true);
        Block* child = Box(Vec3(0, 5, 0), 1, Vec3(1), Vec3(0, 30, 0));
        child->SetGravityMode(false);
        child->SetParent(parent, !c.keeplocal);
        Frame(2);
        if (!c.keeplocal) child->SetPosition(0, 6, 0, true);
        const Mat4 pose = child->GetMatrix(true);
        for (int frame = 0; frame < 4; ++frame) {
            Frame();
            const Mat4 now = child->GetMatrix(true);
            for (Vec3 p : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
                EXPECT_LT((now * p - pose * p).Length(), 1e-3f) << c.name << ", frame " << frame;
            }
        }
        child->Release();
        parent->Release();
    }
}

// A body under a mirroring parent, and a copy of it, keep their pose: the body's scale carried
// no mirror, so the library was given the mirror as a turn, the pose read back lost it, and the
// child flipped between the two on every step. A scale of its own that makes the mirror one on
// two axes only turns the body, and the library takes its rows as they stand: the body was
// handed them with both axes turned back, and its first step turned it half a turn for good.
// A mirrored body parented there in place moves its mirror from its own axis to the parent's,
// and its body, left with the old one, turned it half a turn at its next step. A copy of the
// parent gave the child's copy a body posed while it stood alone, with its local turn as its
// world one, and it swung from there for a frame.
TEST_F(PhysicsWorld, ABodyUnderAMirroringParentKeepsItsPose) {
    Vec3 cases[][2] = {{Vec3(-1, 1, 1), Vec3(1, 1, 1)},  {Vec3(2, 2, -2), Vec3(1, 1, 1)},
                       {Vec3(1, 1, 1), Vec3(1, 1, 1)},   {Vec3(-1, 1, 1), Vec3(1, -1, 1)},
                       {Vec3(-1, 1, 1), Vec3(1, 1, -2)}, {Vec3(2, 2, -2), Vec3(-1, -1, -1)},
                       {Vec3(1, 1, 1), Vec3(-1, -1, 1)}};
    for (auto [parentscale, ownscale] : cases) {
        for (std::string made :
             {"parented", "copied", "parented in place", "copied with its parent"}) {
            SCOPED_TRACE(::testing::Message()
                         << parentscale.ToString() << " / " << ownscale.ToString() << ", " << made);
            auto* parent = new Pivot();
            parent->SetScale(parentscale);
            parent->SetRotation(0, 40, 0, true);
            auto* child = new Pivot();
            child->SetShape(Keep(Shape::Box(0, 0, 0, 0, 0, 0, 1, 0.5f, 2)));
            const bool inplace = made == "parented in place";
            if (!inplace) child->SetParent(parent, false);
            child->SetPosition(1, 5, 0);
            child->SetRotation(10, 30, 5);
            child->SetScale(ownscale);
            child->SetMass(1);
            child->SetGravityMode(false);
            if (inplace) {
                Frame(2);
                child->SetParent(parent, true);
            }
            const Mat4 pose = child->GetMatrix(true);
            Entity* moving = child;
            Entity* tree = nullptr;
            if (made == "copied") {
                Frame(2);
                moving = child->Copy(false);
                moving->SetGravityMode(false);
                child->Release();
            } else if (made == "copied with its parent") {
                Frame(2);
                tree = parent->Copy(true);
                moving = tree->GetChild(0);
                moving->SetGravityMode(false);
                child->Release();
            }
            for (int frame = 0; frame < 4; ++frame) {
                Frame();
                const Mat4 now = moving->GetMatrix(true);
                for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
                    EXPECT_LT((now * p - pose * p).Length(), 1e-3f) << "frame " << frame;
                }
            }
            moving->Release();
            if (tree) tree->Release();
            parent->Release();
        }
    }
}

// The entity a hook lets go of the first time it runs.
Entity* carried = nullptr;

void ReleaseCarrier(Entity*) {
    if (Entity* carrier = std::exchange(carried, nullptr)) carrier->Release();
}

// Makes the movers characters walking ahead when asked, and gives the first a child with the
// given matrix hook, which runs whenever the physics places its carrier.
Pivot* CarryHook(std::span<Block* const> movers, bool character, void (*hook)(Entity*)) {
    if (character) {
        for (Block* mover : movers) {
            mover->SetPhysicsMode(Entity::CharacterPhysics);
            mover->SetInput(0, 3);
        }
    }
    auto* child = new Pivot();
    child->SetParent(movers[0], false);
    child->AddHook(Hook::UpdateMatrix, reinterpret_cast<void*>(hook));
    return child;
}

// A moving entity placed by its body or controller between steps carries its children along,
// whose matrix hooks may let go of it, or of a character placed after it: each goes once it is
// placed, and the others are placed on.
TEST_F(PhysicsWorld, AMatrixHookMayReleaseWhatItsStepPlaces) {
    struct Case {
        bool character;
        bool other;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.character << c.other);
        Block* slab = Slab();
        Block* movers[2] = {Box(Vec3(0, 2, 0), 1), Box(Vec3(5, 2, 0), 1)};
        CarryHook(movers, c.character, &ReleaseCarrier);
        const size_t entities = world->entities.size();
        Frame(2);
        carried = movers[c.other ? 1 : 0];
        Frame(10);
        EXPECT_EQ(carried, nullptr);
        // The carrier goes, with the child it owned when it is the first.
        EXPECT_EQ(world->entities.size(), entities - (c.other ? 1 : 2));
        movers[c.other ? 0 : 1]->Release();
        if (c.character) {
            EXPECT_TRUE(world->charactercontrollers.empty());
        }
        slab->Release();
        Frame();
    }
}

// A hook that fails the first time it runs.
bool failonce = false;

void FailOnce(Entity*) {
    if (std::exchange(failonce, false)) Debug::Error("Hook failed");
}

// An engine error thrown from a matrix hook of a child, while the physics places its carrier,
// leaves the carrier with its body or controller, and the walks of characters in later frames
// sound.
TEST_F(PhysicsWorld, AnErrorFromAMatrixHookLeavesWhatItsStepPlacesWhole) {
    for (bool character : {false, true}) {
        SCOPED_TRACE(character);
        Block* slab = Slab();
        Block* movers[2] = {Box(Vec3(0, 2, 0), 1), Box(Vec3(5, 2, 0), 1)};
        Pivot* child = CarryHook(movers, character, &FailOnce);
        Frame(2);
        Body* body = movers[0]->body;
        CharacterController* controller = movers[0]->charactercontroller;
        failonce = true;
        EXPECT_EQ(test::ErrorOf([&] { Frame(); }), "Hook failed");
        EXPECT_EQ(movers[0]->body, body);
        EXPECT_EQ(movers[0]->charactercontroller, controller);
        // The second mover is let go of by a hook while a later walk places the first.
        carried = movers[1];
        child->AddHook(Hook::UpdateMatrix, reinterpret_cast<void*>(&ReleaseCarrier));
        Frame(3);
        EXPECT_EQ(carried, nullptr);
        // The first goes with its body or controller, not to a later step.
        movers[0]->Release();
        EXPECT_TRUE(world->charactercontrollers.empty());
        Frame(3);
        slab->Release();
        Frame();
    }
}

// The moving entity a hook makes a character, once.
Entity* madecharacter = nullptr;

void MakeParentACharacter(Entity*) {
    if (Entity* parent = std::exchange(madecharacter, nullptr))
        parent->SetPhysicsMode(Entity::CharacterPhysics);
}

// A matrix hook of a child may make the moving entity placing it a character: its body stays
// still in the world, as it does for any character.
TEST_F(PhysicsWorld, AMatrixHookMayMakeACharacterOfWhatItsStepPlaces) {
    Block* slab = Slab();
    Block* mover = Box(Vec3(0, 4, 0), 1);
    CarryHook({&mover, 1}, false, &MakeParentACharacter);
    Frame(2);
    madecharacter = mover;
    Frame(3);
    EXPECT_EQ(madecharacter, nullptr);
    EXPECT_EQ(mover->GetPhysicsMode(), Entity::CharacterPhysics);
    EXPECT_EQ(mover->body->GetMass(), 0);
    mover->Release();
    slab->Release();
    Frame();
}

// The parent whose physics mode a hook sets anew, once.
Entity* remade = nullptr;

void RemakeParentsController(Entity*) {
    if (Entity* parent = std::exchange(remade, nullptr)) {
        parent->SetPhysicsMode(0);
        parent->SetPhysicsMode(Entity::CharacterPhysics);
    }
}

// A matrix hook of a child may set the physics mode of the character placing it: the character
// keeps the one controller its mode gives it, and nothing is left walking it once it goes.
TEST_F(PhysicsWorld, AMatrixHookMaySetThePhysicsModeOfTheCharacterItsStepPlaces) {
    Block* slab = Slab();
    Block* mover = Box(Vec3(0, 2, 0), 1);
    CarryHook({&mover, 1}, true, &RemakeParentsController);
    Frame(2);
    remade = mover;
    Frame(3);
    EXPECT_EQ(remade, nullptr);
    EXPECT_EQ(world->charactercontrollers.size(), 1u);
    mover->Release();
    EXPECT_TRUE(world->charactercontrollers.empty());
    Frame(3);
    slab->Release();
    Frame();
}

}  // namespace
}  // namespace engine
