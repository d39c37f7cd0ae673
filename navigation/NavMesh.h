#pragma once

#include "core/Object.h"
#include "core/Thread.h"
#include "math/AABB.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// The navigation libraries' types, named here so that only navigation/ includes their headers.
class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;
class rcContext;
struct rcConfig;

namespace engine {

class Agent;
class Entity;
class NavMeshDebugger;
class NavPath;
class NavTile;
class Vec3;
class World;

// The navigation mesh of one world: 32 x 32 tiles of 32 x 32 units over a cube of 1024 units,
// each tile rebuilt on a worker thread of its own when the geometry around it changes. It holds
// the build settings every tile copies, the tiled mesh finished tiles are committed into, the
// query object of paths and agents, and the crowd that moves the agents.
class NavMesh : public Object {
public:
    static constexpr int TilesPerSide = 32;
    // Cells per tile side.
    static constexpr int TileCells = 128;
    static constexpr float CellSize = 0.25f;
    static constexpr int MaxAgents = 64;
    // Crowd updates after which the crowd is begun anew (about 26 days of physics steps): its
    // path queue moves an int on by up to eight at every update, which turns negative after 2^28
    // of them, and the queue then reads outside itself.
    static constexpr int CrowdRenewal = 1 << 27;
    // The polygon flag of walkable polygons, which paths and agents ask for.
    static constexpr unsigned short WalkableFlag = 1;
    // The query filter that passes walkable polygons only.
    static const dtQueryFilter& Walkable();

    // Whatever size is given, the mesh covers 1024 units per axis around the centre. Distances
    // are world units. NULL, with an error line, for a centre that is not finite or an agent
    // the build cannot hold: radius above 0 and at most 31.75, height above 0 and climb from 0,
    // both at most 1024.
    static NavMesh* Create(World* world, float sizex, float sizey, float sizez, float centerx,
                           float centery, float centerz, float agentradius, float agentheight,
                           float agentclimb);
    // Waits for every running tile build. Agents and paths still alive are told the mesh is gone.
    ~NavMesh() override;
    std::string GetClassName() override;

    // Called once per physics step: starts at most one queued tile and commits at most one
    // finished one. Always false. Refused with an error line from inside a tile commit's hooks.
    virtual bool UpdateTiles();
    // Advances the crowd by the time in seconds and copies each agent's new position.
    virtual void UpdateAgents(float seconds);
    // Queues every tile that the box, grown by twice the agent radius in x and z, touches.
    virtual void InvalidateArea(const AABB& box);
    virtual bool Ready();
    // The corners of a complete walkable path, each raised by one unit, or NULL. The caller
    // owns the result.
    virtual NavPath* FindPath(const Vec3& start, const Vec3& end);

    // Whether debug and path surfaces can be made: the world's graphics driver, or for a mesh
    // without a world the current one.
    bool HasGraphics();

    // The tile grid, indexed by tile column along x and row along z.
    virtual int CountTilesPerSide();
    virtual NavTile* GetTile(int x, int z);

    // The worker thread's entry: builds the tile given.
    static std::intptr_t BuildTileThread(void* tile);
    // The start pass's box query: snapshots an entity's collision triangles for the tile.
    static void CollectTileGeometry(Entity* entity, Object* tile);

    std::list<Agent*> agents;
    // Degrees.
    float agentmaxslope = 45;
    float agentheight = 0;
    float agentmaxclimb = 0;
    AABB bounds;
    float agentradius = 0;
    rcContext* context = nullptr;
    // Every tile copies it before building.
    rcConfig* config = nullptr;
    // [x][z]; owned.
    std::vector<std::vector<NavTile*>> tiles;
    int tilesperside = TilesPerSide;
    int tilesize = TileCells;
    World* world = nullptr;
    dtNavMesh* navmesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    float cellsize = CellSize;
    std::list<NavPath*> paths;
    NavMeshDebugger* debugger = nullptr;
    dtCrowd* crowd = nullptr;
    // Updates the crowd has had since it was begun.
    int crowdupdates = 0;
    // Tiles waiting for a build to start, and tiles whose build thread was started.
    std::list<NavTile*> queue;
    std::list<NavTile*> building;
    // How tile builds get their thread; NULL from it leaves the tile queued for the next step.
    Thread* (*startthread)(Thread::Entry entry, void* argument) = &Thread::Create;
    // Set while UpdateTiles runs.
    bool updatingtiles = false;

protected:
    NavMesh() = default;

private:
    // Gathers the tile's geometry and starts its build, or commits it empty.
    void StartBuild(NavTile* tile);
    // Sets the crowd up empty, with the mesh's agent radius and avoidance settings.
    void StartCrowd();
    // Begins the crowd anew; each agent that had a slot takes one again where it stands.
    void RenewCrowd();
};

}  // namespace engine
