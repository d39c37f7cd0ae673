#pragma once

#include <list>

namespace engine {

class AABB;
class NavTile;
class World;

// A world's tiled navigation mesh as the world drives it. Until the navigation subsystem
// lands the mesh has no tiles: invalidation queues nothing and a build step does nothing.
class NavMesh {
public:
    static NavMesh* Create(World* world, float sizex, float sizey, float sizez, float centerx,
                           float centery, float centerz, float agentradius, float agentheight,
                           float agentclimb);
    virtual ~NavMesh();

    // Queues every tile that the box touches for rebuilding.
    virtual void InvalidateArea(const AABB& box);
    // Advances the crowd agents by the time in seconds; called at every physics step.
    virtual void UpdateAgents(float seconds);
    // Starts at most one queued tile and commits at most one finished tile.
    virtual bool UpdateTiles();

    World* world = nullptr;
    // Tiles waiting to be built.
    std::list<NavTile*> buildqueue;

protected:
    NavMesh() = default;
};

}  // namespace engine
