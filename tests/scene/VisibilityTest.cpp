#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "geometry/ConvexHull.h"
#include "scene/OctreeNode.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <climits>
#include <random>
#include <set>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

// A view volume that holds the half space x >= limit.
class HalfSpace : public ConvexHull {
public:
    bool IntersectsAABB(const AABB& box) override { return box.max.x >= limit; }
    float limit = -1e9f;
};

class Visibility : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        camera = new TestCamera("cam");
        ownfrustum = camera->frustum;
        camera->frustum = &hull;
    }
    void TearDown() override {
        camera->frustum = ownfrustum;
        SceneTest::TearDown();
    }

    std::set<Entity*> Visible() {
        std::set<Entity*> found;
        world->ForEachVisibleEntityDo(
            camera,
            [](Camera*, Entity* entity, Object* extra) {
                reinterpret_cast<std::set<Entity*>*>(extra)->insert(entity);
            },
            reinterpret_cast<Object*>(&found));
        return found;
    }

    HalfSpace hull;
    ConvexHull* ownfrustum = nullptr;
    TestCamera* camera = nullptr;
};

TestEntity* Drawable(const Vec3& position, int viewrange = Entity::MaxViewRange) {
    auto* entity = new TestEntity("drawable");
    entity->renderable = true;
    entity->AddRenderableCount(1);
    entity->SetViewRange(viewrange);
    entity->SetPosition(position);
    return entity;
}

int Band(World* world, Camera* camera, OctreeNode* node) {
    float d = node->box.DistanceToPoint(camera->GetPosition(true));
    if (d < world->viewrange[0]) return 0;
    if (d < world->viewrange[1]) return 1;
    if (d < world->viewrange[2]) return 2;
    if (d < camera->range.y) return 3;
    return 4;
}

TEST_F(Visibility, ViewRangesAgainstNodeDistance) {
    auto* near = Drawable(Vec3(30, 0, 0), Entity::NearViewRange);
    auto* tooFarForNear = Drawable(Vec3(200, 0, 0), Entity::NearViewRange);
    auto* medium = Drawable(Vec3(200, 0, 0), Entity::MediumViewRange);
    auto* anywhere = Drawable(Vec3(500, 500, 500), 4);
    auto* notDrawn = new TestEntity("plain");
    notDrawn->SetPosition(1, 1, 1);
    camera->SetPosition(0, 0, 0);
    std::set<Entity*> visible = Visible();
    EXPECT_TRUE(visible.count(near));
    EXPECT_FALSE(visible.count(tooFarForNear));
    EXPECT_TRUE(visible.count(medium));
    EXPECT_TRUE(visible.count(anywhere));
    EXPECT_FALSE(visible.count(notDrawn));

    // Beyond the camera's far range only range 4 is seen.
    camera->range = Vec2(0.1f, 100);
    camera->SetPosition(-500, -500, -500);
    visible = Visible();
    EXPECT_EQ(visible, std::set<Entity*>{anywhere});

    near->Hide();
    camera->range = Vec2(0.1f, 1000);
    camera->SetPosition(0, 0, 0);
    EXPECT_FALSE(Visible().count(near));
    camera->culled.insert(medium);
    EXPECT_FALSE(Visible().count(medium));
}

// The root keeps the entities that lie beyond the world bounds, however far beyond: its own
// distance from a camera out there says nothing about theirs.
TEST_F(Visibility, EntitiesBeyondTheWorldBoundsAreSeenByACameraOutThere) {
    const struct {
        Vec3 eye;
        Vec3 at;
        int range;
    } cases[] = {
        {{600, 0, 0}, {605, 0, 0}, Entity::NearViewRange},
        {{0, 900, 0}, {0, 910, 0}, Entity::MediumViewRange},
        {{0, 0, -2000}, {0, 0, -1990}, Entity::FarViewRange},
        {{1600, 0, 0}, {1610, 0, 0}, Entity::MaxViewRange},
    };
    for (const auto& c : cases) {
        TestEntity* entity = Drawable(c.at, c.range);
        camera->SetPosition(c.eye);
        world->FlushOctreeUpdates();
        ASSERT_EQ(entity->octreenode, world->octree);
        EXPECT_TRUE(Visible().count(entity)) << c.range;
        entity->Release();
    }
    // Inside the bounds the nodes' distances still rule.
    TestEntity* inside = Drawable(Vec3(500, 0, 0), Entity::NearViewRange);
    camera->SetPosition(600, 0, 0);
    EXPECT_FALSE(Visible().count(inside));
}

