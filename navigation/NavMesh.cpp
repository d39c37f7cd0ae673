#include "navigation/NavMesh.h"

#include "core/Debug.h"
#include "core/ScopedValue.h"
#include "core/System.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "navigation/Agent.h"
#include "navigation/NavMeshDebugger.h"
#include "navigation/NavPath.h"
#include "navigation/NavTile.h"
#include "physics/Body.h"
#include "physics/Shape.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The crowd library's own checks, which its headers declare only for builds that keep them.
// Weak: a library built without them has no such function.
using dtAssertFailFunc = void(const char* expression, const char* file, int line);
void dtAssertFailSetCustom(dtAssertFailFunc* function) __attribute__((weak));

namespace engine {

static_assert(sizeof(dtTileRef) == sizeof(unsigned int), "tile references are 32 bits");
static_assert(sizeof(dtPolyRef) == sizeof(unsigned int), "polygon references are 32 bits");

namespace {

constexpr int SearchNodes = 2048;
constexpr int MaxPolysPerTile = 640;
constexpr int MaxPathPolygons = 256;
// Recast erodes by twice the radius in cells, counted in a byte.
constexpr int MaxRadiusCells = 127;

struct ObstacleAvoidancePreset {
    float velbias;
    unsigned char divs, rings, depth;
};
constexpr ObstacleAvoidancePreset Presets[4] = {
    {0.5f, 5, 2, 1}, {0.5f, 5, 2, 2}, {0.5f, 7, 2, 3}, {0.5f, 7, 3, 3}};

// The crowd's check on a corridor it is handed is off by one: a corridor that fills every slot
// fits, but is refused, and an agent sent along a route longer than that ended the process.
// That check is let pass; any other ends the process as the library's own would.
void CheckFailed(const char* expression, const char* file, int line) {
    if (std::strcmp(expression, "npath < m_maxPath") == 0 &&
        std::strstr(file, "DetourPathCorridor"))
        return;
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, expression);
    std::abort();
}

// The box grown by twice the agent radius across the ground.
AABB Widen(const AABB& box, float radius) {
    AABB grown = box;
    grown.min.x -= radius * 2;
    grown.min.z -= radius * 2;
    grown.max.x += radius * 2;
    grown.max.z += radius * 2;
    grown.Update();
    return grown;
}

}  // namespace

