#include "SceneTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"
#include "scene/Pivot.h"

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class EntityTransform : public SceneTest {};

constexpr float Tolerance = 1e-4f;

void ExpectNear(Vec3 a, Vec3 b, float tolerance = Tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance) << a.ToString() << " vs " << b.ToString();
    EXPECT_NEAR(a.y, b.y, tolerance) << a.ToString() << " vs " << b.ToString();
    EXPECT_NEAR(a.z, b.z, tolerance) << a.ToString() << " vs " << b.ToString();
}

// Two matrices agree when they map the same points to the same places.
void ExpectSameMapping(const Mat4& a, const Mat4& b, float tolerance = Tolerance) {
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1),
                          Vec3(1, -2, 3)}) {
        ExpectNear(a * p, b * p, tolerance);
    }
}

Mat4 Pose(const Vec3& position, const Vec3& euler, const Vec3& scale) {
    Mat4 m;
    m.MakeTransform(position, Quat(euler), scale);
    return m;
}

struct Pose3 {
    Vec3 position;
    Vec3 rotation;
    Vec3 scale;
};

struct HierarchyCase {
    const char* name;
    Pose3 grandparent;
    Pose3 parent;
    Pose3 child;
};

const HierarchyCase hierarchyCases[] = {
    {"plain", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
     {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}}},
    {"yaw 90", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {{10, 0, 0}, {0, 90, 0}, {1, 1, 1}},
     {{0, 0, 1}, {0, 0, 0}, {1, 1, 1}}},
    {"rotated and scaled", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
     {{1, 2, 3}, {10, 20, 30}, {2, 2, 2}}, {{-1, 0.5, 4}, {-35, 60, 5}, {1, 3, 0.5}}},
    {"non-uniform parent", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
     {{-4, 5, 0.5}, {0, 45, 0}, {1, 3, 0.5}}, {{2, 2, 2}, {0, 0, 0}, {1, 1, 1}}},
    {"three levels", {{5, -5, 5}, {30, 0, 0}, {0.5, 0.5, 0.5}},
     {{0, 10, 0}, {0, -120, 15}, {2, 2, 2}}, {{3, 0, -3}, {80, -40, 25}, {1, 1, 1}}},
};

void PrintTo(const HierarchyCase& c, std::ostream* out) { *out << c.name; }

class HierarchyTable : public SceneTest, public ::testing::WithParamInterface<HierarchyCase> {};

TEST_P(HierarchyTable, GlobalMatrixIsTheChainOfLocalMatrices) {
    const HierarchyCase& c = GetParam();
    auto* grandparent = new TestEntity("grandparent");
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    parent->SetParent(grandparent, false);
    child->SetParent(parent, false);
    auto place = [](Entity* e, const Pose3& p) {
        e->SetScale(p.scale);
        e->SetRotation(p.rotation);
        e->SetPosition(p.position);
    };
    place(grandparent, c.grandparent);
    place(parent, c.parent);
    place(child, c.child);

    Mat4 g = Pose(c.grandparent.position, c.grandparent.rotation, c.grandparent.scale);
    Mat4 p = Pose(c.parent.position, c.parent.rotation, c.parent.scale);
    Mat4 l = Pose(c.child.position, c.child.rotation, c.child.scale);
    ExpectSameMapping(child->GetMatrix(), g * (p * l));
    ExpectSameMapping(child->GetMatrix(false), l);

    // A move along its own axes lands one step along its global z axis, whatever the parents.
    const Vec3 from = child->GetPosition(true);
    const Vec3 along = Transform::Vector(0, 0, 1, child, nullptr);
    child->Move(0, 0, 1);
    ExpectNear(child->GetPosition(true), from + along, 1e-3f);
    // A matrix given in the parent's space is the local matrix.
    child->SetMatrix(l, false);
    ExpectSameMapping(child->GetMatrix(), g * (p * l));

    // Moving the top carries the whole chain along.
    grandparent->Translate(1, 2, 3, true);
    Mat4 moved = Pose(c.grandparent.position + Vec3(1, 2, 3), c.grandparent.rotation,
                      c.grandparent.scale);
    ExpectSameMapping(child->GetMatrix(), moved * (p * l));

    // Leaving the parent keeps the global matrix (uniform scales) and derives local values.
    Mat4 before = child->GetMatrix();
    if (c.parent.scale.x == c.parent.scale.y && c.parent.scale.y == c.parent.scale.z &&
        c.grandparent.scale.x == c.grandparent.scale.y) {
        child->SetParent(nullptr, true);
        ExpectSameMapping(child->GetMatrix(), before, 1e-3f);
        ExpectSameMapping(Pose(child->position, child->rotation, child->scale), before, 1e-3f);
    }
}

