#include "core/Hook.h"
#include "core/Time.h"
#include "physics/Body.h"
#include "physics/Collision.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "ManualClock.h"
#include "TestSupport.h"

#include <cmath>
#include <vector>

namespace engine {
namespace {

class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

// A world of its own on a hand-driven clock, stepped one physics step per update.
class PhysicsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world = World::Create();
        World::SetCurrent(world);
        world->Update();
    }
    void TearDown() override {
        for (Shape* shape : shapes) shape->Release();
        world->Release();
        World::SetCurrent(nullptr);
    }

    // One frame 17 ms on, which completes the step in flight and starts the next.
    void Frame(int count = 1) {
        for (int n = 0; n < count; ++n) {
            clock.Step(17);
            world->Update();
        }
    }

    Shape* Keep(Shape* shape) {
        shapes.push_back(shape);
        return shape;
    }

    Block* Box(const Vec3& position, float mass, const Vec3& size = Vec3(1)) {
        auto* block = new Block();
        block->SetShape(Keep(Shape::Box(0, 0, 0, 0, 0, 0, size.x, size.y, size.z)));
        block->SetMass(mass);
        block->SetPosition(position, true);
        return block;
    }

    Block* Slab() {
        Block* slab = Box(Vec3(0, -2, 0), 0, Vec3(25, 1, 25));
        slab->SetCollisionType(Collision::Scene);
        return slab;
    }

    test::ManualClock clock;
    World* world = nullptr;
    std::vector<Shape*> shapes;
};

TEST_F(PhysicsWorld, SettersWaitForTheNextStep) {
    Block* block = Box(Vec3(0, 0, 0), 1);
    EXPECT_EQ(block->body->GetFriction(), Vec2(0.2f, 0.2f));
    block->SetFriction(0.5f, 0.6f);
    EXPECT_EQ(block->body->GetFriction(), Vec2(0.2f, 0.2f));
    block->SetGravityMode(false);
    EXPECT_TRUE(block->GetGravityMode());
    Frame();
    EXPECT_EQ(block->body->GetFriction(), Vec2(0.5f, 0.6f));
    EXPECT_FALSE(block->GetGravityMode());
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

void DestroyOther(Entity* entity, Entity* other, Vec3*, Vec3*, float) { other->Release(); }

TEST_F(PhysicsWorld, CollisionHookMayDestroyTheOtherEntity) {
    Slab();
    for (int n = 0; n < 5; ++n) {
        Block* box = Box(Vec3(n * 2.0f, -1, 0), 1);
        box->AddHook(Hook::Collision, reinterpret_cast<void*>(&DestroyOther));
    }
    Frame(30);
    SUCCEED();
}

}  // namespace
}  // namespace engine
