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
#include "physics/bullet/BulletCharacterController.h"
#include "physics/bullet/BulletPhysicsDriver.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "SteppedWorld.h"
#include "TestSupport.h"

#include <cmath>
#include <vector>

namespace engine {
namespace {

using test::Block;

// A world on a hand-driven clock with a 25 x 25 slab whose top is at y = 0, stepped one
// physics step per frame.
class CharacterWorld : public test::SteppedWorld {
protected:
    void SetUp() override {
        SteppedWorld::SetUp();
        slab = Box(Vec3(0, -0.5f, 0), 0, Vec3(25, 1, 25));
        // The slab reaches the library in the next step.
        Frame();
    }
    // Static boxes are scenery the characters stand on.
    Block* Box(const Vec3& position, float mass, const Vec3& size = Vec3(1), const Vec3& rotation = Vec3()) {
        Block* block = SteppedWorld::Box(position, mass, size, rotation);
        if (mass == 0) block->SetCollisionType(Collision::Scene);
        return block;
    }

    // A long box turned about x so that its top face rises along +z from z = 2 at y = 0; along
    // is the direction up its top face.
    Block* Ramp(float degrees, Vec3& along) {
        const float length = 20;
        const float a = degrees * 3.14159265f / 180;
        along = Vec3(0, std::sin(a), std::cos(a));
        const Vec3 up(0, std::cos(a), -std::sin(a));
        return Box(Vec3(0, 0, 2) + along * (length / 2) - up * 0.5f, 0, Vec3(4, 1, length),
                   Vec3(-degrees, 0, 0));
    }

    // A static box made of triangles, as the collision mesh of a model is.
    Block* MeshBox(const Vec3& position, const Vec3& size) {
        std::vector<Vec3> corners;
        for (int n = 0; n < 8; ++n) {
            corners.push_back(
                Vec3(n & 1 ? 0.5f : -0.5f, n & 2 ? 0.5f : -0.5f, n & 4 ? 0.5f : -0.5f) * size);
        }
        const std::vector<int> triangles = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        auto* block = new Block();
        block->SetShape(Keep(Shape::PolyMesh(corners, triangles)));
        block->SetCollisionType(Collision::Scene);
        block->SetPosition(position, true);
        return block;
    }

    // A character of mass 10 standing at the point.
    Block* Character(const Vec3& feet, float mass = 10) {
        auto* block = new Block();
        block->SetMass(mass);
        block->SetPosition(feet, true);
        block->SetPhysicsMode(Entity::CharacterPhysics);
        return block;
    }

    static Vec3 Feet(Entity* character) { return character->charactercontroller->GetPosition(); }

    Block* slab = nullptr;
};

TEST_F(CharacterWorld, CharacterModeMakesOneControllerWithTheDefaults) {
    Block* character = Character(Vec3(1, 0, 2));
    CharacterController* controller = character->charactercontroller;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetClassName(), "CharacterController");
    EXPECT_FLOAT_EQ(controller->GetRadius(), 0.4f);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 1.8f);
    EXPECT_FLOAT_EQ(controller->GetStepHeight(), 0.5f);
    EXPECT_FLOAT_EQ(controller->GetCrouchHeight(), 1.2f);
    EXPECT_FLOAT_EQ(controller->GetMaxSlope(), 45.1f);
    EXPECT_EQ(character->GetCollisionType(), Collision::Character);
    EXPECT_EQ(Feet(character), Vec3(1, 0, 2));
    EXPECT_EQ(world->charactercontrollers.size(), 1u);
    character->SetPhysicsMode(Entity::CharacterPhysics);
    EXPECT_EQ(character->charactercontroller, controller);
    character->SetInput(0, 0, 0, 0, true);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 1.2f);
    EXPECT_TRUE(character->GetCrouched());
    character->SetPhysicsMode(Entity::RigidBodyPhysics);
    EXPECT_EQ(character->charactercontroller, nullptr);
    EXPECT_TRUE(world->charactercontrollers.empty());
    EXPECT_FALSE(character->GetCrouched());
}

// A refused mode leaves no controller behind that a later character mode would strand.
TEST_F(CharacterWorld, ARefusedModeLeavesOneControllerAtMost) {
    Block* character = Character(Vec3(0, 0, 0));
    EXPECT_ENGINE_ERROR(character->SetPhysicsMode(7), "Invalid physics mode.");
    EXPECT_EQ(character->charactercontroller, nullptr);
    EXPECT_TRUE(world->charactercontrollers.empty());
    character->SetPhysicsMode(Entity::CharacterPhysics);
    EXPECT_EQ(world->charactercontrollers.size(), 1u);
    character->Release();
    EXPECT_TRUE(world->charactercontrollers.empty());
    Frame(5);
}