TEST_F(Visibility, RandomScenesAgainstBruteForce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-500, 500);
    std::uniform_int_distribution<int> range(0, 4);
    std::vector<Entity*> drawables;
    for (int n = 0; n < 400; ++n) {
        drawables.push_back(
            Drawable(Vec3(coordinate(random), coordinate(random), coordinate(random)),
                     range(random)));
    }
    for (int q = 0; q < 10; ++q) {
        camera->SetPosition(coordinate(random), coordinate(random), coordinate(random));
        hull.limit = coordinate(random);
        world->FlushOctreeUpdates();
        std::set<Entity*> expected;
        for (Entity* e : drawables) {
            OctreeNode* node = e->octreenode;
            bool accepted = true;
            for (OctreeNode* n = node; n && n->parent; n = n->parent) {
                accepted = accepted && hull.IntersectsAABB(n->box);
            }
            if (accepted && (e->viewrange == 4 || Band(world, camera, node) <= e->viewrange)) {
                expected.insert(e);
            }
        }
        EXPECT_EQ(Visible(), expected) << "view " << q;
    }
}

TEST_F(Visibility, NodeQueriesCullInLaterFrames) {
    TestDriver()->makequeries = true;
    // Rebuild the root so that its nodes make queries through the test driver.
    world->octree->graphicsdriver = TestDriver();
    auto* far = Drawable(Vec3(201, 203, 201));
    camera->occlusioncullingmode = true;
    camera->SetPosition(-100, -100, -100);
    world->renderindex = 1;
    EXPECT_TRUE(Visible().count(far));
    OctreeNode* top = world->octree;
    OcclusionQuery* query = top->kids[1][1][1]->occlusionqueries[camera];
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->camera, camera);
    EXPECT_EQ(query->node, top->kids[1][1][1]);
    EXPECT_EQ(query->lastframe, 1);
    // Queued with the box of the node it stands for.
    EXPECT_EQ(std::count(camera->queriestoissue.begin(), camera->queriestoissue.end(), query), 1);
    EXPECT_EQ(query->bounds.min, top->kids[1][1][1]->box.min);
    EXPECT_EQ(query->bounds.max, top->kids[1][1][1]->box.max);

    // A result of no samples hides the subtree in the next frame.
    for (OcclusionQuery* q : camera->occlusionqueries) {
        static_cast<FakeQuery*>(q)->samples = 0;
        static_cast<FakeQuery*>(q)->state = 3;
    }
    world->renderindex = 2;
    EXPECT_FALSE(Visible().count(far));
    // A query that sat out a frame counts as visible again.
    world->renderindex = 4;
    EXPECT_TRUE(Visible().count(far));
    // With the camera inside the walked node, its children are walked.
    for (OcclusionQuery* q : camera->occlusionqueries) {
        static_cast<FakeQuery*>(q)->samples = 0;
        static_cast<FakeQuery*>(q)->state = 3;
    }
    camera->SetPosition(202, 204, 202);
    world->renderindex = 5;
    EXPECT_TRUE(Visible().count(far));
    // A single sample is enough to walk a node.
    for (OcclusionQuery* q : camera->occlusionqueries) {
        static_cast<FakeQuery*>(q)->samples = 1;
        static_cast<FakeQuery*>(q)->state = 3;
    }
    camera->SetPosition(-100, -100, -100);
    world->renderindex = 6;
    EXPECT_TRUE(Visible().count(far));
}

