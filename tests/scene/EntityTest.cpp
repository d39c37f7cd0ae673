#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "../physics/ManualClock.h"
#include "graphics/Material.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"

#include <algorithm>
#include <cmath>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class EntityTest : public SceneTest {};

void ExpectBox(const AABB& box, const Vec3& min, const Vec3& max) {
    EXPECT_NEAR(box.min.x, min.x, 1e-5f);
    EXPECT_NEAR(box.min.y, min.y, 1e-5f);
    EXPECT_NEAR(box.min.z, min.z, 1e-5f);
    EXPECT_NEAR(box.max.x, max.x, 1e-5f);
    EXPECT_NEAR(box.max.y, max.y, 1e-5f);
    EXPECT_NEAR(box.max.z, max.z, 1e-5f);
}

// The same rotation: q and -q both count.
void ExpectSameRotation(const Quat& a, const Quat& b) { EXPECT_NEAR(std::abs(a.Dot(b)), 1.0f, 1e-5f); }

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
    ManualClock clock;
    auto* entity = new TestEntity("e");
    clock.Step(17);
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
    // The simulation's walk let it go as well; a physics hook brings it back.
    EXPECT_FALSE(entity->updatephysics.member);
    entity->AddHook(Hook::UpdatePhysics, HookOf(&RecordUpdatePhysics));
    entity->AddHook(Hook::UpdatePhysics, HookOf(&RecordUpdatePhysics));
    EXPECT_TRUE(entity->updatephysics.member);
    EXPECT_EQ(world->updatephysicslist.front(), entity);
    EXPECT_EQ(std::count(world->updatephysicslist.begin(), world->updatephysicslist.end(), entity),
              1);

    Trace().clear();
    world->Update();
    world->Render();
    EXPECT_EQ(Trace(), (Lines{"e:UpdatePhysics", "e:UpdatePhysics", "e:UpdateWorld",
                              "e:UpdateWorld", "driver:no shader"}));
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
    parent->SetRotation(0, 90, 0);
    parent->SetScale(2);
    kept->SetPosition(1, 0, 0);
    const Mat4 keptmat = kept->GetMatrix(true);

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
    for (int row = 0; row < 4; ++row) {
        const Vec4 now = kept->GetMatrix(true)[row], was = keptmat[row];
        EXPECT_NEAR(now.x, was.x, 1e-5f) << row;
        EXPECT_NEAR(now.y, was.y, 1e-5f) << row;
        EXPECT_NEAR(now.z, was.z, 1e-5f) << row;
    }
    EXPECT_NEAR(kept->GetPosition().z, -2, 1e-5f);
    EXPECT_EQ(world->entities.size(), 1u);
    kept->Release();
}

// A child's "Delete" script, run while its parent lets go of its children, changes the
// parent's child list: it moves a sibling out or puts another entity in.
TEST_F(EntityTest, ChildScriptsChangingTheDyingParentsChildren) {
    for (bool movesout : {true, false}) {
        SCOPED_TRACE(movesout ? "sibling moved out" : "entity moved in");
        auto* parent = new TestEntity("parent");
        auto* sibling = new TestEntity("sibling");
        auto* dying = new TestEntity("dying");
        auto* other = new TestEntity("other");
        sibling->SetParent(parent);
        dying->SetParent(parent);
        sibling->AddRef();
        other->AddRef();
        auto* component = Attach(dying, "script", {"Delete"});
        component->action = [&](const std::string&) {
            if (movesout) {
                sibling->SetParent(nullptr);
            } else {
                other->SetParent(parent);
            }
        };
        parent->Release();
        EXPECT_EQ(sibling->parent, nullptr);
        EXPECT_EQ(other->parent, nullptr);
        // Moved in late, it is a root again; the world holds it as it holds roots.
        other->UpdateMatrix();
        EXPECT_EQ(other->GetRefCount(), 2);
        sibling->Release();
        other->Release();
    }
}

// Collapsing destroys the children newest first; the "Delete" script of the first may take the
// other away, moved out or destroyed, and the collapse finishes with what is left.
TEST_F(EntityTest, CollapseWhileADeleteScriptTakesASiblingAway) {
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "sibling destroyed" : "sibling moved out");
        auto* root = new TestEntity("root");
        auto* sibling = new TestEntity("sibling");
        auto* first = new TestEntity("first");
        sibling->SetParent(root);
        first->SetParent(root);
        auto* component = Attach(first, "script", {"Delete"});
        component->action = [&](const std::string&) {
            if (destroyed) {
                sibling->Destroy();
            } else {
                sibling->SetParent(nullptr);
            }
        };
        EXPECT_EQ(ErrorOf([&] { root->Collapse(root); }), "");
        EXPECT_EQ(root->CountChildren(), 0);
        EXPECT_EQ(world->CountEntities(), destroyed ? 1 : 2);
        world->Clear(false);
    }
}

