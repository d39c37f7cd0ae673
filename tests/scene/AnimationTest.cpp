#include "math/Math.h"
#include "scene/Pivot.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace engine;

namespace {

// One key: a position and a quaternion.
void AddKey(std::vector<float>& keys, const Vec3& p, const Quat& q = Quat()) {
    keys.insert(keys.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
}

// Four keys along x at 0, 10, 20 and 30, turning 0, 30, 60 and 90 degrees about y.
std::vector<float> FourKeys() {
    std::vector<float> keys;
    for (int k = 0; k < 4; ++k) AddKey(keys, Vec3(10.0f * k, 0, 0), Quat(Vec3(0, 30.0f * k, 0)));
    return keys;
}

void ExpectNear(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = Pivot::Create();
        child = Pivot::Create(parent);
        parent->animations = {FourKeys()};
        parent->animationlengths = {4};
    }
    void TearDown() override { parent->Release(); }

    Pivot* parent = nullptr;
    Pivot* child = nullptr;
};

}  // namespace

TEST_F(AnimationTest, TimesWrapAndInterpolate) {
    struct Case {
        double time;
        float x;
        float yaw;
    } cases[] = {
        {0, 0, 0},
        {1, 10, 30},
        {5.5, 15, 45},   // halfway between keys 1 and 2
        {3.5, 15, 45},   // halfway between key 3 and key 0: (30 + 0) / 2, (90 + 0) / 2
        {-0.5, 15, 45},  // negative times wrap too
        {2.25, 22.5f, 67.5f},
    };
    for (const Case& c : cases) {
        parent->SetAnimationFrame(c.time);
        EXPECT_NEAR(parent->position.x, c.x, 1e-4) << c.time;
        ExpectNear(Vec3(parent->quat), Vec3(Quat(Vec3(0, c.yaw, 0))), "rotation at " + std::to_string(c.time));
        ExpectNear(parent->GetRotation(), Vec3(0, c.yaw, 0), "angles at " + std::to_string(c.time));
        // The matrices follow at once.
        EXPECT_NEAR(parent->GetMatrix(true).t.x, c.x, 1e-4) << c.time;
        EXPECT_NEAR(child->GetMatrix(true).t.x, c.x, 1e-4) << c.time;
    }
    // Held as a float, a time just short of the key count rounds to it: it wraps to key 0.
    parent->SetAnimationFrame(4 - 1e-9);
    EXPECT_NEAR(parent->position.x, 0, 1e-3);
}

TEST_F(AnimationTest, BlendMixesWithThePreviousPose) {
    parent->SetPosition(4, 2, 0);
    parent->SetAnimationFrame(1, 0.5f);
    ExpectNear(parent->position, Vec3(7, 1, 0), "half blend");
    ExpectNear(Vec3(parent->quat), Vec3(Quat().Slerp(Quat(Vec3(0, 30, 0)), 0.5f)), "half turn");
    // A quarter blend goes a quarter of the way from the pose to the key, not from the key.
    parent->SetPosition(0, 0, 0);
    parent->SetRotation(0, 0, 0);
    parent->SetAnimationFrame(3, 0.25f);
    ExpectNear(parent->position, Vec3(7.5f, 0, 0), "quarter blend");
    ExpectNear(parent->GetRotation(), Vec3(0, 22.5f, 0), "quarter turn");
    // A blend of 0 leaves even the angles as they were set.
    parent->SetRotation(10, 200, 30);
    parent->SetAnimationFrame(2, 0);
    EXPECT_EQ(parent->GetRotation(), Vec3(10, 200, 30));
    parent->SetRotation(0, 0, 0);
    parent->SetPosition(4, 2, 0);
    parent->SetAnimationFrame(1, 0.5f);

    // A blend of 0 changes nothing here nor in the children.
    child->animations = {FourKeys()};
    child->animationlengths = {4};
    child->SetPosition(1, 1, 1);
    parent->SetAnimationFrame(2, 0);
    ExpectNear(parent->position, Vec3(7, 1, 0), "blend 0");
    ExpectNear(child->position, Vec3(1, 1, 1), "child at blend 0");
    // Out of range or empty sequences leave the pose but still pose the children.
    parent->SetAnimationFrame(2, 1, 5);
    ExpectNear(parent->position, Vec3(7, 1, 0), "missing sequence");
    child->animations.push_back(FourKeys());
    parent->SetAnimationFrame(3, 1, 1);
    ExpectNear(child->position, Vec3(30, 0, 0), "child of a parent without the sequence");
}