NavMesh* NavMesh::Create(World* world, float sizex, float sizey, float sizez, float centerx,
                         float centery, float centerz, float agentradius, float agentheight,
                         float agentclimb) {
    // The crowd asserts on agents without width; erosion wraps past its byte, letting wide
    // agents through gaps they cannot pass; other sizes overflow the tile's cell counts.
    const float reach = float(TilesPerSide * TileCells) * CellSize;
    if (!Math::AllFinite({centerx, centery, centerz, agentradius, agentheight, agentclimb}) ||
        !(agentradius > 0) || agentradius > MaxRadiusCells * CellSize || !(agentheight > 0) ||
        agentheight > reach || !(agentclimb >= 0) || agentclimb > reach) {
        System::Print("Error: Navigation agent size is out of range.");
        return nullptr;
    }
    auto* mesh = new NavMesh;
    mesh->world = world;
    mesh->agentheight = agentheight;
    mesh->agentradius = agentradius;
    mesh->agentmaxclimb = agentclimb;
    const Vec3 center(centerx, centery, centerz);
    // Whatever was asked, the grid covers tiles x cells x cell size on every axis.
    const float size = float(mesh->tilesperside) * mesh->cellsize * float(mesh->tilesize);
    (void)sizex, (void)sizey, (void)sizez;
    mesh->bounds = AABB(center - Vec3(size / 2), center + Vec3(size / 2));
    mesh->bounds.Update();
    mesh->debugger = new NavMeshDebugger;
    mesh->context = new rcContext(false);

    auto* config = new rcConfig{};
    config->cs = mesh->cellsize;
    config->ch = mesh->cellsize;
    config->walkableSlopeAngle = mesh->agentmaxslope;
    config->walkableHeight = int(std::ceil(agentheight / config->ch));
    config->walkableClimb = int(std::floor(agentclimb / config->ch));
    config->walkableRadius = int(std::ceil(agentradius / config->cs));
    config->maxEdgeLen = int(12 / config->cs);
    config->maxSimplificationError = 1.3f;
    config->minRegionArea = 8 * 8;
    config->mergeRegionArea = 20 * 20;
    config->maxVertsPerPoly = 6;
    config->tileSize = mesh->tilesize;
    config->borderSize = config->walkableRadius + 1;
    config->width = config->tileSize + config->borderSize * 2;
    config->height = config->width;
    const float sampledistance = 6;
    config->detailSampleDist = sampledistance < 0.9f ? 0 : config->cs * sampledistance;
    config->detailSampleMaxError = config->ch * 1;
    mesh->config = config;

    const int side = mesh->tilesperside;
    mesh->tiles.assign(std::size_t(side), std::vector<NavTile*>(std::size_t(side), nullptr));
    for (int x = 0; x < side; ++x) {
        for (int z = 0; z < side; ++z) {
            auto* tile = new NavTile;
            tile->owner = mesh;
            tile->x = x;
            tile->z = z;
            const float x0 = mesh->bounds.min.x + float(x) / float(side) * size;
            const float x1 = mesh->bounds.min.x + float(x + 1) / float(side) * size;
            const float z0 = mesh->bounds.min.z + float(z) / float(side) * size;
            const float z1 = mesh->bounds.min.z + float(z + 1) / float(side) * size;
            tile->bounds = AABB(x0, mesh->bounds.min.y, z0, x1, mesh->bounds.max.y, z1);
            tile->bounds.Update();
            mesh->tiles[std::size_t(x)][std::size_t(z)] = tile;
        }
    }

    mesh->navmesh = dtAllocNavMesh();
    if (!mesh->navmesh) Debug::Error("Could not allocate navmesh.");
    dtNavMeshParams params{};
    params.orig[0] = mesh->bounds.min.x;
    params.orig[1] = mesh->bounds.min.y;
    params.orig[2] = mesh->bounds.min.z;
    params.tileWidth = float(mesh->tilesize) * mesh->cellsize;
    params.tileHeight = params.tileWidth;
    params.maxTiles = side * side;
    params.maxPolys = MaxPolysPerTile;
    const dtStatus status = mesh->navmesh->init(&params);
    if (dtStatusFailed(status)) {
        if (dtStatusDetail(status, DT_OUT_OF_MEMORY)) System::Print("Error: Out of memory.");
        if (dtStatusDetail(status, DT_INVALID_PARAM)) System::Print("Error: Invalid parameter.");
        Debug::Error("Could not init navmesh.");
    }
    mesh->query = dtAllocNavMeshQuery();
    if (!mesh->query || dtStatusFailed(mesh->query->init(mesh->navmesh, SearchNodes))) {
        Debug::Error("Could not init Detour navmesh query");
    }

    if (dtAssertFailSetCustom) dtAssertFailSetCustom(CheckFailed);
    mesh->crowd = dtAllocCrowd();
    mesh->StartCrowd();
    return mesh;
}

void NavMesh::StartCrowd() {
    crowd->init(MaxAgents, agentradius, navmesh);
    crowdupdates = 0;
    dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(0);
    for (int n = 0; n < 4; ++n) {
        avoidance.velBias = Presets[n].velbias;
        avoidance.adaptiveDivs = Presets[n].divs;
        avoidance.adaptiveRings = Presets[n].rings;
        avoidance.adaptiveDepth = Presets[n].depth;
        crowd->setObstacleAvoidanceParams(n, &avoidance);
    }
}

void NavMesh::RenewCrowd() {
    // Where the crowd has them: an agent made since the last update has no position of its own yet.
    std::vector<std::pair<Agent*, Vec3>> standing;
    for (Agent* agent : agents) {
        if (agent->index == -1) continue;
        const float* at = crowd->getAgent(agent->index)->npos;
        standing.emplace_back(agent, Vec3(at[0], at[1], at[2]));
    }
    StartCrowd();
    for (auto& [agent, at] : standing) agent->Rejoin(at);
}

NavMesh::~NavMesh() {
    for (auto& column : tiles) {
        for (NavTile* tile : column) delete tile;
    }
    tiles.clear();
    queue.clear();
    building.clear();
    delete context;
    delete config;
    // Agents and paths may outlive the mesh: they are told, so that they touch nothing of it.
    for (Agent* agent : agents) {
        agent->mesh = nullptr;
        agent->index = -1;
    }
    agents.clear();
    for (NavPath* path : paths) path->owner = nullptr;
    paths.clear();
    dtFreeCrowd(crowd);
    dtFreeNavMesh(navmesh);
    dtFreeNavMeshQuery(query);
    world = nullptr;
    delete debugger;
}

