#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "scene/Light.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace engine;
using namespace engine::test;

namespace {

class Octree : public SceneTest {};

// A point light as the octree sees it.
class TestLight : public Light {
public:
    TestLight() { classid = PointLightClass; }
    Entity* Copy(bool) override { return new TestLight; }
    Entity* Instance(bool) override { return new TestLight; }
};

// A sphere the picks can hit: pick mode 1 with the given radius.
TestEntity* Ball(const Vec3& position, float radius) {
    auto* ball = new TestEntity("ball");
    ball->pickmode = Entity::SpherePick;
    ball->pickradius = radius;
    ball->UpdateAABB(Entity::LocalAABB);
    ball->SetPosition(position);
    return ball;
}

int Depth(OctreeNode* node) {
    int depth = 0;
    for (; node->parent; node = node->parent) ++depth;
    return depth;
}

void Collect(Entity* entity, Object* extra) {
    reinterpret_cast<std::set<Entity*>*>(extra)->insert(entity);
}

std::set<Entity*> InBox(World* world, const AABB& box) {
    std::set<Entity*> found;
    world->ForEachEntityInAABBDo(box, &Collect, reinterpret_cast<Object*>(&found));
    return found;
}

// Every root entity of the world whose recursive box meets the box, as the walk should find.
std::set<Entity*> InBoxByBruteForce(World* world, const AABB& box) {
    std::set<Entity*> found;
    for (Entity* entity : world->entities) {
        if (entity->parent || entity->Hidden() || entity->viewrange > 3) continue;
        if (entity->GetAABB(Entity::RecursiveAABB).IntersectsAABB(box, 0)) found.insert(entity);
    }
    return found;
}

// Where the segment first enters a ball, or a negative value.
float Entry(Entity* ball, const Vec3& p0, const Vec3& p1) {
    Vec3 c = ball->GetPosition(true);
    float r = ball->pickradius;
    double dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
    double ox = p0.x - c.x, oy = p0.y - c.y, oz = p0.z - c.z;
    double a = dx * dx + dy * dy + dz * dz;
    double b = ox * dx + oy * dy + oz * dz;
    double cc = ox * ox + oy * oy + oz * oz - double(r) * r;
    if (cc <= 0) return 0;
    double disc = b * b - a * cc;
    if (disc < 0 || b >= 0) return -1;
    double t = (-b - std::sqrt(disc)) / a;
    return t <= 1 ? float(t) : -1;
}

TEST_F(Octree, SmallEntityDescendsSevenLevels) {
    // Inside one cell of the deepest level on every axis (the world is taller than wide).
    auto* entity = Ball(Vec3(100, 104, 100), 0.5);
    world->FlushOctreeUpdates();
    ASSERT_NE(entity->octreenode, nullptr);
    EXPECT_EQ(Depth(entity->octreenode), 7);
    EXPECT_EQ(entity->octreenode->levels, 0);
    EXPECT_TRUE(entity->octreenode->box.ContainsAABB(entity->GetAABB(Entity::RecursiveAABB)));
    for (OctreeNode* node = entity->octreenode; node; node = node->parent) {
        EXPECT_EQ(node->counts[3], 1);
    }
}

TEST_F(Octree, CentreSpanningAndOutsideEntitiesStayInTheRoot) {
    auto* spanning = Ball(Vec3(0, 0, 0), 2);
    auto* outside = Ball(Vec3(5000, 0, 0), 1);
    auto* halfway = Ball(Vec3(256, 0, 256), 1);
    world->FlushOctreeUpdates();
    EXPECT_EQ(spanning->octreenode, world->octree);
    EXPECT_EQ(outside->octreenode, world->octree);
    // x = 256 is the centre plane of the first level's upper octant.
    EXPECT_EQ(Depth(halfway->octreenode), 1);
}

TEST_F(Octree, MovingReplacesOncePerFlush) {
    auto* entity = Ball(Vec3(100, 100, 100), 0.5);
    world->FlushOctreeUpdates();
    OctreeNode* first = entity->octreenode;
    entity->SetPosition(-100, 100, 100);
    entity->SetPosition(-200, 100, 100);
    EXPECT_EQ(entity->octreenode, first);
    world->FlushOctreeUpdates();
    EXPECT_NE(entity->octreenode, first);
    EXPECT_TRUE(entity->octreenode->box.ContainsAABB(entity->GetAABB(Entity::RecursiveAABB)));
    EXPECT_EQ(first->counts[3], 0);
    EXPECT_EQ(world->octree->counts[3], 1);
    // A child never sits in a node.
    auto* parent = Ball(Vec3(0, 50, 0), 1);
    entity->SetParent(parent);
    EXPECT_EQ(entity->octreenode, nullptr);
    world->FlushOctreeUpdates();
    EXPECT_EQ(world->octree->counts[3], 1);
}

// The counts every node should have, worked out from the lists of its subtree; false at the
// first node whose counts differ.
bool CountsMatchLists(OctreeNode* node, int* total) {
    int own[5] = {};
    for (int range = 0; range < 5; ++range) {
        for (Entity* entity : node->entities[range]) {
            if (entity->octreenode != node) return false;
            int id = entity->GetClass();
            bool light = id == Object::PointLightClass || id == Object::SpotLightClass;
            ++own[range];
            if (light && range < 4) ++own[4];
        }
    }
    for (auto& plane : node->kids) {
        for (auto& row : plane) {
            for (OctreeNode* child : row) {
                if (child && !CountsMatchLists(child, own)) return false;
            }
        }
    }
    for (int range = 0; range < 5; ++range) {
        if (node->counts[range] != own[range]) return false;
        if (total) total[range] += own[range];
    }
    return true;
}

TEST_F(Octree, MovesAcrossNodeEdgesLandWhereASearchFromTheRootDoes) {
    // Leaves are 8 wide in x and z; x = 96, 104 and 0 are halving planes of nodes of different
    // depths, y = -5 is the world's.
    const std::vector<Vec3> places = {
        {100, 100, 100},  {104, 100, 100}, {101, 100, 100}, {96, 100, 100},  {0, 100, 100},
        {-300, -200, 50}, {-300, -5, 50},  {5000, 0, 0},    {100, 100, 100}, {104, 104, -104},
    };
    auto* ball = Ball(Vec3(), 0.5);
    auto* big = Ball(Vec3(), 3);
    auto* light = new TestLight;
    auto* small = Ball(Vec3(), 0.25);
    // Neighbours on the same lists, so that the moves splice between others.
    for (int n = 0; n < 3; ++n) Ball(Vec3(100, 100, 100), 0.5);
    for (int n = 0; n < 3; ++n) Ball(Vec3(0, 100, 100), 0.5);
    std::vector<Entity*> moving = {ball, big, light, small};
    for (size_t step = 0; step < places.size() * 2; ++step) {
        for (size_t m = 0; m < moving.size(); ++m) {
            moving[m]->SetPosition(places[(step + m) % places.size()]);
        }
        world->FlushOctreeUpdates();
        // The light's box is empty, and an empty box on a node's lower face stays in that node:
        // only the balls must land where a search from the root would put them.
        for (Entity* entity : {ball, big, small}) {
            EXPECT_EQ(entity->octreenode,
                      world->octree->FindNodeForAABB(entity->GetAABB(Entity::RecursiveAABB)))
                << entity->GetPosition().Debug() << " at step " << step;
        }
        EXPECT_TRUE(CountsMatchLists(world->octree, nullptr)) << "step " << step;
    }
}

TEST_F(Octree, PivotCopiesAndInstancesJoinTheOctreeWhereTheyStand) {
    Pivot* pivot = Pivot::Create();
    pivot->SetPosition(100, 100, 100);
    world->FlushOctreeUpdates();
    ASSERT_NE(pivot->octreenode, nullptr);
    for (bool copy : {true, false}) {
        Entity* made = copy ? pivot->Copy(false) : pivot->Instance(false);
        EXPECT_TRUE(made->pendingoctree.member) << copy;
        world->FlushOctreeUpdates();
        EXPECT_EQ(made->octreenode, pivot->octreenode) << copy;
        made->Release();
    }
    pivot->Release();
}

TEST_F(Octree, CountsReturnAfterAddAndRemove) {
    OctreeNode* node = world->octree->FindNodeForAABB(AABB(Vec3(1, 1, 1), Vec3(2, 2, 2)));
    auto* light = new TestLight;
    auto* plain = new TestEntity("plain");
    world->FlushOctreeUpdates();
    auto counts = [&] {
        std::vector<int> all;
        for (OctreeNode* n = node; n; n = n->parent) all.insert(all.end(), n->counts, n->counts + 5);
        return all;
    };
    light->LeaveOctree();
    plain->LeaveOctree();
    std::vector<int> before = counts();
    for (int range = 0; range <= 4; ++range) {
        for (Entity* entity : {static_cast<Entity*>(light), static_cast<Entity*>(plain)}) {
            entity->viewrange = range;
            node->AddEntity(entity);
            node->RemoveEntity(entity);
            EXPECT_EQ(counts(), before) << "view range " << range;
        }
    }
    EXPECT_TRUE(node->lights.empty());

    light->viewrange = 3;
    node->AddEntity(light);
    EXPECT_EQ(node->counts[3], 1);
    EXPECT_EQ(node->counts[4], 1);
    light->SetViewRange(4);
    EXPECT_EQ(node->counts[3], 0);
    EXPECT_EQ(node->counts[4], 1);
    EXPECT_EQ(node->lights.size(), 1u);
    node->RemoveEntity(light);
}

TEST_F(Octree, LightAndNodeWalks) {
    auto* light = new TestLight;
    light->pickmode = Entity::SpherePick;
    light->UpdateAABB(Entity::LocalAABB);
    light->SetPosition(10, 10, 10);
    world->FlushOctreeUpdates();
    std::vector<Light*> found;
    auto collect = [](Light* l, Object* extra) {
        reinterpret_cast<std::vector<Light*>*>(extra)->push_back(l);
    };
    world->octree->ForEachLightInAABBDo(AABB(Vec3(9, 9, 9), Vec3(11, 11, 11)), collect,
                                         reinterpret_cast<Object*>(&found));
    EXPECT_EQ(found, std::vector<Light*>{light});
    found.clear();
    world->octree->ForEachLightInAABBDo(AABB(Vec3(-9, 9, 9), Vec3(-8, 11, 11)), collect,
                                         reinterpret_cast<Object*>(&found));
    EXPECT_TRUE(found.empty());
    // Within the light's own node, a box in the node's far corner does not meet it either.
    const Vec3 corner = light->octreenode->box.max;
    const AABB beside(corner - Vec3(0.2f), corner - Vec3(0.1f));
    ASSERT_FALSE(light->recursiveaabb.IntersectsAABB(beside, 0));
    world->octree->ForEachLightInAABBDo(beside, collect, reinterpret_cast<Object*>(&found));
    EXPECT_TRUE(found.empty());

    AABB area(Vec3(9, 9, 9), Vec3(11, 11, 11));
    int nodes = 0;
    static AABB* checked;
    checked = &area;
    world->octree->ForEachNodeInAABBDo(
        area,
        [](OctreeNode* node, const AABB& box, Object* extra) {
            ++*reinterpret_cast<int*>(extra);
            EXPECT_TRUE(node->box.IntersectsAABB(*checked, 0));
            EXPECT_EQ(&box, checked);
        },
        reinterpret_cast<Object*>(&nodes));
    EXPECT_EQ(nodes, 8);
}

TEST_F(Octree, FindNodeForPoint) {
    for (const Vec3& p : {Vec3(1, 2, 3), Vec3(-500, -520, 511), Vec3(0, 0, 0)}) {
        OctreeNode* node = world->octree->FindNodeForPoint(p);
        EXPECT_TRUE(node->box.IntersectsPoint(p, 0));
        EXPECT_EQ(node->levels, 0);
    }
    EXPECT_EQ(world->octree->FindNodeForPoint(Vec3(0, 600, 0)), world->octree);
}

TEST_F(Octree, RangeFourIsNeitherPickedNorWalked) {
    auto* far = Ball(Vec3(0, 0, 5), 1);
    far->SetViewRange(4);
    PickInfo pick;
    EXPECT_FALSE(world->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick));
    EXPECT_TRUE(InBox(world, AABB(Vec3(-2, -2, -2), Vec3(2, 2, 8))).empty());
    far->SetViewRange(3);
    EXPECT_TRUE(world->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick));
    EXPECT_EQ(InBox(world, AABB(Vec3(-2, -2, -2), Vec3(2, 2, 8))).size(), 1u);
}