// The local values derived from a mirrored global matrix, or under a mirrored parent, build
// that matrix again: moving the entity afterwards keeps it mirrored and turned as it was.
TEST_F(EntityTransform, LocalValuesDerivedFromAMirrorRebuildItsMatrix) {
    struct Case {
        const char* name;
        Pose3 parent;
        Pose3 child;
    } cases[] = {
        {"mirrored child", {{1, 2, 3}, {10, 20, 30}, {1, 1, 1}}, {{1, 0, 2}, {-35, 60, 5}, {-1, 1, 1}}},
        {"mirrored parent", {{1, 2, 3}, {10, 20, 30}, {-2, 2, 2}}, {{1, 0, 2}, {-35, 60, 5}, {1, 1, 1}}},
        {"both mirrored", {{1, 2, 3}, {10, 20, 30}, {1, 1, -1}}, {{1, 0, 2}, {-35, 60, 5}, {1, -3, 1}}},
        {"turned inside out", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {{1, 0, 2}, {-35, 60, 5}, {-1, -1, -1}}},
        {"plain", {{1, 2, 3}, {10, 20, 30}, {2, 2, 2}}, {{1, 0, 2}, {-35, 60, 5}, {1, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = new TestEntity("parent");
        auto* child = new TestEntity("child");
        for (auto [e, pose] : {std::pair{parent, c.parent}, std::pair{child, c.child}}) {
            e->SetScale(pose.scale);
            e->SetRotation(pose.rotation);
            e->SetPosition(pose.position);
        }
        child->SetParent(parent, true);
        const Mat4 placed = child->GetMatrix();
        child->Move(0.5f, 0, 0), child->Move(-0.5f, 0, 0);
        ExpectSameMapping(child->GetMatrix(), placed, 1e-3f);
        child->SetParent(nullptr, true);
        child->Move(0.5f, 0, 0), child->Move(-0.5f, 0, 0);
        ExpectSameMapping(child->GetMatrix(), placed, 1e-3f);
        child->SetMatrix(placed, true);
        child->Move(0.5f, 0, 0), child->Move(-0.5f, 0, 0);
        ExpectSameMapping(child->GetMatrix(), placed, 1e-3f);
        child->SetMatrix(Mat4(), true);
        child->SetMatrix(placed, false);
        child->Move(0.5f, 0, 0), child->Move(-0.5f, 0, 0);
        ExpectSameMapping(child->GetMatrix(), placed, 1e-3f);
        child->Release();
        parent->Release();
    }
}

// A turn of a mirrored entity, or of one scaled negatively on two axes, is the turn its unsigned
// twin makes, with the signs kept: about its own axes it turns its local rotation, about the
// world's it turns its global matrix.
TEST_F(EntityTransform, NegativeScalesTurnAsTheirUnsignedTwins) {
    const struct {
        const char* name;
        Vec3 parentscale, scale;
    } cases[] = {
        {"plain", {1, 1, 1}, {1, 1, 1}},
        {"mirrored", {1, 1, 1}, {-1, 1, 1}},
        {"mirrored and stretched", {1, 1, 1}, {1, 2, -1}},
        {"turned over", {1, 1, 1}, {-1, -1, 1}},
        {"under a mirrored parent", {2, -2, 2}, {1, 1, 1}},
        {"both mirrored", {-1, 1, 1}, {1, 1, -1}},
    };
    for (const auto& c : cases) {
        for (bool global : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (global ? ", global" : ", local"));
            auto* parent = new TestEntity("parent");
            parent->SetRotation(0, 30, 0);
            parent->SetScale(c.parentscale);
            auto* child = new TestEntity("child");
            child->SetParent(parent, false);
            child->SetPosition(1, 2, 3);
            child->SetRotation(10, 20, 0);
            child->SetScale(c.scale);
            const Mat4 before = child->GetMatrix();
            child->Turn(0, 10, 0, global);
            auto* twin = new TestEntity("twin");
            twin->SetRotation(10, 20, 0);
            twin->Turn(0, 10, 0);
            if (global) {
                Mat4 turn;
                turn.MakeRotation(Quat(Vec3(0, 10, 0)));
                Mat4 want = turn * before;
                want.t = before.t;
                ExpectSameMapping(child->GetMatrix(), want);
            } else {
                Mat4 want;
                want.MakeTransform(Vec3(1, 2, 3), twin->quat, c.scale);
                ExpectSameMapping(child->GetMatrix(false), want);
            }
            ExpectNear(child->scale, c.scale);
            twin->Release();
            child->Release();
            parent->Release();
        }
    }
}

// Aligned to a direction, at once or part of the way, a negatively scaled entity takes the turn
// its unsigned twin takes, and keeps its scale.
TEST_F(EntityTransform, NegativeScalesAlignAsTheirUnsignedTwins) {
    auto* parent = new TestEntity("parent");
    parent->SetRotation(0, 30, 0);
    for (Vec3 scale : {Vec3(-1, 1, 1), Vec3(1, -2, 1), Vec3(1, 1, -1), Vec3(-1, -1, 1)}) {
        for (int axis : {0, 1, 2}) {
            for (float rate : {1.0f, 0.5f}) {
                SCOPED_TRACE(scale.ToString() + " axis " + std::to_string(axis) + " rate " +
                             std::to_string(rate));
                Entity* entities[2] = {new TestEntity("signed"), new TestEntity("twin")};
                for (Entity* e : entities) {
                    e->SetParent(parent, false);
                    e->SetRotation(10, 20, 30);
                    e->AlignToVector(1, 2, 3, axis, rate);
                }
                Entity* twin = entities[1];
                Entity* entity = entities[0];
                entity->SetScale(scale);
                entity->SetRotation(10, 20, 30);
                entity->AlignToVector(1, 2, 3, axis, rate);
                Mat4 want;
                want.MakeTransform(Vec3(0, 0, 0), twin->quat, scale);
                ExpectSameMapping(entity->GetMatrix(false), want);
                ExpectNear(entity->scale, scale);
                for (Entity* e : entities) e->Release();
            }
        }
    }
    parent->Release();
}

// Aligned at once by any of its axes while one axis of its own is scaled to nothing, an entity
// takes the turn its twin of the full size takes, mirrored or not.
TEST_F(EntityTransform, AlignsWhileAnAxisIsScaledToNothingAreKept) {
    const struct {
        Vec3 parentscale, scale;
    } cases[] = {
        {{1, 1, 1}, {1, 0, 1}},  {{1, 1, 1}, {0, 2, 1}},   {{1, 1, 1}, {1, 1, 0}},
        {{1, 1, 1}, {-1, 0, 1}}, {{-1, 1, 1}, {-1, 0, 1}},
    };
    for (const auto& c : cases) {
        for (int axis : {0, 1, 2}) {
            Vec3 scale = c.scale;
            SCOPED_TRACE(scale.ToString() + " axis " + std::to_string(axis));
            auto* parent = new TestEntity("parent");
            parent->SetRotation(0, 30, 0);
            parent->SetScale(c.parentscale);
            Entity* entities[2] = {new TestEntity("e"), new TestEntity("twin")};
            const Vec3 back(scale.x < 0 ? -1.0f : 1.0f, scale.y == 0 ? 1.0f : scale.y, 1);
            entities[0]->SetScale(scale);
            entities[1]->SetScale(back);
            for (Entity* e : entities) {
                e->SetParent(parent, false);
                e->SetRotation(10, 20, 30);
                e->AlignToVector(1, 2, 3, axis);
            }
            entities[0]->SetScale(back);
            ExpectSameMapping(entities[0]->GetMatrix(), entities[1]->GetMatrix());
            for (Entity* e : entities) e->Release();
            parent->Release();
        }
    }
}

// A turned parent of the given scale, and two turned children of the same scale under it.
TestEntity* ParentOfTwins(const Vec3& parentscale, const Vec3& scale, Entity* (&twins)[2]) {
    auto* parent = new TestEntity("parent");
    parent->SetRotation(20, 70, -10);
    parent->SetScale(parentscale);
    for (Entity*& e : twins) {
        e = new TestEntity("twin");
        e->SetParent(parent, false);
        e->SetRotation(10, -30, 50);
        e->SetScale(scale);
    }
    return parent;
}

// Aligned by its x or y axis under a mirrored parent, an entity keeps its shape and turns that
// axis where its twin aligned by z turns z.
TEST_F(EntityTransform, AlignsByXOrYUnderAMirroredParentKeepTheShape) {
    const Vec3 direction = Vec3(2.4f, 2.7f, 0.5f).Normalize();
    for (Vec3 parentscale : {Vec3(0.5f, -0.5f, 0.5f), Vec3(-1, 1, 1), Vec3(-1, -1, -1)}) {
        for (Vec3 scale : {Vec3(1, 1, 1), Vec3(2, 1, 1), Vec3(1, -1, -1), Vec3(-1, 0, 1)}) {
            for (int axis : {0, 1}) {
                for (float rate : {1.0f, 0.5f}) {
                    SCOPED_TRACE(parentscale.ToString() + " / " + scale.ToString() + " axis " +
                                 std::to_string(axis) + " rate " + std::to_string(rate));
                    Entity* entities[2];
                    TestEntity* parent = ParentOfTwins(parentscale, scale, entities);
                    entities[0]->AlignToVector(direction, axis, rate);
                    entities[1]->AlignToVector(direction, 2, rate);
                    const Mat4 m = entities[0]->GetMatrix();
                    const Vec3 rows[3] = {m.i.xyz(), m.j.xyz(), m.k.xyz()};
                    for (int n = 0; n < 3; ++n) {
                        EXPECT_NEAR(rows[n].Length(), std::fabs(parentscale.x * scale[n]), 1e-4f);
                        EXPECT_NEAR(rows[n].Dot(rows[(n + 1) % 3]), 0, 1e-4f);
                    }
                    if (rate == 1 && scale[axis] != 0) {
                        const Vec3 z = entities[1]->GetMatrix().k.xyz().Normalize();
                        ExpectNear(rows[axis].Normalize() * std::copysign(1.0f, scale[axis]),
                                   z * std::copysign(1.0f, scale.z));
                    }
                    for (Entity* e : entities) e->Release();
                    parent->Release();
                }
            }
        }
    }
}

// A global rotation given as a quaternion lands as the same one given as angles, under a
// mirrored parent too, whose rows hold no rotation to carry a quaternion through.
TEST_F(EntityTransform, AGlobalQuaternionLandsAsItsAngles) {
    const Vec3 angles(30, 40, 50);
    for (Vec3 parentscale : {Vec3(2, 2, 2), Vec3(-1, -1, -1), Vec3(-1, 1, 1), Vec3(0.5f, -0.5f, 0.5f)}) {
        for (Vec3 scale : {Vec3(1, 1, 1), Vec3(0.5f, 0.5f, -0.5f)}) {
            SCOPED_TRACE(parentscale.ToString() + " / " + scale.ToString());
            Entity* entities[2];
            TestEntity* parent = ParentOfTwins(parentscale, scale, entities);
            entities[0]->SetRotation(Quat(angles), true);
            entities[1]->SetRotation(angles, true);
            const Quat q = entities[0]->quat;
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4f);
            ExpectSameMapping(entities[0]->GetMatrix(), entities[1]->GetMatrix());
            for (Entity* e : entities) e->Release();
            parent->Release();
        }
    }
}

// Under a mirrored parent a global rotation turns the entity's y and z axes where it names,
// the mirror showing on x, and an alignment, at once or step by step, points the axis it names
// along the direction: the angles were carried through the parent's mirrored rows, which hold
// no rotation, so the entity faced some other way.
TEST_F(EntityTransform, GlobalTurnsUnderAMirroredParentFaceWhereTheyAreTold) {
    const Vec3 angles(30, 40, 50);
    Mat4 turn;
    turn.MakeRotation(Quat(angles));
    const Vec3 direction = Vec3(2.4f, 2.7f, 0.5f).Normalize();
    for (Vec3 parentscale :
         {Vec3(-1, 1, 1), Vec3(1, 1, -1), Vec3(-2, -2, -2), Vec3(0.5f, -0.5f, 0.5f)}) {
        for (Vec3 scale : {Vec3(1, 1, 1), Vec3(1, -2, 1)}) {
            SCOPED_TRACE(parentscale.ToString() + " / " + scale.ToString());
            // An axis of the entity's matrix with the sign of its own scale taken out.
            auto axis = [&](Entity* e, int n) {
                const Mat4 m = e->GetMatrix();
                const Vec3 rows[3] = {m.i.xyz(), m.j.xyz(), m.k.xyz()};
                return rows[n].Normalize() * std::copysign(1.0f, scale[n]);
            };
            Entity* entities[2];
            TestEntity* parent = ParentOfTwins(parentscale, scale, entities);
            entities[0]->SetRotation(angles, true);
            ExpectNear(axis(entities[0], 1), turn.j.xyz());
            ExpectNear(axis(entities[0], 2), turn.k.xyz());
            for (int n : {0, 1, 2}) {
                SCOPED_TRACE("axis " + std::to_string(n));
                entities[0]->AlignToVector(direction, n);
                ExpectNear(axis(entities[0], n), direction);
                entities[1]->SetRotation(10, -30, 50);
                for (int step = 0; step < 40; ++step)
                    entities[1]->AlignToVector(direction, n, 0.5f);
                ExpectNear(axis(entities[1], n), direction);
            }
            for (Entity* e : entities) e->Release();
            parent->Release();
        }
    }
}

// The global rotation of a mirrored entity is the one it was given: a root's is its own, and
// one given in world space under a mirrored parent reads back. The mirrored rows were read as
// they were, where no rotation can be read, and gave angles of some other pose.
TEST_F(EntityTransform, MirroredEntitiesReadBackTheirGlobalRotation) {
    const Vec3 angles(10, 30, 20);
    for (Vec3 scale :
         {Vec3(-1, 1, 1), Vec3(1, -1, 1), Vec3(1, 1, -1), Vec3(-1, -1, -1), Vec3(-2, 0.5f, 1)}) {
        SCOPED_TRACE(scale.ToString());
        auto* root = new TestEntity("root");
        root->SetRotation(angles);
        root->SetScale(scale);
        ExpectNear(root->GetRotation(true), angles, 1e-3f);
        root->Release();
    }
    for (Vec3 scale : {Vec3(1, 1, 1), Vec3(-1, -1, 1), Vec3(2, 2, 2)}) {
        SCOPED_TRACE("under a mirrored parent, " + scale.ToString());
        Entity* entities[2];
        TestEntity* parent = ParentOfTwins(Vec3(-1, 1, 1), scale, entities);
        entities[0]->SetRotation(angles, true);
        ExpectNear(entities[0]->GetRotation(true), angles, 1e-3f);
        for (Entity* e : entities) e->Release();
        parent->Release();
    }
}

// Turned, aligned, placed or re-parented in world space under a parent scaled unevenly, an
// entity keeps a rotation and its own shape: its local turn was read from the parent's sheared
// rows as no unit quaternion, which left it sheared once the parent's scale was set back.
TEST_F(EntityTransform, GlobalTurnsUnderAnUnevenParentKeepTheShape) {
    const std::pair<const char*, void (*)(Entity*, Entity*)> changes[] = {
        {"global quaternion",
         [](Entity* e, Entity*) { e->SetRotation(Quat(Vec3(30, 40, 50)), true); }},
        {"aligned by x", [](Entity* e, Entity*) { e->AlignToVector(Vec3(1, 2, 3), 0); }},
        {"re-parented in place",
         [](Entity* e, Entity* parent) {
             e->SetParent(nullptr, true);
             e->SetRotation(30, 40, 50);
             e->SetParent(parent, true);
         }},
        {"global matrix",
         [](Entity* e, Entity*) {
             e->SetMatrix(Pose(Vec3(1, 2, 3), Vec3(30, 40, 50), Vec3(1, 1, 1)), true);
         }},
    };
    for (const auto& [name, change] : changes) {
        for (Vec3 parentscale : {Vec3(2, 0.5f, 1), Vec3(1, 1, 3)}) {
            SCOPED_TRACE(std::string(name) + " under " + parentscale.ToString());
            Entity* entities[2];
            TestEntity* parent = ParentOfTwins(parentscale, Vec3(1, 1, 1), entities);
            change(entities[0], parent);
            const Quat q = entities[0]->quat;
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4f);
            parent->SetScale(1, 1, 1);
            const Mat4 m = entities[0]->GetMatrix();
            const Vec3 rows[3] = {m.i.xyz(), m.j.xyz(), m.k.xyz()};
            for (int n = 0; n < 3; ++n) {
                EXPECT_NEAR(rows[n].Length(), std::fabs(entities[0]->scale[n]), 1e-4f);
                EXPECT_NEAR(rows[n].Normalize().Dot(rows[(n + 1) % 3].Normalize()), 0, 1e-4f);
            }
            for (Entity* e : entities) e->Release();
            parent->Release();
        }
    }
}

