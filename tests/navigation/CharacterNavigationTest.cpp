#include "core/Time.h"
#include "math/Math.h"
#include "navigation/Agent.h"
#include "physics/CharacterController.h"
#include "scene/Entity.h"

#include "NavScene.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::Block;
using test::NavWorld;

class CharacterNavigation : public NavWorld {
protected:
    void SetUp() override {
        NavWorld::SetUp();
        ground = Slab(-20, -20, 20, 20);
        BuildAll();
        Frame();
    }

    static Vec3 Feet(Entity* character) { return character->charactercontroller->GetPosition(); }

    Block* Character(const Vec3& feet) {
        auto* block = new Block;
        block->SetMass(10);
        block->SetPosition(feet, true);
        block->SetPhysicsMode(Entity::CharacterPhysics);
        return block;
    }

    Block* ground = nullptr;
};

TEST_F(CharacterNavigation, WalksToAPointOnTheMeshAndStopsThere) {
    Block* character = Character(Vec3(-6, 0, -4));
    CharacterController* controller = character->charactercontroller;
    ASSERT_NE(controller->agent, nullptr);
    ASSERT_TRUE(character->GoToPoint(6, 0, 4, 2, 10));
    // An order this close to the held one is the same order.
    EXPECT_TRUE(character->GoToPoint(6.05f, 0, 4));
    EXPECT_EQ(controller->goalpoint, Vec3(6, 0, 4));
    // One a whole 0.1 away is asked for again.
    ASSERT_TRUE(character->GoToPoint(0, 0, 4, 2, 10));
    EXPECT_TRUE(character->GoToPoint(0.1f, 0, 4, 2, 10));
    EXPECT_EQ(controller->goalpoint, Vec3(0.1f, 0, 4));
    ASSERT_TRUE(character->GoToPoint(6, 0, 4, 2, 10));
    Frame(600);
    const Vec3 there = controller->GetPosition();
    EXPECT_NEAR(there.x, 6, 0.5f);
    EXPECT_NEAR(there.z, 4, 0.5f);
    EXPECT_NEAR(there.y, 0, 0.05f);
    Frame(60);
    EXPECT_LT(controller->GetPosition().DistanceToPoint(there), 0.05f);
    // It turned toward where it walked, at most 5 degrees a step.
    EXPECT_NEAR(Math::DeltaAngle(controller->angle, Math::ATan2(12, 8)), 0, 30);
}

// Speeds that are not numbers are refused and change nothing; a negative acceleration is none
// at all, never a push away from the goal.
TEST_F(CharacterNavigation, BadSpeedsAreRefusedAndANegativeAccelerationIsNone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    Block* character = Character(Vec3(-6, 0, 0));
    Block* target = Character(Vec3(6, 0, 6));
    CharacterController* controller = character->charactercontroller;
    ASSERT_TRUE(character->GoToPoint(6, 0, 0, 2, 10));
    const std::pair<float, float> refused[] = {{nan, 1}, {infinity, 1}, {2, nan}, {2, -infinity}};
    for (const auto& [speed, acceleration] : refused) {
        SCOPED_TRACE(testing::Message() << speed << ", " << acceleration);
        for (bool following : {false, true}) {
            test::PrintCapture printed;
            EXPECT_FALSE(following ? character->Follow(target, speed, acceleration)
                                   : character->GoToPoint(0, 0, 6, speed, acceleration));
            EXPECT_EQ(printed.Lines(), std::vector<std::string>{"Error: Character input is not a finite number."});
            EXPECT_EQ(controller->goalpoint, Vec3(6, 0, 0));
            EXPECT_EQ(controller->followtarget, nullptr);
        }
    }
    Vec3 start = controller->GetPosition();
    ASSERT_TRUE(character->GoToPoint(0, 0, 6, 2, -2));
    Frame(240);
    Vec3 there = controller->GetPosition();
    EXPECT_LT(there.DistanceToPoint(start), 0.5f) << there.ToString();
}

// A character walked by input, with neither a path nor a target, keeps its crowd agent with it,
// so that other agents steer round where it is.
TEST_F(CharacterNavigation, AnAgentKeepsUpWithACharacterWalkedByInput) {
    Block* character = Character(Vec3(-6, 0, 0));
    CharacterController* controller = character->charactercontroller;
    ASSERT_NE(controller->agent, nullptr);
    character->SetInput(0, 2);
    Frame(180);
    ASSERT_GT(Feet(character).z, 4);
    EXPECT_LT(controller->agent->GetPosition().DistanceToPoint(Feet(character)), 1.5f);
    // Placed, it takes the agent along at once.
    character->SetPosition(Vec3(6, 0, -6), true);
    EXPECT_EQ(controller->agent->GetPosition(), Vec3(6, 0, -6));
}

