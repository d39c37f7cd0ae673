#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "core/Time.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scripting/Interpreter.h"
#include "sound/SoundDriver.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <climits>
#include <cstdint>
#include <utility>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class WorldTest : public SceneTest {};

TEST(WorldLife, ConstructionMakesItCurrentAndDestructionForgetsIt) {
    World* first = World::Create();
    EXPECT_EQ(World::GetCurrent(), first);
    EXPECT_EQ(first->GetClassName(), "World");
    EXPECT_EQ(first->bounds.min, Vec3(-512, -522, -512));
    EXPECT_EQ(first->bounds.max, Vec3(512, 512, 512));
    EXPECT_EQ(first->octree->levels, 7);
    EXPECT_EQ(first->octree->box.max, first->bounds.max);
    EXPECT_EQ(first->gravity, Vec3(0, -20, 0));
    World* second = World::Create();
    EXPECT_EQ(World::GetCurrent(), second);
    World::SetCurrent(first);
    second->Release();
    EXPECT_EQ(World::GetCurrent(), first);
    first->Release();
    EXPECT_EQ(World::GetCurrent(), nullptr);
}

TEST(WorldLife, SimulationComesFromThePhysicsDriverAndStepsFirst) {
    TestPhysicsDriver driver;
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(&driver);
    World* world = World::Create();
    PhysicsDriver::SetCurrent(previous);
    ASSERT_NE(world->simulation, nullptr);
    EXPECT_EQ(world->simulation->world, world);
    auto* entity = new TestEntity("e");
    entity->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    Trace().clear();
    world->Update();
    EXPECT_EQ(Trace(), (Lines{"simulation:update", "e:UpdateWorld"}));
    world->Release();
}

TEST_F(WorldTest, UpdateAndRenderTrace) {
    auto* quiet = new TestEntity("quiet");
    auto* scripted = new TestEntity("scripted");
    auto* hooked = new TestEntity("hooked");
    Attach(scripted, "a", {"UpdateWorld"});
    Attach(scripted, "b", {"UpdateWorld", "PostRender"});
    hooked->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    hooked->AddHook(Hook::PostRender, HookOf(&RecordPostRender));
    new TestCamera("back");
    new TestCamera("front");
    auto* off = new TestCamera("off");
    off->Hide();

    const Lines frame{"hooked:UpdateWorld",  "scripted:script UpdateWorld",
                      "scripted:script UpdateWorld", "front:render", "back:render",
                      "driver:no shader",   "hooked:PostRender",
                      "scripted:script PostRender"};
    Trace().clear();
    world->Update();
    world->Render();
    EXPECT_EQ(Trace(), frame);
    EXPECT_EQ(world->renderindex, 1);
    EXPECT_FALSE(quiet->updateworld.member);
    EXPECT_FALSE(quiet->postrender.member);
    EXPECT_TRUE(scripted->updateworld.member);
    EXPECT_EQ(world->updateworldlist, (std::list<Entity*>{hooked, scripted}));

    // The quiet entity and the cameras cost nothing any more.
    Trace().clear();
    world->Update();
    world->Render();
    EXPECT_EQ(Trace(), frame);
    EXPECT_EQ(world->renderindex, 2);
}

// The frame number runs on past its largest value into the negative ones after a long run.
TEST_F(WorldTest, FrameNumberWrapsAfterItsLargestValue) {
    world->renderindex = INT_MAX;
    world->Render();
    EXPECT_EQ(world->renderindex, INT_MIN);
    world->Render();
    EXPECT_EQ(world->renderindex, INT_MIN + 1);
}

TEST_F(WorldTest, RenderResetsTheCountsAndFlushesPlacement) {
    world->polygons = 5;
    world->batches = 7;
    auto* entity = new TestEntity("e");
    entity->SetPosition(1, 0, 0);
    entity->SetPosition(2, 0, 0);
    EXPECT_EQ(world->pendingoctreelist.size(), 1u);
    world->Render();
    EXPECT_EQ(world->polygons, 0);
    EXPECT_EQ(world->batches, 0);
    EXPECT_TRUE(world->pendingoctreelist.empty());
    EXPECT_NE(entity->octreenode, nullptr);
}

// A timer that moves 3 ms at each reading, from just below the point where it reads negative.
std::uint32_t wrappingtimer = 0;
std::uint32_t WrappingTimer() { return wrappingtimer += 3; }