// The global turn read from a negatively scaled entity, as angles or as a quaternion, is the one
// that set back globally keeps its pose: the rows carry the scale's signs, where no turn is read.
TEST_F(EntityTransform, GlobalTurnsReadFromNegativeScalesSetBackUnchanged) {
    for (Vec3 scale : {Vec3(-1, 1, 1), Vec3(1, -2, 1), Vec3(-1, -1, 1), Vec3(0.5f, 0.5f, -0.5f)}) {
        for (bool child : {false, true}) {
            SCOPED_TRACE(scale.ToString() + (child ? " child" : " root"));
            auto* parent = new TestEntity("parent");
            parent->SetRotation(-20, 50, 10);
            auto* entity = new TestEntity("e");
            if (child) entity->SetParent(parent, false);
            entity->SetScale(scale);
            entity->SetRotation(10, 20, 30);
            const Mat4 placed = entity->GetMatrix(true);
            const Quat q = entity->GetQuaternion(true);
            EXPECT_NEAR(q.Dot(q), 1, 1e-4f);
            entity->SetRotation(entity->GetRotation(true), true);
            ExpectSameMapping(entity->GetMatrix(true), placed, 1e-3f);
            entity->SetRotation(q, true);
            ExpectSameMapping(entity->GetMatrix(true), placed, 1e-3f);
            entity->Release();
            parent->Release();
        }
    }
}

