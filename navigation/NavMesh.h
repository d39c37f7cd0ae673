#pragma once

#include <list>
#include <vector>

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

    // The tile grid, row by row; a tile is NULL where none has been made.
    virtual int CountTilesPerSide();
    virtual NavTile* GetTile(int row, int column);

    World* world = nullptr;
    // Tiles waiting to be built.
    std::list<NavTile*> buildqueue;
    int tilesperside = 0;
    // tilesperside x tilesperside entries, owned by the mesh.
    std::vector<NavTile*> tiles;

protected:
    NavMesh() = default;
};

}  // namespace engine
