#include "core/System.h"
#include "core/Thread.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMeshDebugger.h"
#include "navigation/NavPath.h"
#include "navigation/NavTile.h"
#include "physics/Shape.h"

#include "NavScene.h"
#include "TestSupport.h"

#include <Recast.h>
#include <RecastAlloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace engine {
namespace {

using test::Block;
using test::NavWorld;

int hookcalls = 0;
void CountHook() { ++hookcalls; }

// Counts tile commits through the tile hook while it lives.
class HookCount {
public:
    HookCount() {
        hookcalls = 0;
        System::AddHook(System::NavTileHook, reinterpret_cast<void*>(&CountHook));
    }
    ~HookCount() { System::RemoveHook(System::NavTileHook, reinterpret_cast<void*>(&CountHook)); }
    int Calls() const { return hookcalls; }
};

TEST_F(NavWorld, InvalidatingTwiceQueuesOnce) {
    NavTile* tile = mesh->GetTile(3, 4);
    tile->Invalidate();
    tile->Invalidate();
    mesh->InvalidateArea(tile->bounds);
    ASSERT_EQ(mesh->queue.size(), 9u);
    EXPECT_EQ(mesh->queue.front(), tile);
    EXPECT_TRUE(tile->queued);
}

// The walk of the entities marked dirty rebuilds the ground under those in navigation mode only.
TEST_F(NavWorld, OnlyEntitiesInNavigationModeRebuildTheGroundUnderThem) {
    for (bool navigation : {false, true}) {
        SCOPED_TRACE(navigation);
        BuildAll();
        HookCount hooks;
        Block* slab = Slab(40, 40, 50, 50, 0, navigation);
        BuildAll();
        EXPECT_EQ(hooks.Calls() > 0, navigation);
        slab->Release();
    }
}

TEST_F(NavWorld, AreaGrowsByTwiceTheAgentRadiusAcrossTheGround) {
    // Tile [16][16] starts at x = 0 and z = 0.
    const struct {
        float x0, x1;
        bool queued;
    } cases[] = {{-1.5f, -0.9f, true}, {-3, -1.1f, false}, {0.5f, 1, true}};
    for (const auto& c : cases) {
        mesh->queue.clear();
        for (auto& column : mesh->tiles)
            for (NavTile* tile : column) tile->queued = false;
        mesh->InvalidateArea(AABB(c.x0, 100, 10, c.x1, 101, 11));
        EXPECT_EQ(mesh->GetTile(16, 16)->queued, c.queued) << c.x0;
        EXPECT_TRUE(mesh->GetTile(15, 16)->queued) << c.x0;
        // y is not grown and does not matter: tiles span the mesh's height.
        EXPECT_FALSE(mesh->GetTile(15, 17)->queued) << c.x0;
    }
    // The other three sides of tile [16][16], which ends at x = 32 and z = 32.
    const struct {
        float x0, z0, x1, z1;
        bool queued;
    } sides[] = {{32.9f, 10, 33.5f, 11, true}, {33.1f, 10, 35, 11, false},
                 {10, -1.5f, 11, -0.9f, true}, {10, -3, 11, -1.1f, false},
                 {10, 32.9f, 11, 33.5f, true}, {10, 33.1f, 11, 35, false}};
    for (const auto& c : sides) {
        mesh->queue.clear();
        for (auto& column : mesh->tiles)
            for (NavTile* tile : column) tile->queued = false;
        mesh->InvalidateArea(AABB(c.x0, 100, c.z0, c.x1, 101, c.z1));
        EXPECT_EQ(mesh->GetTile(16, 16)->queued, c.queued) << c.x0 << ", " << c.z0;
    }
}

TEST_F(NavWorld, EachCallStartsAtMostOneBuildAndCommitsAtMostOne) {
    HookCount hooks;
    Slab(1, 1, 31, 31);
    world->BuildNavMesh();
    EXPECT_LE(mesh->building.size(), 1u);
    while (!mesh->queue.empty() || !mesh->building.empty()) {
        const std::size_t queued = mesh->queue.size();
        const std::size_t building = mesh->building.size();
        const int commits = hooks.Calls();
        EXPECT_FALSE(mesh->UpdateTiles());
        EXPECT_LE(queued - mesh->queue.size(), 1u);
        EXPECT_LE(mesh->building.size(), building + 1);
        // An empty tile committed at its start, and one finished build.
        EXPECT_LE(hooks.Calls() - commits, 2);
    }
    // The slab's tile and its eight neighbours, each committed once.
    EXPECT_EQ(hooks.Calls(), 9);
    NavTile* tile = mesh->GetTile(16, 16);
    EXPECT_NE(tile->tilereference, 0u);
    EXPECT_EQ(tile->thread, nullptr);
    EXPECT_EQ(tile->heightfield, nullptr);
    EXPECT_EQ(tile->polymesh, nullptr);
    EXPECT_EQ(tile->tiledata, nullptr);
    EXPECT_TRUE(tile->trianglecorners.empty());
    // Neighbours saw the slab's edge but hold no walkable polygon of their own.
    EXPECT_EQ(mesh->GetTile(15, 16)->tilereference, 0u);
}

TEST_F(NavWorld, TileWithoutGeometryIsCommittedEmptyAtOnce) {
    Block* slab = Slab(10, 10, 22, 22);
    BuildAll();
    NavTile* tile = mesh->GetTile(16, 16);
    ASSERT_NE(tile->tilereference, 0u);
    ASSERT_EQ(slab->navigationtiles.size(), 1u);
    EXPECT_EQ(slab->navigationtiles.front(), tile);
    std::unique_ptr<NavPath> before(mesh->FindPath(Vec3(12, 0, 12), Vec3(20, 0, 20)));
    EXPECT_NE(before, nullptr);

    HookCount hooks;
    slab->navigationmode = false;
    slab->MarkNavigationDirty();
    world->BuildNavMesh();
    EXPECT_EQ(hooks.Calls(), 1);
    EXPECT_EQ(tile->tilereference, 0u);
    EXPECT_TRUE(mesh->building.empty());
    EXPECT_TRUE(slab->navigationtiles.empty());
    EXPECT_EQ(mesh->FindPath(Vec3(12, 0, 12), Vec3(20, 0, 20)), nullptr);
}

// Entities in navigation mode with nothing to walk on, beside ground on the same tile: they
// add no triangles and are not listed as built into it.
TEST_F(NavWorld, EntitiesWithoutACollisionSurfaceAreNotBuiltIntoTheTile) {
    Block* slab = Slab(10, 10, 22, 22);
    auto* bare = new Block;
    Shape* hollow = shapes.back()->Copy();
    ASSERT_NE(hollow, nullptr);
    shapes.push_back(hollow);
    ASSERT_TRUE(hollow->meshindices.empty());
    auto* empty = new Block;
    empty->SetShape(hollow);
    for (Block* block : {bare, empty}) {
        block->navigationmode = true;
        block->SetPosition(Vec3(16, 0, 16), true);
        block->MarkNavigationDirty();
    }
    BuildAll();
    NavTile* tile = TileAt(16, 16);
    EXPECT_NE(tile->tilereference, 0u);
    EXPECT_EQ(slab->navigationtiles, std::list<NavTile*>{tile});
    EXPECT_TRUE(bare->navigationtiles.empty());
    EXPECT_TRUE(empty->navigationtiles.empty());
}

// Ground too small to hold a region after erosion leaves no contour: the tile is built and
// committed, and the polygons it had before are gone.
TEST_F(NavWorld, GroundTooSmallForAContourLeavesTheTileWithoutPolygons) {
    Block* slab = Slab(10, 10, 22, 22);
    BuildAll();
    NavTile* tile = TileAt(16, 16);
    ASSERT_NE(tile->tilereference, 0u);
    Shape* speck = Shape::Box(0, 0, 0, 0, 0, 0, 1.5f, 1, 1.5f);
    shapes.push_back(speck);
    slab->SetShape(speck);
    HookCount hooks;
    BuildAll();
    EXPECT_GT(hooks.Calls(), 0);
    EXPECT_EQ(slab->navigationtiles, std::list<NavTile*>{tile});
    EXPECT_EQ(tile->tilereference, 0u);
    EXPECT_EQ(tile->tiledata, nullptr);
    EXPECT_EQ(std::unique_ptr<NavPath>(mesh->FindPath(Vec3(16, 0, 16), Vec3(16.5f, 0, 16))),
              nullptr);
}

// A released entity leaves no ground behind in the tiles it was built into, even when it moved
// away from them since and no update rebuilt them in between.
TEST_F(NavWorld, AReleasedEntityIsTakenOutOfTheTilesItWasBuiltInto) {
    struct Case {
        const char* name;
        bool moved, updated;
    };
    for (const Case& c : {Case{"in place", false, false}, Case{"moved", true, false},
                          Case{"moved and updated", true, true}}) {
        SCOPED_TRACE(c.name);
        Block* slab = Slab(100, 100, 110, 110);
        BuildAll();
        NavTile* tile = TileAt(105, 105);
        ASSERT_NE(tile->tilereference, 0u);
        if (c.moved) slab->SetPosition(Vec3(305, -0.5f, 305), true);
        if (c.updated) world->Update();
        slab->Release();
        BuildAll();
        EXPECT_EQ(tile->tilereference, 0u);
        EXPECT_EQ(mesh->FindPath(Vec3(101, 0, 101), Vec3(109, 0, 109)), nullptr);
        EXPECT_EQ(TileAt(305, 305)->tilereference, 0u);
    }
}

// Tile builds that wait for the test's word before they run.
std::atomic<int> released{0};
struct GatedStart {
    Thread::Entry entry;
    void* argument;
    int order;
};
std::intptr_t GatedBuild(void* argument) {
    std::unique_ptr<GatedStart> start(static_cast<GatedStart*>(argument));
    while (!(released.load() & (1 << start->order))) std::this_thread::yield();
    return start->entry(start->argument);
}
int startcount = 0;
Thread* GatedThread(Thread::Entry entry, void* argument) {
    return Thread::Create(GatedBuild, new GatedStart{entry, argument, startcount++});
}

TEST_F(NavWorld, FirstFinishedBuildIsCommittedFirst) {
    released = 0;
    startcount = 0;
    mesh->startthread = GatedThread;
    Slab(-22, 10, -10, 22);
    Slab(10, 10, 22, 22);
    world->BuildNavMesh();
    while (mesh->building.size() < 2) mesh->UpdateTiles();
    ASSERT_TRUE(mesh->queue.empty());
    NavTile* first = mesh->building.front();
    NavTile* second = mesh->building.back();
    // The second one started finishes first.
    released = 2;
    while (second->thread->GetState() == 1) std::this_thread::yield();
    mesh->UpdateTiles();
    EXPECT_NE(second->tilereference, 0u);
    EXPECT_EQ(first->tilereference, 0u);
    ASSERT_EQ(mesh->building.size(), 1u);
    // Queued again while it builds: the tile waits until the running build is committed.
    EXPECT_TRUE(world->NavMeshReady());
    first->Invalidate();
    mesh->UpdateTiles();
    EXPECT_TRUE(first->queued);
    EXPECT_NE(first->thread, nullptr);
    EXPECT_FALSE(world->NavMeshReady());
    EXPECT_TRUE(mesh->Ready());
    released = -1;
    BuildAll();
    EXPECT_NE(first->tilereference, 0u);
    EXPECT_FALSE(first->queued);
}

// A tile hook that runs the build cycle again from inside a commit is refused: it started the
// next build of the tile being committed, and the commit then freed what that build reads.
World* hookworld = nullptr;
void RebuildingHook() { hookworld->BuildNavMesh(); }

TEST_F(NavWorld, TileHookCannotRunTheBuildCycleFromInsideACommit) {
    Slab(10, 10, 22, 22);
    BuildAll();
    NavTile* tile = mesh->GetTile(16, 16);
    released = 0;
    startcount = 0;
    mesh->startthread = GatedThread;
    tile->Invalidate();
    mesh->UpdateTiles();
    ASSERT_NE(tile->thread, nullptr);
    // Queued again while it builds.
    tile->Invalidate();
    released = 1;
    while (tile->thread->GetState() == 1) std::this_thread::yield();
    hookworld = world;
    System::AddHook(System::NavTileHook, reinterpret_cast<void*>(&RebuildingHook));
    test::PrintCapture printed;
    mesh->UpdateTiles();
    System::RemoveHook(System::NavTileHook, reinterpret_cast<void*>(&RebuildingHook));
    EXPECT_TRUE(printed.Contains("Error: Navigation tiles cannot update from inside a tile commit."));
    EXPECT_EQ(tile->thread, nullptr);
    EXPECT_TRUE(tile->queued);
    EXPECT_NE(tile->tilereference, 0u);
    released = -1;
    BuildAll();
    EXPECT_NE(tile->tilereference, 0u);
    std::unique_ptr<NavPath> path(mesh->FindPath(Vec3(12, 0, 12), Vec3(20, 0, 20)));
    EXPECT_NE(path, nullptr);
}

// A tile hook may let go of the world whose build cycle committed the tile: the world lasts
// until the cycle is over, as it does through an update.
Entity* witness = nullptr;
bool hooked = false;
bool worldlived = false;
void ReleasingHook() {
    hooked = true;
    witness->world->Release();
    worldlived = witness->world != nullptr;
}

TEST_F(NavWorld, TileHookMayLetGoOfTheWorldBuildingIt) {
    Block* slab = Slab(10, 10, 22, 22);
    slab->AddRef();
    witness = slab;
    hooked = worldlived = false;
    World* building = world;
    world = nullptr;
    System::AddHook(System::NavTileHook, reinterpret_cast<void*>(&ReleasingHook));
    // The slab's tile commits once its build has finished.
    while (!hooked) {
        building->BuildNavMesh();
        std::this_thread::yield();
    }
    System::RemoveHook(System::NavTileHook, reinterpret_cast<void*>(&ReleasingHook));
    EXPECT_TRUE(worldlived);
    EXPECT_EQ(slab->world, nullptr);
    slab->Release();
}

// A tile hook that queues the tile being committed again keeps it queued, also when the tile
// is committed empty as its build starts: the start pass took it off the queue after the
// commit, which dropped the hook's mark.
NavTile* requeued = nullptr;
void RequeueingHook() {
    if (NavTile* tile = requeued) {
        requeued = nullptr;
        tile->Invalidate();
    }
}

TEST_F(NavWorld, TileHookMayQueueTheTileItCommitsAgain) {
    NavTile* tile = mesh->GetTile(3, 4);
    tile->Invalidate();
    requeued = tile;
    System::AddHook(System::NavTileHook, reinterpret_cast<void*>(&RequeueingHook));
    mesh->UpdateTiles();
    System::RemoveHook(System::NavTileHook, reinterpret_cast<void*>(&RequeueingHook));
    EXPECT_EQ(requeued, nullptr);
    EXPECT_EQ(tile->thread, nullptr);
    EXPECT_TRUE(tile->queued);
    ASSERT_EQ(mesh->queue.size(), 1u);
    EXPECT_EQ(mesh->queue.front(), tile);
}

TEST_F(NavWorld, CopyIsATileInTheSamePlaceWithoutBuildState) {
    NavTile* tile = mesh->GetTile(7, 9);
    std::unique_ptr<NavTile> copy(tile->Copy());
    EXPECT_EQ(copy->x, 7);
    EXPECT_EQ(copy->z, 9);
    EXPECT_EQ(copy->owner, mesh);
    EXPECT_EQ(copy->bounds.min, tile->bounds.min);
    EXPECT_EQ(copy->bounds.max, tile->bounds.max);
    EXPECT_EQ(copy->debugger->color, tile->debugger->color);
    EXPECT_NE(copy->debugger, tile->debugger);
    EXPECT_EQ(copy->thread, nullptr);
    EXPECT_EQ(copy->tilereference, 0u);
    EXPECT_FALSE(copy->queued);
}

Thread* NoThread(Thread::Entry, void*) { return nullptr; }

TEST_F(NavWorld, TileWhoseThreadCannotStartStaysQueued) {
    test::PrintCapture printed;
    mesh->startthread = NoThread;
    Slab(10, 10, 22, 22);
    world->BuildNavMesh();
    for (int n = 0; n < 20; ++n) mesh->UpdateTiles();
    NavTile* tile = mesh->GetTile(16, 16);
    EXPECT_TRUE(tile->queued);
    EXPECT_EQ(tile->thread, nullptr);
    EXPECT_TRUE(mesh->building.empty());
    EXPECT_EQ(tile->heightfield, nullptr);
    EXPECT_TRUE(printed.Contains("Error: Could not start a navigation tile build."));
    // Once threads start again the tile is built.
    mesh->startthread = &Thread::Create;
    BuildAll();
    EXPECT_NE(tile->tilereference, 0u);
}

// Recast's allocator, failing every large request while it is on: the heightfield's column
// table, not its header, which the library would construct in place unchecked.
std::atomic<bool> failing{false};
void* FailingAlloc(size_t size, rcAllocHint) { return failing && size > 4096 ? nullptr : std::malloc(size); }
void Free(void* pointer) { std::free(pointer); }

TEST_F(NavWorld, TileWhosePreparationFailsIsCommittedEmpty) {
    Block* slab = Slab(10, 10, 22, 22);
    BuildAll();
    NavTile* tile = mesh->GetTile(16, 16);
    ASSERT_NE(tile->tilereference, 0u);
    tile->Invalidate();
    rcAllocSetCustom(FailingAlloc, Free);
    failing = true;
    mesh->UpdateTiles();
    failing = false;
    rcAllocSetCustom(nullptr, nullptr);
    EXPECT_FALSE(tile->queued);
    EXPECT_EQ(tile->thread, nullptr);
    EXPECT_EQ(tile->tilereference, 0u);
    // Nothing was gathered: the entity lists the tile from its first build only.
    EXPECT_EQ(slab->navigationtiles.size(), 1u);
}

// What a build of dense geometry leaves in the tile: a polygon mesh of side x side squares of
// three cells each, without detail, and the tile data made from it.
void GiveGrid(NavTile* tile, int side) {
    ASSERT_TRUE(tile->Prepare());
    rcPolyMesh& grid = *tile->polymesh;
    const int nvp = tile->config->maxVertsPerPoly;
    grid.nverts = (side + 1) * (side + 1);
    grid.npolys = grid.maxpolys = side * side;
    grid.nvp = nvp;
    grid.cs = tile->config->cs;
    grid.ch = tile->config->ch;
    const auto shorts = [](int count) {
        return static_cast<unsigned short*>(rcAlloc(sizeof(unsigned short) * count, RC_ALLOC_PERM));
    };
    grid.verts = shorts(3 * grid.nverts);
    grid.polys = shorts(2 * nvp * grid.npolys);
    grid.regs = shorts(grid.npolys);
    grid.flags = shorts(grid.npolys);
    grid.areas = static_cast<unsigned char*>(rcAlloc(grid.npolys, RC_ALLOC_PERM));
    // No neighbours: every other entry is the library's empty index.
    std::memset(grid.polys, 0xff, sizeof(unsigned short) * 2 * nvp * grid.npolys);
    for (int i = 0; i <= side; ++i) {
        for (int j = 0; j <= side; ++j) {
            unsigned short* v = &grid.verts[3 * (i * (side + 1) + j)];
            v[0] = static_cast<unsigned short>(3 * i);
            v[1] = 0;
            v[2] = static_cast<unsigned short>(3 * j);
        }
    }
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const int p = i * side + j;
            const int corner = i * (side + 1) + j;
            const int corners[4] = {corner, corner + 1, corner + side + 2, corner + side + 1};
            unsigned short* polygon = &grid.polys[p * 2 * nvp];
            for (int k = 0; k < 4; ++k) polygon[k] = static_cast<unsigned short>(corners[k]);
            grid.regs[p] = 1;
            grid.flags[p] = NavMesh::WalkableFlag;
            grid.areas[p] = RC_WALKABLE_AREA;
        }
    }
    ASSERT_TRUE(tile->CreateTileData());
}

