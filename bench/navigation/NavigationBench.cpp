// One tile of uneven ground built through the engine's tile and through Recast and Detour alone
// from the same triangles; and a world of 32 x 32 tiles built to the end on worker threads.

#include "math/Vec3.h"
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"
#include "physics/Shape.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Tile [16][16] of a mesh centred on the origin covers x and z from 0 to 32.
constexpr int TileX = 16;
constexpr int TileZ = 16;
// Grid counts quads per side. Ground's step is 36 / 48 = 0.75, so corners run from -2 to -2 + 48 ×
// 0.75 = 34, which covers the tile's 0 to 32 with 2 units spare on each side.
constexpr int Grid = 48;

// Rolling ground over the tile and a little beyond, as a grid of quads: 2 x 48 x 48 triangles
// with slopes both sides of the walkable limit.
std::vector<Vec3> Ground() {
    std::vector<Vec3> corners;
    const float step = 36.0f / Grid;
    // The bumps reach 2.5 high. The 0.02xz tilt grows toward the far corner: at x = z = 32 it adds
    // 20.48, so slopes steepen across the tile.
    auto height = [](float x, float z) { return 2.5f * std::sin(x * 0.35f) * std::cos(z * 0.3f) + 0.02f * x * z; };
    auto at = [&](int i, int j) {
        const float x = -2 + float(i) * step, z = -2 + float(j) * step;
        return Vec3(x, height(x, z), z);
    };
    for (int i = 0; i < Grid; ++i) {
        for (int j = 0; j < Grid; ++j) {
            // Counter-clockwise seen from above.
            const Vec3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            // Each quad becomes triangles a-b-c and a-c-d, which share the diagonal a-c. That is
            // six vertices per quad, 48 × 48 × 6 = 13,824 in all.
            corners.insert(corners.end(), {a, b, c, a, c, d});
        }
    }
    return corners;
}

NavMesh* Mesh() { return NavMesh::Create(nullptr, 1024, 1024, 1024, 0, 0, 0, 0.5f, 1.8f, 0.5f); }

void EngineTile(benchmark::State& state) {
    NavMesh* mesh = Mesh();
    NavTile* tile = mesh->GetTile(TileX, TileZ);
    const std::vector<Vec3> ground = Ground();
    int bytes = 0;
    for (auto _ : state) {
        // Every pass runs Prepare, then AddTriangle for each triangle, then Build, then
        // ReleaseBuildData, so each build starts over from the same inputs.
        tile->Prepare();
        // All 4,608 triangles are passed, including those beyond the tile. RecastTile culls them
        // itself inside its timed loop.
        for (std::size_t n = 0; n < ground.size(); n += 3) tile->AddTriangle(ground[n], ground[n + 1], ground[n + 2]);
        tile->Build();
        // The size is read before ReleaseBuildData, so it is that of the build just made.
        bytes = tile->tiledatasize;
        tile->ReleaseBuildData();
    }
    // The output size is reported next to RecastTile's, so the two chains can be compared by
    // result as well as by time.
    state.counters["tilebytes"] = bytes;
    delete mesh;
}

