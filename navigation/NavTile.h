#pragma once

#include "core/Object.h"
#include "math/AABB.h"

#include <list>
#include <string>
#include <vector>

class rcContext;
struct rcCompactHeightfield;
struct rcConfig;
struct rcContourSet;
struct rcHeightfield;
struct rcPolyMesh;
struct rcPolyMeshDetail;

namespace engine {

class NavMesh;
class NavMeshDebugger;
class Surface;
class Thread;
class Vec3;

// One tile of a navigation mesh. The calling thread gathers the triangles around the tile into
// the tile itself; the build then runs on a worker thread that reads only those triangles and
// the tile's own settings and writes only the tile's build objects and data. The calling thread
// commits the result once the worker has finished.
class NavTile : public Object {
public:
    NavTile();
    // Waits for a running build first.
    ~NavTile() override;
    std::string GetClassName() override;

    // Appends the tile to its mesh's queue unless it is queued already.
    virtual void Invalidate();
    // Replaces what the mesh holds of this tile by the tile's new data, if any; true when data
    // was added. Data the mesh refuses leaves the tile empty, with an error line. Calling
    // thread, never while a build runs.
    virtual bool Commit();
    // Frees the tile data, the build objects and the gathered triangles.
    virtual void ReleaseBuildData();
    // A tile with the same place and owner, its debugger in the same colour; no build state.
    virtual NavTile* Copy();
    // Fresh build objects and settings for the next build; false when they cannot be made.
    virtual bool Prepare();
    // Rasterises the gathered triangles into the heightfield. Worker thread.
    virtual void Rasterize();
    // The whole build from the gathered triangles to the tile data; false (and no data) when a
    // step fails. Worker thread.
    virtual bool Build();
    // The tile data from the polygon and detail meshes; false, and no data, when the library
    // refuses them. Worker thread.
    bool CreateTileData();

    // Adds one world-space triangle, walkable when its slope is below the agent's maximum,
    // unless its box, widened by twice the agent radius in x and z, misses the tile. One that
    // reaches off the mesh is cut to the tile first; one with a corner that is not finite is
    // left out. Calling thread, before the build starts.
    void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
    int CountTriangles() const { return int(triangleareas.size()); }
    // What a camera in navigation debug mode draws of the tile; the debugger owns them.
    std::list<Surface*>& GetDebugSurfaces();

    int x = 0;
    int z = 0;
    // The tile's area; along y it spans the whole mesh.
    AABB bounds;
    rcHeightfield* heightfield = nullptr;
    // This tile's copy of the mesh's settings, its box widened by the border.
    rcConfig* config = nullptr;
    rcContext* context = nullptr;
    rcCompactHeightfield* compactheightfield = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polymesh = nullptr;
    rcPolyMeshDetail* detailmesh = nullptr;
    NavMesh* owner = nullptr;
    NavMeshDebugger* debugger = nullptr;
    // Made by a build; owned until the commit hands it to the mesh.
    unsigned char* tiledata = nullptr;
    int tiledatasize = 0;
    // Set from the start of a build until its commit.
    Thread* thread = nullptr;
    bool queued = false;
    // The mesh's reference of the committed tile, 0 when none.
    unsigned int tilereference = 0;
    // The triangles gathered for the next build: three world-space corners each, and the
    // area each one is rasterised with (walkable or not).
    std::vector<float> trianglecorners;
    std::vector<unsigned char> triangleareas;

private:
    void FreeBuildObjects();
};

}  // namespace engine