TEST_F(NavWorld, TileOfMorePolygonsThanTheMeshCanNumberIsLeftEmpty) {
    // References number 1024 polygons a tile; 34 x 34 are more. The tile takes a sound grid
    // again afterwards.
    const struct {
        int side;
        bool added;
    } cases[] = {{4, true}, {34, false}, {4, true}};
    NavTile* tile = mesh->GetTile(16, 16);
    for (const auto& c : cases) {
        test::PrintCapture printed;
        GiveGrid(tile, c.side);
        EXPECT_EQ(tile->Commit(), c.added) << c.side;
        EXPECT_EQ(tile->tilereference != 0, c.added) << c.side;
        EXPECT_EQ(tile->tiledata, nullptr);
        EXPECT_EQ(tile->polymesh, nullptr);
        const std::string refused =
            "Error: Navigation tile 16, 16 has too many polygons; it is left empty.";
        EXPECT_EQ(printed.Contains(refused), !c.added) << c.side;
        if (!c.added) {
            EXPECT_TRUE(tile->GetDebugSurfaces().empty());
        }
    }
}

TEST_F(NavWorld, TrianglesJustOffATileStillShapeItsBorder) {
    // A flat triangle a little way off each side of the tile: kept within twice the agent
    // radius across the ground, dropped past it.
    NavTile* tile = mesh->GetTile(16, 16);
    const AABB& box = tile->bounds;
    const float y = (box.min.y + box.max.y) / 2;
    const float reach = 2 * mesh->agentradius;
    const struct { float dx, dz; } sides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& side : sides) {
        for (const float gap : {reach * 0.9f, reach * 1.1f}) {
            SCOPED_TRACE(testing::Message() << side.dx << " " << side.dz << " gap " << gap);
            // The corner nearest the tile lies the gap past the side; the triangle leads away.
            const float x = side.dx > 0   ? box.max.x + gap
                            : side.dx < 0 ? box.min.x - gap
                                          : box.center.x;
            const float z = side.dz > 0   ? box.max.z + gap
                            : side.dz < 0 ? box.min.z - gap
                                          : box.center.z;
            const Vec3 a(x, y, z);
            const Vec3 b(x + side.dx + side.dz, y, z + side.dz + side.dx);
            const Vec3 c(x + side.dx - side.dz, y, z + side.dz - side.dx);
            ASSERT_TRUE(tile->Prepare());
            tile->AddTriangle(a, b, c);
            EXPECT_EQ(tile->triangleareas.size(), gap < reach ? 1u : 0u);
            tile->ReleaseBuildData();
        }
    }
}