// A grandchild's "Delete" script, run while the middle entity lets go of its children, lets go
// of the top one: the middle entity, already on its way out, is only taken off it.
TEST_F(EntityTest, ParentReleasedWhileItsChildIsBeingDestroyed) {
    auto* top = new TestEntity("top");
    auto* middle = new TestEntity("middle");
    auto* bottom = new TestEntity("bottom");
    middle->SetParent(top);
    bottom->SetParent(middle);
    auto* component = Attach(bottom, "script", {"Delete"});
    component->action = [&](const std::string&) { top->Release(); };
    Trace().clear();
    middle->Release();
    EXPECT_EQ(Trace(), (Lines{"middle:~TestEntity", "bottom:script Delete", "top:~TestEntity",
                              "bottom:~TestEntity"}));
    EXPECT_TRUE(world->entities.empty());
}

// A child's "Delete" script that walks its grandparent's children, while the middle entity lets
// go of its children, no longer finds the middle one there: half destroyed, it is off its parent.
TEST_F(EntityTest, DyingEntityIsOffItsParentWhileItsChildrenGo) {
    auto* top = new TestEntity("top");
    auto* middle = new TestEntity("middle");
    auto* bottom = new TestEntity("bottom");
    middle->SetParent(top);
    bottom->SetParent(middle);
    int seen = -1;
    auto* component = Attach(bottom, "script", {"Delete"});
    component->action = [&](const std::string&) {
        seen = top->CountChildren();
        EXPECT_EQ(bottom->GetParent(), nullptr);
    };
    middle->Release();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(top->CountChildren(), 0);
    top->Release();
}

// A child's "Delete" script that picks its dying parent, as the parent lets go of its children,
// leaves no pick naming the parent once it is freed.
TEST_F(EntityTest, APickOfTheDyingParentFromAChildsDeleteScriptForgetsIt) {
    auto* parent = new TestEntity("parent");
    parent->SetPickMode(Entity::SpherePick);
    parent->SetPosition(Vec3(0, 0, 5));
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    PickInfo pick;
    bool hit = false;
    auto* component = Attach(child, "script", {"Delete"});
    component->action = [&](const std::string&) {
        hit = parent->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), pick, 0, true, false, 0);
    };
    parent->Release();
    EXPECT_TRUE(hit);
    EXPECT_EQ(pick.entity, nullptr);
}

// The "Delete" script runs inside the release of the last reference; letting go of the entity
// there as well is one release too many, reported as any other.
TEST_F(EntityTest, DeleteScriptReleasingItsOwnEntity) {
    auto* entity = new TestEntity("e");
    auto* component = Attach(entity, "script", {"Delete"});
    component->action = [&](const std::string&) { entity->Release(); };
    EXPECT_ENGINE_ERROR(entity->Release(), "Object reference count error.");
    // The error would have ended the process; here the spent entity is freed by hand.
    delete entity;
}

// Destroyed while its own script runs, the entity goes when the script ends; its "Delete"
// script runs then, once, and the entity is freed once.
TEST_F(EntityTest, DestroyedFromItsOwnScript) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "world cleared" : "destroyed");
        auto* entity = new TestEntity("e");
        entity->AddRef();
        auto* component = Attach(entity, "script", {"UpdateWorld", "Delete"});
        component->action = [&](const std::string& function) {
            if (function != "UpdateWorld") return;
            if (clear) {
                world->Clear(false);
            } else {
                entity->Destroy();
            }
        };
        Trace().clear();
        world->Update();
        EXPECT_EQ(Trace(), (Lines{"e:script UpdateWorld", "e:script Delete", "e:~TestEntity"}));
        EXPECT_TRUE(world->entities.empty());
    }
}

TEST_F(EntityTest, DestroyIgnoresOtherReferences) {
    auto* entity = new TestEntity("e");
    entity->AddRef();
    entity->AddRef();
    entity->Destroy();
    EXPECT_TRUE(world->entities.empty());
    EXPECT_EQ(Trace(), (Lines{"e:~TestEntity"}));
}

