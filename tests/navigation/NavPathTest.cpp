#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"
#include "navigation/NavTile.h"
#include "physics/Shape.h"

#include "NavScene.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace engine {
namespace {

using test::Block;
using test::NavScene;
using test::NavWorld;
using PathPointer = std::unique_ptr<NavPath>;

bool Walkable(NavMesh* mesh, const Vec3& a, const Vec3& b) { return PathPointer(mesh->FindPath(a, b)) != nullptr; }

TEST_F(NavScene, WalkabilityFollowsTheSlopeAndTheFacing) {
    const std::vector<int> none = {0, 0};
    const std::vector<int> walkable = {63, 63};
    // Strictly below 45 degrees is walkable.
    EXPECT_EQ(GatheredAreas(TileAt(5, RampRow)), none);
    EXPECT_EQ(GatheredAreas(TileAt(55, RampRow)), walkable);
    // A face turned down never is.
    EXPECT_EQ(GatheredAreas(TileAt(105, RampRow)), none);
    EXPECT_FALSE(Walkable(mesh, Vec3(103, 0, RampRow), Vec3(107, 0, RampRow)));
    EXPECT_FALSE(Walkable(mesh, Vec3(3, 3, RampRow), Vec3(7, 7, RampRow)));
    // The floor's top is walkable; its bottom and the one side in reach are not.
    std::vector<int> floorareas = GatheredAreas(TileAt(-16, -16));
    EXPECT_EQ(std::count(floorareas.begin(), floorareas.end(), 63), 2);
    EXPECT_EQ(std::count(floorareas.begin(), floorareas.end(), 0), 4);
    EXPECT_TRUE(Walkable(mesh, Vec3(-60, 0, -28), Vec3(60, 0, 28)));
}

// Ground mirrored by its scale keeps its top walkable: mirroring turns the corners' order round.
TEST_F(NavWorld, MirroredGroundStaysWalkable) {
    const Vec3 scales[] = {Vec3(-1, 1, 1), Vec3(1, 1, -1), Vec3(1, -1, 1), Vec3(-1, 1, -1), Vec3(-2, 1, 1)};
    for (Vec3 scale : scales) {
        SCOPED_TRACE(scale.ToString());
        Block* ground = Slab(100, 100, 140, 140);
        ground->SetScale(scale);
        BuildAll();
        EXPECT_TRUE(Walkable(mesh, Vec3(115, 0, 115), Vec3(125, 0, 125)));
        ground->Release();
        BuildAll();
    }
}

TEST_F(NavScene, ChildEntitiesAddNoGeometry) {
    NavTile* tile = TileAt(155, RampRow);
    EXPECT_TRUE(GatheredAreas(tile).empty());
    EXPECT_EQ(tile->tilereference, 0u);
    EXPECT_TRUE(child->navigationtiles.empty());
    EXPECT_FALSE(Walkable(mesh, Vec3(153, 0, RampRow), Vec3(157, 0, RampRow)));
}

// What takes ground out of the mesh's gathering, or brings it back, rebuilds the tiles under
// it at once, not whenever something else next rebuilds them.
TEST_F(NavWorld, GroundLeavingOrJoiningTheGatheringIsRebuilt) {
    struct Case {
        const char* name;
        std::function<void(Block* ground)> out, in;
    };
    auto* pivot = new Block;
    const Case cases[] = {
        {"made a child and a root again", [&](Block* ground) { ground->SetParent(pivot); },
         [](Block* ground) { ground->SetParent(nullptr); }},
        {"hidden and shown", [](Block* ground) { ground->Hide(); },
         [](Block* ground) { ground->Show(); }},
        {"without its shape and given it back", [&](Block* ground) { ground->SetShape(nullptr); },
         [&](Block* ground) { ground->SetShape(shapes.back()); }},
        {"copied over by ground out of navigation and put back in",
         [&](Block* ground) {
             Block* plain = Slab(100, 100, 140, 140, 0, false);
             plain->CopyTo(ground, 1);
             plain->Release();
         },
         [](Block* ground) { ground->SetNavigationMode(true); }},
    };
    const Vec3 from(105, 0, 105), to(135, 0, 135);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* ground = Slab(100, 100, 140, 140);
        BuildAll();
        ASSERT_TRUE(Walkable(mesh, from, to));
        c.out(ground);
        BuildAll();
        EXPECT_FALSE(Walkable(mesh, from, to));
        c.in(ground);
        BuildAll();
        EXPECT_TRUE(Walkable(mesh, from, to));
        ground->Release();
        BuildAll();
    }
}