std::string NavMesh::GetClassName() { return "NavMesh"; }

int NavMesh::CountTilesPerSide() { return tilesperside; }

NavTile* NavMesh::GetTile(int x, int z) {
    if (x < 0 || z < 0 || x >= int(tiles.size())) return nullptr;
    const auto& column = tiles[std::size_t(x)];
    return z < int(column.size()) ? column[std::size_t(z)] : nullptr;
}

bool NavMesh::Ready() { return true; }

bool NavMesh::HasGraphics() {
    // Asking for the current driver would try to start one each time when there is none.
    return world ? world->graphicsdriver != nullptr : GraphicsDriver::GetCurrent() != nullptr;
}

void NavMesh::InvalidateArea(const AABB& box) {
    const AABB grown = Widen(box, agentradius);
    for (auto& column : tiles) {
        for (NavTile* tile : column) {
            if (!tile->queued && tile->bounds.IntersectsAABB(grown)) tile->Invalidate();
        }
    }
}

bool NavMesh::UpdateTiles() {
    // A tile hook that came back here would start the next build of the tile being committed,
    // and the commit would then free the data that build reads.
    if (updatingtiles) {
        System::Print("Error: Navigation tiles cannot update from inside a tile commit.");
        return false;
    }
    ScopedValue<bool> hold(updatingtiles, true);
    // Start pass: the first queued tile whose previous build has been committed.
    for (NavTile* tile : queue) {
        if (tile->thread) continue;
        StartBuild(tile);
        break;
    }
    // Commit pass: the first finished build in start order.
    for (auto it = building.begin(); it != building.end(); ++it) {
        NavTile* tile = *it;
        if (!tile->thread) Debug::Error("Error: Navtile has no thread");
        if (tile->thread->GetState() == 1) continue;
        tile->thread->Release();
        tile->thread = nullptr;
        building.erase(it);
        tile->Commit();
        break;
    }
    return false;
}

void NavMesh::StartBuild(NavTile* tile) {
    const AABB area = Widen(tile->bounds, agentradius);
    const bool prepared = tile->Prepare();
    // Ground is ground however far off it may be seen.
    if (prepared && world) world->ForEachEntityOfAnyRangeInAABBDo(area, CollectTileGeometry, tile);
    // Without its build objects the tile cannot build: it is committed empty instead.
    if (prepared && tile->CountTriangles() > 0) {
        Thread* thread = startthread(BuildTileThread, tile);
        if (!thread) {
            // The tile stays queued, behind the others, and is tried again at a later step.
            tile->ReleaseBuildData();
            System::Print("Error: Could not start a navigation tile build.");
            queue.remove(tile);
            queue.push_back(tile);
            return;
        }
        tile->thread = thread;
        building.push_back(tile);
        tile->queued = false;
        queue.remove(tile);
    } else {
        tile->ReleaseBuildData();
        // Off the queue before the commit: a tile hook that queues the tile again would
        // otherwise find it still queued, and its mark would be dropped with the old one.
        tile->queued = false;
        queue.remove(tile);
        tile->Commit();
    }
}

std::intptr_t NavMesh::BuildTileThread(void* tile) {
    static_cast<NavTile*>(tile)->Build();
    return 0;
}

void NavMesh::CollectTileGeometry(Entity* entity, Object* object) {
    auto* tile = static_cast<NavTile*>(object);
    if (!entity->navigationmode || !entity->body) return;
    Shape* shape = entity->body->GetShape();
    if (!shape || shape->meshindices.empty()) return;
    const Mat4 matrix = entity->GetMatrix(true);
    const Mat4 identity;
    const std::vector<Vec3>& positions = shape->meshpositions;
    const std::vector<int>& indices = shape->meshindices;
    // A mirroring matrix turns the winding round: the faces keep theirs only with two corners
    // swapped, or the top of mirrored ground would face down and not be walkable.
    const bool mirrored = matrix.GetDeterminant() < 0;
    for (std::size_t n = 0; n + 2 < indices.size(); n += 3) {
        const Vec3 a = Transform::Point(positions[std::size_t(indices[n])], matrix, identity);
        const Vec3 b = Transform::Point(positions[std::size_t(indices[n + 1])], matrix, identity);
        const Vec3 c = Transform::Point(positions[std::size_t(indices[n + 2])], matrix, identity);
        tile->AddTriangle(a, mirrored ? c : b, mirrored ? b : c);
    }
    // Listed once: a static floor is gathered again whenever something else rebuilds its tiles,
    // and the list would grow with every rebuild until the floor itself changed.
    auto& tiles = entity->navigationtiles;
    if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end()) tiles.push_back(tile);
}

