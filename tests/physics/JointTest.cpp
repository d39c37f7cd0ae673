#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Body.h"
#include "physics/Joint.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "physics/bullet/BulletJoint.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "SteppedWorld.h"
#include "TestSupport.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::Block;

// A world without ground: a fixed anchor at (0, 5, 0) and boxes hanging off it.
class JointWorld : public test::SteppedWorld {
protected:
    void SetUp() override {
        SteppedWorld::SetUp();
        anchor = Box(Vec3(0, 5, 0), 0);
    }

    Block* Box(const Vec3& position, float mass) { return SteppedWorld::Box(position, mass, Vec3(0.5f)); }

    static btTypedConstraint* LibraryJoint(Joint* joint) { return static_cast<BulletJoint*>(joint)->constraint; }

    Block* anchor = nullptr;
};

TEST_F(JointWorld, CreatorsStoreTheirDescription) {
    Block* box = Box(Vec3(0, 4, 0), 1);
    Joint* plain = Joint::Ball(0, 5, 0, anchor, box);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetClassName(), "Joint");
    EXPECT_EQ(plain->GetClass(), 17);
    EXPECT_EQ(plain->Copy(true), nullptr);
    EXPECT_EQ(plain->Instance(true), nullptr);
    EXPECT_EQ(plain->GetLimits(), Vec2(0, 0));
    EXPECT_FALSE(plain->limitsenabled);
    Joint* cone = Joint::Ball(0, 5, 0, anchor, box, 0);
    EXPECT_EQ(cone->GetLimits(), Vec2(0.01746f, 0));
    Joint* twist = Joint::Ball(0, 5, 0, anchor, box, 30, -10);
    EXPECT_EQ(twist->GetLimits(), Vec2(30, 0.01746f));
    EXPECT_TRUE(twist->limitsenabled);
    Joint* hinge = Joint::Hinge(0, 5, 0, 0, 0, 2, anchor, box, -10, 20);
    EXPECT_EQ(hinge->pin, Vec3(0, 0, 1));
    EXPECT_EQ(hinge->GetLimits(), Vec2(-10, 20));
    EXPECT_EQ(anchor->joints.size(), 4u);
    EXPECT_EQ(box->joints.size(), 4u);
    EXPECT_EQ(world->joints.size(), 4u);
    test::PrintCapture printed;
    EXPECT_EQ(Joint::Fixed(0, 0, 0, anchor, nullptr), nullptr);
    EXPECT_EQ(Joint::Fixed(0, 0, 0, anchor, anchor), nullptr);
    EXPECT_TRUE(printed.Contains("Error: A joint needs two different entities with bodies."));
}

// A joint without a finite pivot or a direction would turn its child's pose into NaN.
TEST_F(JointWorld, CreatorsRefuseAPivotOrAxisThatDescribesNothing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* error;
        Joint* (*make)(Entity*, Entity*);
    };
    const char* const pivot = "Error: Joint pivot is not a finite number.";
    const char* const axis = "Error: Joint axis is not a finite nonzero direction.";
    const Case cases[] = {
        {axis, [](Entity* a, Entity* b) { return Joint::Hinge(0, 5, 0, 0, 0, 0, a, b); }},
        {axis, [](Entity* a, Entity* b) { return Joint::Hinge(0, 5, 0, 0, nan, 1, a, b, -10, 10); }},
        {axis, [](Entity* a, Entity* b) { return Joint::Slider(0, 5, 0, 0, 0, 0, a, b); }},
        {axis, [](Entity* a, Entity* b) { return Joint::Slider(0, 5, 0, inf, 0, 0, a, b, -1, 1); }},
        {pivot, [](Entity* a, Entity* b) { return Joint::Ball(nan, 5, 0, a, b); }},
        {pivot, [](Entity* a, Entity* b) { return Joint::Ball(0, inf, 0, a, b, 30, 10); }},
        {pivot, [](Entity* a, Entity* b) { return Joint::Hinge(0, 5, nan, 0, 0, 1, a, b); }},
        {pivot, [](Entity* a, Entity* b) { return Joint::Fixed(0, -inf, 0, a, b); }},
    };
    Block* box = Box(Vec3(1, 5, 0), 1);
    for (const Case& c : cases) {
        test::PrintCapture printed;
        EXPECT_EQ(c.make(anchor, box), nullptr);
        EXPECT_EQ(printed.Lines(), std::vector<std::string>{c.error});
    }
    EXPECT_TRUE(world->joints.empty());
    EXPECT_TRUE(box->joints.empty());
    Frame(20);
    const Vec3 p = box->GetPosition(true);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(p.y, 4.5f);
}