TEST_F(WorldTest, FrameTimesHoldAcrossTheTimersWrap) {
    for (std::uint32_t start : {0x7ffffffeu, 0xfffffffeu}) {
        Time::SetSource(&WrappingTimer, nullptr);
        wrappingtimer = start - 3;
        world->Update();
        wrappingtimer = start - 3;
        world->Render();
        Time::SetSource(nullptr, nullptr);
        EXPECT_EQ(world->updatetime, 3) << start;
        EXPECT_EQ(world->rendertime, 3) << start;
    }
}

TEST_F(WorldTest, EntityListAccess) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    EXPECT_EQ(world->CountEntities(), 2);
    EXPECT_EQ(world->GetEntity(0), b);
    EXPECT_EQ(world->GetEntity(1), a);
    EXPECT_EQ(world->GetEntity(-1), nullptr);
    EXPECT_EQ(world->GetEntity(2), nullptr);
}

TEST_F(WorldTest, AmbientLight) {
    EXPECT_EQ(world->GetAmbientLight(), Vec4(0.25, 0.25, 0.25, 1));
    world->SetAmbientLight(0.1, 0.2, 0.3, 0.4);
    world->SetAmbientLight(0.5);
    EXPECT_EQ(world->GetAmbientLight(), Vec4(0.5, 0.5, 0.5, 0.4));
    world->SetAmbientLight(1, 0, 0);
    EXPECT_EQ(world->GetAmbientLight(), Vec4(1, 0, 0, 0.4));
    EXPECT_EQ(world->Debug(), "{ambientlight=" + world->ambientlight.Debug() + "}");
}

TEST_F(WorldTest, ClearWithReleaseKeepsReferencedEntities) {
    auto* kept = new TestEntity("kept");
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    kept->AddRef();
    world->Clear(true);
    EXPECT_EQ(world->entities, std::list<Entity*>{kept});
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
}

// A child whose parent is cleared after a "Delete" script moves it to the top level; the
// clear reaches the child before that script runs when passed is set. Nothing survives.
Entity* MovedOut(bool passed) {
    auto* parent = new TestEntity("parent");
    auto* mover = passed ? new TestEntity("mover") : nullptr;
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    if (!mover) mover = new TestEntity("mover");
    Attach(mover, "m", {"Delete"})->action = [=](const std::string&) {
        child->SetParent(nullptr);
    };
    return nullptr;
}

// A "Delete" script run by the clear moves an entity into or out of a parent: the entity's
// reference goes with it, whether the clear has passed the entity yet or not.
TEST_F(WorldTest, ClearWithReleaseFollowsEntitiesMovedByScripts) {
    // Each case makes its entities (the clear visits the newest first) and gives the one
    // that must outlive the clear, on a reference of the test's own, or NULL.
    const std::vector<std::pair<const char*, std::function<Entity*()>>> cases = {
        {"held root moved under a later entity",
         [] {
             auto* later = new TestEntity("later");
             auto* held = new TestEntity("held");
             held->AddRef();
             auto* mover = new TestEntity("mover");
             Attach(mover, "m", {"Delete"})->action = [=](const std::string&) {
                 held->SetParent(later);
             };
             return static_cast<Entity*>(held);
         }},
        {"child moved out before the clear reaches it", [] { return MovedOut(false); }},
        {"child moved out after the clear passed it", [] { return MovedOut(true); }},
        {"root made by a script the clear runs",
         [] {
             auto* dying = new TestEntity("dying");
             Attach(dying, "d", {"Delete"})->action = [](const std::string&) {
                 new TestEntity("remains");
             };
             return static_cast<Entity*>(nullptr);
         }},
    };
    for (const auto& [what, setup] : cases) {
        SCOPED_TRACE(what);
        Entity* survivor = setup();
        world->Clear(true);
        std::list<Entity*> expected;
        if (survivor) expected.push_back(survivor);
        ASSERT_EQ(world->entities, expected);
        if (!survivor) continue;
        EXPECT_EQ(survivor->GetRefCount(), 1);
        survivor->Release();
        EXPECT_TRUE(world->entities.empty());
    }
}

// A "Delete" script that puts a new entity in the place of its own, while replacing is on.
bool replacing = false;

void Replace(const std::string&) {
    if (replacing) Attach(new TestEntity("replacement"), "r", {"Delete"})->action = Replace;
}

// The clear releases the entity and its replacement, and stops at the replacement's own, which
// stays in the world.
TEST_F(WorldTest, ClearWithReleaseEndsWhenScriptsReplaceWhatItReleases) {
    Attach(new TestEntity("original"), "r", {"Delete"})->action = Replace;
    replacing = true;
    Trace().clear();
    world->Clear(true);
    replacing = false;
    EXPECT_EQ(Trace(), (Lines{"original:script Delete", "original:~TestEntity",
                              "replacement:script Delete", "replacement:~TestEntity"}));
    ASSERT_EQ(world->CountEntities(), 1);
    EXPECT_EQ(world->GetEntity(0)->GetRefCount(), 1);
}

