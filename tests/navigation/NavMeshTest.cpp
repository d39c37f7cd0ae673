/*
 * Tests the NavMesh's setup: the grid of tiles and its bounds, the Recast build settings worked
 * out from the agent's radius, height and climb, the agents it refuses, the crowd's avoidance
 * presets, and the empty mesh a world starts with. Each mesh is made with Create and freed through
 * MeshPointer at the end of its scope.
 */
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"

#include "NavScene.h"
#include "TestSupport.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <Recast.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

using test::NavWorld;

struct MeshDeleter {
    void operator()(NavMesh* mesh) const { delete mesh; }
};
using MeshPointer = std::unique_ptr<NavMesh, MeshDeleter>;

// Create's arguments here are a world, three sizes, a centre and the agent's radius, height and
// climb.
TEST(NavMesh, CoversTheSameCubeWhateverSizeIsAsked) {
    for (float size : {1024.0f, 10.0f, 5000.0f}) {
        MeshPointer mesh(NavMesh::Create(nullptr, size, size / 2, size, 100, 20, -50, 0.5f, 1.8f, 0.5f));
        // Whatever the sizes, the bounds are a 1024 cube round the centre (100, 20, -50): 100 -
        // 512 = -412, 20 - 512 = -492, -50 - 512 = -562.
        EXPECT_EQ(mesh->bounds.min, Vec3(-412, -492, -562)) << size;
        EXPECT_EQ(mesh->bounds.max, Vec3(612, 532, 462)) << size;
        NavTile* first = mesh->GetTile(0, 0);
        EXPECT_EQ(first->bounds.min, Vec3(-412, -492, -562));
        // Tiles are 32 wide and span the whole height: -412 + 32 = -380, -562 + 32 = -530.
        EXPECT_EQ(first->bounds.max, Vec3(-380, 532, -530));
        NavTile* last = mesh->GetTile(31, 30);
        EXPECT_EQ(last->x, 31);
        EXPECT_EQ(last->z, 30);
        // Tile (31, 30) starts at -412 + 31 * 32 = 580 in x and -562 + 30 * 32 = 398 in z.
        EXPECT_EQ(last->bounds.min, Vec3(580, -492, 398));
        EXPECT_EQ(last->owner, mesh.get());
        // A tile index outside 0 to 31 on either axis gives null.
        EXPECT_EQ(mesh->GetTile(32, 0), nullptr);
        EXPECT_EQ(mesh->GetTile(0, -1), nullptr);
        EXPECT_EQ(mesh->GetTile(0, 32), nullptr);
        EXPECT_EQ(mesh->CountTilesPerSide(), 32);
        EXPECT_TRUE(mesh->queue.empty());
        // The Detour mesh starts where the grid does and has room for every tile of it.
        const dtNavMeshParams* params = mesh->navmesh->getParams();
        EXPECT_EQ(Vec3(params->orig[0], params->orig[1], params->orig[2]), mesh->bounds.min);
        EXPECT_EQ(params->tileWidth, 32);
        EXPECT_EQ(params->tileHeight, 32);
        EXPECT_EQ(params->maxTiles, 32 * 32);
    }
}

TEST(NavMesh, BuildSettingsFollowTheAgent) {
    struct Case {
        float radius, height, climb;
        int walkableheight, walkableclimb, walkableradius, border, width;
    };
    // With cells 0.25 on a side: height is rounded up (1.8 / 0.25 = 7.2 gives 8), climb down (0.3
    // / 0.25 = 1.2 gives 1), radius up (0.8 / 0.25 = 3.2 gives 4). Border is the radius in cells
    // plus one, and width is 128 + 2 * border, so 128 + 2 * 5 = 138.
    const Case cases[] = {
        {0.5f, 1.8f, 0.5f, 8, 2, 2, 3, 134},
        {0.5f, 1.9f, 0.6f, 8, 2, 2, 3, 134},
        {0.8f, 2.0f, 0.3f, 8, 1, 4, 5, 138},
    };
    for (const Case& c : cases) {
        MeshPointer mesh(NavMesh::Create(nullptr, 1024, 1024, 1024, 0, 0, 0, c.radius, c.height, c.climb));
        const rcConfig& config = *mesh->config;
        EXPECT_EQ(config.walkableHeight, c.walkableheight);
        EXPECT_EQ(config.walkableClimb, c.walkableclimb);
        EXPECT_EQ(config.walkableRadius, c.walkableradius);
        EXPECT_EQ(config.borderSize, c.border);
        EXPECT_EQ(config.width, c.width);
        EXPECT_EQ(config.height, c.width);
        EXPECT_EQ(config.cs, 0.25f);
        EXPECT_EQ(config.ch, 0.25f);
        EXPECT_EQ(config.walkableSlopeAngle, 45);
        EXPECT_EQ(config.maxEdgeLen, 48);
        EXPECT_EQ(config.maxSimplificationError, 1.3f);
        EXPECT_EQ(config.minRegionArea, 64);
        EXPECT_EQ(config.mergeRegionArea, 400);
        EXPECT_EQ(config.maxVertsPerPoly, 6);
        // 128 cells of 0.25 make the 32-unit tile width the Detour mesh is given.
        EXPECT_EQ(config.tileSize, 128);
        EXPECT_EQ(config.detailSampleDist, 1.5f);
        EXPECT_EQ(config.detailSampleMaxError, 0.25f);
        EXPECT_EQ(config.bmin[0], 0);
        // The config's bounds are zero after creation.
        EXPECT_EQ(config.bmax[2], 0);
    }
}

TEST(NavMesh, AgentsTheBuildCannotHoldAreRefused) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // radius, height, climb, centre x
    const float refused[][4] = {
        {32, 1.8f, 0.5f, 0}, {0, 1.8f, 0.5f, 0},  {-1, 1.8f, 0.5f, 0},  {nan, 1.8f, 0.5f, 0},
        {1e6f, 1.8f, 0.5f, 0}, {0.5f, 0, 0.5f, 0}, {0.5f, inf, 0.5f, 0}, {0.5f, 2000, 0.5f, 0},
        {0.5f, 1.8f, -1, 0},  {0.5f, 1.8f, nan, 0}, {0.5f, 1.8f, 0.5f, nan},
    };
    for (const auto& c : refused) {
        test::PrintCapture printed;
        EXPECT_EQ(NavMesh::Create(nullptr, 1024, 1024, 1024, c[3], 0, 0, c[0], c[1], c[2]), nullptr)
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        EXPECT_TRUE(printed.Contains("Error: Navigation agent size is out of range."));
    }
    // The widest agent erosion still holds, and one without climb.
    MeshPointer widest(NavMesh::Create(nullptr, 1024, 1024, 1024, 0, 0, 0, 31.75f, 1.8f, 0));
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->config->walkableRadius, 127);
}

TEST(NavMesh, CrowdHasSixtyFourAgentsAndFourAvoidancePresets) {
    MeshPointer mesh(NavMesh::Create(nullptr, 1024, 1024, 1024, 0, 0, 0, 0.5f, 1.8f, 0.5f));
    EXPECT_EQ(mesh->crowd->getAgentCount(), 64);
    const struct {
        int divs, rings, depth;
    } presets[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    // Preset 4 is taken as the crowd's own settings, which only presets 0 to 3 change.
    const dtObstacleAvoidanceParams* defaults = mesh->crowd->getObstacleAvoidanceParams(4);
    for (int n = 0; n < 4; ++n) {
        const dtObstacleAvoidanceParams* p = mesh->crowd->getObstacleAvoidanceParams(n);
        EXPECT_EQ(p->velBias, 0.5f);
        EXPECT_EQ(p->adaptiveDivs, presets[n].divs);
        EXPECT_EQ(p->adaptiveRings, presets[n].rings);
        EXPECT_EQ(p->adaptiveDepth, presets[n].depth);
        // The rest is the crowd's own.
        EXPECT_EQ(p->weightDesVel, defaults->weightDesVel);
        EXPECT_EQ(p->horizTime, defaults->horizTime);
        EXPECT_EQ(p->gridSize, defaults->gridSize);
    }
}

TEST_F(NavWorld, WorldMakesItsMeshEmptyAndReady) {
    EXPECT_EQ(mesh->world, world);
    EXPECT_EQ(mesh->agentradius, 0.5f);
    EXPECT_EQ(mesh->agentheight, 1.8f);
    EXPECT_EQ(mesh->agentmaxclimb, 0.5f);
    // The world's mesh is a 1024 cube centred on the origin.
    EXPECT_EQ(mesh->bounds.min, Vec3(-512, -512, -512));
    EXPECT_TRUE(mesh->queue.empty());
    // With nothing queued there is no tile to update, and a mesh with no ground finds no path.
    EXPECT_FALSE(mesh->UpdateTiles());
    EXPECT_TRUE(mesh->Ready());
    EXPECT_EQ(mesh->FindPath(Vec3(0, 0, 0), Vec3(1, 0, 1)), nullptr);
}

}  // namespace
}  // namespace engine