TEST_P(HierarchyTable, GlobalSettersLandInWorldSpace) {
    const HierarchyCase& c = GetParam();
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    parent->SetScale(c.parent.scale);
    parent->SetRotation(c.parent.rotation);
    parent->SetPosition(c.parent.position);

    child->SetPosition(Vec3(7, -3, 2), true);
    ExpectNear(child->GetPosition(true), Vec3(7, -3, 2), 1e-3f);
    ExpectNear(Transform::Point(child->position, parent, nullptr), Vec3(7, -3, 2), 1e-3f);

    child->Translate(1, 0, 0, true);
    ExpectNear(child->GetPosition(true), Vec3(8, -3, 2), 1e-3f);

    if (c.parent.scale.x == c.parent.scale.y && c.parent.scale.y == c.parent.scale.z) {
        child->SetRotation(Vec3(10, 20, 30), true);
        ExpectNear(child->GetRotation(true), Vec3(10, 20, 30), 1e-2f);
        child->SetRotation(Quat(Vec3(-35, 60, 5)), true);
        ExpectNear(child->GetRotation(true), Vec3(-35, 60, 5), 1e-2f);
        // Turning about the world axes adds to the global yaw of an upright entity.
        child->SetRotation(Vec3(0, 20, 0), true);
        child->Turn(0, 15, 0, true);
        ExpectNear(child->GetRotation(true), Vec3(0, 35, 0), 1e-2f);
        // Turning about its own axes too, for a single axis.
        child->Turn(0, 10, 0);
        ExpectNear(child->GetRotation(true), Vec3(0, 45, 0), 1e-2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HierarchyTable, ::testing::ValuesIn(hierarchyCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ' || ch == '-') ch = '_';
                             }
                             return name;
                         });

TEST_F(EntityTransform, QuaternionPathMeetsTheMatrixPathWithYawNegated) {
    auto* entity = new TestEntity("e");
    const Vec3 angles[] = {{10, 20, 30}, {50, 20, 30}, {80, -40, 25}, {-35, 60, 5}};
    for (const Vec3& a : angles) {
        entity->SetRotation(a);
        Mat4 matrixPath;
        matrixPath.SetRotation(a.x, -a.y, a.z);
        ExpectSameMapping(entity->GetMatrix(), matrixPath);
        ExpectNear(entity->GetRotation(true), a, 1e-3f);
        // A positive yaw turns +z towards +x.
        entity->SetRotation(0, 90, 0);
        ExpectNear(entity->GetMatrix() * Vec3(0, 0, 1), Vec3(1, 0, 0));
    }
}

TEST_F(EntityTransform, ChildOfTurnedParentPlacedGlobally) {
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    parent->SetPosition(10, 0, 0);
    parent->SetRotation(0, 90, 0);
    child->SetParent(parent);
    child->SetPosition(0, 0, 1, true);
    ExpectNear(child->GetPosition(true), Vec3(0, 0, 1));
    ExpectNear(child->GetPosition(), Vec3(-1, 0, -10));
}

TEST_F(EntityTransform, RotationKeepsLocalAnglesAndReducesGlobalOnes) {
    auto* entity = new TestEntity("e");
    const std::vector<std::pair<Vec3, Vec3>> cases = {{Vec3(400, 0, 0), Vec3(40, 0, 0)},
                                                      {Vec3(0, 400, 0), Vec3(0, 40, 0)},
                                                      {Vec3(0, 0, 400), Vec3(0, 0, 40)}};
    for (const auto& [given, reduced] : cases) {
        entity->SetRotation(given);
        EXPECT_EQ(entity->GetRotation(), given);
        entity->SetRotation(given, true);
        ExpectNear(entity->GetRotation(), reduced, 1e-3f);
    }
}

TEST_F(EntityTransform, ZeroMovesAndTurnsDoNothing) {
    auto* entity = new TestEntity("e");
    entity->AddHook(Hook::UpdateMatrix, HookOf(&RecordUpdateMatrix));
    entity->Move(0, 0, 0);
    entity->Turn(0, 0, 0);
    entity->Move(0, 0, 0, true);
    entity->Turn(0, 0, 0, true);
    EXPECT_TRUE(Trace().empty());
    entity->Move(1, 0, 0);
    EXPECT_EQ(Trace(), (Lines{"e:UpdateMatrix"}));
}

TEST_F(EntityTransform, MoveFollowsOwnAxes) {
    auto* entity = new TestEntity("e");
    entity->SetScale(2);
    entity->SetRotation(0, 90, 0);
    entity->Move(0, 0, 1);
    ExpectNear(entity->GetPosition(true), Vec3(2, 0, 0));
    entity->Move(0, 0, 1, true);
    ExpectNear(entity->GetPosition(true), Vec3(3, 0, 0));
    entity->SetRotation(0, 0, 0);
    entity->Move(0, 0, 1, true);
    ExpectNear(entity->GetPosition(true), Vec3(3, 0, 1));
    // A global move goes the whole length of the offset, not one unit of its direction.
    entity->Move(0, 3, 4, true);
    ExpectNear(entity->GetPosition(true), Vec3(3, 3, 5));
}

TEST_F(EntityTransform, LockedMatrixIgnoresSettersButNotMoves) {
    auto* entity = new TestEntity("e");
    entity->LockMatrix();
    entity->SetPosition(1, 2, 3);
    EXPECT_EQ(entity->position, Vec3(1, 2, 3));
    EXPECT_EQ(entity->GetPosition(true), Vec3(0, 0, 0));
    entity->SetRotation(0, 90, 0);
    entity->SetScale(3);
    EXPECT_EQ(entity->GetScale(true), Vec3(1, 1, 1));
    entity->Move(0, 0, 1);
    EXPECT_TRUE(entity->matrixlocked);
    ExpectNear(entity->GetPosition(true), Vec3(1, 2, 4));
    ExpectNear(entity->GetScale(true), Vec3(3, 3, 3));
    entity->UnlockMatrix();
    EXPECT_FALSE(entity->matrixlocked);
    // Unlocking rebuilds the matrix even when nothing changed meanwhile.
    entity->LockMatrix();
    entity->AddHook(Hook::UpdateMatrix, HookOf(&RecordUpdateMatrix));
    Trace().clear();
    entity->UnlockMatrix();
    EXPECT_EQ(Trace(), (Lines{"e:UpdateMatrix"}));
}

TEST_F(EntityTransform, ChildrenWithMassStayBehind) {
    auto* parent = new TestEntity("parent");
    auto* light = new TestEntity("light");
    auto* heavy = new TestEntity("heavy");
    light->SetParent(parent);
    heavy->SetParent(parent);
    heavy->mass = 1;
    parent->SetPosition(0, 5, 0);
    EXPECT_EQ(light->GetPosition(true), Vec3(0, 5, 0));
    EXPECT_EQ(heavy->GetPosition(true), Vec3(0, 0, 0));
}

TEST_F(EntityTransform, ParentingKeepsGlobalOrLocalValues) {
    auto* p = new TestEntity("p");
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    p->SetPosition(10, 0, 0);
    p->SetRotation(0, 90, 0);
    a->SetPosition(1, 2, 3);
    b->SetPosition(1, 2, 3);
    a->SetParent(p, true);
    b->SetParent(p, false);
    ExpectNear(a->GetPosition(true), Vec3(1, 2, 3));
    EXPECT_EQ(b->GetPosition(), Vec3(1, 2, 3));
    ExpectNear(b->GetPosition(true), Vec3(13, 2, -1));
    // The moved entity's box moved with it.
    ExpectNear(b->GetAABB().center, Vec3(13, 2, -1));
}

// A copy's matrices are what placing each kid of its root, and each kid with mass, below its
// parent works out for the entities below, however deep the tree and wherever its matrices
// came from: a matrix set globally is not what its local values give back, to the last bit.
TEST_F(EntityTransform, ADeepCopyHasTheMatricesPlacingItsKidsWorksOut) {
    auto* root = new Pivot();
    root->SetRotation(5, 10, 15);
    std::vector<Entity*> made{root};
    for (int n = 1; n < 12; ++n) {
        auto* e = new Pivot();
        // A chain, with a side kid every third entity.
        e->SetParent(made[n % 3 == 0 ? n - 2 : n - 1], false);
        e->SetPosition(float(n), 0.5f * n, -1);
        e->SetRotation(10.0f * n, 7.0f * n, 3);
        e->SetScale(1, 1 + 0.25f * n, 0.5f);
        made.push_back(e);
    }
    for (int n : {2, 5, 9}) {
        Mat4 m = made[n]->GetMatrix(true);
        m.t.x += 0.1f, m.t.y += 0.2f, m.t.z += 0.3f;
        made[n]->SetMatrix(m, true);
    }
    made[4]->SetMass(1);
    made[7]->SetMass(2);
    Entity* copy = root->Copy(true);
    std::vector<Entity*> copied;
    std::function<void(Entity*)> gather = [&](Entity* e) {
        copied.push_back(e);
        for (Entity* child : e->kids) gather(child);
    };
    gather(copy);
    ASSERT_EQ(copied.size(), made.size());
    std::vector<Mat4> before;
    for (Entity* e : copied) before.push_back(e->GetMatrix(true));
    for (Entity* e : copied) {
        if (e->parent != copy && (!e->parent || e->GetMass() == 0)) continue;
        Entity* parent = e->parent;
        e->SetParent(nullptr, true);
        e->SetParent(parent, true);
    }
    for (size_t n = 0; n < copied.size(); ++n) {
        const Mat4 after = copied[n]->GetMatrix(true);
        for (auto row : {&Mat4::i, &Mat4::j, &Mat4::k, &Mat4::t}) {
            EXPECT_EQ(std::memcmp(&(before[n].*row).x, &(after.*row).x, 4 * sizeof(float)), 0) << n;
        }
    }
    copy->Release();
    root->Release();
}

// A copy or an instance of a child is a root standing where the child stands: its local values
// are those of its matrix, so its first move starts from there rather than from the child's
// place in its parent's space.
TEST_F(EntityTransform, ACopyOfAChildStaysWhereTheChildStandsWhenMoved) {
    auto* parent = new Pivot();
    parent->SetPosition(10, 2, 0);
    parent->SetRotation(0, 90, 0);
    parent->SetScale(2, 2, 2);
    auto* child = new Pivot();
    child->SetParent(parent, false);
    child->SetPosition(1, 0, 0);
    child->SetRotation(0, 30, 0);
    child->SetScale(0.5f, 0.5f, 0.5f);
    for (bool instance : {false, true}) {
        SCOPED_TRACE(instance ? "instance" : "copy");
        Entity* copy = instance ? child->Instance(false) : child->Copy(false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetParent(), nullptr);
        ExpectSameMapping(copy->GetMatrix(), child->GetMatrix());
        // Local values set back as they read: nothing moves.
        copy->SetPosition(copy->GetPosition(false), false);
        copy->SetRotation(copy->GetRotation(false), false);
        copy->SetScale(copy->GetScale(false));
        ExpectSameMapping(copy->GetMatrix(), child->GetMatrix());
        copy->Move(0, 0, 1);
        ExpectNear(copy->GetPosition(true) - child->GetPosition(true),
                   Transform::Vector(Vec3(0, 0, 1), child, nullptr));
        copy->Release();
    }
    child->Release();
    parent->Release();
}

// Copied children follow the target they were put under. Under a copy of their unevenly scaled
// parent a turned child keeps its own local values, which its global matrix cannot give back;
// under a target elsewhere it takes the values that keep it in place.
TEST_F(EntityTransform, CopiedChildrenFollowTheTargetTheyWerePutUnder) {
    struct Case {
        const char* target;
        float turn;
    };
    for (const Case& c : {Case{"a copy of the parent", 45}, Case{"a pivot elsewhere", 0}}) {
        SCOPED_TRACE(c.target);
        const bool copied = c.turn != 0;
        auto* parent = new Pivot();
        parent->SetScale(1, 3, 0.5f);
        parent->SetRotation(10, 20, 30);
        auto* child = new Pivot();
        child->SetParent(parent, false);
        child->SetPosition(1, 2, 3);
        child->SetRotation(0, c.turn, 0);
        Entity* target = copied ? parent->Copy(false) : new Pivot();
        if (!copied) target->SetPosition(4, 0, 0);
        parent->CopyKids(target, 1);
        ASSERT_EQ(target->CountChildren(), 1);
        Entity* copy = target->GetChild(0);
        ExpectSameMapping(copy->GetMatrix(true), child->GetMatrix(true));
        // Moving the target carries the copy along, unchanged in shape.
        const Mat4 before = copy->GetMatrix(true);
        target->SetPosition(target->GetPosition(true) + Vec3(5, 0, 0), true);
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
            ExpectNear(copy->GetMatrix(true) * p, before * p + Vec3(5, 0, 0));
        }
        target->Release();
        parent->Release();
    }
}