// World frame numbers wrap after long runs: a query that sat out frames across the wrap still
// forgets its result, and one seen in the frame before keeps it.
TEST_F(Visibility, QueriesThatSatOutFramesForgetAcrossTheFrameWrap) {
    const struct {
        int seen;
        int now;
        bool forgets;
    } cases[] = {
        {5, 5, false},
        {5, 6, false},
        {5, 8, true},
        {INT_MAX, INT_MIN, false},
        {INT_MAX - 2, INT_MIN + 1, true},
        {-2, -1, false},
        {-1, 0, false},
        {-3, 1, true},
    };
    TestDriver()->makequeries = true;
    world->octree->graphicsdriver = TestDriver();
    auto* far = Drawable(Vec3(201, 203, 201));
    auto* entity = Drawable(Vec3(0, 0, 10));
    entity->pickmode = Entity::SpherePick;
    entity->SetOcclusionCullingMode(true);
    entity->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    camera->occlusioncullingmode = true;
    camera->SetPosition(-100, -100, -100);
    world->renderindex = 1;
    Visible();
    OcclusionQuery* node = world->octree->kids[1][1][1]->occlusionqueries[camera];
    ASSERT_NE(node, nullptr);
    auto* own = static_cast<FakeQuery*>(entity->GetOcclusionQuery(camera));
    ASSERT_NE(own, nullptr);
    for (const auto& c : cases) {
        for (OcclusionQuery* q : camera->occlusionqueries) {
            q->lastframe = c.seen;
            static_cast<FakeQuery*>(q)->samples = 0;
            static_cast<FakeQuery*>(q)->state = 3;
        }
        world->renderindex = c.now;
        EXPECT_EQ(Visible().count(far) == 1, c.forgets) << c.seen << " " << c.now;
        EXPECT_EQ(node->lastframe, c.now);
        EXPECT_EQ(entity->IsOccluded(camera), !c.forgets) << c.seen << " " << c.now;
        EXPECT_EQ(own->lastframe, c.now);
    }
}

TEST_F(Visibility, EntityOcclusionTest) {
    TestDriver()->makequeries = true;
    auto* entity = Drawable(Vec3(0, 0, 10));
    entity->pickmode = Entity::SpherePick;
    entity->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    EXPECT_FALSE(entity->IsOccluded(camera));
    EXPECT_TRUE(entity->occlusionqueries.empty());

    entity->SetOcclusionCullingMode(true);
    world->renderindex = 1;
    EXPECT_FALSE(entity->IsOccluded(camera));
    auto* query = static_cast<FakeQuery*>(entity->GetOcclusionQuery(camera));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(camera->occlusionqueries.front(), query);
    EXPECT_EQ(camera->queriestoissue, std::vector<OcclusionQuery*>{query});
    query->samples = 4;
    query->state = 3;
    EXPECT_TRUE(entity->IsOccluded(camera));
    query->samples = 5;
    EXPECT_FALSE(entity->IsOccluded(camera));
    query->samples = 0;
    camera->SetPosition(0, 0, 10);
    EXPECT_FALSE(entity->IsOccluded(camera));
    EXPECT_EQ(query->samples, 1000);

    // The entity goes first: its query leaves the camera's list and queue.
    entity->Release();
    EXPECT_TRUE(camera->occlusionqueries.empty());
    EXPECT_TRUE(camera->queriestoissue.empty());
}