void NavMesh::UpdateAgents(float seconds) {
    if (crowdupdates >= CrowdRenewal) RenewCrowd();
    ++crowdupdates;
    crowd->update(seconds, nullptr);
    for (Agent* agent : agents) {
        if (agent->index == -1) continue;
        const dtCrowdAgent* joined = crowd->getAgent(agent->index);
        // The crowd drops for good an agent whose ground left the mesh, and its owner may hold
        // the order it was given for as long: once there is ground under it again, it goes on.
        if (agent->moving && joined->state == DT_CROWDAGENT_STATE_INVALID) {
            dtPolyRef ground = 0;
            query->findNearestPoly(joined->npos, crowd->getQueryHalfExtents(), &Walkable(), &ground,
                                   nullptr);
            if (ground) agent->GiveOrderAgain();
            if (agent->index == -1) continue;
            joined = crowd->getAgent(agent->index);
        } else if (agent->moving && joined->targetState == DT_CROWDAGENT_TARGET_NONE) {
            // The crowd lets go of a target whose ground left the mesh, but not of the agent's
            // last pace, and it slid on past where it was sent. It halts, and goes on once the
            // ground there is back.
            crowd->resetMoveTarget(agent->index);
            agent->GiveOrderAgain();
            joined = crowd->getAgent(agent->index);
        }
        agent->position = Vec3(joined->npos[0], joined->npos[1], joined->npos[2]);
    }
}

const dtQueryFilter& NavMesh::Walkable() {
    static const dtQueryFilter filter = [] {
        dtQueryFilter walkable;
        walkable.setIncludeFlags(WalkableFlag);
        return walkable;
    }();
    return filter;
}

NavPath* NavMesh::FindPath(const Vec3& start, const Vec3& end) {
    const dtQueryFilter& filter = Walkable();
    const float extents[3] = {agentradius * 2.01f, agentheight * 2.01f, agentradius * 2.01f};
    const float from[3] = {start.x, start.y, start.z};
    const float to[3] = {end.x, end.y, end.z};
    dtPolyRef startref = 0, endref = 0;
    if (dtStatusFailed(query->findNearestPoly(from, extents, &filter, &startref, nullptr)) || !startref) {
        return nullptr;
    }
    if (dtStatusFailed(query->findNearestPoly(to, extents, &filter, &endref, nullptr)) || !endref) {
        return nullptr;
    }
    dtPolyRef corridor[MaxPathPolygons];
    int corridorcount = 0;
    dtStatus status =
        query->findPath(startref, endref, from, to, &filter, corridor, &corridorcount, MaxPathPolygons);
    // Partial paths are refused: the corridor must reach the end polygon.
    if (dtStatusFailed(status) || corridorcount == 0 || corridor[corridorcount - 1] != endref) {
        return nullptr;
    }
    // A corridor can turn at every portal: with the start and the end that is one corner more
    // than it has polygons. A buffer that fills up cuts the path short of its end, with success.
    constexpr int MaxCorners = MaxPathPolygons + 1;
    float corners[MaxCorners * 3];
    unsigned char flags[MaxCorners];
    dtPolyRef refs[MaxCorners];
    int cornercount = 0;
    status = query->findStraightPath(from, to, corridor, corridorcount, corners, flags, refs,
                                     &cornercount, MaxCorners);
    if (dtStatusFailed(status) || cornercount == 0 ||
        !(flags[cornercount - 1] & DT_STRAIGHTPATH_END)) {
        return nullptr;
    }

    auto* path = new NavPath;
    paths.push_back(path);
    path->position = std::prev(paths.end());
    path->owner = this;
    path->surface = HasGraphics() ? Surface::Create() : nullptr;
    if (path->surface) path->surface->drawmode = Surface::Lines;
    for (int i = 0; i < cornercount; ++i) {
        const Vec3 p(corners[i * 3], corners[i * 3 + 1] + 1.0f, corners[i * 3 + 2]);
        path->points.push_back(p);
        if (!path->surface) continue;
        // Inner corners close one segment and open the next.
        const int copies = (i > 0 && i < cornercount - 1) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            path->surface->AddVertex(p.x, p.y, p.z, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1);
        }
    }
    return path;
}

}  // namespace engine