TEST_F(AnimationTest, ChildrenAreLockedOnlyWhileTheyArePosed) {
    // After a pose, a child moved on its own follows at once, and one its owner locked stays
    // locked.
    parent->SetAnimationFrame(0);
    child->SetPosition(5, 0, 0);
    EXPECT_NEAR(child->GetMatrix(true).t.x, 5, 1e-4);
    child->LockMatrix();
    parent->SetAnimationFrame(0);
    child->SetPosition(7, 0, 0);
    EXPECT_NEAR(child->GetMatrix(true).t.x, 5, 1e-4);
    child->UnlockMatrix();
    EXPECT_NEAR(child->GetMatrix(true).t.x, 7, 1e-4);
}

TEST_F(AnimationTest, ALockedEntityIsPosedButKeepsItsMatrixUntilUnlocked) {
    parent->LockMatrix();
    parent->SetAnimationFrame(1);
    EXPECT_NEAR(parent->position.x, 10, 1e-4);
    EXPECT_NEAR(parent->GetMatrix(true).t.x, 0, 1e-4);
    parent->UnlockMatrix();
    EXPECT_NEAR(parent->GetMatrix(true).t.x, 10, 1e-4);
    EXPECT_NEAR(child->GetMatrix(true).t.x, 10, 1e-4);
}

// A key of no number played with a blend leaves no NaN behind: the later keys blend the pose
// back to numbers, as they do from any pose.
TEST_F(AnimationTest, BlendingPastAKeyOfNoNumberComesBackToNumbers) {
    std::vector<float> keys = FourKeys();
    const float nan = std::nanf("");
    std::fill(keys.begin() + 7, keys.begin() + 14, nan);
    parent->animations = {keys};
    for (double time = 0; time <= 11; time += 0.25) parent->SetAnimationFrame(time, 0.5f);
    // Three sweeps, and the pose is near the last keys' again.
    EXPECT_TRUE(parent->position.IsFinite());
    EXPECT_TRUE(Vec3(parent->quat).IsFinite());
    EXPECT_NEAR(parent->position.x, 30, 5);
}

TEST_F(AnimationTest, ExtractRemoveAndLengths) {
    std::vector<float> five;
    for (int k = 0; k < 5; ++k) AddKey(five, Vec3(k, 0, 0));
    parent->animations = {five};
    parent->animationlengths = {5};
    child->animations = {five};
    child->animationlengths = {5};
    EXPECT_EQ(parent->ExtractAnimationSequence(0, 2, 10), 1);
    for (Entity* e : {static_cast<Entity*>(parent), static_cast<Entity*>(child)}) {
        ASSERT_EQ(e->CountAnimations(), 2);
        EXPECT_EQ(e->GetAnimationLength(1), 10);
        EXPECT_EQ(e->GetAnimationLength(1, false), 3);
        EXPECT_EQ(e->GetAnimationFrame(0, 1).GetTranslation(), Vec3(2, 0, 0));
    }
    EXPECT_EQ(parent->ExtractAnimationSequence(-1, 0, 1), -1);
    EXPECT_EQ(parent->ExtractAnimationSequence(2, 0, 1), -1);
    EXPECT_EQ(parent->ExtractAnimationSequence(0, -1, 3), 2);
    EXPECT_EQ(parent->GetAnimationLength(2, false), 0);
    EXPECT_EQ(test::ErrorOf([&] { parent->GetAnimationLength(3, false); }), "Index out of range.");

    parent->RemoveAnimationSequence(0);
    EXPECT_EQ(parent->CountAnimations(), 2);
    EXPECT_EQ(parent->GetAnimationLength(0), 10);
    EXPECT_EQ(child->CountAnimations(), 2);
    EXPECT_EQ(child->GetAnimationLength(0), 10);
    EXPECT_EQ(test::ErrorOf([&] { parent->RemoveAnimationSequence(-1); }), "Assert failed.");
}