// How far off ground may be seen has nothing to do with whether it is walked on, nor does
// changing it once the ground is built.
TEST_F(NavWorld, GroundOfEveryViewRangeIsWalkable) {
    const Vec3 from(105, 0, 105), to(135, 0, 135);
    for (int range = Entity::NearViewRange; range <= Entity::AnyViewRange; ++range) {
        SCOPED_TRACE(range);
        Block* ground = Slab(100, 100, 140, 140);
        ground->SetViewRange(range);
        BuildAll();
        EXPECT_TRUE(Walkable(mesh, from, to));
        ground->SetViewRange(Entity::AnyViewRange - range);
        world->InvalidateNavMesh(ground->globalaabb);
        BuildAll();
        EXPECT_TRUE(Walkable(mesh, from, to));
        ground->Release();
        BuildAll();
    }
}

// A wider shape is built wherever it now reaches, beyond the tiles of the one before.
TEST_F(NavWorld, GroundGivenAWiderShapeIsBuiltWhereItReaches) {
    Block* ground = Slab(100, 100, 140, 140);
    BuildAll();
    const Vec3 from(105, 0, 120), to(215, 0, 120);
    EXPECT_FALSE(Walkable(mesh, from, to));
    Shape* wide = Shape::Box(0, 0, 0, 0, 0, 0, 240, 1, 40);
    shapes.push_back(wide);
    ground->SetShape(wide);
    BuildAll();
    EXPECT_TRUE(Walkable(mesh, from, to));
}

TEST_F(NavScene, GatheredEntitiesListTheirTiles) {
    // Once for each tile gathered, whose grown box the floor's bounds reach.
    std::set<NavTile*> tiles(floor->navigationtiles.begin(), floor->navigationtiles.end());
    EXPECT_EQ(tiles.size(), floor->navigationtiles.size());
    for (int x = 14; x <= 17; ++x)
        for (int z = 15; z <= 16; ++z) EXPECT_TRUE(tiles.count(mesh->GetTile(x, z))) << x << " " << z;
    EXPECT_FALSE(tiles.count(mesh->GetTile(12, 16)));
    // Gathered again and again while the floor stands still (something else moving on the
    // tile), the tile stays listed once: the list would grow with every rebuild.
    NavTile* tile = mesh->GetTile(14, 15);
    const std::size_t listed = floor->navigationtiles.size();
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        tile->Invalidate();
        while (tile->queued || tile->thread) mesh->UpdateTiles();
    }
    EXPECT_EQ(std::count(floor->navigationtiles.begin(), floor->navigationtiles.end(), tile), 1);
    EXPECT_EQ(floor->navigationtiles.size(), listed);
}

TEST_F(NavScene, IslandAndOverlongRoutesHaveNoPath) {
    EXPECT_FALSE(Walkable(mesh, Vec3(0, 0, 0), Vec3(80, 0, 0)));
    EXPECT_TRUE(Walkable(mesh, Vec3(75, 0, -5), Vec3(85, 0, 5)));
    // Off the mesh beyond the search extents.
    EXPECT_FALSE(Walkable(mesh, Vec3(0, 0, 0), Vec3(0, 0, 40)));
    EXPECT_FALSE(Walkable(mesh, Vec3(0, 0, 0), Vec3(0, 10, 0)));
    // A few legs of the corridor are in reach; its whole length needs more than 256 polygons.
    EXPECT_TRUE(Walkable(mesh, LegStart(0), LegStart(4)));
    EXPECT_FALSE(Walkable(mesh, LegStart(0), LegEnd(CorridorLegs - 1)));
}