// Input that is not a number is refused and the character walks on as it was told before; a
// negative acceleration changes nothing rather than speeding it up away from its target.
TEST_F(CharacterWorld, InputThatIsNotANumberIsRefused) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        float angle, move, jump, acceleration;
    };
    for (const Case& c : {Case{"acceleration", 0, 1, 0, nan}, Case{"angle", nan, 1, 0, 0.1f},
                          Case{"move", 0, inf, 0, 0.1f}, Case{"jump", 0, 0, inf, 0.1f}}) {
        Block* character = Character(Vec3(0, 0, 0));
        character->SetInput(0, 0.5f, 0, 0, false, 0.1f);
        test::PrintCapture print;
        character->SetInput(c.angle, c.move, 0, c.jump, false, c.acceleration);
        EXPECT_EQ(print.Lines(), std::vector<std::string>{"Error: Character input is not a finite number."})
            << c.name;
        Frame(30);
        const Vec3 feet = Feet(character);
        EXPECT_NEAR(feet.x, 0, 1e-3f) << c.name;
        EXPECT_NEAR(feet.y, 0, 0.01f) << c.name;
        EXPECT_GT(feet.z, 0.05f) << c.name;
        EXPECT_TRUE(std::isfinite(feet.z)) << c.name;
        character->Release();
    }
    Block* character = Character(Vec3(3, 0, 0));
    character->SetInput(0, 0.02f, 0, 0, false, -1);
    Frame(10);
    EXPECT_LE(character->GetVelocity().Length(), 0.021f);
    EXPECT_NEAR(Feet(character).x, 3, 1e-3f);
}

// The entity's angle offset joins every heading and every pose: one that is not a number is
// refused, and the character walks as the offset before it says, with a rotation of numbers.
TEST_F(CharacterWorld, AnAngleOffsetThatIsNotANumberIsRefused) {
    for (const float angle : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(angle);
        Block* character = Character(Vec3(0, 0, 0));
        character->SetCharacterControllerAngle(90);
        test::PrintCapture print;
        character->SetCharacterControllerAngle(angle);
        EXPECT_EQ(print.Lines(),
                  std::vector<std::string>{"Error: Character controller angle is not a finite number."});
        EXPECT_EQ(character->GetCharacterControllerAngle(), 90);
        character->SetInput(0, 1);
        Frame(30);
        const Vec3 feet = Feet(character);
        EXPECT_GT(feet.x, 0.3f);
        EXPECT_NEAR(feet.z, 0, 1e-3f);
        const Vec3 facing = Transform::Vector(Vec3(0, 0, 1), character, nullptr);
        EXPECT_TRUE(facing.IsFinite());
        EXPECT_NEAR(facing.Length(), 1, 0.01f);
        character->Release();
    }
}

// An entity that becomes a character keeps facing the way it faced, however it is turned, and
// walks that way: its heading is the yaw of its z axis.
TEST_F(CharacterWorld, ACharacterFacesAndWalksTheWayItsEntityFaced) {
    for (const float yaw : {0.0f, 30.0f, 90.0f, -135.0f, 180.0f}) {
        SCOPED_TRACE(yaw);
        auto* character = new Block();
        character->SetMass(10);
        character->SetRotation(0, yaw, 0);
        character->SetPosition(Vec3(0, 0.5f, 0), true);
        const Mat4 placed = character->GetMatrix(true);
        character->SetPhysicsMode(Entity::CharacterPhysics);
        Frame(20);
        const Mat4 shown = character->GetMatrix(true);
        EXPECT_NEAR(shown.k.x, placed.k.x, 1e-4f);
        EXPECT_NEAR(shown.k.z, placed.k.z, 1e-4f);
        // Walking forward goes along that axis.
        character->SetInput(character->charactercontroller->angle, 1);
        const Vec3 before = Feet(character);
        Frame(30);
        const Vec3 walked = (Feet(character) - before).Normalize();
        EXPECT_NEAR(walked.x, placed.k.x, 1e-3f);
        EXPECT_NEAR(walked.z, placed.k.z, 1e-3f);
        character->Release();
    }
}

