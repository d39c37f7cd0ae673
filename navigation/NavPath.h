#pragma once

#include "math/Vec3.h"

#include <list>
#include <vector>

namespace engine {

class NavMesh;
class Surface;

// The answer of NavMesh::FindPath: the path's corners, each raised one unit above the mesh, and
// a line surface through them for display (NULL without a graphics driver). Owned by the caller.
class NavPath {
public:
    virtual ~NavPath();

    // NULL once the mesh is gone.
    NavMesh* owner = nullptr;
    Surface* surface = nullptr;
    std::vector<Vec3> points;
    std::list<NavPath*>::iterator position;
};

}  // namespace engine