TEST_F(NavScene, PathCornersAreRaisedByOneUnit) {
    // Within one tile of open floor: no corner between start and end.
    PathPointer straight(mesh->FindPath(Vec3(-28, 0, -28), Vec3(-4, 0, -6)));
    ASSERT_NE(straight, nullptr);
    ASSERT_EQ(straight->points.size(), 2u);
    EXPECT_EQ(straight->points[0], Vec3(-28, 1, -28));
    EXPECT_EQ(straight->points[1], Vec3(-4, 1, -6));
    EXPECT_EQ(straight->owner, mesh);
    EXPECT_EQ(mesh->paths.size(), 1u);

    // Round the ends of three legs.
    PathPointer winding(mesh->FindPath(LegEnd(0) - Vec3(10, 0, 0), LegStart(3) + Vec3(10, 0, 0)));
    ASSERT_NE(winding, nullptr);
    EXPECT_GT(winding->points.size(), 4u);
    EXPECT_EQ(winding->points.front().y, 1);
    EXPECT_EQ(winding->points.back().y, 1);
    EXPECT_EQ(mesh->paths.size(), 2u);
    winding.reset();
    EXPECT_EQ(mesh->paths.size(), 1u);
    EXPECT_EQ(mesh->paths.front(), straight.get());
}

TEST_F(NavScene, PathSurfaceHoldsOneSegmentPerCornerPair) {
    if (!GraphicsDriver::GetCurrent()) GTEST_SKIP() << "no graphics driver";
    for (const auto& [from, to] : {std::pair{Vec3(-28, 0, -28), Vec3(-4, 0, -6)},
                                   std::pair{LegEnd(0) - Vec3(10, 0, 0), LegStart(3) + Vec3(10, 0, 0)}}) {
        PathPointer path(mesh->FindPath(from, to));
        ASSERT_NE(path, nullptr);
        ASSERT_NE(path->surface, nullptr);
        const int n = int(path->points.size());
        EXPECT_EQ(path->surface->drawmode, Surface::Lines);
        ASSERT_EQ(path->surface->CountVertices(), 2 * n - 2);
        for (int v = 0; v < 2 * n - 2; ++v) {
            EXPECT_EQ(path->surface->GetVertexPosition(v), path->points[std::size_t((v + 1) / 2)]);
        }
    }
}

// Lays into the tile's place a corridor of the given number of polygons that turns at each of
// its portals: quads one tenth of a unit wide along x, between portals that are alternately low
// and high in z. Polygon k's middle is returned for each k.
std::vector<Vec3> AddSawtooth(NavMesh* mesh, NavTile* tile, int count) {
    const float cs = 0.1f, ch = 0.25f;
    const Vec3& origin = tile->bounds.min;
    const auto ground = static_cast<unsigned short>(-origin.y / ch);
    std::vector<unsigned short> verts, polys;
    std::vector<Vec3> middles;
    for (int k = 0; k <= count; ++k) {
        const int low = k % 2 ? 4 : 0;
        for (int z : {low, low + 3})
            verts.insert(verts.end(),
                         {static_cast<unsigned short>(k), ground, static_cast<unsigned short>(z)});
    }
    for (int k = 0; k < count; ++k) {
        const int v = 2 * k;
        // The corners, then across each side the neighbour (0xffff for a wall).
        for (int n :
             {v, v + 1, v + 3, v + 2, k - 1, 0xffff, k + 1 < count ? k + 1 : 0xffff, 0xffff}) {
            polys.push_back(static_cast<unsigned short>(n < 0 ? 0xffff : n));
        }
        middles.push_back(origin + Vec3((float(k) + 0.5f) * cs, -origin.y, 3.5f * cs));
    }
    std::vector<unsigned short> flags(std::size_t(count), NavMesh::WalkableFlag);
    std::vector<unsigned char> areas(std::size_t(count), 63);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = count;
    params.nvp = 4;
    params.tileX = tile->x;
    params.tileY = tile->z;
    for (int i = 0; i < 3; ++i) {
        params.bmin[i] = (&tile->bounds.min.x)[i];
        params.bmax[i] = (&tile->bounds.max.x)[i];
    }
    params.walkableHeight = mesh->agentheight;
    params.walkableRadius = mesh->agentradius;
    params.walkableClimb = mesh->agentmaxclimb;
    params.cs = cs;
    params.ch = ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    EXPECT_TRUE(dtCreateNavMeshData(&params, &data, &size));
    EXPECT_FALSE(dtStatusFailed(
        mesh->navmesh->addTile(data, size, DT_TILE_FREE_DATA, 0, &tile->tilereference)));
    return middles;
}

