/*
 * Exercises entity bounding boxes and the bookkeeping that follows them. Local, global and
 * recursive boxes are built from positions, pick spheres, physics shapes and child chains. A
 * change anywhere in a hierarchy marks each entity up to the root dirty and queues the root once
 * in the world's pending octree list, which FlushOctreeUpdates files into the octree. Further
 * tests cover hiding, view ranges, renderable counts passed up to parents, colour slots, the order
 * of draw hooks, and material reference counts.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "graphics/Material.h"
#include "math/Transform.h"
#include "scene/Camera.h"
#include "scene/OctreeNode.h"

#include <pthread.h>

#include <functional>
#include <vector>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

// Reuses SceneTest, whose world member the tests read for the pending list and the octree.
class EntityBounds : public SceneTest {};

TEST_F(EntityBounds, PlainEntityHasAPointBox) {
    auto* entity = new TestEntity("e");
    entity->SetPosition(1, 2, 3);
    // The flags are OR'd, so one call builds both the local and the global box.
    entity->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    AABB local = entity->GetAABB(Entity::LocalAABB);
    // With no pick mode and no shape the local box is a single point at the origin, and the global
    // box is that point carried to (1, 2, 3).
    EXPECT_EQ(local.min, Vec3(0, 0, 0));
    EXPECT_EQ(local.max, Vec3(0, 0, 0));
    EXPECT_EQ(local.radius, 0);
    AABB global = entity->GetAABB();
    EXPECT_EQ(global.min, Vec3(1, 2, 3));
    EXPECT_EQ(global.max, Vec3(1, 2, 3));
    EXPECT_EQ(global.size, Vec3(0, 0, 0));
    // Any kind but local and recursive is the global box.
    EXPECT_EQ(entity->GetAABB(3).center, Vec3(1, 2, 3));
}

TEST_F(EntityBounds, SpherePickGivesACube) {
    auto* entity = new TestEntity("e");
    entity->pickmode = Entity::SpherePick;
    // The local box is built before the move; the global box read below still follows the move to
    // x 10.
    entity->UpdateAABB(Entity::LocalAABB);
    entity->SetPosition(10, 0, 0);
    AABB local = entity->GetAABB(Entity::LocalAABB);
    // With the pick radius left as constructed, the local box is the cube from -0.5 to 0.5 with
    // radius 0.5.
    EXPECT_EQ(local.min, Vec3(-0.5, -0.5, -0.5));
    EXPECT_EQ(local.max, Vec3(0.5, 0.5, 0.5));
    EXPECT_EQ(local.radius, 0.5f);
    AABB global = entity->GetAABB();
    // The cube around the carried sphere of the local box contains the pick sphere.
    EXPECT_LE(global.min.x, 9.5f);
    EXPECT_GE(global.max.x, 10.5f);
    EXPECT_NEAR(global.center.x, 10, 1e-5);
}

// A child turned under a parent stretched along x has sheared rows: its box reaches further
// along one diagonal than the scaled box's half diagonal, and the global box still holds it.
TEST_F(EntityBounds, ATurnedChildOfAStretchedParentStaysInsideItsBox) {
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    child->pickmode = Entity::SpherePick;
    child->UpdateAABB(Entity::LocalAABB);
    // A scale of 10 along x under a 45 degree turn about z shears the child's matrix rows.
    parent->SetScale(Vec3(10, 1, 1));
    child->SetRotation(0, 0, 45);
    child->SetPosition(1, 2, 3);
    const AABB local = child->GetAABB(Entity::LocalAABB);
    // Reference box: the local box carried by Transform::AABB from the child with a null target.
    AABB carried = Transform::AABB(local, child, nullptr, true);
    AABB global = child->GetAABB();
    // The global box is widened by 1e-4 on every side before the test, so float rounding alone
    // cannot fail it.
    EXPECT_TRUE(AABB(global.min - Vec3(1e-4f), global.max + Vec3(1e-4f)).ContainsAABB(carried))
        << global.ToString() << " / " << carried.ToString();
}

TEST_F(EntityBounds, ShapeBoxJoinsTheGlobalBox) {
    TestPhysicsDriver driver;
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    // The test driver is current only while the entity is made, so its body is a FakeBody; the
    // previous driver is restored at once, leaving later entities untouched.
    PhysicsDriver::SetCurrent(&driver);
    auto* entity = new TestEntity("e");
    PhysicsDriver::SetCurrent(previous);
    Shape* shape = Shape::Box(0, 0, 0, 0, 0, 0, 2, 2, 2);
    // A box of size 2 on the body at x 5 should spread the global box over at least 4 to 6.
    static_cast<FakeBody*>(entity->body)->shape = shape;
    entity->SetPosition(5, 0, 0);
    AABB global = entity->GetAABB();
    EXPECT_LE(global.min.x, 4);
    EXPECT_GE(global.max.x, 6);
    // The body lets go of the shape before the shape is released, so it never points at a freed
    // shape.
    static_cast<FakeBody*>(entity->body)->shape = nullptr;
    shape->Release();
}

TEST_F(EntityBounds, RecursiveBoxHoldsTheChildren) {
    auto* root = new TestEntity("root");
    auto* child = new TestEntity("child");
    auto* grandchild = new TestEntity("grandchild");
    child->SetParent(root);
    grandchild->SetParent(child);
    grandchild->SetPosition(0, 0, 7);
    child->SetPosition(-3, 0, 0);
    // Union of three point boxes: the root at the origin, the child at x -3 and the grandchild 7
    // along z, giving (-3, 0, 0) to (0, 0, 7).
    AABB box = root->GetAABB(Entity::RecursiveAABB);
    // Reading the recursive box also clears the root's dirty mark.
    EXPECT_FALSE(root->boundsdirty);
    EXPECT_EQ(box.min, Vec3(-3, 0, 0));
    EXPECT_EQ(box.max, Vec3(0, 0, 7));

    // A child taken in widens the box, and one let go of leaves it.
    auto* adopted = new TestEntity("adopted");
    adopted->SetPosition(0, 5, 0);
    adopted->SetParent(root, true);
    // The adopted entity at y 5 lifts the max to y 5; once it is let go, the max falls back to (0,
    // 0, 7).
    EXPECT_EQ(root->GetAABB(Entity::RecursiveAABB).max, Vec3(0, 5, 7));
    adopted->SetParent(nullptr, true);
    EXPECT_EQ(root->GetAABB(Entity::RecursiveAABB).max, Vec3(0, 0, 7));
}

// Runs the work on a thread with a small stack and waits for it: a call per nesting level
// runs out of it a few thousand levels down.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB is far too small for one frame per level over the 5000 levels used below.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // A lambda with no captures converts to the plain function pointer pthread_create needs; the
    // work travels as the void argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The const_cast only fits the void pointer parameter; the work is only called through it.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    // Joining keeps the caller's work and the values it writes alive until the thread is done.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A script can nest entities far deeper than one call per level would fit on the stack.
TEST_F(EntityBounds, RecursiveBoxOfAVeryDeepChain) {
    constexpr int Depth = 5000;
    std::vector<Entity*> chain;
    for (int n = 0; n < Depth; ++n) {
        auto* entity = new TestEntity();
        if (n > 0) entity->SetParent(chain.back());
        // Each entity sits 1 along z from its parent, so entity n ends up at z n + 1 and the root
        // at z 1.
        entity->SetPosition(0, 0, 1);
        chain.push_back(entity);
    }
    AABB lower, box;
    OnSmallStack([&] {
        // The lower half is already up to date when the root's box is made.
        lower = chain[Depth / 2]->GetAABB(Entity::RecursiveAABB);
        box = chain.front()->GetAABB(Entity::RecursiveAABB);
    });
    EXPECT_EQ(lower.min, Vec3(0, 0, Depth / 2 + 1));
    EXPECT_EQ(lower.max, Vec3(0, 0, Depth));
    EXPECT_EQ(box.min, Vec3(0, 0, 1));
    EXPECT_EQ(box.max, Vec3(0, 0, Depth));
    // Both reads together leave no entity of the chain dirty.
    for (Entity* entity : chain) EXPECT_FALSE(entity->boundsdirty);
    // Leaf first: each goes without carrying a subtree along.
    while (!chain.empty()) {
        chain.back()->Destroy();
        chain.pop_back();
    }
}

// The flush and the clean read leave nothing queued, so any later entry comes from the marks
// alone.
TEST_F(EntityBounds, MarkingAGrandchildQueuesTheRootOnce) {
    auto* root = new TestEntity("root");
    auto* child = new TestEntity("child");
    auto* grandchild = new TestEntity("grandchild");
    child->SetParent(root);
    grandchild->SetParent(child);
    world->FlushOctreeUpdates();
    root->GetAABB(Entity::RecursiveAABB);
    ASSERT_FALSE(root->boundsdirty);
    ASSERT_TRUE(world->pendingoctreelist.empty());
    grandchild->MarkBoundsDirty();
    // A second mark of the same grandchild must not queue anything again.
    grandchild->MarkBoundsDirty();
    EXPECT_TRUE(child->boundsdirty);
    EXPECT_TRUE(root->boundsdirty);
    // Only the root is queued, not the child or grandchild that were marked on the way up.
    EXPECT_EQ(world->pendingoctreelist, std::list<Entity*>{root});
}

TEST_F(EntityBounds, AChildsOwnBoxChangeReachesItsRoot) {
    // Each case stores the other half of a 20-unit pick sphere first, then sets its half.
    const struct {
        const char* name;
        // Captureless lambdas convert to these function pointers.
        void (*before)(Entity*);
        void (*change)(Entity*);
    } cases[] = {
        {"pick radius", [](Entity* e) { e->pickmode = Entity::SpherePick; },
         [](Entity* e) { e->SetPickRadius(20); }},
        {"pick mode", [](Entity* e) { e->pickradius = 20; },
         [](Entity* e) { e->SetPickMode(Entity::SpherePick); }},
    };
    for (const auto& c : cases) {
        // The changed entity is the child or the grandchild, so the mark must climb one or two
        // levels.
        for (bool nested : {false, true}) {
            auto* root = new TestEntity("root");
            auto* child = new TestEntity("child");
            child->SetParent(root);
            Entity* changed = child;
            if (nested) {
                changed = new TestEntity("grandchild");
                changed->SetParent(child);
            }
            // The other half is set before the flush and the clean read, so only the change queues
            // the root.
            c.before(changed);
            world->FlushOctreeUpdates();
            root->GetAABB(Entity::RecursiveAABB);
            ASSERT_FALSE(root->boundsdirty);
            c.change(changed);
            EXPECT_EQ(world->pendingoctreelist, std::list<Entity*>{root}) << c.name << nested;
            world->FlushOctreeUpdates();
            // A pick sphere of radius 20 about an entity at the origin reaches y 20.
            EXPECT_GE(root->GetAABB(Entity::RecursiveAABB).max.y, 20) << c.name << nested;
            // After the flush the root's octree node must hold the grown box, so the root was
            // refiled and not only recomputed.
            EXPECT_TRUE(root->octreenode->box.ContainsAABB(root->recursiveaabb)) << c.name << nested;
            root->Release();
        }
    }
}

TEST_F(EntityBounds, AChildOfACameraReachesItsRootAfterTheFrustumIsBuilt) {
    // A camera's frustum is built at every render; something it holds (a weapon) moves later.
    for (bool nested : {false, true}) {
        Camera* camera = Camera::Create();
        Entity* root = camera;
        if (nested) {
            root = new TestEntity("player");
            camera->SetParent(root);
        }
        auto* held = new TestEntity("held");
        held->SetParent(camera);
        world->FlushOctreeUpdates();
        root->GetAABB(Entity::RecursiveAABB);
        ASSERT_FALSE(root->boundsdirty);
        // Building the frustum between the clean read and the move must not stop the move's mark
        // from reaching the root.
        camera->UpdateFrustum();
        held->SetPosition(0, 0, 100);
        EXPECT_EQ(world->pendingoctreelist, std::list<Entity*>{root}) << nested;
        world->FlushOctreeUpdates();
        // The held entity at z 100 under a camera at the origin sets the max to z 100.
        EXPECT_EQ(root->GetAABB(Entity::RecursiveAABB).max.z, 100) << nested;
        ASSERT_NE(root->octreenode, nullptr);
        EXPECT_TRUE(root->octreenode->box.ContainsAABB(root->recursiveaabb)) << nested;
        root->Release();
    }
}

TEST_F(EntityBounds, HideAndShow) {
    auto* root = new TestEntity("root");
    auto* child = new TestEntity("child");
    auto* grandchild = new TestEntity("grandchild");
    child->SetParent(root);
    grandchild->SetParent(child);
    world->FlushOctreeUpdates();
    ASSERT_NE(root->octreenode, nullptr);
    // After the flush only the root has an octree node; its child has none.
    EXPECT_EQ(child->octreenode, nullptr);

    child->Hide();
    // Hiding reaches down to the grandchild but not up to the root, which keeps its node.
    EXPECT_TRUE(grandchild->Hidden());
    EXPECT_FALSE(root->Hidden());
    EXPECT_NE(root->octreenode, nullptr);
    child->Show();
    EXPECT_FALSE(grandchild->Hidden());

    root->Hide();
    EXPECT_EQ(root->octreenode, nullptr);
    // counts[3] is the slot an entity files under with its starting view range; hiding the root
    // takes it out.
    EXPECT_EQ(world->octree->counts[3], 0);
    root->Show();
    // Show marks lighting dirty but files nothing until the next flush.
    EXPECT_TRUE(root->lightingdirty);
    EXPECT_EQ(root->octreenode, nullptr);
    world->FlushOctreeUpdates();
    EXPECT_NE(root->octreenode, nullptr);
    EXPECT_EQ(world->octree->counts[3], 1);
}

TEST_F(EntityBounds, ViewRangeRefilesInTheSameNode) {
    auto* entity = new TestEntity("e");
    world->FlushOctreeUpdates();
    OctreeNode* node = entity->octreenode;
    entity->SetViewRange(Entity::NearViewRange);
    EXPECT_EQ(entity->octreenode, node);
    // Changing the range moves the entity from list 3 to list 0 of the same node, and the counts
    // follow.
    EXPECT_EQ(node->entities[0].size(), 1u);
    EXPECT_TRUE(node->entities[3].empty());
    EXPECT_EQ(world->octree->counts[0], 1);
    EXPECT_EQ(world->octree->counts[3], 0);
    EXPECT_EQ(entity->GetViewRange(), 0);
    EXPECT_ENGINE_ERROR(entity->SetViewRange(5), "Invalid view range.");
    // Both bad ranges are rejected and leave the range at 0.
    EXPECT_ENGINE_ERROR(entity->SetViewRange(-1), "Invalid view range.");
    EXPECT_EQ(entity->GetViewRange(), 0);
}

TEST_F(EntityBounds, RenderableCountsMoveWithTheParent) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    auto* c = new TestEntity("c");
    c->renderable = true;
    // A renderable entity counts itself, and parenting adds the count to every ancestor up the
    // chain.
    c->AddRenderableCount(1);
    c->SetParent(b);
    b->SetParent(a);
    EXPECT_EQ(a->renderablecount, 1);
    EXPECT_EQ(b->renderablecount, 1);
    c->SetParent(a);
    // Moving c from b to a takes its count from b; a keeps 1 and is not counted twice.
    EXPECT_EQ(b->renderablecount, 0);
    EXPECT_EQ(a->renderablecount, 1);
    auto* loose = new TestEntity("loose");
    // A count may not go below zero.
    EXPECT_ENGINE_ERROR(loose->AddRenderableCount(-1), "Renderable entity count error.");
    loose->renderablecount = 0;
}

TEST_F(EntityBounds, ColoursAndIntensities) {
    auto* parent = new TestEntity("p");
    auto* child = new TestEntity("c");
    child->SetParent(parent);
    parent->SetColor(0, 1, 0, 0.5);
    // The three-number form leaves alpha as it was, so 0.5 stays.
    parent->SetColor(1, 0, 0);
    EXPECT_EQ(parent->GetColor(), Vec4(1, 0, 0, 0.5));
    // Without the recursive flag the child keeps its default white.
    EXPECT_EQ(child->GetColor(), Vec4(1, 1, 1, 1));
    parent->SetColor(Vec4(0.1, 0.2, 0.3, 0.4), 2, true);
    EXPECT_EQ(child->GetColor(2), Vec4(0.1, 0.2, 0.3, 0.4));
    parent->SetIntensity(3, 1, true);
    EXPECT_EQ(child->GetIntensity(1), 3);
    // Only slot 1 was set to 3, so slot 0 still reads 1.
    EXPECT_EQ(child->GetIntensity(), 1);
    // Index 3 is out of range for colours and intensities alike, as is -1.
    EXPECT_ENGINE_ERROR(parent->SetColor(1, 1, 1, 1, 3), "Color index out of range.");
    EXPECT_ENGINE_ERROR(parent->GetIntensity(-1), "Color index out of range.");
    parent->SetSelected(true);
    EXPECT_TRUE(parent->GetSelected());
}

TEST_F(EntityBounds, DrawRunsDrawOncePerRenderAndDrawEachPerPass) {
    auto* camera = new TestCamera("cam");
    auto* parent = new TestEntity("p");
    auto* child = new TestEntity("c");
    auto* hidden = new TestEntity("h");
    auto* culled = new TestEntity("x");
    for (Entity* e : {child, hidden, culled}) {
        e->SetParent(parent);
        e->renderable = true;
        e->AddRenderableCount(1);
        e->AddHook(Hook::Draw, HookOf(&RecordDraw));
        e->AddHook(Hook::DrawEach, HookOf(&RecordDrawEach));
    }
    // The hidden and the culled children run no hooks and leave nothing in the trace.
    hidden->Hide();
    camera->culled.insert(culled);
    // Within each entity the script's entries come before the C hooks' in the trace.
    Attach(parent, "s", {"Draw", "DrawEach"});
    parent->AddHook(Hook::Draw, HookOf(&RecordDraw));
    parent->AddHook(Hook::DrawEach, HookOf(&RecordDrawEach));
    world->renderindex = 1;
    // With the render index unchanged, Draw runs in the first call only, while DrawEach runs in
    // both; the first call reaches the child, the second only the parent.
    parent->Draw(camera, true, false);
    parent->Draw(camera, false, false);
    EXPECT_EQ(Trace(), (Lines{"p:script Draw", "p:Draw", "p:script DrawEach", "p:DrawEach cam",
                              "c:Draw", "c:DrawEach cam", "p:script DrawEach",
                              "p:DrawEach cam"}));
    camera->debugentityboxesmode = true;
    parent->Draw(camera, false, false);
    // The call that reached only the parent draws a single box.
    EXPECT_EQ(camera->boxes, 1);
}

}  // namespace

namespace {

TEST_F(EntityBounds, MaterialIsHeldByCountedReference) {
    auto* parent = new TestEntity("p");
    auto* child = new TestEntity("c");
    child->SetParent(parent);
    Material* material = Material::Create();
    ASSERT_NE(material, nullptr);
    parent->SetMaterial(material, true);
    EXPECT_EQ(child->GetMaterial(), material);
    // The creator and the two entities each hold the material: 3.
    EXPECT_EQ(material->GetRefCount(), 3);
    // The caller lets go: the entities keep it.
    material->Release();
    // Setting the material it already has leaves the count at 2.
    parent->SetMaterial(material);
    EXPECT_EQ(material->GetRefCount(), 2);
    child->SetMaterial(nullptr);
    EXPECT_EQ(child->GetMaterial(), nullptr);
    EXPECT_EQ(material->GetRefCount(), 1);
    material->AddRef();
    parent->Release();
    // Releasing the parent drops its hold, so the count falls from 2 to 1; the last Release below
    // is the caller's.
    EXPECT_EQ(material->GetRefCount(), 1);
    material->Release();
}

}  // namespace