TEST_F(JointWorld, EachJointHoldsItsBoxAsItShould) {
    // The box starts beside its joint and falls about it, pushed a little along z.
    struct Case {
        const char* name;
        Joint* (*make)(Entity*, Entity*);
        // True when the box stays where it should after falling.
        bool (*holds)(const Vec3& box);
    };
    const Case cases[] = {
        {"ball", [](Entity* a, Entity* b) { return Joint::Ball(0, 5, 0, a, b); },
         [](const Vec3& p) { return std::fabs(p.DistanceToPoint(Vec3(0, 5, 0)) - 1) < 0.05f && p.y < 4.5f; }},
        {"hinge", [](Entity* a, Entity* b) { return Joint::Hinge(0, 5, 0, 0, 0, 1, a, b); },
         [](const Vec3& p) {
             return std::fabs(p.DistanceToPoint(Vec3(0, 5, 0)) - 1) < 0.05f && std::fabs(p.z) < 0.02f && p.y < 4.5f;
         }},
        {"slider", [](Entity* a, Entity* b) { return Joint::Slider(0, 5, 0, 0, 1, 0, a, b); },
         [](const Vec3& p) { return std::fabs(p.x - 1) < 0.02f && std::fabs(p.z) < 0.02f && p.y < 0; }},
        {"fixed", [](Entity* a, Entity* b) { return Joint::Fixed(0, 5, 0, a, b); },
         [](const Vec3& p) { return p.DistanceToPoint(Vec3(1, 5, 0)) < 0.05f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* box = Box(Vec3(1, 5, 0), 1);
        Joint* joint = c.make(anchor, box);
        box->AddForce(0, 0, 30);
        Frame(120);
        EXPECT_NE(LibraryJoint(joint), nullptr);
        const Vec3 p = box->GetPosition(true);
        EXPECT_TRUE(c.holds(p)) << p.x << " " << p.y << " " << p.z;
        box->Release();
        EXPECT_TRUE(anchor->joints.empty());
        Frame();
    }
}

TEST_F(JointWorld, LimitsClampAndChangeTheSameLibraryJoint) {
    Block* box = Box(Vec3(1, 5, 0), 1);
    // Level to 20 degrees down at most.
    Joint* hinge = Joint::Hinge(0, 5, 0, 0, 0, 1, anchor, box, -20, 20);
    Frame(120);
    Vec3 p = box->GetPosition(true);
    EXPECT_NEAR(Math::ATan2(p.y - 5, p.x), -20, 2);
    btTypedConstraint* made = LibraryJoint(hinge);
    hinge->SetLimits(-45, 45);
    Frame(120);
    p = box->GetPosition(true);
    EXPECT_NEAR(Math::ATan2(p.y - 5, p.x), -45, 2);
    EXPECT_EQ(LibraryJoint(hinge), made);

    Block* slid = Box(Vec3(3, 5, 0), 1);
    Joint* slider = Joint::Slider(3, 5, 0, 0, 1, 0, anchor, slid, -2, 2);
    Frame(120);
    // The anchor sits at most 2 above the box.
    EXPECT_NEAR(slid->GetPosition(true).y, 3, 0.05f);
    made = LibraryJoint(slider);
    slider->SetLimits(-1, 1);
    Frame(120);
    EXPECT_NEAR(slid->GetPosition(true).y, 4, 0.05f);
    EXPECT_EQ(LibraryJoint(slider), made);

    // A slider made without limits slides freely until it is given some.
    Block* free = Box(Vec3(-6, 5, 0), 1);
    Joint* loose = Joint::Slider(-6, 5, 0, 0, 1, 0, anchor, free);
    Frame(60);
    EXPECT_LT(free->GetPosition(true).y, 2);
    made = LibraryJoint(loose);
    ASSERT_NE(made, nullptr);
    loose->SetLimits(-1, 1);
    Frame(120);
    EXPECT_NEAR(free->GetPosition(true).y, 4, 0.05f);
    EXPECT_EQ(LibraryJoint(loose), made);

    // A hinge made without limits swings from level past the bottom, well up the other side.
    Block* swung = Box(Vec3(-9, 5, 0), 1);
    ASSERT_NE(Joint::Hinge(-10, 5, 0, 0, 0, 1, anchor, swung), nullptr);
    float least = 1;
    for (int n = 0; n < 90; ++n) {
        Frame();
        least = std::min(least, swung->GetPosition(true).x + 10);
    }
    EXPECT_LT(least, -0.5f);

    Block* hung = Box(Vec3(-3, 4, 0), 1);
    Joint* ball = Joint::Ball(-3, 5, 0, anchor, hung, 30, 10);
    Frame(2);
    made = LibraryJoint(ball);
    auto* cone = static_cast<btConeTwistConstraint*>(made);
    const btMatrix3x3 axes = cone->getAFrame().getBasis();
    EXPECT_NEAR(cone->getSwingSpan1(), Math::Radians(30), 1e-5f);
    ball->SetLimits(20, 10);
    Frame(2);
    EXPECT_EQ(LibraryJoint(ball), made);
    // The new cone opens about the axis the joint was built with.
    EXPECT_NEAR(cone->getSwingSpan1(), Math::Radians(20), 1e-5f);
    EXPECT_NEAR(cone->getSwingSpan2(), Math::Radians(20), 1e-5f);
    EXPECT_NEAR(cone->getTwistSpan(), Math::Radians(10), 1e-5f);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR((cone->getAFrame().getBasis()[row] - axes[row]).length(), 0, 1e-5f) << row;
    }
}

// Made with limits, and given others before the step, a joint waits in the queue once: ending it
// then leaves nothing of it there.
TEST_F(JointWorld, AJointChangedBeforeItsStepIsQueuedOnce) {
    Block* box = Box(Vec3(1, 5, 0), 1);
    Joint* hinge = Joint::Hinge(0, 5, 0, 0, 0, 1, anchor, box, -20, 20);
    ASSERT_NE(hinge, nullptr);
    hinge->SetLimits(-45, 45);
    EXPECT_EQ(world->simulation->jointqueue.size(), 1u);
    hinge->Release();
    EXPECT_TRUE(world->simulation->jointqueue.empty());
    Frame(10);
    EXPECT_LT(box->GetPosition(true).y, 5);
}

// A hinge's limits count from the pose its two entities stand in when it is made, however
// either is turned: the library's hinge took its zero from the bodies' own axes, so a box
// turned about the pin swung 50 degrees between limits of 20 and one turned across it 6.
TEST_F(JointWorld, HingeLimitsCountFromThePoseTheJointWasMadeIn) {
    const Vec3 turns[][2] = {{Vec3(), Vec3()},
                             {Vec3(0, 0, 30), Vec3()},
                             {Vec3(30, 0, 0), Vec3(0, 50, 0)},
                             {Vec3(10, 20, 30), Vec3()},
                             {Vec3(10, 20, 30), Vec3(0, 50, 0)}};
    for (const auto& [boxturn, anchorturn] : turns) {
        SCOPED_TRACE(::testing::Message() << "box " << boxturn.x << " " << boxturn.y << " "
                                          << boxturn.z << ", anchor " << anchorturn.y);
        anchor->SetRotation(anchorturn, true);
        Block* box = SteppedWorld::Box(Vec3(1, 5, 0), 1, Vec3(0.5f), boxturn);
        Joint::Hinge(0, 5, 0, 0, 0, 1, anchor, box, -20, 20);
        Frame(90);
        const Vec3 p = box->GetPosition(true);
        EXPECT_NEAR(Math::ATan2(5 - p.y, p.x), 20, 1) << p.x << " " << p.y << " " << p.z;
        box->Release();
        Frame();
    }
}

// A hinge's angle grows as the child turns about the pin the way the entity's own turns go, so
// a box falling from level turns by a negative roll about +z and a positive one about -z: the
// low and high limits held the opposite sides, and a box kept level fell 45 degrees.
TEST_F(JointWorld, HingeLimitsHoldTheSidesTheEntitysTurnsCount) {
    struct Case {
        float pinz, low, high, roll;
    };
    const Case cases[] = {{1, 0, 45, 0}, {1, -45, 0, -45}, {-1, 0, 45, -45}, {-1, -45, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pin z " << c.pinz << ", limits " << c.low << " " << c.high);
        Block* box = Box(Vec3(1, 5, 0), 1);
        Joint::Hinge(0, 5, 0, 0, 0, c.pinz, anchor, box, c.low, c.high);
        Frame(120);
        EXPECT_NEAR(box->GetRotation(true).z, c.roll, 2);
        box->Release();
        Frame();
    }
}

TEST_F(JointWorld, FixedJointKeepsTheRelativePoseWhileBothMove) {
    Block* child = Box(Vec3(0, 0, 0), 1);
    Block* parent = Box(Vec3(1, 0, 0), 1);
    Joint::Fixed(0, 0, 0, parent, child);
    Frame();
    child->AddTorque(0, 2000, 0);
    child->AddForce(0, 0, 100);
    Frame(60);
    const Vec3 along = Transform::Vector(Vec3(1, 0, 0), child, nullptr).Normalize();
    const Vec3 expected = child->GetPosition(true) + along;
    EXPECT_LT(parent->GetPosition(true).DistanceToPoint(expected), 0.05f);
    // It turned and fell, so the test saw motion.
    EXPECT_GT(std::fabs(along.z), 0.1f);
    EXPECT_LT(child->GetPosition(true).y, -1);
}

TEST_F(JointWorld, AnEndingEntityTakesItsJointsWithIt) {
    Block* first = Box(Vec3(1, 5, 0), 1);
    Block* second = Box(Vec3(2, 5, 0), 1);
    Joint::Ball(1.5f, 5, 0, first, second);
    Joint::Fixed(0, 5, 0, anchor, first);
    Frame(10);
    first->Release();
    EXPECT_TRUE(second->joints.empty());
    EXPECT_TRUE(anchor->joints.empty());
    EXPECT_TRUE(world->joints.empty());
    Frame(10);
    EXPECT_LT(second->GetPosition(true).y, 5);
}

// A joined entity given a shape about another centre, or scaled about one, stays where its joint
// held it: the library body moves its centre, but the joint holds the same point of the entity.
TEST_F(JointWorld, AJoinedEntityGivenAnotherCentreStaysWhereItsJointHeldIt) {
    struct Case {
        const char* name;
        Joint* (*make)(Entity*, Entity*);
    };
    const Case cases[] = {
        {"ball", [](Entity* a, Entity* b) { return Joint::Ball(3, 5, 0, a, b); }},
        {"cone", [](Entity* a, Entity* b) { return Joint::Ball(3, 5, 0, a, b, 10, 10); }},
        {"hinge", [](Entity* a, Entity* b) { return Joint::Hinge(3, 5, 0, 0, 0, 1, a, b, -5, 5); }},
        {"slider", [](Entity* a, Entity* b) { return Joint::Slider(3, 5, 0, 1, 0, 0, a, b); }},
        {"fixed", [](Entity* a, Entity* b) { return Joint::Fixed(3, 5, 0, a, b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hanging straight down from its pivot, 1 below it.
        Block* box = Box(Vec3(3, 4, 0), 1);
        c.make(anchor, box);
        Frame(30);
        const Vec3 before = box->GetPosition(true);
        box->SetShape(Keep(Shape::Box(0, 2, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f)));
        Frame(60);
        EXPECT_LT(box->GetPosition(true).DistanceToPoint(before), 0.05f);
        box->SetScale(2, 2, 2);
        Frame(60);
        EXPECT_LT(box->GetPosition(true).DistanceToPoint(before), 0.05f);
        box->SetShape(nullptr);
        Frame(60);
        EXPECT_LT(box->GetPosition(true).DistanceToPoint(before), 0.05f);
        box->Release();
        Frame();
    }
}

// A box under a mirroring parent, turned or not, hangs from its joint as one without a parent:
// its library pose took the parent's mirror for a turn, which the first step undid, so the
// joint held it on the mirrored side of its pivot or off its axis.
TEST_F(JointWorld, ABoxUnderAMirroringParentHangsAsOneWithoutAParent) {
    struct Case {
        Vec3 parentscale;
        Vec3 parentturn;
    };
    for (const Case& c :
         {Case{Vec3(1), Vec3()}, Case{Vec3(-1, 1, 1), Vec3()},
          Case{Vec3(-1, 1, 1), Vec3(10, 20, 30)}, Case{Vec3(1, 1, -2), Vec3(0, 90, 0)}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.parentscale.x << " " << c.parentscale.y << " " << c.parentscale.z);
        for (const bool hinge : {true, false}) {
            SCOPED_TRACE(hinge ? "hinge" : "slider");
            auto* parent = new Block();
            parent->SetRotation(c.parentturn, true);
            parent->SetScale(c.parentscale);
            Block* box = Box(Vec3(1, 5, 0), 1);
            box->SetParent(parent, true);
            // Placed anew under its parent, so that its body takes the scale it has there.
            box->SetPosition(1, 5, 0, true);
            // Level to 20 degrees down at most, or down the slider's axis.
            if (hinge) {
                Joint::Hinge(0, 5, 0, 0, 0, 1, anchor, box, -20, 20);
            } else {
                Joint::Slider(0, 5, 0, 0, 1, 0, anchor, box);
            }
            Frame(60);
            const Vec3 p = box->GetPosition(true);
            if (hinge) {
                EXPECT_LT(p.DistanceToPoint(Vec3(std::cos(Math::Radians(20)),
                                                 5 - std::sin(Math::Radians(20)), 0)),
                          0.03f)
                    << p.x << " " << p.y << " " << p.z;
            } else {
                EXPECT_NEAR(p.x, 1, 0.02f);
                EXPECT_NEAR(p.z, 0, 0.02f);
                EXPECT_LT(p.y, 4);
            }
            parent->Release();
            Frame();
        }
    }
}

// A box under a turned parent scaled unevenly is sheared; its joint still holds it about the
// pivot and along the axis it was given: the sheared rows reached the library as the body's
// turn, and the joint's points were carried into the body through them.
TEST_F(JointWorld, ABoxUnderAShearingParentHangsFromItsPivot) {
    for (const Vec3& parentscale : {Vec3(1, 3, 1), Vec3(2, 0.5f, -1)}) {
        SCOPED_TRACE(::testing::Message()
                     << parentscale.x << " " << parentscale.y << " " << parentscale.z);
        for (const bool hinge : {true, false}) {
            SCOPED_TRACE(hinge ? "hinge" : "slider");
            auto* parent = new Block();
            parent->SetRotation(Vec3(10, 20, 30), true);
            parent->SetScale(parentscale);
            Block* box = Box(Vec3(1, 5, 0), 1);
            box->SetParent(parent, true);
            box->SetPosition(1, 5, 0, true);
            if (hinge) {
                Joint::Hinge(0, 5, 0, 0, 0, 1, anchor, box);
            } else {
                Joint::Slider(0, 5, 0, 0, 1, 0, anchor, box);
            }
            box->AddForce(0, 0, 30);
            Frame(60);
            const Vec3 p = box->GetPosition(true);
            EXPECT_NEAR(p.z, 0, 0.02f);
            if (hinge) {
                EXPECT_NEAR(p.DistanceToPoint(Vec3(0, 5, 0)), 1, 0.03f);
            } else {
                EXPECT_NEAR(p.x, 1, 0.02f);
            }
            parent->Release();
            Frame();
        }
    }
}

TEST_F(JointWorld, AMovedAnchorWakesWhatHangsOffIt) {
    Block* box = Box(Vec3(0, 4, 0), 1);
    Joint* joint = Joint::Ball(0, 5, 0, anchor, box);
    // Hanging still, the box falls asleep: nothing but its joint's anchor can move it now.
    Frame(300);
    const btRigidBody& hung = LibraryJoint(joint)->getRigidBodyB();
    ASSERT_FALSE(hung.isActive());
    anchor->SetPosition(1, 5, 0, true);
    Frame(60);
    EXPECT_TRUE(hung.isActive());
    EXPECT_GT(box->GetPosition(true).x, 0.2f);
}

// A ball built while its two entities stand on one spot has no direction to open its cone
// along: it keeps the child's z axis, and the cone holds however the child is turned.
TEST_F(JointWorld, ABallBetweenTwoEntitiesOnOneSpotHoldsItsCone) {
    struct Case {
        float cone;
        float twist;
    };
    for (const Case& c : {Case{30, 30}, Case{1, -1}}) {
        SCOPED_TRACE(c.cone);
        Block* box = Box(Vec3(0, 5, 0), 1);
        Joint::Ball(0, 5, 0, anchor, box)->SetLimits(c.cone, c.twist);
        for (int n = 0; n < 60; ++n) {
            box->AddTorque(Vec3(600, 0, 0), true);
            Frame();
        }
        const Vec3 p = box->GetPosition(true);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(p.DistanceToPoint(Vec3(0, 5, 0)), 0.05f);
        const Vec3 axis = Transform::Normal(Vec3(0, 0, 1), box, nullptr);
        EXPECT_LT(Math::ACos(Math::Clamp(axis.z, -1.0f, 1.0f)), c.cone + 5);
        box->Release();
        Frame();
    }
}

// A joint made, or given limits, while its box stands at no number, or is turned or scaled by
// NaN or to nothing, is built once the box stands somewhere again: it holds its cone, where the
// axis and frames made from such a pose stayed NaN in the library joint.
TEST_F(JointWorld, AJointWaitsForItsEntitiesToStandSomewhere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*spoil)(Entity*, float);
        bool limitslater;
    };
    const Case cases[] = {
        {"placed at NaN", [](Entity* e, float bad) { e->SetPosition(Vec3(bad, 4, 0), true); }, false},
        {"turned by NaN", [](Entity* e, float bad) { e->SetRotation(Vec3(bad, 0, 0), true); }, false},
        {"scaled by NaN", [](Entity* e, float bad) { e->SetScale(bad); }, false},
        {"scaled to nothing", [](Entity* e, float) { e->SetScale(0); }, false},
        {"placed at NaN for its limits", [](Entity* e, float bad) { e->SetPosition(Vec3(bad, 4, 0), true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* box = Box(Vec3(0, 4, 0), 1);
        Frame();
        Joint* ball = c.limitslater ? Joint::Ball(0, 5, 0, anchor, box) : nullptr;
        if (ball) Frame();
        c.spoil(box, nan);
        if (ball) {
            ball->SetLimits(30, 10);
        } else {
            ball = Joint::Ball(0, 5, 0, anchor, box, 30, 10);
        }
        Frame(2);
        box->SetScale(1);
        box->SetRotation(Vec3(), true);
        box->SetPosition(Vec3(0, 4, 0), true);
        for (int n = 0; n < 60; ++n) {
            box->AddTorque(Vec3(300, 0, 0), true);
            box->AddForce(0, 0, 30);
            Frame();
        }
        const Vec3 p = box->GetPosition(true);
        EXPECT_TRUE(p.IsFinite());
        EXPECT_TRUE(ball->pin.IsFinite());
        EXPECT_NEAR(p.DistanceToPoint(Vec3(0, 5, 0)), 1, 0.1f);
        // Turned to the edge of its cone, and no further.
        EXPECT_NEAR(std::fabs(box->GetRotation(true).x), 30, 2);
        box->Release();
        EXPECT_TRUE(anchor->joints.empty());
        Frame();
    }
}

// Another world's simulation could never build the joint: the step would end the process.
TEST_F(JointWorld, AJointNeedsEntitiesOfTheCurrentWorld) {
    Block* box = Box(Vec3(1, 5, 0), 1);
    World* other = World::Create();
    World::SetCurrent(other);
    Block* stranger = SteppedWorld::Box(Vec3(0, 0, 0), 1);
    test::PrintCapture printed;
    EXPECT_EQ(Joint::Ball(0, 5, 0, anchor, box), nullptr);
    EXPECT_EQ(Joint::Fixed(0, 5, 0, stranger, box), nullptr);
    EXPECT_EQ(Joint::Fixed(0, 5, 0, box, stranger), nullptr);
    EXPECT_EQ(printed.Lines(),
              std::vector<std::string>(3, "Error: A joint needs entities of the current world."));
    other->Update();
    World::SetCurrent(world);
    Frame(20);
    EXPECT_LT(box->GetPosition(true).y, 4.5f);
    stranger->Release();
    other->Release();
}

TEST_F(JointWorld, AJointToACharacterCannotBeBuilt) {
    Block* box = Box(Vec3(1, 5, 0), 1);
    box->SetPhysicsMode(Entity::CharacterPhysics);
    Joint::Ball(0, 5, 0, anchor, box);
    EXPECT_ENGINE_ERROR(Frame(), "Joint error");
}

// An entity that was a character for a while holds its joints again once it is a rigid body:
// the joint lost its library joint with the character's library body, and its build failed
// while that side had none, so the box fell away from a joint that still named it.
TEST_F(JointWorld, AJointHoldsAgainOnceItsEntityIsNoLongerACharacter) {
    struct Case {
        const char* name;
        bool child;
        bool stepped;
    };
    const Case cases[] = {
        {"child for a step", true, true},
        {"parent for a step", false, true},
        {"child between steps", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* box = Box(Vec3(1, 5, 0), 1);
        Joint* joint = Joint::Ball(0, 5, 0, anchor, box);
        Frame(3);
        Entity* changed = c.child ? static_cast<Entity*>(box) : anchor;
        changed->SetPhysicsMode(Entity::CharacterPhysics);
        if (c.stepped) {
            EXPECT_ENGINE_ERROR(Frame(), "Joint error");
        }
        changed->SetPhysicsMode(Entity::RigidBodyPhysics);
        anchor->SetPosition(Vec3(0, 5, 0), true);
        box->SetPosition(Vec3(1, 5, 0), true);
        Frame(120);
        EXPECT_NE(LibraryJoint(joint), nullptr);
        EXPECT_NEAR(box->GetPosition(true).DistanceToPoint(Vec3(0, 5, 0)), 1, 0.05f);
        box->Release();
        Frame();
    }
}

}  // namespace
}  // namespace engine