// A route of as many polygons as a path may cross, turning at every portal, has one corner more
// than it has polygons; the path still ends at the end.
TEST_F(NavWorld, PathTurningAtEveryPortalReachesItsEnd) {
    const std::vector<Vec3> middles = AddSawtooth(mesh, mesh->GetTile(17, 17), 256);
    for (int last : {100, 254, 255}) {
        SCOPED_TRACE(testing::Message() << "to polygon " << last);
        PathPointer path(mesh->FindPath(middles[0], middles[std::size_t(last)]));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->points.size(), std::size_t(last + 2));
        const Vec3 end = middles[std::size_t(last)] + Vec3(0, 1, 0);
        EXPECT_LT(path->points.back().DistanceToPoint(end), 0.001f);
    }
}

// Agents and paths kept past their world are told that the mesh has gone.
TEST_F(NavWorld, PathOutlivingItsMeshLetsGo) {
    Slab(10, 10, 22, 22);
    BuildAll();
    PathPointer path(mesh->FindPath(Vec3(12, 0, 12), Vec3(20, 0, 20)));
    ASSERT_NE(path, nullptr);
    world->Release();
    world = World::Create();
    EXPECT_EQ(path->owner, nullptr);
    EXPECT_EQ(path->points.size(), 2u);
    path.reset();
}

// Without a graphics driver tiles still build and paths still answer, with no surfaces.
int BuildWithoutGraphics() {
    setenv("SDL_VIDEODRIVER", "none", 1);
    unsetenv("DISPLAY");
    if (GraphicsDriver::GetCurrent()) return 2;
    World* world = World::Create();
    World::SetCurrent(world);
    struct Floor : test::Block {};
    auto* floor = new Floor;
    floor->navigationmode = true;
    Shape* shape = Shape::Box(0, 0, 0, 0, 0, 0, 28, 1, 28);
    floor->SetShape(shape);
    floor->SetPosition(Vec3(16, -0.5f, 16), true);
    floor->MarkNavigationDirty();
    NavMesh* mesh = world->navmesh;
    world->BuildNavMesh();
    while (!mesh->queue.empty() || !mesh->building.empty()) mesh->UpdateTiles();
    if (mesh->GetTile(16, 16)->tilereference == 0) return 3;
    if (!mesh->GetTile(16, 16)->GetDebugSurfaces().empty()) return 4;
    NavPath* path = mesh->FindPath(Vec3(12, 0, 12), Vec3(20, 0, 20));
    if (!path || path->surface || path->points.size() != 2) return 5;
    delete path;
    world->Release();
    shape->Release();
    return 0;
}

TEST(NavWithoutGraphics, TilesBuildAndPathsAnswerWithoutSurfaces) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(BuildWithoutGraphics()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine
