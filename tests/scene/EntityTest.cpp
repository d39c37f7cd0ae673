#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "scene/OctreeNode.h"

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class EntityTest : public SceneTest {};

TEST(EntityWithoutWorld, BelongsToNothing) {
    World::SetCurrent(nullptr);
    auto* entity = new TestEntity("loose");
    EXPECT_EQ(entity->world, nullptr);
    EXPECT_EQ(entity->body, nullptr);
    EXPECT_FALSE(entity->updateworld.member);
    EXPECT_FALSE(entity->pendingoctree.member);
    entity->SetPosition(1, 2, 3);
    entity->Release();
}

TEST_F(EntityTest, NewEntityStandsFirstOnEveryList) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    EXPECT_EQ(a->world, world);
    for (auto* list : {&world->entities, &world->updateworldlist, &world->updatephysicslist,
                       &world->postrenderlist, &world->pendingoctreelist}) {
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(list->front(), b);
        EXPECT_EQ(list->back(), a);
    }
    EXPECT_TRUE(b->pendingoctree.member);
    EXPECT_EQ(b->octreenode, nullptr);
}

TEST_F(EntityTest, BodyComesFromThePhysicsDriver) {
    TestPhysicsDriver driver;
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(&driver);
    auto* entity = new TestEntity("e");
    PhysicsDriver::SetCurrent(previous);
    auto* body = static_cast<FakeBody*>(entity->body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->entity, entity);
    EXPECT_EQ(body->collisiontype, 1);
    entity->SetPosition(1, 2, 3);
    EXPECT_EQ(body->matrices, 1);
    EXPECT_EQ(body->lastmatrix.GetTranslation(), Vec3(1, 2, 3));
    body->velocity = Vec3(1, 0, 0);
    entity->SetRotation(0, 90, 0);
    Vec3 local = entity->GetVelocity(false);
    EXPECT_NEAR(local.x, 0, 1e-5);
    EXPECT_NEAR(local.z, 1, 1e-5);
    EXPECT_EQ(entity->GetVelocity(), Vec3(1, 0, 0));
    entity->physicsmode = Entity::CharacterPhysics;
    EXPECT_EQ(entity->GetVelocity(), Vec3(0, 0, 0));
}

TEST_F(EntityTest, HooksBringItBackOnTheUpdateListsOnce) {
    auto* entity = new TestEntity("e");
    world->Update();
    world->Render();
    EXPECT_FALSE(entity->updateworld.member);
    EXPECT_FALSE(entity->postrender.member);
    EXPECT_TRUE(world->updateworldlist.empty());

    auto* other = new TestEntity("other");
    entity->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    entity->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    EXPECT_EQ(world->updateworldlist.front(), entity);
    EXPECT_EQ(world->updateworldlist.size(), 2u);
    entity->AddHook(Hook::PostRender, HookOf(&RecordPostRender));
    EXPECT_FALSE(entity->postrender.member);

    Trace().clear();
    world->Update();
    world->Render();
    EXPECT_EQ(Trace(), (Lines{"e:UpdateWorld", "e:UpdateWorld", "driver:no shader"}));
    EXPECT_FALSE(other->updateworld.member);
}

TEST_F(EntityTest, DestructionOrderWithScriptsAndHooks) {
    auto* parent = new TestEntity("parent");
    auto* kept = new TestEntity("kept");
    auto* dropped = new TestEntity("dropped");
    kept->SetParent(parent);
    dropped->SetParent(parent);
    kept->AddRef();
    parent->SetPosition(5, 0, 0);

    bool listsLeft = false;
    auto* component = Attach(parent, "door", {"Delete"});
    component->action = [&](const std::string&) {
        listsLeft = !parent->updateworld.member && !parent->updatephysics.member &&
                    !parent->postrender.member;
        // Still whole: the children are attached and the derived part exists.
        Trace().push_back("children " + std::to_string(parent->CountChildren()));
    };
    parent->AddHook(Hook::Delete, HookOf(&RecordDelete));
    dropped->AddHook(Hook::Delete, HookOf(&RecordDelete));
    kept->AddHook(Hook::Delete, HookOf(&RecordDelete));

    Trace().clear();
    parent->Release();
    EXPECT_TRUE(listsLeft);
    EXPECT_EQ(Trace(), (Lines{"parent:script Delete", "children 2", "parent:~TestEntity",
                              "dropped:~TestEntity", "dropped:Delete hook",
                              "parent:Delete hook"}));
    // The child with another reference lives on as a root where it was.
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_EQ(kept->GetPosition(), Vec3(5, 0, 0));
    EXPECT_EQ(world->entities.size(), 1u);
    kept->Release();
}

TEST_F(EntityTest, DestroyIgnoresOtherReferences) {
    auto* entity = new TestEntity("e");
    entity->AddRef();
    entity->AddRef();
    entity->Destroy();
    EXPECT_TRUE(world->entities.empty());
    EXPECT_EQ(Trace(), (Lines{"e:~TestEntity"}));
}

TEST_F(EntityTest, LightCountsFollowTheParentChain) {
    auto* root = new TestEntity("root");
    auto* mid = new TestEntity("mid");
    auto* light = new TestEntity("light");
    mid->SetParent(root);
    light->AddLightCount(1);
    light->SetParent(mid);
    EXPECT_EQ(root->lightcount, 1);
    EXPECT_EQ(mid->lightcount, 1);
    light->SetParent(nullptr);
    EXPECT_EQ(root->lightcount, 0);
    EXPECT_EQ(mid->lightcount, 0);
}

TEST_F(EntityTest, SmallSettings) {
    auto* entity = new TestEntity("e");
    entity->SetCharacterControllerAngle(30);
    EXPECT_EQ(entity->GetCharacterControllerAngle(), 30);
    EXPECT_FALSE(entity->CallFunction("UpdateWorld", nullptr));
    EXPECT_FALSE(entity->CallFunction(Hook::UpdateWorld, nullptr));
    Attach(entity, "a", {});
    Attach(entity, "b", {"OnKeyDown"});
    EXPECT_TRUE(entity->CallFunction("OnKeyDown", 65, 0));
    EXPECT_EQ(Trace(), (Lines{"e:script OnKeyDown"}));
    entity->navigationmode = true;
    entity->MarkNavigationDirty();
    entity->MarkNavigationDirty();
    EXPECT_EQ(world->navigationdirtylist.size(), 1u);
    world->Update();
    EXPECT_FALSE(entity->navigationdirty.member);
    EXPECT_TRUE(world->navigationdirtylist.empty());
}

}  // namespace