TEST_F(CharacterNavigation, NoPathPutsTheControllerToSleep) {
    Block* character = Character(Vec3(0, 0, 0));
    CharacterController* controller = character->charactercontroller;
    EXPECT_FALSE(character->GoToPoint(200, 0, 200));
    EXPECT_TRUE(controller->asleep);
    EXPECT_EQ(controller->agent, nullptr);
}

// The crowd gives up for good on an agent whose ground leaves the mesh. A character still on its
// way walks on once the ground is back, rather than standing there with its path held.
TEST_F(CharacterNavigation, WalksOnOnceItsGroundIsBackInTheMesh) {
    Block* character = Character(Vec3(-6, 0, 1));
    CharacterController* controller = character->charactercontroller;
    ASSERT_TRUE(character->GoToPoint(10, 0, 1, 2, 10));
    Frame(30);
    ground->SetNavigationMode(false);
    BuildAll();
    Frame(30);
    Vec3 halted = controller->GetPosition();
    ground->SetNavigationMode(true);
    BuildAll();
    Frame(600);
    EXPECT_TRUE(controller->haspath);
    const Vec3 there = controller->GetPosition();
    EXPECT_NEAR(there.x, 10, 0.5f) << "halted at " << halted.ToString();
    EXPECT_NEAR(there.z, 1, 0.5f);
}

// An agent the crowd has no ground for stays where it was placed, and a character is not held
// there by it: one sent off while still in the air lands and walks to its goal, and one whose
// ground is taken away falls rather than hanging where the ground was.
TEST_F(CharacterNavigation, AnAgentWithoutGroundHoldsNoCharacterUp) {
    Block* dropped = Character(Vec3(-6, 3, -4));
    ASSERT_TRUE(dropped->GoToPoint(6, 0, -4, 2, 10));
    Frame(600);
    const Vec3 landed = Feet(dropped);
    EXPECT_NEAR(landed.x, 6, 0.5f);
    EXPECT_NEAR(landed.y, 0, 0.05f);
    EXPECT_NEAR(landed.z, -4, 0.5f);
    Block* walker = Character(Vec3(-6, 0, 4));
    ASSERT_TRUE(walker->GoToPoint(10, 0, 4, 2, 10));
    Frame(30);
    ground->Release();
    Frame(60);
    EXPECT_LT(Feet(walker).y, -2);
    EXPECT_LT(Feet(dropped).y, -2);
}

TEST_F(CharacterNavigation, FollowsAndStopsFollowing) {
    Block* character = Character(Vec3(-5, 0, 0));
    Block* target = Character(Vec3(5, 0, 0));
    CharacterController* controller = character->charactercontroller;
    EXPECT_FALSE(character->Follow(nullptr, 2, 1));
    ASSERT_TRUE(character->Follow(target, 2, 10));
    EXPECT_EQ(target->followers.size(), 1u);
    // The same target again changes nothing.
    EXPECT_FALSE(character->Follow(target, 2, 10));
    EXPECT_EQ(controller->followtarget, target);
    Frame(300);
    EXPECT_LT(controller->GetPosition().DistanceToPoint(Feet(target)), 1.5f);
    // A new goal ends following; so does the target's end.
    EXPECT_TRUE(character->GoToPoint(0, 0, 5));
    EXPECT_EQ(controller->followtarget, nullptr);
    EXPECT_TRUE(target->followers.empty());
    ASSERT_TRUE(character->Follow(target, 2, 10));
    // Following nothing stops following.
    EXPECT_FALSE(character->Follow(nullptr, 2, 10));
    EXPECT_EQ(controller->followtarget, nullptr);
    EXPECT_TRUE(target->followers.empty());
    ASSERT_TRUE(character->Follow(target, 2, 10));
    target->Release();
    EXPECT_EQ(controller->followtarget, nullptr);
    Frame(10);
}

// A follower asks for a new path at most once in 750 to 1250 ms, and only when its target has
// gone more than a unit from the last goal.
TEST_F(CharacterNavigation, AFollowerReplansNowAndThenAndOnlyForARealMove) {
    Block* character = Character(Vec3(-5, 0, -5));
    Block* target = Character(Vec3(5, 0, 0));
    CharacterController* controller = character->charactercontroller;
    ASSERT_TRUE(character->Follow(target, 2, 10));
    Frame();
    const Vec3 first = controller->goalpoint;
    target->SetPosition(Vec3(5, 0, 0.5f), true);
    Frame(120);
    EXPECT_EQ(controller->goalpoint, first);

    // Each move is made as soon as the last one was taken up, and must wait its turn.
    std::vector<int> replans;
    for (float z : {4.0f, 8.0f, 12.0f}) {
        const Vec3 goal = controller->goalpoint;
        target->SetPosition(Vec3(5, 0, z), true);
        for (int frame = 0; frame < 120 && controller->goalpoint == goal; ++frame) Frame();
        ASSERT_NE(controller->goalpoint, goal) << z;
        EXPECT_NEAR(controller->goalpoint.z, z, 0.1f);
        replans.push_back(Time::GetCurrent());
    }
    // A frame is 17 ms, and the step that saw the move may run one frame behind.
    for (size_t n = 1; n < replans.size(); ++n) {
        const int gap = replans[n] - replans[n - 1];
        EXPECT_GE(gap, 750 - 17) << n;
        EXPECT_LE(gap, 1250 + 2 * 17) << n;
    }
}

