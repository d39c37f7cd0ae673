#pragma once

#include "core/Object.h"

namespace engine {

class AABB;

// A convex polyhedron of planar faces; a camera keeps one as its view frustum, and the octree
// culls with it.
class ConvexHull : public Object {
public:
    // True when the box and the hull overlap.
    virtual bool IntersectsAABB(const AABB& box) = 0;
};

}  // namespace engine