TEST_F(Octree, ClosestPickFindsTheNearerOfTwo) {
    auto* nearer = Ball(Vec3(0, 0, 0), 1);
    auto* farther = Ball(Vec3(0, 0, 300), 1);
    PickInfo pick;
    ASSERT_TRUE(world->Pick(Vec3(0, 0, 400), Vec3(0, 0, -400), pick, 0, true));
    EXPECT_EQ(pick.entity, farther);
    EXPECT_NEAR(pick.position.z, 301, 1e-3);
    ASSERT_TRUE(world->Pick(Vec3(0, 0, -400), Vec3(0, 0, 400), pick, 0, true));
    EXPECT_EQ(pick.entity, nearer);
    EXPECT_NEAR(pick.position.z, -1, 1e-3);
    // A miss leaves the record as it was.
    const PickInfo before = pick;
    for (bool closest : {true, false}) {
        EXPECT_FALSE(world->Pick(Vec3(50, 0, -400), Vec3(50, 0, 400), pick, 0, closest));
        EXPECT_EQ(pick.entity, nearer);
        EXPECT_EQ(pick.position, before.position);
        EXPECT_EQ(pick.normal, before.normal);
    }
}

// Without closest the walk ends at the first hit: the child nodes' entities before the node's
// own, whose lists go from view range 0 up and each from its newest entity.
TEST_F(Octree, PicksWithoutClosestEndAtTheFirstInWalkOrder) {
    auto* spanning = Ball(Vec3(-10, 0, 0), 1);
    auto* inoctant = Ball(Vec3(100, 0.5f, 0.5f), 0.2f);
    world->FlushOctreeUpdates();
    ASSERT_EQ(spanning->octreenode, world->octree);
    ASSERT_NE(inoctant->octreenode, world->octree);
    PickInfo pick;
    ASSERT_TRUE(world->Pick(Vec3(-50, 0.5f, 0.5f), Vec3(150, 0.5f, 0.5f), pick, 0, false));
    EXPECT_EQ(pick.entity, inoctant);
    ASSERT_TRUE(world->Pick(Vec3(-50, 0.5f, 0.5f), Vec3(150, 0.5f, 0.5f), pick, 0, true));
    EXPECT_EQ(pick.entity, spanning);

    auto* newer = Ball(Vec3(10, 0, 0), 1);
    world->FlushOctreeUpdates();
    ASSERT_EQ(newer->octreenode, world->octree);
    ASSERT_TRUE(world->Pick(Vec3(-50, 0, 0), Vec3(50, 0, 0), pick, 0, false));
    EXPECT_EQ(pick.entity, newer);
    newer->SetViewRange(Entity::FarViewRange);
    spanning->SetViewRange(Entity::NearViewRange);
    world->FlushOctreeUpdates();
    ASSERT_TRUE(world->Pick(Vec3(50, 0, 0), Vec3(-50, 0, 0), pick, 0, false));
    EXPECT_EQ(pick.entity, spanning);
}