TEST_F(EntityTransform, ParentingErrors) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    auto* c = new TestEntity("c");
    b->SetParent(a);
    c->SetParent(b);
    EXPECT_ENGINE_ERROR(a->SetParent(a), "Cannot parent an entity to itself.");
    EXPECT_ENGINE_ERROR(a->SetParent(c), "Cannot parent an entity to its own descendant.");
    EXPECT_ENGINE_ERROR(a->SetParent(b), "Cannot parent an entity to its own descendant.");
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(c->parent, b);
    c->SetParent(b);
    EXPECT_EQ(b->CountChildren(), 1);
    EXPECT_ENGINE_ERROR(c->GetChild(0), "Child index out of range.");
    EXPECT_ENGINE_ERROR(a->GetChild(-1), "Child index out of range.");
    EXPECT_ENGINE_ERROR(a->GetChild(1), "Child index out of range.");
}

// A loop is found whether the new parent sits far below the entity or the entity's own subtree
// is the long walk: branches beside the entity and entities elsewhere are never below it.
TEST_F(EntityTransform, LoopsFoundThroughLongAndShortBranches) {
    std::map<std::string, Entity*> e;
    for (const char* name : {"r", "a", "b", "c", "d", "f", "g", "h", "lone"}) {
        e[name] = new TestEntity(name);
    }
    // r > a > b > c > d, a > f, r > g > h
    for (auto [child, parent] :
         {std::pair("a", "r"), std::pair("b", "a"), std::pair("c", "b"), std::pair("d", "c"),
          std::pair("f", "a"), std::pair("g", "r"), std::pair("h", "g")}) {
        e[child]->SetParent(e[parent]);
    }
    const struct {
        const char* top;
        const char* entity;
        bool below;
    } cases[] = {{"r", "d", true},  {"r", "h", true},     {"a", "d", true},    {"c", "d", true},
                 {"a", "f", true},  {"b", "f", false},    {"d", "f", false},   {"f", "d", false},
                 {"a", "h", false}, {"g", "d", false},    {"h", "r", false},   {"d", "r", false},
                 {"a", "a", false}, {"lone", "d", false}, {"d", "lone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " over " + c.entity);
        EXPECT_EQ(e[c.top]->IsAncestorOf(e[c.entity]), c.below);
        if (c.below) {
            EXPECT_ENGINE_ERROR(e[c.top]->SetParent(e[c.entity]),
                                "Cannot parent an entity to its own descendant.");
        }
    }
    EXPECT_FALSE(e["r"]->IsAncestorOf(nullptr));
    EXPECT_EQ(e["a"]->parent, e["r"]);
    EXPECT_EQ(e["r"]->parent, nullptr);
}

// Hanging an entity under the bottom of a deep chain looks at the entity's own (empty) subtree,
// not at the whole chain above: two million moves under a chain 50,000 deep take about a second,
// where a walk up the chain each time would take longer than a test run is given.
TEST_F(EntityTransform, ParentingUnderADeepChainDoesNotWalkTheChain) {
    constexpr int Depth = 50000;
    std::vector<Entity*> chain;
    for (int n = 0; n < Depth; ++n) {
        auto* entity = new TestEntity();
        if (n > 0) entity->SetParent(chain.back(), false);
        chain.push_back(entity);
    }
    auto* leaf = new TestEntity();
    for (int n = 0; n < 2000000; ++n) leaf->SetParent(chain[Depth - 1 - n % 2], false);
    EXPECT_EQ(leaf->parent, chain[Depth - 2]);
    EXPECT_EQ(chain[Depth - 2]->CountChildren(), 2);
    EXPECT_ENGINE_ERROR(chain[0]->SetParent(leaf),
                        "Cannot parent an entity to its own descendant.");
    // Let go from the bottom up: each entity then goes without children to carry.
    leaf->Release();
    while (!chain.empty()) {
        chain.back()->Release();
        chain.pop_back();
    }
}

TEST_F(EntityTransform, ChildrenCountFromTheNewest) {
    auto* p = new TestEntity("p");
    Entity* kids[3];
    for (auto*& kid : kids) {
        kid = new TestEntity("kid");
        kid->SetParent(p);
    }
    EXPECT_EQ(p->GetChild(0), kids[2]);
    EXPECT_EQ(p->GetChild(2), kids[0]);
}

// Children found by index go on from the one found last: every insertion, removal and move in
// between must leave the same child at each index as a count from the front.
TEST_F(EntityTransform, ChildrenByIndexFollowEveryChange) {
    auto* p = new TestEntity("p");
    auto* other = new TestEntity("other");
    std::vector<Entity*> pool;
    for (int n = 0; n < 12; ++n) pool.push_back(new TestEntity("kid"));
    unsigned seed = 7;
    auto next = [&](int below) { return int((seed = seed * 1103515245u + 12345u) >> 16) % below; };
    for (int step = 0; step < 3000; ++step) {
        Entity* kid = pool[next(int(pool.size()))];
        switch (next(4)) {
            case 0: kid->SetParent(p); break;
            case 1: kid->SetParent(next(2) ? other : nullptr); break;
            default: {
                if (p->kids.empty()) break;
                // Mostly neighbours of the last index, as walks ask for them.
                const int count = p->CountChildren();
                const int index = next(3)
                                      ? std::clamp(p->childcursorindex + next(3) - 1, 0, count - 1)
                                      : next(count);
                ASSERT_EQ(p->GetChild(index), *std::next(p->kids.begin(), index)) << step;
            }
        }
    }
}

TEST_F(EntityTransform, AlignToVector) {
    auto* entity = new TestEntity("e");
    entity->AlignToVector(0, 0, 1);
    ExpectNear(entity->GetRotation(), Vec3(0, 0, 0));

    auto* reference = new TestEntity("r");
    Vec3 d = Vec3(1, 2, 3).Normalize();
    entity->AlignToVector(d);
    float pitch = -Math::ATan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    float yaw = Math::ATan2(d.x, d.z);
    reference->SetRotation(pitch, yaw, 0, true);
    ExpectSameMapping(entity->GetMatrix(), reference->GetMatrix());
    ExpectNear(entity->GetMatrix() * Vec3(0, 0, 1), d);

    // The y axis points along the direction.
    entity->AlignToVector(d, 1);
    Vec3 j = entity->GetMatrix() * Vec3(0, 1, 0);
    ExpectNear(j, d, 1e-3f);

    // Half-way turns from the current orientation.
    entity->SetRotation(0, 0, 0);
    entity->AlignToVector(1, 0, 0, 2, 0.5);
    ExpectNear(entity->GetRotation(true), Vec3(0, 45, 0), 1e-2f);
    // A quarter of the way from where it faces, not from the direction.
    entity->SetRotation(0, 0, 0);
    entity->AlignToVector(1, 0, 0, 2, 0.25);
    ExpectNear(entity->GetRotation(true), Vec3(0, 22.5f, 0), 1e-2f);

    auto* target = new TestEntity("t");
    target->SetPosition(0, 0, -5);
    entity->Point(target);
    ExpectNear(entity->GetMatrix() * Vec3(0, 0, 1), Vec3(0, 0, -1), 1e-3f);
}

// An entity turned towards a target at a rate once while either stood at no number, or while it
// was scaled to nothing, turns from a rotation of numbers once both stand somewhere again.
TEST_F(EntityTransform, TurnsAtARateRecoverFromATurnThatWasNoNumber) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        void (*spoil)(Entity* self, Entity* target, float bad);
    };
    const Case cases[] = {
        {"target at NaN", [](Entity*, Entity* t, float bad) { t->SetPosition(bad, 0, 0); }},
        {"itself at NaN", [](Entity* e, Entity*, float bad) { e->SetPosition(bad, 0, 0); }},
        {"itself scaled to nothing", [](Entity* e, Entity*, float) { e->SetScale(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* entity = new TestEntity("e");
        auto* target = new TestEntity("t");
        target->SetPosition(5, 0, 0);
        c.spoil(entity, target, nan);
        entity->Point(target, 2, 0.5f);
        target->SetPosition(5, 0, 0);
        entity->SetPosition(0, 0, 0);
        entity->SetScale(1);
        for (int n = 0; n < 30; ++n) entity->Point(target, 2, 0.5f);
        ExpectNear(entity->GetRotation(true), Vec3(0, 90, 0), 1e-2f);
        entity->Release();
        target->Release();
    }
}

// An entity moved, turned, placed or re-parented while it or its parent is scaled to nothing
// keeps local values of numbers, and so comes back whole once the scales are set back.
TEST_F(EntityTransform, ChangesWhileScaledToNothingLeaveNoNaN) {
    struct Case {
        const char* name;
        void (*change)(Entity* entity, Entity* other);
    };
    const Case changes[] = {
        {"Move", [](Entity* e, Entity*) { e->Move(1, 2, 3); }},
        {"global Move", [](Entity* e, Entity*) { e->Move(1, 2, 3, true); }},
        {"Turn", [](Entity* e, Entity*) { e->Turn(10, 20, 30); }},
        {"global Turn", [](Entity* e, Entity*) { e->Turn(10, 20, 30, true); }},
        {"global SetPosition", [](Entity* e, Entity*) { e->SetPosition(4, 5, 6, true); }},
        {"global Translate", [](Entity* e, Entity*) { e->Translate(1, 0, 0, true); }},
        {"global SetRotation", [](Entity* e, Entity*) { e->SetRotation(10, 20, 30, true); }},
        {"global quaternion",
         [](Entity* e, Entity*) { e->SetRotation(Quat(Vec3(10, 20, 30)), true); }},
        {"global SetQuaternion",
         [](Entity* e, Entity*) { e->SetQuaternion(Quat(Vec3(10, 20, 30)), true); }},
        {"global SetMatrix", [](Entity* e, Entity*) { e->SetMatrix(Mat4(), true); }},
        {"Point along x", [](Entity* e, Entity* o) { e->Point(o, 0); }},
        {"AlignToVector y", [](Entity* e, Entity*) { e->AlignToVector(1, 1, 0, 1); }},
        {"SetParent keeping the place", [](Entity* e, Entity* o) { e->SetParent(o, true); }},
    };
    Vec3 scales[] = {Vec3(0, 0, 0), Vec3(0, 1, 1), Vec3(1, 1, 0)};
    for (bool parentscaled : {false, true}) {
        for (Vec3& s : scales) {
            for (const Case& c : changes) {
                SCOPED_TRACE(std::string(c.name) +
                             (parentscaled ? " under a parent scaled " : " scaled ") +
                             s.ToString());
                auto* parent = new TestEntity("p");
                parent->SetPosition(1, 2, 3);
                parent->SetRotation(0, 30, 0);
                auto* entity = new TestEntity("e");
                entity->SetParent(parent, false);
                entity->SetRotation(10, 20, 30);
                auto* other = new TestEntity("o");
                other->SetPosition(5, 5, 5);
                Entity* scaled = parentscaled ? static_cast<Entity*>(parent) : entity;
                scaled->SetScale(s);
                c.change(entity, other);
                // Re-parented keeping its place, the entity took the zero scale as its own.
                scaled->SetScale(1);
                entity->SetScale(1);
                EXPECT_TRUE(entity->GetPosition().IsFinite()) << entity->GetPosition().ToString();
                EXPECT_TRUE(entity->GetRotation().IsFinite()) << entity->GetRotation().ToString();
                EXPECT_TRUE(entity->GetQuaternion().IsFinite());
                EXPECT_TRUE(entity->GetPosition(true).IsFinite());
                EXPECT_TRUE(entity->GetRotation(true).IsFinite());
                entity->Release();
                other->Release();
                parent->Release();
            }
        }
    }
}

// A locked matrix is not rebuilt after a turn: rows scaled to nothing must not leave it NaN, nor
// the children placed under it meanwhile.
TEST_F(EntityTransform, TurnsOfALockedMatrixScaledToNothingLeaveNoNaN) {
    struct Case {
        const char* name;
        void (*change)(Entity* entity, Entity* other);
    };
    const Case changes[] = {
        {"global Turn", [](Entity* e, Entity*) { e->Turn(10, 20, 30, true); }},
        {"AlignToVector z", [](Entity* e, Entity*) { e->AlignToVector(1, 1, 0, 2); }},
        {"AlignToVector x at half rate",
         [](Entity* e, Entity*) { e->AlignToVector(1, 1, 0, 0, 0.5f); }},
        {"Point along y at half rate", [](Entity* e, Entity* o) { e->Point(o, 1, 0.5f); }},
    };
    for (Vec3 s : {Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 1, 1)}) {
        for (const Case& c : changes) {
            SCOPED_TRACE(std::string(c.name) + " scaled " + s.ToString());
            auto* entity = new TestEntity("e");
            entity->SetPosition(1, 2, 3);
            entity->SetRotation(10, 20, 30);
            entity->SetScale(s);
            auto* child = new TestEntity("c");
            child->SetParent(entity, false);
            auto* other = new TestEntity("o");
            other->SetPosition(5, 5, 5);
            entity->LockMatrix();
            c.change(entity, other);
            Mat4 m = entity->GetMatrix(true);
            for (const Vec4* row : {&m.i, &m.j, &m.k, &m.t}) {
                EXPECT_TRUE(row->xyz().IsFinite() && std::isfinite(row->w)) << m.ToString();
            }
            child->SetPosition(1, 1, 1);
            EXPECT_TRUE(child->GetPosition(true).IsFinite()) << child->GetPosition(true).ToString();
            entity->UnlockMatrix();
            entity->Release();
            other->Release();
        }
    }
}

// Turned about its own axes while it or its parent is scaled to nothing, an entity turns its local
// rotation as its unscaled twin does.
TEST_F(EntityTransform, TurnsWhileScaledToNothingAreKept) {
    for (bool parentscaled : {false, true}) {
        for (Vec3 scale : {Vec3(1, 0, 1), Vec3(0, 0, 0), Vec3(-1, 0, 1)}) {
            SCOPED_TRACE(scale.ToString() + (parentscaled ? " on the parent" : ""));
            auto* parent = new TestEntity("p");
            parent->SetRotation(0, 30, 0);
            auto* entity = new TestEntity("e");
            entity->SetParent(parent, false);
            entity->SetRotation(10, 20, 0);
            (parentscaled ? static_cast<Entity*>(parent) : entity)->SetScale(scale);
            entity->Turn(0, 10, 0);
            auto* twin = new TestEntity("twin");
            twin->SetRotation(10, 20, 0);
            twin->Turn(0, 10, 0);
            ExpectNear(entity->GetRotation(), twin->GetRotation(), 1e-3f);
            twin->Release();
            entity->Release();
            parent->Release();
        }
    }
}

// Turned about the world's axes while an axis of its own is scaled to nothing, an entity takes the
// turn its twin of the full size takes, mirrored or not, under a mirror or not.
TEST_F(EntityTransform, WorldTurnsWhileAnAxisIsScaledToNothingAreKept) {
    const struct {
        Vec3 scale, back;
    } cases[] = {
        {{1, 0, 1}, {1, 1, 1}},
        {{0, 2, 1}, {1, 2, 1}},
        {{-1, 0, 1}, {-1, 1, 1}},
        {{1, -1, 0}, {1, -1, 1}},
    };
    for (Vec3 parentscale : {Vec3(1, 1, 1), Vec3(-1, 1, 1)}) {
        for (const auto& c : cases) {
            Vec3 scale = c.scale;
            SCOPED_TRACE(scale.ToString() + " under " + parentscale.ToString());
            auto* parent = new TestEntity("p");
            parent->SetRotation(0, 30, 0);
            parent->SetScale(parentscale);
            Entity* entities[2] = {new TestEntity("e"), new TestEntity("twin")};
            for (Entity* e : entities) {
                e->SetParent(parent, false);
                e->SetRotation(10, 20, 0);
            }
            entities[0]->SetScale(c.scale);
            entities[1]->SetScale(c.back);
            for (Entity* e : entities) e->Turn(0, 10, 0, true);
            entities[0]->SetScale(c.back);
            ExpectSameMapping(entities[0]->GetMatrix(), entities[1]->GetMatrix());
            ExpectNear(entities[0]->GetScale(), c.back);
            for (Entity* e : entities) e->Release();
            parent->Release();
        }
    }
}

// A mirrored entity placed in world space under a parent scaled to nothing keeps its local place,
// as an entity that is not mirrored does.
TEST_F(EntityTransform, MirroredPlacesUnderAParentScaledToNothingLeaveNoNaN) {
    const struct {
        const char* name;
        void (*change)(Entity* entity, Entity* parent);
    } changes[] = {
        {"SetParent keeping the place", [](Entity* e, Entity* p) { e->SetParent(p, true); }},
        {"global SetMatrix",
         [](Entity* e, Entity* p) {
             e->SetParent(p, false);
             Mat4 m;
             m.MakeTransform(Vec3(7, 8, 9), Quat(Vec3(0, 40, 0)), Vec3(-1, 1, 1));
             e->SetMatrix(m, true);
         }},
    };
    for (Vec3 scale : {Vec3(0, 0, 0), Vec3(0, 1, 1)}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + " " + scale.ToString());
            auto* parent = new TestEntity("p");
            parent->SetPosition(1, 2, 3);
            parent->SetScale(scale);
            auto* entity = new TestEntity("e");
            entity->SetPosition(4, 5, 6);
            entity->SetRotation(10, 20, 30);
            entity->SetScale(-1, 1, 1);
            c.change(entity, parent);
            parent->SetScale(1);
            ExpectNear(entity->GetPosition(), Vec3(4, 5, 6));
            EXPECT_TRUE(entity->GetRotation().IsFinite()) << entity->GetRotation().ToString();
            EXPECT_TRUE(entity->GetScale().IsFinite()) << entity->GetScale().ToString();
            entity->Release();
            parent->Release();
        }
    }
}