// A triangle that reaches far off the mesh is built where it lies over the tiles; one with a
// corner that is not a number is left out. Neither may take the build down.
TEST_F(NavWorld, TrianglesReachingFarOffTheMeshBuildOnlyWhereTheyLie) {
    const float far = 1e10f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 a, b, c;
        bool walkable;
    } cases[] = {
        // Wide over the tiles around the origin, narrowing to a far point.
        {Vec3(-far, 0, -far), Vec3(0, 0, 20), Vec3(far, 0, -far), true},
        {Vec3(-2, 0, -far), Vec3(8, 0, 8), Vec3(8, 0, -2), false},
        {Vec3(-20, 0, -20), Vec3(8, 0, 8), Vec3(8, 0, -inf), false},
        {Vec3(-20, 0, -20), Vec3(nan, 0, 8), Vec3(20, 0, -20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c.z);
        for (int x = 14; x < 18; ++x) {
            for (int z = 0; z < 18; ++z) {
                NavTile* tile = mesh->GetTile(x, z);
                ASSERT_TRUE(tile->Prepare());
                tile->AddTriangle(c.a, c.b, c.c);
                for (float corner : tile->trianglecorners) EXPECT_TRUE(std::isfinite(corner));
                tile->Build();
                tile->Commit();
            }
        }
        std::unique_ptr<NavPath> path(mesh->FindPath(Vec3(-8, 0, 2), Vec3(8, 0, 2)));
        EXPECT_EQ(path != nullptr, c.walkable);
        for (int x = 14; x < 18; ++x) {
            for (int z = 0; z < 18; ++z) {
                mesh->GetTile(x, z)->ReleaseBuildData();
                mesh->GetTile(x, z)->Commit();
            }
        }
    }
}

TEST_F(NavWorld, TilesBuildWhileTheWorldSteps) {
    // Three rows of slabs over nine tiles, built by the physics steps alone.
    for (int n = 0; n < 3; ++n) Slab(-40, -40 + 32 * float(n), 40, -8 + 32 * float(n));
    Frame();
    // The builds run on other threads, which a loaded machine may hold back for a long while:
    // the bound is only there to end the test if the builds never finish.
    constexpr int MaxSteps = 20000;
    int steps = 0;
    while ((!mesh->queue.empty() || !mesh->building.empty()) && steps < MaxSteps) {
        Frame();
        ++steps;
        if (!mesh->building.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(steps, MaxSteps);
    EXPECT_TRUE(world->NavMeshReady());
    std::unique_ptr<NavPath> path(mesh->FindPath(Vec3(-35, 0, -35), Vec3(35, 0, 50)));
    EXPECT_NE(path, nullptr);
}

}  // namespace
}  // namespace engine