// A script let go of the entity while it was held for a script or a walk: the world has no
// reference of it left to give up, and the entity goes when the hold ends.
TEST_F(WorldTest, ClearWithReleaseLeavesAnEntityLetGoOfToItsHold) {
    auto* held = new TestEntity("held");
    held->Pin();
    held->Release();
    Trace().clear();
    world->Clear(true);
    ASSERT_EQ(Trace(), Lines{});
    EXPECT_EQ(world->entities, std::list<Entity*>{held});
    held->Unpin();
    EXPECT_EQ(Trace(), Lines{"held:~TestEntity"});
    EXPECT_TRUE(world->entities.empty());
}

TEST_F(WorldTest, ClearWithoutReleaseDestroysEverything) {
    auto* a = new TestEntity("a");
    auto* parent = new TestEntity("parent");
    auto* child = new TestEntity("child");
    child->SetParent(parent);
    parent->AddRef();
    a->AddRef();
    child->AddRef();
    world->Clear(false);
    EXPECT_TRUE(world->entities.empty());
    EXPECT_EQ(Trace().size(), 3u);
}

TEST(WorldLife, EntitiesOutlivingTheirWorldLeaveIt) {
    World* world = World::Create();
    auto* survivor = new TestEntity("survivor");
    survivor->AddRef();
    world->FlushOctreeUpdates();
    world->Release();
    EXPECT_EQ(survivor->world, nullptr);
    EXPECT_EQ(survivor->octreenode, nullptr);
    EXPECT_FALSE(survivor->updateworld.member);
    survivor->SetPosition(1, 1, 1);
    survivor->Hide();
    survivor->Show();
    survivor->Release();
}

// What a "Delete" script makes while its world goes has no other holder: it goes as well.
TEST(WorldLife, EntitiesMadeWhileTheWorldGoesGoWithIt) {
    World* world = World::Create();
    auto* dying = new TestEntity("dying");
    Attach(dying, "d", {"Delete"})->action = [](const std::string&) { new TestEntity("remains"); };
    Trace().clear();
    world->Release();
    EXPECT_EQ(Trace(), (Lines{"dying:script Delete", "dying:~TestEntity", "remains:~TestEntity"}));
}

// A "Delete" script run by a clear lets go of the world itself: the clear finishes with every
// entity, and the world goes once it is over.
TEST(WorldLife, ADeleteScriptMayLetGoOfTheWorldDuringAClear) {
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "release" : "destroy");
        World* world = World::Create();
        auto* later = new TestEntity("later");
        later->SetParent(new TestEntity("parent"));
        auto* first = new TestEntity("first");
        bool dropped = false;
        bool kept = false;
        Attach(first, "f", {"Delete"})->action = [&](const std::string&) {
            if (std::exchange(dropped, true)) return;
            world->Release();
            kept = World::GetCurrent() == world;
        };
        Trace().clear();
        world->Clear(release);
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(kept);
        EXPECT_EQ(World::GetCurrent(), nullptr);
        EXPECT_EQ(Trace(), (Lines{"first:script Delete", "first:~TestEntity", "parent:~TestEntity",
                                  "later:~TestEntity"}));
    }
}

// A script that releases entities while the world walks its lists.
TEST_F(WorldTest, WalksSurviveScriptsThatDestroyEntities) {
    auto* last = new TestEntity("last");
    auto* victim = new TestEntity("victim");
    auto* killer = new TestEntity("killer");
    auto* self = new TestEntity("self");
    auto* first = new TestEntity("first");
    for (Entity* e : {last, victim, killer, self, first}) {
        e->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    }
    // Releases the next entity of the walk.
    Attach(killer, "k", {"UpdateWorld"})->action = [&](const std::string&) {
        victim->Release();
    };
    // Releases itself; its hook must not run any more.
    Attach(self, "s", {"UpdateWorld"})->action = [&](const std::string&) { self->Release(); };
    // A new entity made during the walk waits for the next walk.
    Attach(first, "f", {"UpdateWorld"})->action = [&](const std::string&) {
        new TestEntity("newcomer");
    };

    Trace().clear();
    world->Update();
    EXPECT_EQ(Trace(), (Lines{"first:script UpdateWorld", "first:UpdateWorld",
                              "self:script UpdateWorld", "self:~TestEntity",
                              "killer:script UpdateWorld", "victim:~TestEntity",
                              "killer:UpdateWorld", "last:UpdateWorld"}));
    EXPECT_EQ(world->CountEntities(), 4);
}