TEST_F(Octree, PickFiltersByCollisionType) {
    TestPhysicsDriver driver;
    driver.ignored.insert({5, 2});
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(&driver);
    auto* ball = Ball(Vec3(0, 0, 0), 1);
    PhysicsDriver::SetCurrent(previous);
    ball->collisiontype = 5;
    PickInfo pick;
    EXPECT_FALSE(world->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick, 0, false, 2));
    EXPECT_TRUE(world->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick, 0, false, 3));
    // Without closest the hit is in world space too.
    EXPECT_NEAR(pick.position.z, -1, 1e-3);
    EXPECT_FALSE(world->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick, 0, false, -1));
}

TEST_F(Octree, SpherePickRadiusAndChildren) {
    auto* ball = Ball(Vec3(0, 0, 0), 0.5);
    PickInfo pick;
    EXPECT_TRUE(ball->Pick(Vec3(-5, 0.4, 0), Vec3(5, 0.4, 0), pick));
    EXPECT_FALSE(ball->Pick(Vec3(-5, 0.6, 0), Vec3(5, 0.6, 0), pick));
    EXPECT_TRUE(ball->Pick(Vec3(-5, 0.6, 0), Vec3(5, 0.6, 0), pick, 0.2));
    // A sphere of no size is never hit.
    ball->pickradius = 0;
    EXPECT_FALSE(ball->Pick(Vec3(-5, 0, 0), Vec3(5, 0, 0), pick));
    ball->pickradius = 0.5;

    auto* root = new TestEntity("root");
    auto* child = Ball(Vec3(0, 0, 20), 1);
    child->SetParent(root);
    pick = PickInfo();
    EXPECT_TRUE(world->Pick(Vec3(0, 0, 40), Vec3(0, 0, 10), pick, 0, true));
    EXPECT_EQ(pick.entity, child);
    child->Hide();
    EXPECT_FALSE(world->Pick(Vec3(0, 0, 40), Vec3(0, 0, 10), pick, 0, true));
}