// A local matrix that scales an axis to nothing still gives the rotation of its other rows, and
// one that scales all three gives none: either way the entity comes back turned by numbers.
TEST_F(EntityTransform, ALocalMatrixScaledToNothingKeepsARotation) {
    const struct {
        Vec3 scale;
        Vec3 rotation;
    } cases[] = {
        {Vec3(0, 1, 1), Vec3(10, 20, 30)},
        {Vec3(2, 0, 1), Vec3(10, 20, 30)},
        {Vec3(1, 1, 0), Vec3(10, 20, 30)},
        {Vec3(0, 0, 0), Vec3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        Vec3 scale = c.scale;
        SCOPED_TRACE(scale.ToString());
        auto* entity = new TestEntity("e");
        Mat4 m;
        m.MakeTransform(Vec3(1, 2, 3), Quat(Vec3(10, 20, 30)), c.scale);
        entity->SetMatrix(m, false);
        EXPECT_EQ(entity->GetScale(), c.scale);
        entity->SetScale(1);
        ExpectNear(entity->GetRotation(), c.rotation, 1e-3f);
        ExpectNear(entity->GetRotation(true), c.rotation, 1e-3f);
        ExpectNear(entity->GetPosition(true), Vec3(1, 2, 3));
        entity->Release();
    }
}

// A global matrix that scales an axis to nothing gives the rotation of its other rows, as a local
// one does, to a root entity and to a child alike.
TEST_F(EntityTransform, AGlobalMatrixScaledToNothingKeepsARotation) {
    for (Vec3 scale : {Vec3(0, 1, 1), Vec3(2, 0, 1), Vec3(1, 1, 0)}) {
        for (bool child : {false, true}) {
            SCOPED_TRACE(scale.ToString() + (child ? " under a parent" : " at the root"));
            auto* parent = new TestEntity("p");
            parent->SetPosition(4, 5, 6);
            parent->SetRotation(0, 30, 0);
            auto* entity = new TestEntity("e");
            if (child) entity->SetParent(parent, false);
            Mat4 local;
            local.MakeTransform(Vec3(1, 2, 3), Quat(Vec3(10, 20, 30)), scale);
            entity->SetMatrix(child ? parent->GetMatrix() * local : local, true);
            entity->SetScale(1);
            ExpectNear(entity->GetRotation(), Vec3(10, 20, 30), 1e-3f);
            ExpectNear(entity->GetPosition(), Vec3(1, 2, 3), 1e-3f);
            entity->Release();
            parent->Release();
        }
    }
}

// A root entity placed by a global matrix reads its rotation back from that matrix, through the
// matrix of the rotation and back again for each of the two spaces.
TEST_F(EntityTransform, GlobalMatrixOfARootReadsBackToTheBit) {
    auto* entity = new TestEntity("e");
    unsigned state = 43;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int n = 0; n < 2000; ++n) {
        Quat q(next(-1, 1), next(-1, 1), next(-1, 1), next(-1, 1));
        if (n % 2) q = q.Normalize();
        const Vec3 scale = n % 3 ? Vec3(1, 1, 1) : Vec3(next(0.5f, 2), next(0.5f, 2), 1.0000001f);
        Mat4 m;
        m.MakeTransform(Vec3(next(-9, 9), 2, 3), q, scale);
        entity->SetMatrix(m, true);
        const Quat expected = Mat4::RebuildRotation(Mat4::RebuildRotation(m.GetQuaternion()));
        const Quat quat = entity->GetQuaternion();
        const Vec3 euler = Vec3(expected);
        const Vec3 rotation = entity->GetRotation();
        const Vec3 lengths = m.GetScale();
        const Vec3 scaled = entity->GetScale();
        ASSERT_EQ(std::memcmp(&quat.x, &expected.x, 4 * sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&rotation.x, &euler.x, 3 * sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&scaled.x, &lengths.x, 3 * sizeof(float)), 0) << n;
    }
}