// A box that is a point or a line covers no pixel, so its query would never find it in view:
// such an entity is not tested. A flat box still is.
TEST_F(Visibility, BoxesWithoutAreaAreNeverOccluded) {
    TestDriver()->makequeries = true;
    const struct {
        const char* name;
        std::vector<Vec3> kids;  // offsets of point-sized children
        bool tested;
    } cases[] = {
        {"point", {}, false},
        {"line", {Vec3(1, 0, 0)}, false},
        {"plane", {Vec3(1, 1, 0)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* entity = Drawable(Vec3(0, 0, 10));
        for (const Vec3& offset : c.kids)
            Drawable(Vec3(0, 0, 10) + offset)->SetParent(entity, true);
        entity->SetOcclusionCullingMode(true);
        world->renderindex = 1;
        // A fresh query counts as visible until it has a result.
        EXPECT_FALSE(entity->IsOccluded(camera));
        auto* query = static_cast<FakeQuery*>(entity->GetOcclusionQuery(camera));
        ASSERT_NE(query, nullptr);
        query->samples = 0;
        query->state = 3;
        EXPECT_EQ(entity->IsOccluded(camera), c.tested);
        // The query stands for the children too: it tests the box they make with the entity.
        if (c.tested) {
            EXPECT_EQ(query->bounds.min, entity->GetAABB(Entity::RecursiveAABB).min);
            EXPECT_EQ(query->bounds.max, entity->GetAABB(Entity::RecursiveAABB).max);
        }
        entity->Release();
    }
}

TEST_F(Visibility, CameraGoingFirstTakesItsQueriesAlong) {
    TestDriver()->makequeries = true;
    auto* entity = Drawable(Vec3(0, 0, 10));
    entity->SetOcclusionCullingMode(true);
    auto* other = new TestCamera("other");
    entity->GetOcclusionQuery(other);
    world->octree->graphicsdriver = TestDriver();
    world->octree->GetOcclusionQuery(other);
    ASSERT_EQ(other->occlusionqueries.size(), 2u);
    other->Release();
    EXPECT_TRUE(entity->occlusionqueries.empty());
    EXPECT_TRUE(world->octree->occlusionqueries.empty());
}

// A camera that scripts walk but that is not rendered, as for a sight test, keeps each query
// queued once: every walk added all of them again, so the queue grew without end, and the pass
// of a later render issued each of them over and over.
TEST_F(Visibility, WalksWithoutARenderQueueEachQueryOnce) {
    TestDriver()->makequeries = true;
    world->octree->graphicsdriver = TestDriver();
    auto* far = Drawable(Vec3(201, 203, 201));
    far->SetOcclusionCullingMode(true);
    far->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    camera->occlusioncullingmode = true;
    camera->SetPosition(-100, -100, -100);
    // Queries of nodes around the eye are never queued.
    size_t queued = 0;
    for (int walk = 1; walk <= 4; ++walk) {
        world->renderindex = walk;
        EXPECT_TRUE(Visible().count(far));
        // What Camera::IsCulled asks of each entity met.
        EXPECT_FALSE(far->IsOccluded(camera));
        if (walk == 1) queued = camera->queriestoissue.size();
    }
    ASSERT_GT(queued, 1u);
    EXPECT_EQ(camera->queriestoissue.size(), queued);
    std::set<OcclusionQuery*> distinct(camera->queriestoissue.begin(), camera->queriestoissue.end());
    EXPECT_EQ(distinct.size(), queued);
    // The pass issues each once and empties the queue; the next walk queues them again.
    camera->DrawOcclusionQueries();
    EXPECT_EQ(camera->boxes, static_cast<int>(queued));
    EXPECT_TRUE(camera->queriestoissue.empty());
    world->renderindex = 5;
    Visible();
    far->IsOccluded(camera);
    EXPECT_EQ(camera->queriestoissue.size(), queued);
}

TEST_F(Visibility, ScriptFormHandsCameraEntityAndExtra) {
    auto* entity = Drawable(Vec3(10, 0, 0));
    ResetScripts();
    lua_State* L = Interpreter::GetState();
    ASSERT_EQ(luaL_dostring(L,
                            "function LuaErrorHandler(message) return message end\n"
                            "seen = 0\n"
                            "function See(camera, entity, extra)\n"
                            "  if camera ~= nil and entity ~= nil and extra == nil then\n"
                            "    seen = seen + 1\n"
                            "  end\n"
                            "end\n"
                            "NotAFunction = 3\n"),
              0);
    int top = Interpreter::GetStackSize();
    // A global that is no function, or none at all, is called for nobody.
    for (const char* name : {"NotAFunction", "Missing"}) {
        world->ForEachVisibleEntityDo(camera, std::string(name));
        EXPECT_EQ(Interpreter::GetStackSize(), top) << name;
    }
    world->ForEachVisibleEntityDo(camera, std::string("See"));
    EXPECT_EQ(Interpreter::GetStackSize(), top);
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    (void)entity;
}

TEST(VisibilityLife, CameraOutlivingItsWorldKeepsNoNodeQueries) {
    World* world = World::Create();
    TestDriver()->makequeries = true;
    world->octree->graphicsdriver = TestDriver();
    auto* camera = new TestCamera("cam");
    camera->AddRef();
    world->octree->GetChild(0, 0, 0)->GetOcclusionQuery(camera);
    ASSERT_EQ(camera->occlusionqueries.size(), 1u);
    world->Release();
    EXPECT_TRUE(camera->occlusionqueries.empty());
    EXPECT_EQ(camera->world, nullptr);
    camera->Release();
    TestDriver()->makequeries = false;
}

}  // namespace