// The clock, started this many milliseconds before the world was made: past 2^31 ms (24.8
// days) it reads negative as an int.
class LateCharacterNavigation : public CharacterNavigation,
                                public testing::WithParamInterface<std::uint32_t> {
protected:
    void SetUp() override {
        clock.Advance(static_cast<int>(GetParam() / 2));
        clock.Advance(static_cast<int>(GetParam() - GetParam() / 2));
        CharacterNavigation::SetUp();
    }
};

TEST_P(LateCharacterNavigation, AFollowerReplansAsItsTargetMoves) {
    Block* character = Character(Vec3(-5, 0, 0));
    Block* target = Character(Vec3(5, 0, 0));
    CharacterController* controller = character->charactercontroller;
    ASSERT_TRUE(character->Follow(target, 2, 10));
    Frame(150);
    target->SetPosition(Vec3(5, 0, 10), true);
    Frame(600);
    EXPECT_LT(controller->GetPosition().DistanceToPoint(Feet(target)), 1.5f);
}

// A clock that passes 2^31 ms as the follower walks, and one past it before the follow began.
INSTANTIATE_TEST_SUITE_P(Clock, LateCharacterNavigation,
                         testing::Values(0u, 0x80000000u - 2000, 0x80000000u + 100000));

// A character whose "Delete" script runs the given call with the dying entity.
class DeleteHooked : public Block {
public:
    std::function<void(Entity*)> onDelete;

    bool CallFunction(const std::string& name, Object* extra) override {
        if (name == "Delete" && onDelete) onDelete(this);
        return Block::CallFunction(name, extra);
    }
    using Block::CallFunction;
};

// A "Delete" script that gives its dying entity a controller again, or sends another character
// after it, leaves nothing that walks on after the entity is freed; so does a child's "Delete"
// script, run as the dying entity lets go of its children.
TEST_F(CharacterNavigation, WhatADeleteScriptGivesTheDyingEntityGoesWithIt) {
    enum Given { OwnController, Followed, FollowedFromAChild };
    for (Given given : {OwnController, Followed, FollowedFromAChild}) {
        SCOPED_TRACE(given);
        Block* follower = Character(Vec3(-5, 0, 0));
        auto* dying = new DeleteHooked;
        dying->SetMass(10);
        dying->SetPosition(Vec3(5, 0, 0), true);
        dying->SetPhysicsMode(Entity::CharacterPhysics);
        auto* child = given == FollowedFromAChild ? new DeleteHooked : nullptr;
        if (child) {
            child->SetParent(dying);
            child->onDelete = [&](Entity*) { EXPECT_TRUE(follower->Follow(dying, 2, 10)); };
        }
        dying->onDelete = [&](Entity* self) {
            if (given == Followed) {
                EXPECT_TRUE(follower->Follow(self, 2, 10));
            } else if (given == OwnController) {
                self->SetPhysicsMode(0);
                self->SetPhysicsMode(Entity::CharacterPhysics);
                EXPECT_TRUE(self->GoToPoint(0, 0, 0));
            }
        };
        dying->Release();
        EXPECT_EQ(follower->charactercontroller->followtarget, nullptr);
        ASSERT_EQ(world->charactercontrollers.size(), 1u);
        EXPECT_EQ(world->charactercontrollers.front(), follower->charactercontroller);
        Frame(10);
        follower->Release();
    }
}

TEST_F(NavWorld, NavigationModeEnrolsOnceAndReachesEveryDescendant) {
    auto* root = new Block;
    auto* child = new Block;
    auto* grandchild = new Block;
    child->SetParent(root);
    grandchild->SetParent(child);
    world->navigationdirtylist.clear();
    for (Entity* entity : {static_cast<Entity*>(root), static_cast<Entity*>(child), static_cast<Entity*>(grandchild)}) {
        entity->navigationdirty.member = false;
    }
    root->SetNavigationMode(true);
    root->SetNavigationMode(true);
    EXPECT_TRUE(root->GetNavigationMode());
    EXPECT_FALSE(child->GetNavigationMode());
    EXPECT_EQ(world->navigationdirtylist.size(), 1u);
    grandchild->SetNavigationMode(true);
    child->SetNavigationMode(false, true);
    EXPECT_FALSE(grandchild->GetNavigationMode());
    root->SetNavigationMode(true, true);
    EXPECT_TRUE(child->GetNavigationMode());
    EXPECT_TRUE(grandchild->GetNavigationMode());
    EXPECT_EQ(world->navigationdirtylist.size(), 3u);
}

}  // namespace
}  // namespace engine