void DestroyOthers(Entity* entity) {
    Trace().push_back(NameOf(entity) + ":clears");
    entity->world->Clear(false);
}

TEST_F(WorldTest, AHookMayClearTheWholeWorldDuringAWalk) {
    auto* b = new TestEntity("b");
    auto* a = new TestEntity("a");
    a->AddHook(Hook::PostRender, HookOf(&DestroyOthers));
    b->AddHook(Hook::PostRender, HookOf(&RecordPostRender));
    Trace().clear();
    world->Render();
    EXPECT_EQ(Trace(),
              (Lines{"driver:no shader", "a:clears", "a:~TestEntity", "b:~TestEntity"}));
    EXPECT_TRUE(world->entities.empty());
}

Entity* partners[2];

void DestroyPartner(Entity* entity, Object*) {
    Trace().push_back("visit " + NameOf(entity));
    Entity* other = entity == partners[0] ? partners[1] : partners[0];
    partners[0] = partners[1] = nullptr;
    if (other) other->Destroy();
}

TEST_F(WorldTest, BoxWalkSurvivesDestruction) {
    auto* a = new TestEntity("a");
    auto* b = new TestEntity("b");
    a->SetPosition(1, 1, 1);
    b->SetPosition(1, 1, 1);
    partners[0] = a;
    partners[1] = b;
    Trace().clear();
    world->ForEachEntityInAABBDo(AABB(Vec3(0, 0, 0), Vec3(2, 2, 2)), &DestroyPartner, nullptr);
    // Both sit in one node; the first visited destroys the other, which is not visited.
    EXPECT_EQ(Trace(), (Lines{"visit a", "b:~TestEntity"}));
}

TEST_F(WorldTest, ScriptFormWalkCallsTheGlobalFunction) {
    auto* a = new TestEntity("a");
    a->SetPosition(1, 1, 1);
    ResetScripts();
    lua_State* L = Interpreter::GetState();
    ASSERT_EQ(luaL_dostring(L, "visits = 0\n"
                               "function LuaErrorHandler(message) return message end\n"
                               "function Visit(entity, extra) visits = visits + 1 end\n"
                               "NotAFunction = 3\n"),
              0);
    int top = Interpreter::GetStackSize();
    world->ForEachEntityInAABBDo(AABB(Vec3(0, 0, 0), Vec3(2, 2, 2)), std::string("Visit"));
    world->ForEachEntityInAABBDo(AABB(Vec3(0, 0, 0), Vec3(2, 2, 2)),
                                 std::string("NotAFunction"));
    world->ForEachEntityInAABBDo(AABB(Vec3(5, 5, 5), Vec3(6, 6, 6)), std::string("Visit"));
    EXPECT_EQ(Interpreter::GetStackSize(), top);
    lua_getglobal(L, "visits");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
}

// A sound driver that records its updates.
class TraceSoundDriver : public SoundDriver {
public:
    void Update() override { Trace().push_back("sound:update"); }
    Listener* CreateListener() override { return nullptr; }
    int GetMaxChannels() override { return 0; }
    Channel* CreateChannel() override { return nullptr; }
    Sound* CreateSound() override { return nullptr; }
    Source* CreateSource() override { return nullptr; }
};

TEST_F(WorldTest, SoundIsTheLastStepOfTheUpdate) {
    SoundDriver* previous = SoundDriver::GetCurrent();
    TraceSoundDriver sound;
    SoundDriver::SetCurrent(&sound);
    auto* entity = new TestEntity("e");
    entity->AddHook(Hook::UpdateWorld, HookOf(&RecordUpdateWorld));
    Trace().clear();
    world->Update();
    EXPECT_EQ(Trace(), (Lines{"e:UpdateWorld", "sound:update"}));
    SoundDriver::SetCurrent(nullptr);
    Trace().clear();
    // The first update without a driver makes the default one.
    world->Update();
    SoundDriver* made = SoundDriver::GetCurrent();
    EXPECT_NE(made, nullptr);
    EXPECT_NE(made, &sound);
    EXPECT_NE(made, previous);
    SoundDriver::SetCurrent(previous);
    made->Release();
}

TEST_F(WorldTest, NavigationWithoutTiles) {
    EXPECT_TRUE(world->NavMeshReady());
    EXPECT_FALSE(world->BuildNavMesh());
    world->InvalidateNavMesh(AABB(Vec3(0, 0, 0), Vec3(1, 1, 1)));
}

}  // namespace