TEST_F(AnimationTest, FramesAndCopiesByChildPlace) {
    Mat4 frame = parent->GetAnimationFrame(3, 0);
    EXPECT_EQ(frame.GetTranslation(), Vec3(30, 0, 0));
    ExpectNear(Vec3(frame.GetQuaternion()), Vec3(Quat(Vec3(0, 90, 0))), "frame rotation");

    // Children are matched by their place in the child list.
    Pivot* other = Pivot::Create();
    Pivot* first = Pivot::Create(other);
    Pivot* second = Pivot::Create(other);
    std::vector<float> keys;
    AddKey(keys, Vec3(1, 2, 3));
    child->animations = {keys};
    child->animationlengths = {7};
    other->animations = {keys};
    other->animationlengths = {1};
    other->CopyAnimations(parent);
    EXPECT_EQ(other->CountAnimations(), 2);
    EXPECT_EQ(other->GetAnimationLength(1), 4);
    EXPECT_EQ(other->GetChild(0), second);
    EXPECT_EQ(second->CountAnimations(), 1);
    EXPECT_EQ(second->GetAnimationLength(0), 7);
    EXPECT_EQ(first->CountAnimations(), 0);

    // Copies carry the sequences along.
    Entity* copy = parent->Copy(true);
    EXPECT_EQ(copy->CountAnimations(), 1);
    EXPECT_EQ(copy->GetChild(0)->GetAnimationLength(0), 7);
    copy->Release();
    other->Release();
}

TEST_F(AnimationTest, FramesOutOfRangeAreReported) {
    // 306783378 keys of 7 floats overflow an int bound.
    for (int frame : {-1, 4, 306783378, 2147483647}) {
        EXPECT_EQ(test::ErrorOf([&] { parent->GetAnimationFrame(frame, 0); }), "Index out of range.") << frame;
    }
}

TEST_F(AnimationTest, CopyingFromItselfDoublesTheSequences) {
    std::vector<float> keys;
    AddKey(keys, Vec3(1, 2, 3));
    parent->animations.push_back(keys);
    parent->animationlengths.push_back(9);
    child->animations = {keys};
    child->animationlengths = {7};
    parent->CopyAnimations(parent);
    ASSERT_EQ(parent->CountAnimations(), 4);
    for (int s : {0, 2}) EXPECT_EQ(parent->GetAnimationLength(s, false), 4) << s;
    EXPECT_EQ(parent->GetAnimationLength(2), 4);
    EXPECT_EQ(parent->GetAnimationLength(3), 9);
    EXPECT_EQ(parent->GetAnimationFrame(3, 2).GetTranslation(), Vec3(30, 0, 0));
    EXPECT_EQ(parent->GetAnimationFrame(0, 3).GetTranslation(), Vec3(1, 2, 3));
    // The child is matched with itself.
    ASSERT_EQ(child->CountAnimations(), 2);
    EXPECT_EQ(child->GetAnimationLength(1), 7);
}

TEST_F(AnimationTest, SkeletonRootsAreFoundThroughLimbs) {
    Pivot* grandchild = Pivot::Create(child);
    EXPECT_EQ(grandchild->FindSkeletonRoot(), nullptr);
    parent->skeletonroot = true;
    grandchild->limb = true;
    EXPECT_EQ(grandchild->FindSkeletonRoot(), nullptr);
    child->limb = true;
    EXPECT_EQ(grandchild->FindSkeletonRoot(), parent);
    EXPECT_EQ(parent->FindSkeletonRoot(), parent);
    EXPECT_EQ(parent->GetBone(0), nullptr);
}