// A swept pick finds a child it touches as it finds the same sphere at the root.
TEST_F(Octree, SweptPicksReachChildrenTheyTouch) {
    auto* root = new TestEntity("root");
    auto* child = Ball(Vec3(0, 0, 5), 0.5);
    child->SetParent(root);
    auto* alone = Ball(Vec3(100, 0, 5), 0.5);
    for (bool closest : {false, true}) {
        // Passing 1.2 from the centre: a line misses, a sphere of radius 1 touches.
        PickInfo pick;
        EXPECT_FALSE(world->Pick(Vec3(1.2f, 0, -10), Vec3(1.2f, 0, 10), pick, 0, closest));
        EXPECT_TRUE(world->Pick(Vec3(101.2f, 0, -10), Vec3(101.2f, 0, 10), pick, 1, closest));
        EXPECT_EQ(pick.entity, alone);
        EXPECT_TRUE(world->Pick(Vec3(1.2f, 0, -10), Vec3(1.2f, 0, 10), pick, 1, closest));
        EXPECT_EQ(pick.entity, child);
        pick = PickInfo();
        EXPECT_TRUE(root->Pick(Vec3(1.2f, 0, -10), Vec3(1.2f, 0, 10), pick, 1, closest, true));
        EXPECT_EQ(pick.entity, child);
    }
}