// The same chain with the library's calls alone, from the same settings and triangles.
void RecastTile(benchmark::State& state) {
    NavMesh* mesh = Mesh();
    const NavTile* tile = mesh->GetTile(TileX, TileZ);
    const AABB bounds = tile->bounds;
    // A copy of the mesh's Recast settings gives both chains the same cell sizes, walkable limits
    // and region settings.
    rcConfig c = *mesh->config;
    // The border is borderSize cells in world units. The heightfield grows by it in x and z only,
    // so regions near the tile's edge see the ground beyond it.
    const float border = float(c.borderSize) * c.cs;
    const float bmin[3] = {bounds.min.x - border, bounds.min.y, bounds.min.z - border};
    const float bmax[3] = {bounds.max.x + border, bounds.max.y, bounds.max.z + border};
    const std::vector<Vec3> ground = Ground();
    rcContext context(false);
    int bytes = 0;
    std::vector<float> corners;
    std::vector<unsigned char> areas;
    // Triangles lying more than two agent radii outside the tile in x or z are skipped before
    // rasterizing.
    const float margin = 2 * mesh->agentradius;
    // cos 45° ≈ 0.707. A triangle is walkable when its unit normal's y exceeds this, that is, when
    // it slopes less than 45 degrees.
    const float limit = std::cos(45.0f / 180.0f * 3.14159265f);
    for (auto _ : state) {
        // Every Recast object is allocated and freed within the pass, so each iteration times a
        // full build from nothing.
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCreateHeightfield(&context, *heightfield, c.width, c.height, bmin, bmax, c.cs, c.ch);
        corners.clear();
        areas.clear();
        for (std::size_t n = 0; n < ground.size(); n += 3) {
            const Vec3 &a = ground[n], &b = ground[n + 1], &d = ground[n + 2];
            if (std::fmax(std::fmax(a.x, b.x), d.x) + margin < bounds.min.x ||
                std::fmin(std::fmin(a.x, b.x), d.x) - margin > bounds.max.x ||
                std::fmax(std::fmax(a.z, b.z), d.z) + margin < bounds.min.z ||
                std::fmin(std::fmin(a.z, b.z), d.z) - margin > bounds.max.z) {
                continue;
            }
            // For Ground's first triangle, (b - a) × (c - a) has positive y, so an upright normal
            // gives normal.y > 0.
            const Vec3 normal = (b - a).Cross(d - a).Normalize();
            // The vertices are stored as a, d, b, the reverse of Ground's winding. The area is set
            // here from the normal, so Recast's own slope marking is not used.
            for (const Vec3* p : {&a, &d, &b}) corners.insert(corners.end(), {p->x, p->y, p->z});
            areas.push_back(normal.y > limit ? RC_WALKABLE_AREA : RC_NULL_AREA);
        }
        // corners holds nine floats per kept triangle, with one area per triangle, so triangle t
        // starts at corners[t * 9].
        for (std::size_t t = 0; t < areas.size(); ++t) {
            const float* p = &corners[t * 9];
            // The last argument is the merge threshold, in cells, that decides a walkable flag
            // where spans overlap.
            rcRasterizeTriangle(&context, p, p + 3, p + 6, areas[t], *heightfield, 1);
        }
        rcFilterLowHangingWalkableObstacles(&context, c.walkableClimb, *heightfield);
        rcFilterLedgeSpans(&context, c.walkableHeight, c.walkableClimb, *heightfield);
        rcFilterWalkableLowHeightSpans(&context, c.walkableHeight, *heightfield);
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&context, c.walkableHeight, c.walkableClimb, *heightfield, *compact);
        rcErodeWalkableArea(&context, c.walkableRadius, *compact);
        rcBuildDistanceField(&context, *compact);
        rcBuildRegions(&context, *compact, c.borderSize, c.minRegionArea, c.mergeRegionArea);
        rcContourSet* contours = rcAllocContourSet();
        rcBuildContours(&context, *compact, c.maxSimplificationError, c.maxEdgeLen, *contours,
                        RC_CONTOUR_TESS_WALL_EDGES);
        rcPolyMesh* polymesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&context, *contours, c.maxVertsPerPoly, *polymesh);
        // rcBuildPolyMesh leaves flags at zero; walkable polygons get flag 1 so that a Detour
        // filter on flags can include them.
        for (int p = 0; p < polymesh->npolys; ++p) {
            if (polymesh->areas[p] == RC_WALKABLE_AREA) polymesh->flags[p] = 1;
        }
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&context, *polymesh, *compact, c.detailSampleDist, c.detailSampleMaxError, *detail);
        dtNavMeshCreateParams params;
        // The struct is zeroed first, so every field not set below (off-mesh links, layer, user
        // id) is zero.
        std::memset(&params, 0, sizeof(params));
        params.verts = polymesh->verts;
        params.vertCount = polymesh->nverts;
        params.polys = polymesh->polys;
        params.polyFlags = polymesh->flags;
        params.polyAreas = polymesh->areas;
        params.polyCount = polymesh->npolys;
        params.nvp = polymesh->nvp;
        params.detailMeshes = detail->meshes;
        params.detailVerts = detail->verts;
        params.detailVertsCount = detail->nverts;
        params.detailTris = detail->tris;
        params.detailTriCount = detail->ntris;
        params.tileX = TileX;
        // Detour's tileY is the tile's z index, since y is height in Recast and Detour.
        params.tileY = TileZ;
        // The Detour bounds are the tile's own, without the border added for rasterizing.
        params.bmin[0] = bounds.min.x, params.bmin[1] = bounds.min.y, params.bmin[2] = bounds.min.z;
        params.bmax[0] = bounds.max.x, params.bmax[1] = bounds.max.y, params.bmax[2] = bounds.max.z;
        params.walkableHeight = mesh->agentheight;
        params.walkableRadius = mesh->agentradius;
        params.walkableClimb = mesh->agentmaxclimb;
        params.cs = c.cs;
        params.ch = c.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        dtCreateNavMeshData(&params, &data, &bytes);
        // Only the size in bytes is kept for the counter; the tile data itself is freed at once.
        dtFree(data);
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polymesh);
        rcFreePolyMeshDetail(detail);
    }
    state.counters["tilebytes"] = bytes;
    delete mesh;
}