TEST_F(EntityTest, KeysNamesAndDistances) {
    auto* entity = new TestEntity("e");
    entity->SetKeyValue("name", "Door");
    entity->SetKeyValue("name", "");
    EXPECT_EQ(entity->CountKeys(), 0);
    entity->SetKeyValue("", "nothing");
    EXPECT_EQ(entity->CountKeys(), 0);
    EXPECT_EQ(entity->GetKeyValue(""), "");
    entity->SetKeyValue("b", "2");
    entity->SetKeyValue("a", "1");
    const std::pair<int, std::string> names[] = {{0, "a"}, {1, "b"}, {2, ""}, {-1, ""}};
    for (const auto& [index, name] : names) EXPECT_EQ(entity->GetKeyName(index), name) << index;
    EXPECT_EQ(entity->GetKeyValue("c"), "");
    EXPECT_EQ(entity->GetKeyValue("c", "none"), "none");
    EXPECT_EQ(entity->GetKeyValue("a", "none"), "1");
    EXPECT_EQ(entity->CountKeys(), 2);

    // Found depth first, by the exact name, never the entity asked.
    auto* root = new TestEntity("root");
    auto* child = new TestEntity("child");
    auto* grandchild = new TestEntity("grandchild");
    child->SetParent(root);
    grandchild->SetParent(child);
    root->SetKeyValue("name", "Door");
    grandchild->SetKeyValue("name", "Door");
    EXPECT_EQ(root->FindChild("Door"), grandchild);
    EXPECT_EQ(root->FindChild("door"), nullptr);
    EXPECT_EQ(grandchild->FindChild("Door"), nullptr);

    // Measured between global positions.
    root->SetPosition(10, 0, 0);
    child->SetPosition(3, 4, 0, true);
    grandchild->SetPosition(0, 0, 0, true);
    EXPECT_FLOAT_EQ(grandchild->GetDistanceToEntity(child), 5);
    EXPECT_FLOAT_EQ(child->GetDistanceToEntity(grandchild), 5);
}

TEST_F(EntityTest, CopiesKidsAndCollapses) {
    Material* material = Material::Create();
    Pivot* source = Pivot::Create();
    source->SetMaterial(material);
    source->SetPosition(1, 2, 3);
    source->SetRotation(10, 20, 30);
    source->SetScale(2, 3, 4);
    Pivot* a = Pivot::Create(source);
    Pivot* b = Pivot::Create(source);
    a->SetKeyValue("name", "A");
    b->SetKeyValue("name", "B");

    Entity* copy = source->Copy(false);
    EXPECT_EQ(copy->GetPosition(), source->GetPosition());
    EXPECT_EQ(copy->GetMatrix(true), source->GetMatrix(true));
    EXPECT_EQ(copy->GetMaterial(), material);
    EXPECT_EQ(material->GetRefCount(), 3);
    // Copied onto an entity that holds the same material, the count stays.
    source->CopyTo(copy, 1);
    EXPECT_EQ(material->GetRefCount(), 3);
    copy->Release();
    EXPECT_EQ(material->GetRefCount(), 2);

    // Newest first in, so the target's newest child is the copy of the oldest.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        Pivot* target = Pivot::Create();
        source->CopyKids(target, mode);
        ASSERT_EQ(target->CountChildren(), 2);
        EXPECT_EQ(target->GetChild(0)->GetKeyValue("name"), "A");
        EXPECT_EQ(target->GetChild(1)->GetKeyValue("name"), "B");
        target->Release();
    }

    // Collapsing takes every child, also one held elsewhere, and keeps the entity itself.
    a->AddRef();
    a->AddHook(Hook::Delete, HookOf(&RecordDelete));
    Pivot::Create(a)->AddHook(Hook::Delete, HookOf(&RecordDelete));
    Names()[a->GetChild(0)] = "a child";
    Names()[a] = "a";
    Trace().clear();
    source->Collapse(source);
    EXPECT_EQ(source->CountChildren(), 0);
    EXPECT_EQ(Trace(), (Lines{"a child:Delete hook", "a:Delete hook"}));
    for (const char* name : {"a child", "a"}) {
        std::erase_if(Names(), [&](const auto& entry) { return entry.second == name; });
    }
    EXPECT_EQ(world->CountEntities(), 1);
    source->Release();
    material->Release();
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

// Copies and instances alike take every colour slot, the hidden flag, the lighting flag and the
// character controller's angle.
TEST_F(EntityTest, CopiesTakeTheSourcesSettings) {
    Pivot* source = Pivot::Create();
    for (int slot = 0; slot < 3; ++slot) {
        source->SetColor(Vec4(0.1f * slot, 0.2f, 0.3f, 0.4f), slot);
    }
    source->receiveslighting = true;
    source->SetCharacterControllerAngle(30);
    source->Hide();
    for (bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copy" : "instance");
        Entity* made = copying ? source->Copy(false) : source->Instance(false);
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(made->GetColor(slot), source->GetColor(slot));
        }
        EXPECT_TRUE(made->Hidden());
        EXPECT_TRUE(made->receiveslighting);
        EXPECT_EQ(made->GetCharacterControllerAngle(), 30.0f);
        made->Release();
    }
    source->Release();
}