// A segment or radius that is not a finite number hits nothing: a hit there has no place.
TEST_F(Octree, SpherePicksWithoutFiniteNumbersHitNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto* ball = Ball(Vec3(0, 0, 0), 0.5);
    struct Case {
        Vec3 p0, p1;
        float radius;
    };
    const Case cases[] = {
        {Vec3(0, 0, -5), Vec3(0, 0, nan), 0},  {Vec3(0, nan, -5), Vec3(0, 0, 5), 0},
        {Vec3(0, 0, -5), Vec3(0, 0, inf), 0},  {Vec3(0, 0, -inf), Vec3(0, 0, 5), 0},
        {Vec3(0, 0, -5), Vec3(0, 0, 5), inf},  {Vec3(0, 0, -5), Vec3(0, 0, 5), nan},
    };
    for (const Case& c : cases) {
        for (bool closest : {false, true}) {
            PickInfo pick;
            pick.position = Vec3(7, 8, 9);
            EXPECT_FALSE(ball->Pick(c.p0, c.p1, pick, c.radius, closest));
            EXPECT_FALSE(world->Pick(c.p0, c.p1, pick, c.radius, closest));
            EXPECT_EQ(pick.entity, nullptr);
            EXPECT_EQ(pick.position, Vec3(7, 8, 9));
        }
    }
}