// An entity turned or scaled by NaN when it becomes a character gives it no heading: once the
// entity is set right, the character stands where it was put, facing a direction of numbers.
TEST_F(CharacterWorld, ACharacterMadeFromAnEntityWithoutAHeadingStandsWhole) {
    struct Case {
        const char* name;
        void (*spoil)(Entity*);
    };
    const Case cases[] = {
        {"turned by NaN", [](Entity* e) { e->SetRotation(0, std::nanf(""), 0); }},
        {"scaled by NaN", [](Entity* e) { e->SetScale(std::nanf("")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* character = new Block();
        character->SetMass(10);
        character->SetPosition(Vec3(0, 0, 0), true);
        c.spoil(character);
        character->SetPhysicsMode(Entity::CharacterPhysics);
        character->SetRotation(0, 0, 0);
        character->SetScale(1);
        character->SetPosition(Vec3(0, 0, 0), true);
        Frame(30);
        const Vec3 feet = Feet(character);
        EXPECT_NEAR(feet.x, 0, 1e-3f);
        EXPECT_NEAR(feet.z, 0, 1e-3f);
        EXPECT_TRUE(character->GetRotation(true).IsFinite());
        character->Release();
    }
}

TEST_F(CharacterWorld, AcceleratesTowardOneMeterPerSecondOnASlab) {
    Block* character = Character(Vec3(0, 0, 0));
    character->SetInput(0, 1, 0, 0, false, 0.1f);
    float speed = 0;
    for (int step = 0; step < 40; ++step) {
        const Vec3 before = Feet(character);
        Frame();
        const Vec3 after = Feet(character);
        speed = Math::Min(speed * 0.985f + 0.1f, 1.0f);
        SCOPED_TRACE(step);
        ASSERT_NEAR((after.z - before.z) * 60, speed, 0.002f);
        ASSERT_NEAR(after.x, 0, 1e-4f);
        ASSERT_NEAR(after.y, 0, 0.01f);
        ASSERT_FALSE(character->GetAirborne());
    }
    EXPECT_NEAR(character->GetVelocity().z, 0.985f, 0.002f);
}

TEST_F(CharacterWorld, StrafeMovesAlongTheCharactersOwnXAxis) {
    const struct {
        float angle;
        Vec3 direction;
    } cases[] = {{0, Vec3(1, 0, 0)}, {90, Vec3(0, 0, -1)}, {180, Vec3(-1, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Block* character = Character(Vec3(0, 0, 0));
        character->SetInput(c.angle, 0, 1, 0, false, 1);
        Frame(30);
        const Vec3 moved = Feet(character).Normalize();
        EXPECT_NEAR(moved.x, c.direction.x, 0.01f);
        EXPECT_NEAR(moved.z, c.direction.z, 0.01f);
        character->Release();
    }
}

TEST_F(CharacterWorld, SleepsWhenStillAndStaysPutWhileAsleep) {
    Block* character = Character(Vec3(3, 0, 3));
    Frame(3);
    CharacterController* controller = character->charactercontroller;
    ASSERT_TRUE(controller->asleep);
    const Vec3 feet = Feet(character);
    Frame(30);
    EXPECT_EQ(Feet(character), feet);
    // Input too small to matter leaves it asleep; a move wakes it.
    character->SetInput(controller->angle - character->GetCharacterControllerAngle(), 0.005f);
    EXPECT_TRUE(controller->asleep);
    character->SetInput(controller->angle, 0.02f);
    EXPECT_FALSE(controller->asleep);
}

TEST_F(CharacterWorld, FallsOntoTheSlabAndStandsThere) {
    Block* character = Character(Vec3(0, 2, 0));
    Frame();
    EXPECT_TRUE(character->GetAirborne());
    Frame(60);
    EXPECT_NEAR(Feet(character).y, 0, 0.01f);
    EXPECT_FALSE(character->GetAirborne());
    // Asleep once it lands, and its entity stands where it landed.
    EXPECT_TRUE(character->charactercontroller->asleep);
    EXPECT_LT(character->GetPosition(true).DistanceToPoint(Feet(character)), 0.001f);
}

// A character placed where it is not a number, and then back on the slab, walks on from there.
TEST_F(CharacterWorld, ACharacterPlacedAtNoNumberWalksOnceBackInPlace) {
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        Block* character = Character(Vec3(0, 0, 0));
        character->SetInput(0, 1);
        Frame(3);
        character->SetPosition(Vec3(bad, 0, bad), true);
        Frame(3);
        character->SetPosition(Vec3(0, 0, 0), true);
        Frame(60);
        const Vec3 feet = Feet(character);
        EXPECT_NEAR(feet.x, 0, 1e-3f);
        EXPECT_NEAR(feet.y, 0, 0.01f);
        EXPECT_GT(feet.z, 0.5f);
        EXPECT_LT(feet.z, 1.5f);
        character->Release();
    }
}

// The ray probe is the controller's own: nothing in the engine calls it, so a driver of the
// test's makes controllers that let the test call it, and a world whose step in flight the test
// can wait out. The probe reads the library's world, which the worker steps between frames.
class ProbeController : public BulletCharacterController {
public:
    using CharacterController::RayProbe;
};

class ProbeSimulation : public BulletSimulation {
public:
    using BulletSimulation::BulletSimulation;
    using Simulation::WaitForStep;
};

class ProbeDriver : public BulletPhysicsDriver {
public:
    Simulation* CreateSimulation() override { return new ProbeSimulation(this); }
    CharacterController* CreateCharacterController() override { return new ProbeController(); }
};

class ProbeWorld : public CharacterWorld {
protected:
    void SetUp() override {
        previous = PhysicsDriver::GetCurrent();
        driver = new ProbeDriver();
        PhysicsDriver::SetCurrent(driver);
        CharacterWorld::SetUp();
    }
    void TearDown() override {
        CharacterWorld::TearDown();
        PhysicsDriver::SetCurrent(previous);
        driver->Release();
    }

    bool Probe(ProbeController* probe, const Vec3& start, const Vec3& end,
               CharacterController::CastHit& hit) {
        dynamic_cast<ProbeSimulation&>(*world->simulation).WaitForStep();
        return probe->RayProbe(start, end, hit);
    }

    PhysicsDriver* previous = nullptr;
    ProbeDriver* driver = nullptr;
};

TEST_F(ProbeWorld, TheRayProbeFindsTheHighestGroundUnderItsFiveRays) {
    Block* character = Character(Vec3(0, 0, 0));
    auto* probe = dynamic_cast<ProbeController*>(character->charactercontroller);
    ASSERT_NE(probe, nullptr);
    const Vec3 start(0, 2, 0), end(0, -1, 0);
    CharacterController::CastHit hit;
    ASSERT_TRUE(Probe(probe, start, end, hit));
    EXPECT_EQ(hit.entity, slab);
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);

    // A post under one ray, the radius (0.4) away: the shifted rays find it, and its top is
    // placed on the unshifted segment. One further out is under no ray.
    const struct {
        Vec3 at;
        bool found;
    } posts[] = {{Vec3(0.4f, 0, 0), true},
                 {Vec3(0, 0, 0.4f), true},
                 {Vec3(-0.4f, 0, 0), true},
                 {Vec3(0, 0, -0.4f), true},
                 {Vec3(0.6f, 0, 0), false}};
    for (const auto& post : posts) {
        SCOPED_TRACE(post.at.x);
        SCOPED_TRACE(post.at.z);
        Block* box = Box(post.at + Vec3(0, 0.3f, 0), 0, Vec3(0.1f, 0.6f, 0.1f));
        Frame();
        ASSERT_TRUE(Probe(probe, start, end, hit));
        EXPECT_EQ(hit.entity, post.found ? box : slab);
        EXPECT_NEAR(hit.point.x, 0, 1e-4f);
        EXPECT_NEAR(hit.point.z, 0, 1e-4f);
        EXPECT_NEAR(hit.point.y, post.found ? 0.6f : 0, 0.01f);
        box->Release();
        Frame();
    }

    // Ground the character does not collide with is not ground to it.
    driver->SetCollisionResponse(Collision::Scene, Collision::Character, Collision::None);
    EXPECT_FALSE(Probe(probe, start, end, hit));
    character->Release();
}

TEST_F(CharacterWorld, ClimbsStepsUpToTheStepHeight) {
    // Running, the character reaches further into the ledge's side each step than the top of
    // the ledge is above its step. A ledge of triangles has edges across the faces of its sides.
    // A ledge is measured by its own top, not by the top of the slice of the character it meets.
    const struct {
        float ledge;
        bool climbs;
        float speed;
        bool mesh;
        float step = 0.5f;
    } cases[] = {{0.3f, true, 1, false},        {0.5f, true, 1, false},
                 {0.6f, false, 1, false},       {1.0f, false, 1, false},
                 {0.55f, false, 6, false},      {0.6f, false, 10, false},
                 {0.5f, true, 1, true},         {0.6f, false, 1, true},
                 {1.0f, false, 1, true},        {1e9f, false, 1, false},
                 {1e9f, false, 1, true},        {0.42f, true, 1, false, 0.45f},
                 {0.42f, true, 1, true, 0.45f}, {0.48f, false, 1, false, 0.45f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ledge);
        SCOPED_TRACE(c.speed);
        SCOPED_TRACE(c.mesh);
        SCOPED_TRACE(c.step);
        const Vec3 centre(0, c.ledge / 2, 3), size(4, c.ledge, 2);
        Block* ledge = c.mesh ? MeshBox(centre, size) : Box(centre, 0, size);
        Block* character = Character(Vec3(0, 0, 0));
        character->charactercontroller->SetStepHeight(c.step);
        character->SetInput(0, c.speed);
        Frame(240);
        if (c.climbs) {
            EXPECT_NEAR(Feet(character).y, c.ledge, 0.02f);
            EXPECT_GT(Feet(character).z, 2.5f);
        } else {
            EXPECT_NEAR(Feet(character).y, 0, 0.02f);
            EXPECT_LT(Feet(character).z, 2.0f);
        }
        character->Release();
        ledge->Release();
    }
}

TEST_F(CharacterWorld, WalksUpWalkableSlopesOnly) {
    const struct {
        float degrees;
        bool climbs;
    } cases[] = {{30, true}, {45, true}, {50, false}, {60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        Vec3 along;
        Block* ramp = Ramp(c.degrees, along);
        Block* character = Character(Vec3(0, 0, 0));
        character->SetInput(0, 1);
        Frame(360);
        if (c.climbs) {
            EXPECT_GT(Feet(character).y, 1.5f);
            // Rising with the ground is no upward speed: off the top it would throw the character.
            EXPECT_FALSE(character->GetAirborne());
            EXPECT_LE(character->GetVelocity().y, 0);
        } else {
            EXPECT_LT(Feet(character).y, 0.6f);
            EXPECT_LT(Feet(character).z, 3.0f);
        }
        character->Release();
        ramp->Release();
    }
}

TEST_F(CharacterWorld, SlidesDownSlopesSteeperThanItsMaximum) {
    const struct {
        float degrees;
        bool slides;
    } cases[] = {{40, false}, {60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        Vec3 along;
        Block* ramp = Ramp(c.degrees, along);
        Frame();
        // Standing on the surface 3 units up the slope.
        const Vec3 start = Vec3(0, 0, 2) + along * 3 + Vec3(0, 0.05f, 0);
        Block* character = Character(start);
        Frame(120);
        if (c.slides) {
            EXPECT_LT(Feet(character).y, start.y - 1);
            EXPECT_LT(Feet(character).z, start.z);
        } else {
            EXPECT_NEAR(Feet(character).y, start.y, 0.3f);
            EXPECT_NEAR(Feet(character).z, start.z, 0.3f);
        }
        character->Release();
        ramp->Release();
    }
}

TEST_F(CharacterWorld, NewStepHeightAndMaxSlopeRuleTheNextSteps) {
    // Scenery of each kind is tried with a setting on either side of the default.
    const struct {
        float stepheight;
        float maxslope;
        float ledge;    // height of a ledge ahead, or 0 for a ramp
        float degrees;  // the ramp's slope
        bool climbs;
    } cases[] = {{0.9f, 45.1f, 0.8f, 0, true},
                 {0.3f, 45.1f, 0.45f, 0, false},
                 {0.5f, 20, 0, 30, false},
                 {0.5f, 55, 0, 50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepheight);
        SCOPED_TRACE(c.maxslope);
        Vec3 along;
        Block* scenery = c.ledge > 0 ? Box(Vec3(0, c.ledge / 2, 3), 0, Vec3(4, c.ledge, 2))
                                     : Ramp(c.degrees, along);
        Block* character = Character(Vec3(0, 0, 0));
        CharacterController* controller = character->charactercontroller;
        controller->SetStepHeight(c.stepheight);
        controller->SetMaxSlope(c.maxslope);
        EXPECT_FLOAT_EQ(controller->GetStepHeight(), c.stepheight);
        EXPECT_FLOAT_EQ(controller->GetMaxSlope(), c.maxslope);
        character->SetInput(0, 1);
        Frame(c.ledge > 0 ? 240 : 360);
        const Vec3 feet = Feet(character);
        if (c.ledge > 0) {
            EXPECT_NEAR(feet.y, c.climbs ? c.ledge : 0, 0.02f);
            EXPECT_EQ(feet.z > 2.5f, c.climbs);
        } else {
            // Up the ramp, or stopped at its foot.
            EXPECT_EQ(feet.y > 1.5f, c.climbs);
            EXPECT_EQ(feet.z < 3.0f, !c.climbs);
        }
        character->Release();
        scenery->Release();
    }
}

TEST_F(CharacterWorld, SizeSettersStoreValuesAndHeightFollowsCrouching) {
    Block* character = Character(Vec3(0, 0, 0));
    CharacterController* controller = character->charactercontroller;
    controller->SetRadius(0.7f);
    controller->SetHeight(2.5f);
    controller->SetCrouchHeight(0.9f);
    EXPECT_FLOAT_EQ(controller->GetRadius(), 0.7f);
    EXPECT_FLOAT_EQ(controller->GetCrouchHeight(), 0.9f);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 2.5f);
    character->SetInput(0, 0, 0, 0, true);
    Frame(4);
    ASSERT_TRUE(controller->GetCrouched());
    EXPECT_FLOAT_EQ(controller->GetHeight(), 0.9f);
    // Standing height set while crouched shows once the character stands.
    controller->SetHeight(2.0f);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 0.9f);
    character->SetInput(0, 0);
    Frame(4);
    ASSERT_FALSE(controller->GetCrouched());
    EXPECT_FLOAT_EQ(controller->GetHeight(), 2.0f);
    character->Release();
}

TEST_F(CharacterWorld, JumpHeldKeepsAdding) {
    Block* character = Character(Vec3(0, 0, 0));
    Frame(2);
    character->SetInput(0, 0, 0, 1);
    float lastspeed = 0;
    for (int step = 0; step < 10; ++step) {
        Frame();
        SCOPED_TRACE(step);
        EXPECT_TRUE(character->GetAirborne());
        EXPECT_GT(character->GetVelocity().y, lastspeed);
        lastspeed = character->GetVelocity().y;
    }
    // Let go, it comes back down.
    character->SetInput(0, 0);
    Frame(240);
    EXPECT_NEAR(Feet(character).y, 0, 0.01f);
    EXPECT_FALSE(character->GetAirborne());
}

// A character whose jump stops in the air, at the top of its arc or under a ceiling, stands
// still there for a step; it must not fall asleep in the air.
TEST_F(CharacterWorld, AJumpThatStopsInTheAirComesBackDown) {
    struct Case {
        float jump;
        bool ceiling;
    };
    // Which strengths stop dead in the air depends on rounding, so a range of them is tried.
    std::vector<Case> cases;
    for (int n = 1; n <= 60; ++n) cases.push_back({0.02f * static_cast<float>(n), false});
    for (int n = 1; n <= 12; ++n) cases.push_back({0.25f * static_cast<float>(n), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "jump " << c.jump << (c.ceiling ? " under a ceiling" : ""));
        // The ceiling's underside is at 2.2, a little above a standing character's head.
        Block* ceiling = c.ceiling ? Box(Vec3(0, 2.7f, 0), 0, Vec3(4, 1, 4)) : nullptr;
        Block* character = Character(Vec3(0, 0, 0));
        Frame(2);
        character->SetInput(0, 0, 0, c.jump);
        Frame(c.ceiling ? 10 : 1);
        character->SetInput(0, 0);
        Frame(240);
        EXPECT_NEAR(Feet(character).y, 0, 0.01f);
        EXPECT_FALSE(character->GetAirborne());
        character->Release();
        if (ceiling) ceiling->Release();
    }
}

TEST_F(CharacterWorld, CrouchingPassesUnderALowBeam) {
    for (bool crouch : {false, true}) {
        SCOPED_TRACE(crouch);
        // The beam's underside is at 1.5: above a crouching character, through a standing one.
        Block* beam = Box(Vec3(0, 2, 3), 0, Vec3(4, 1, 1));
        Block* character = Character(Vec3(0, 0, 0));
        character->SetInput(0, 1, 0, 0, crouch);
        Frame(300);
        if (crouch) {
            EXPECT_GT(Feet(character).z, 4.0f);
        } else {
            EXPECT_LT(Feet(character).z, 2.6f);
        }
        EXPECT_NEAR(Feet(character).y, 0, 0.02f);
        character->Release();
        beam->Release();
    }
}

// What a body's collision hook saw of the pushes: the force the body had gathered when the
// character's contact reached it.
std::vector<Vec3> pushes;
int triggerreports = 0;
// Reports of the overlap itself, which carry no point, normal or speed.
int triggeroverlaps = 0;

void RecordPush(Entity* entity, Entity* other, Vec3*, Vec3*, float) {
    if (other->GetPhysicsMode() == Entity::CharacterPhysics) pushes.push_back(entity->body->force);
}

void CountTrigger(Entity*, Entity* other, Vec3* position, Vec3* normal, float speed) {
    if (other->GetPhysicsMode() != Entity::CharacterPhysics) return;
    ++triggerreports;
    if (*position == Vec3() && *normal == Vec3() && speed == 0) ++triggeroverlaps;
}

TEST_F(CharacterWorld, PushesBodiesByTenTimesItsMassPerContact) {
    pushes.clear();
    Block* box = Box(Vec3(0, 0.5f, 1.5f), 10);
    box->AddHook(Hook::Collision, reinterpret_cast<void*>(&RecordPush));
    Frame(30);
    Block* character = Character(Vec3(0, 0, 0));
    character->SetInput(0, 1);
    Frame(120);
    ASSERT_FALSE(pushes.empty());
    for (const Vec3& force : pushes) {
        // Each contact adds 100 along its normal, away from the character.
        const float contacts = std::round(force.Length() / 100);
        EXPECT_GE(contacts, 1);
        EXPECT_NEAR(force.Length(), contacts * 100, 1);
        EXPECT_GT(force.z, 0);
    }
    EXPECT_GT(box->GetPosition(true).z, 2.0f);
    EXPECT_GT(Feet(character).z, 0.5f);
}

TEST_F(CharacterWorld, OverlappingCharactersMoveApart) {
    Block* first = Character(Vec3(0, 0, 0), 1);
    Block* second = Character(Vec3(0.5f, 0, 0), 1);
    Frame();
    // The first moves 0.15 away at once and pushes the second, which moves away in its turn:
    // the push of 0.15 x 60 = 9 is a velocity of 9 for a mass of 1, which its own step slows by
    // its acceleration of 1 and carries 8/60 along; it then moves off half the overlap left.
    EXPECT_NEAR(Feet(first).x, -0.15f, 0.01f);
    const float carried = 0.5f + 8.0f / 60;
    EXPECT_NEAR(Feet(second).x, carried + (0.8f - (carried + 0.15f)) / 2, 1e-3f);
    Frame(30);
    EXPECT_GE(Feet(second).x - Feet(first).x, 0.79f);
    EXPECT_NEAR(Feet(first).z, 0, 1e-4f);
    EXPECT_NEAR(Feet(second).z, 0, 1e-4f);
}

// One standing above the other's head overlaps it across the ground only: neither moves.
TEST_F(CharacterWorld, CharactersAboveOneAnotherDoNotPush) {
    Block* below = Character(Vec3(0, 0, 0), 1);
    Block* above = Character(Vec3(0.5f, 2.5f, 0), 1);
    Frame();
    EXPECT_NEAR(Feet(below).x, 0, 1e-4f);
    EXPECT_NEAR(Feet(above).x, 0.5f, 1e-4f);
}

TEST_F(CharacterWorld, TriggersReportButNeverPush) {
    triggerreports = triggeroverlaps = 0;
    Block* trigger = Box(Vec3(0, 1, 3), 0, Vec3(2, 2, 1));
    trigger->SetCollisionType(Collision::Trigger);
    trigger->AddHook(Hook::Collision, reinterpret_cast<void*>(&CountTrigger));
    Frame();
    Block* character = Character(Vec3(0, 0, 0));
    character->SetInput(0, 1, 0, 0, false, 1);
    Frame(300);
    EXPECT_GT(triggerreports, 0);
    EXPECT_GT(triggeroverlaps, 0);
    // Full speed from the first step, as if nothing stood in the way.
    EXPECT_NEAR(Feet(character).z, 300.0f / 60, 0.01f);
    EXPECT_NEAR(Feet(character).x, 0, 1e-4f);
}

TEST_F(CharacterWorld, InputWakesOnlyBeyondItsThresholds) {
    Block* character = Character(Vec3(0, 0, 0));
    character->SetCharacterControllerAngle(90);
    character->SetInput(10, 0);
    CharacterController* controller = character->charactercontroller;
    EXPECT_FLOAT_EQ(controller->angle, 100);
    character->SetCharacterControllerAngle(0);
    const struct {
        float angle, move, strafe, jump;
        bool wakes;
    } cases[] = {
        {0, 0, 0, 0, false},     {0, 0.005f, 0, 0, false}, {0.05f, 0, 0, 0, false}, {0.06f, 0, 0, 0, true},
        {0, 0.02f, 0, 0, true},  {0, 0, -0.02f, 0, true},  {0, 0, 0, 0.02f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        controller->angle = 0;
        controller->Sleep();
        character->SetInput(c.angle, c.move, c.strafe, c.jump);
        EXPECT_EQ(!controller->asleep, c.wakes);
    }
}

TEST_F(CharacterWorld, EntityFollowsItsControllerBetweenSteps) {
    Block* character = Character(Vec3(0, 0, 0));
    character->SetInput(0, 1);
    Frame(30);
    // Placed at the latest pose the step made; with a heading turned by the entity's angle.
    EXPECT_LT(character->GetPosition(true).DistanceToPoint(Feet(character)), 0.02f);
    EXPECT_NEAR(character->GetVelocity().z, 0.985f, 0.01f);
    character->SetCharacterControllerAngle(90);
    Frame();
    const Vec3 facing = Transform::Vector(Vec3(0, 0, 1), character, nullptr).Normalize();
    EXPECT_NEAR(facing.x, 1, 0.01f);
    // Placing the entity moves the character.
    character->SetPosition(Vec3(5, 0, 5), true);
    EXPECT_EQ(Feet(character), Vec3(5, 0, 5));
}

// A frame too short for a step places a walking character the part of the last step its time
// makes up, 10 ms of 16.67 for instance; a stepping frame leaves it one step behind.
TEST_F(CharacterWorld, FramesBetweenStepsPlaceTheCharacterPartWay) {
    Block* character = Character(Vec3(0, 0, 0));
    character->SetInput(0, 1);
    Frame(30);
    // At full speed each step goes 1/60 along z.
    const float stride = 1.0f / 60;
    EXPECT_NEAR(character->GetPosition(true).z, Feet(character).z - stride, 1e-4f);
    const float feet = Feet(character).z;
    int elapsed = 0;
    for (int ms : {10, 5}) {
        clock.Advance(ms);
        world->Update();
        elapsed += ms;
        const float f = elapsed / (1000.0f / 60);
        EXPECT_EQ(Feet(character).z, feet) << elapsed;
        EXPECT_NEAR(character->GetPosition(true).z, feet - (1 - f) * stride, 1e-4f) << elapsed;
    }
}

// A character that keeps its local place under a new parent (or none) moves, and walks on from
// there rather than from where it stood.
TEST_F(CharacterWorld, ParentingThatKeepsTheLocalPlaceMovesTheCharacter) {
    for (const bool detach : {false, true}) {
        SCOPED_TRACE(detach);
        auto* parent = new Block();
        parent->SetPosition(5, 0, 0, true);
        Block* character = Character(Vec3(0, 0, 0));
        Frame(3);
        // Where the step left it standing, a hair above the slab.
        const float height = character->GetPosition(true).y;
        character->SetParent(parent, false);
        if (detach) character->SetParent(nullptr, false);
        const Vec3 place(detach ? 0.0f : 5.0f, height, 0);
        EXPECT_EQ(character->GetPosition(true), place);
        EXPECT_EQ(Feet(character), place);
        character->SetInput(0, 1);
        Frame(30);
        EXPECT_NEAR(character->GetPosition(true).x, place.x, 0.01f);
        EXPECT_GT(character->GetPosition(true).z, 0.3f);
        character->Release();
        parent->Release();
    }
}

TEST_F(CharacterWorld, ForcesChangeVelocityByMassAndNeedMass) {
    Block* character = Character(Vec3(0, 0, 0), 2);
    character->AddForce(Vec3(4, 0, 0));
    EXPECT_EQ(character->GetVelocity(), Vec3(2, 0, 0));
    // Without mass a force would make the velocity infinite.
    Block* massless = Character(Vec3(3, 0, 0), 0);
    massless->AddForce(Vec3(4, 0, 0));
    EXPECT_EQ(massless->GetVelocity(), Vec3(0, 0, 0));
    // And a character without mass stands where it is.
    massless->SetInput(0, 1);
    Frame(10);
    EXPECT_EQ(Feet(massless), Vec3(3, 0, 0));
}

Entity* doomed = nullptr;

void EndTheCharacter(Entity*, Entity* other, Vec3*, Vec3*, float) {
    if (other == doomed) {
        doomed->Release();
        doomed = nullptr;
    }
}

TEST_F(CharacterWorld, ACharacterEndedFromACollisionHookLeavesTheStepWhole) {
    Block* wall = Box(Vec3(0, 1, 1.5f), 0, Vec3(4, 2, 1));
    wall->AddHook(Hook::Collision, reinterpret_cast<void*>(&EndTheCharacter));
    Frame();
    Block* character = Character(Vec3(0, 0, 0));
    Block* other = Character(Vec3(0.5f, 0, 0));
    character->SetInput(0, 1);
    doomed = character;
    Frame(60);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(world->charactercontrollers.size(), 1u);
    EXPECT_EQ(world->charactercontrollers.front(), other->charactercontroller);
}

TEST_F(CharacterWorld, PoseOperationsPlaceEntityAndController) {
    Block* character = Character(Vec3(0, 0, 0));
    CharacterController* controller = character->charactercontroller;
    controller->SetRotation(0, 30, 0, true);
    EXPECT_FLOAT_EQ(controller->angle, 30);
    // The local rotation only: the global matrix waits for the next pose.
    EXPECT_NEAR(character->GetRotation(false).y, 30, 0.01f);
    Mat4 m;
    m.t = Vec4(2, 0, 3, 1);
    controller->SetMatrix(m);
    EXPECT_EQ(Feet(character), Vec3(2, 0, 3));
    character->position = Vec3(4, 0, 4);
    controller->ApplyPose(0);
    EXPECT_EQ(character->GetPosition(true), Vec3(4, 0, 4));
    EXPECT_EQ(Feet(character), Vec3(4, 0, 4));
    EXPECT_EQ(controller->GetLocalVelocity(true), Vec3());
}

TEST(CharacterWorldEnd, EntitiesOutlivingTheirWorldLetGoOfControllersAndJoints) {
    test::ManualClock clock;
    World* world = World::Create();
    World::SetCurrent(world);
    auto* character = new Block();
    character->SetMass(1);
    character->SetPhysicsMode(Entity::CharacterPhysics);
    character->SetInput(0, 1);
    Shape* shape = Shape::Box();
    auto* a = new Block();
    a->SetShape(shape);
    a->SetMass(1);
    auto* b = new Block();
    b->SetShape(shape);
    b->SetMass(1);
    b->SetPosition(2, 0, 0);
    Joint::Fixed(1, 0, 0, a, b);
    character->AddRef();
    a->AddRef();
    b->AddRef();
    for (int n = 0; n < 5; ++n) {
        clock.Step(17);
        world->Update();
    }
    world->Release();
    World::SetCurrent(nullptr);
    EXPECT_EQ(character->charactercontroller, nullptr);
    EXPECT_EQ(character->GetVelocity(), Vec3());
    EXPECT_TRUE(a->joints.empty());
    EXPECT_TRUE(b->joints.empty());
    character->Release();
    a->Release();
    b->Release();
    shape->Release();
}

}  // namespace
}  // namespace engine