TEST_F(EntityTest, PickModeAndRadiusSizeTheBoxes) {
    auto* entity = new TestEntity("picked");
    entity->SetPosition(1, 2, 3);
    EXPECT_EQ(entity->GetPickMode(), 0);
    EXPECT_EQ(entity->GetPickRadius(), 0.5f);
    ExpectBox(entity->GetAABB(), Vec3(1, 2, 3), Vec3(1, 2, 3));
    // The global box is the cube around the local box's bounding sphere.
    const float root3 = std::sqrt(3.0f);
    entity->SetPickMode(Entity::SpherePick);
    EXPECT_EQ(entity->GetPickMode(), Entity::SpherePick);
    ExpectBox(entity->GetAABB(Entity::LocalAABB), Vec3(-0.5f), Vec3(0.5f));
    ExpectBox(entity->GetAABB(), Vec3(1, 2, 3) - Vec3(0.5f * root3), Vec3(1, 2, 3) + Vec3(0.5f * root3));
    entity->SetPickRadius(2);
    EXPECT_EQ(entity->GetPickRadius(), 2.0f);
    ExpectBox(entity->GetAABB(Entity::LocalAABB), Vec3(-2), Vec3(2));
    // The same settings again recompute nothing: a box set aside stays as it is.
    const AABB local = entity->localaabb;
    entity->localaabb = AABB(Vec3(-7), Vec3(7));
    entity->SetPickRadius(2);
    entity->SetPickMode(Entity::SpherePick);
    ExpectBox(entity->localaabb, Vec3(-7), Vec3(7));
    entity->localaabb = local;
    ExpectBox(entity->GetAABB(), Vec3(1, 2, 3) - Vec3(2 * root3), Vec3(1, 2, 3) + Vec3(2 * root3));
    // The pick sphere is not scaled with the entity: the box holds it whole.
    entity->SetScale(0.1f);
    ExpectBox(entity->GetAABB(), Vec3(1, 2, 3) - Vec3(2), Vec3(1, 2, 3) + Vec3(2));
    entity->SetScale(1);
    entity->SetPickMode(0);
    ExpectBox(entity->GetAABB(), Vec3(1, 2, 3), Vec3(1, 2, 3));
    entity->Release();
}

TEST_F(EntityTest, QuaternionsLocalAndGlobal) {
    auto* parent = new TestEntity("parent");
    parent->SetPosition(5, 0, 0);
    auto* child = new TestEntity("child");
    child->SetParent(parent, false);
    child->SetPosition(1, 2, 3);
    child->SetScale(2);

    const Quat q(Vec3(30, 60, 0));
    child->SetQuaternion(q);
    ExpectSameRotation(child->GetQuaternion(), q);
    ExpectSameRotation(child->GetQuaternion(true), q);
    EXPECT_NEAR(child->GetScale(true).x, 2, 1e-4f);
    // The angles read back are those of the quaternion: set again, they keep the entity's turn.
    ExpectSameRotation(Quat(child->GetRotation()), q);
    child->SetRotation(child->GetRotation());
    ExpectSameRotation(child->GetQuaternion(), q);

    // Globally the rotation replaces the axes whole: the scale goes, the position stays.
    const Vec3 where = child->GetPosition(true);
    const Quat g(Vec3(0, 0, 90));
    child->SetQuaternion(g, true);
    ExpectSameRotation(child->GetQuaternion(true), g);
    EXPECT_NEAR(child->GetScale(true).x, 1, 1e-4f);
    EXPECT_NEAR(child->GetPosition(true).x, where.x, 1e-4f);
    EXPECT_NEAR(child->GetPosition(true).y, where.y, 1e-4f);
    EXPECT_NEAR(child->GetPosition(true).z, where.z, 1e-4f);
    parent->Release();
}

TEST_F(EntityTest, CulledUnlessDrawnInTheLatestRender) {
    auto* camera = new TestCamera("cam");
    auto* entity = new TestEntity("seen");
    world->Render();
    EXPECT_TRUE(entity->GetCulled());
    entity->Draw(camera, false, false);
    EXPECT_FALSE(entity->GetCulled());
    world->Render();
    EXPECT_TRUE(entity->GetCulled());
    auto* late = new TestEntity("late");
    EXPECT_TRUE(late->GetCulled());
    late->Release();
    entity->Release();
    camera->Release();

    World::SetCurrent(nullptr);
    auto* loose = new TestEntity("loose");
    EXPECT_FALSE(loose->GetCulled());
    loose->Release();
    World::SetCurrent(world);
}

}  // namespace