// A small sphere is hit by a segment reaching far past it, up to the largest float, straight
// or slanting, and missed by one that passes it by.
TEST_F(Octree, SmallSpheresAreHitBySegmentsReachingFar) {
    const float top = std::numeric_limits<float>::max();
    auto* ball = Ball(Vec3(1, 2, 3), 0.005f);
    const float ends[] = {1e30f, 1e37f, top};
    for (float end : ends) {
        for (float slant : {0.0f, 0.25f}) {
            SCOPED_TRACE(testing::Message() << end << " slanting " << slant);
            const Vec3 start(1, 2 - 8 * slant, -5);
            PickInfo pick;
            ASSERT_TRUE(world->Pick(start, Vec3(1, 2 + end * slant, end), pick, 0, true));
            EXPECT_EQ(pick.entity, ball);
            EXPECT_NEAR(pick.position.z, 3, 0.006f);
            EXPECT_FALSE(world->Pick(start + Vec3(0.1f, 0, 0), Vec3(1.1f, 2 + end * slant, end),
                                     pick, 0, true));
        }
    }
}

TEST_F(Octree, ChildPicksFilterByCollisionResponse) {
    TestPhysicsDriver driver;
    driver.ignored.insert({5, 2});
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(&driver);
    auto* root = new TestEntity("root");
    PhysicsDriver::SetCurrent(previous);
    auto* nearer = Ball(Vec3(0, 0, -5), 1);
    auto* farther = Ball(Vec3(0, 0, 5), 1);
    nearer->SetParent(root);
    farther->SetParent(root);
    nearer->collisiontype = 5;
    farther->collisiontype = 3;

    const Vec3 p0(0, 0, -20), p1(0, 0, 20);
    PickInfo pick;
    // The child whose type does not collide with 2 is skipped.
    ASSERT_TRUE(root->Pick(p0, p1, pick, 0, true, true, 2));
    EXPECT_EQ(pick.entity, farther);
    EXPECT_NEAR(pick.position.z, 4, 1e-4);
    EXPECT_NEAR(pick.normal.z, -1, 1e-4);
    // Without a filter the nearer one wins when asked for the closest...
    ASSERT_TRUE(root->Pick(p0, p1, pick, 0, true, true, 0));
    EXPECT_EQ(pick.entity, nearer);
    // ...and otherwise the first child tried, newest first, ends the pick.
    ASSERT_TRUE(root->Pick(p0, p1, pick, 0, false, true, 0));
    EXPECT_EQ(pick.entity, farther);
    // Not recursive: the root itself has no sphere.
    EXPECT_FALSE(root->Pick(p0, p1, pick, 0, true, false, 0));
    // -1 switches sphere picks off.
    EXPECT_FALSE(root->Pick(p0, p1, pick, 0, true, true, -1));
    EXPECT_EQ(pick.entity, farther);
}

// A script may release the physics driver its entities were made with; their picks then
// filter by no collision response rather than by the freed driver's.
TEST_F(Octree, PicksOutliveTheEntitiesPhysicsDriver) {
    auto* driver = new TestPhysicsDriver;
    driver->ignored.insert({5, 2});
    PhysicsDriver* previous = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(driver);
    auto* root = new TestEntity("root");
    auto* child = Ball(Vec3(0, 0, 0), 1);
    auto* ball = Ball(Vec3(0, 0, 5), 1);
    PhysicsDriver::SetCurrent(previous);
    child->SetParent(root);
    child->collisiontype = 5;
    ball->collisiontype = 5;
    PickInfo pick;
    EXPECT_FALSE(root->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick, 0, true, true, 2));
    EXPECT_EQ(driver->Release(), 0);
    EXPECT_EQ(child->physicsdriver, nullptr);
    ASSERT_TRUE(root->Pick(Vec3(0, 0, -10), Vec3(0, 0, 10), pick, 0, true, true, 2));
    EXPECT_EQ(pick.entity, child);
    ASSERT_TRUE(world->Pick(Vec3(0, 0, 10), Vec3(0, 0, -10), pick, 0, true, 2));
    EXPECT_EQ(pick.entity, ball);
}