// Copy and Instance return null; a Block only carries a shape into the world.
class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

// Every tile of a world holds a floor and a pillar; the calling thread runs the build cycle
// back to back until the last tile is committed, the builds spreading over every core.
void WorldOf32x32Tiles(benchmark::State& state) {
    // The last three arguments are full sizes: the floor is 32 × 1 × 32, one tile's area, and the
    // pillar is 4 × 6 × 4.
    Shape* floor = Shape::Box(0, 0, 0, 0, 0, 0, 32, 1, 32);
    Shape* pillar = Shape::Box(0, 0, 0, 0, 0, 0, 4, 6, 4);
    for (auto _ : state) {
        // Making the world and placing two blocks per tile are left out of the timing.
        state.PauseTiming();
        World* world = World::Create();
        World::SetCurrent(world);
        for (int x = 0; x < NavMesh::TilesPerSide; ++x) {
            for (int z = 0; z < NavMesh::TilesPerSide; ++z) {
                // Tile x = 0 is centred at -496 and x = 31 at 496, so the 32-unit tiles span -512
                // to 512.
                const float cx = -496 + 32 * float(x), cz = -496 + 32 * float(z);
                for (auto [shape, y] : {std::pair{floor, -0.5f}, std::pair{pillar, 3.0f}}) {
                    auto* block = new Block;
                    block->navigationmode = true;
                    block->SetShape(shape);
                    // The floor at y = -0.5 tops out at 0. The pillar, 5 units off the centre in
                    // x, is centred at y = 3, so it stands on the floor from 0 to 6.
                    block->SetPosition(Vec3(cx + (shape == pillar ? 5.0f : 0.0f), y, cz), true);
                    block->MarkNavigationDirty();
                }
            }
        }
        // Placed in the octree first, so that gathering moves nothing and one pass builds all.
        world->FlushOctreeUpdates();
        NavMesh* mesh = world->navmesh;
        state.ResumeTiming();
        world->BuildNavMesh();
        while (!mesh->queue.empty() || !mesh->building.empty()) mesh->UpdateTiles();
        state.PauseTiming();
        // The counters are taken with timing paused: dirty is the size of the world's dirty list
        // after the build, and tiles counts those holding a nonzero tilereference.
        state.counters["dirty"] = double(world->navigationdirtylist.size());
        int built = 0;
        for (auto& column : mesh->tiles) {
            for (NavTile* tile : column) built += tile->tilereference != 0;
        }
        state.counters["tiles"] = built;
        // The world is released and cleared as current before the next iteration creates another.
        world->Release();
        World::SetCurrent(nullptr);
        state.ResumeTiming();
    }
    floor->Release();
    pillar->Release();
}

BENCHMARK(EngineTile)->Unit(benchmark::kMillisecond);
BENCHMARK(RecastTile)->Unit(benchmark::kMillisecond);
// Real time is used because the tile builds run on worker threads, which the main thread's CPU
// time would miss.
BENCHMARK(WorldOf32x32Tiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace engine