// An entity stands for its global matrix and NULL for world space, on either side, in every
// form of Transform.
TEST_F(EntityTransform, EntityFormsCarryBetweenGlobalMatrices) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    const Mat4 ma = Pose(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 2, 2));
    const Mat4 mb = Pose(Vec3(-4, 5, 0.5f), Vec3(-35, 60, 5), Vec3(1, 3, 0.5f));
    a->SetMatrix(ma);
    b->SetMatrix(mb);
    const Mat4 world;
    const struct {
        Entity *src, *dst;
        const Mat4 &msrc, &mdst;
    } cases[] = {{a, b, a->mat, b->mat},
                 {b, a, b->mat, a->mat},
                 {a, nullptr, a->mat, world},
                 {nullptr, b, world, b->mat},
                 {nullptr, nullptr, world, world}};
    const Vec3 p(0.7f, -1.2f, 2.5f);
    const Quat q(Vec3(10, 20, 30));
    const AABB box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    const Plane plane(0.2f, 0.9f, -0.4f, 1.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.src ? "a" : "world") << " to " << (c.dst ? "b" : "world"));
        ExpectNear(Transform::Point(p, c.src, c.dst), Transform::Point(p, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Point(p.x, p.y, p.z, c.src, c.dst),
                   Transform::Point(p, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Vector(p, c.src, c.dst), Transform::Vector(p, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Vector(p.x, p.y, p.z, c.src, c.dst),
                   Transform::Vector(p, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Normal(p, c.src, c.dst), Transform::Normal(p, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Normal(p.x, p.y, p.z, c.src, c.dst),
                   Transform::Normal(p, c.msrc, c.mdst), 0);
        const Vec3 euler(30, 200, -50);
        ExpectNear(Transform::Rotation(euler, c.src, c.dst),
                   Transform::Rotation(euler, c.msrc, c.mdst), 0);
        ExpectNear(Transform::Rotation(30, 200, -50, c.src, c.dst),
                   Transform::Rotation(euler, c.msrc, c.mdst), 0);
        const Quat r = Transform::Rotation(q, c.src, c.dst),
                   rm = Transform::Rotation(q, c.msrc, c.mdst);
        EXPECT_EQ(std::memcmp(&r.x, &rm.x, 4 * sizeof(float)), 0);
        const Plane t = Transform::Plane(plane, c.src, c.dst),
                    tm = Transform::Plane(plane, c.msrc, c.mdst);
        EXPECT_EQ(std::memcmp(&t.a, &tm.a, 4 * sizeof(float)), 0);
        for (bool exact : {false, true}) {
            const AABB e = Transform::AABB(box, c.src, c.dst, exact);
            // NULL skips its step here: an identity matrix would still square the box.
            const AABB m =
                Transform::AABB(box, c.src ? &c.msrc : nullptr, c.dst ? &c.mdst : nullptr, exact);
            ExpectNear(e.min, m.min, 0);
            ExpectNear(e.max, m.max, 0);
        }
    }
    // The worked cases: a move takes no part in a vector, and a turned, scaled box.
    a->SetMatrix(Pose(Vec3(10, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1)));
    ExpectNear(Transform::Vector(Vec3(1, 0, 0), a, nullptr), Vec3(1, 0, 0), 0);
    a->SetMatrix(Pose(Vec3(10, 0, 0), Vec3(0, 90, 0), Vec3(2, 2, 2)));
    const AABB cube = Transform::AABB(box, a, nullptr);
    ExpectNear(cube.min, Vec3(2.5167f, -7.4833f, -7.4833f));
    ExpectNear(cube.max, Vec3(17.4833f, 7.4833f, 7.4833f));
    const AABB exact = Transform::AABB(box, a, nullptr, true);
    ExpectNear(exact.min, Vec3(4, -4, -2));
    ExpectNear(exact.max, Vec3(16, 4, 2));
    b->Release();
    a->Release();
}

TEST_F(EntityTransform, UpdateMatrixOrderThroughHooks) {
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    parent->AddHook(Hook::UpdateMatrix, HookOf(&RecordUpdateMatrix));
    child->AddHook(Hook::UpdateMatrix, HookOf(&RecordUpdateMatrix));
    parent->SetPosition(1, 0, 0);
    EXPECT_EQ(Trace(), (Lines{"child:UpdateMatrix", "parent:UpdateMatrix"}));
    Trace().clear();
    // SetMatrix calls no UpdateMatrix hook of its own.
    Mat4 m;
    m.MakeTranslation(0, 3, 0);
    parent->SetMatrix(m);
    EXPECT_EQ(Trace(), (Lines{"child:UpdateMatrix"}));
    EXPECT_EQ(child->GetPosition(true), Vec3(0, 3, 0));
    parent->SetMatrix(Pose(Vec3(1, 1, 1), Vec3(0, 90, 0), Vec3(2, 2, 2)), false);
    ExpectNear(parent->GetScale(), Vec3(2, 2, 2));
    ExpectNear(parent->GetRotation(), Vec3(0, 90, 0), 1e-3f);
}

}  // namespace