TEST(PickInfoRecord, StartsEmpty) {
    PickInfo pick;
    EXPECT_EQ(pick.GetClassName(), "PickInfo");
    EXPECT_EQ(pick.position, Vec3(0, 0, 0));
    EXPECT_EQ(pick.normal, Vec3(0, 0, 0));
    EXPECT_EQ(pick.entity, nullptr);
    EXPECT_EQ(pick.surface, nullptr);
    EXPECT_EQ(pick.face, nullptr);
    EXPECT_EQ(pick.triangle, -1);
}

class RandomScene : public SceneTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomScene, QueriesMatchBruteForce) {
    std::mt19937 random(GetParam());
    std::uniform_real_distribution<float> coordinate(-600, 600);
    std::uniform_real_distribution<float> size(0.1f, 40);
    std::uniform_int_distribution<int> choice(0, 9);
    std::vector<TestEntity*> balls;
    for (int n = 0; n < 300; ++n) {
        Vec3 p(coordinate(random), coordinate(random) * 0.5f, coordinate(random));
        TestEntity* ball = Ball(p, choice(random) == 0 ? size(random) * 5 : size(random) * 0.1f);
        if (choice(random) == 0 && !balls.empty()) {
            // Some children, which only their roots' recursive boxes hold.
            ball->SetParent(balls[random() % balls.size()]);
        }
        if (choice(random) == 1) ball->Hide();
        if (choice(random) == 2) ball->SetViewRange(choice(random) % 5);
        balls.push_back(ball);
    }
    // Move a third of them, some twice.
    for (int n = 0; n < 100; ++n) {
        balls[random() % balls.size()]->Translate(coordinate(random) * 0.1f, 0, 0, true);
    }

    for (int q = 0; q < 40; ++q) {
        Vec3 a(coordinate(random), coordinate(random), coordinate(random));
        Vec3 b = a + Vec3(size(random), size(random), size(random)) * 4;
        AABB box(a, b);
        EXPECT_EQ(InBox(world, box), InBoxByBruteForce(world, box)) << "box " << q;

        // A point is a box of size zero.
        AABB point(a, a);
        EXPECT_EQ(InBox(world, point), InBoxByBruteForce(world, point)) << "point " << q;

        Vec3 p0(coordinate(random), coordinate(random) * 0.2f, coordinate(random));
        Vec3 p1(coordinate(random), coordinate(random) * 0.2f, coordinate(random));
        float best = 2;
        Entity* nearest = nullptr;
        std::set<Entity*> hit;
        for (TestEntity* ball : balls) {
            if (ball->Hidden()) continue;
            Entity* root = ball;
            while (root->parent) root = root->parent;
            if (root->viewrange > 3) continue;
            float t = Entry(ball, p0, p1);
            if (t < 0) continue;
            hit.insert(ball);
            if (t < best) {
                best = t;
                nearest = ball;
            }
        }
        PickInfo pick;
        bool any = world->Pick(p0, p1, pick, 0, false);
        EXPECT_EQ(any, !hit.empty()) << "segment " << q;
        if (any) {
            EXPECT_TRUE(hit.count(pick.entity)) << "segment " << q;
        }
        PickInfo closest;
        ASSERT_EQ(world->Pick(p0, p1, closest, 0, true), nearest != nullptr) << "segment " << q;
        if (nearest) {
            Vec3 expected = p0 + (p1 - p0) * best;
            EXPECT_NEAR(closest.position.DistanceToPoint(expected), 0, 1e-2) << "segment " << q;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomScene, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
