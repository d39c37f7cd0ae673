#pragma once

#include "core/Object.h"
#include "math/AABB.h"

#include <cstdint>
#include <list>

namespace engine {

class Camera;
class Entity;
class OctreeNode;

// A hardware visibility query for a box, made by the graphics driver for one camera and owned
// by an octree node or an entity. Whichever of owner and camera goes first deletes the query
// and unlinks it from the other, so nothing is deleted twice and nothing points at the dead.
class OcclusionQuery : public Object {
public:
    // Forgets the result: the box counts as visible (1000 samples) until a new one arrives.
    virtual void Reset() = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The last sample count.
    virtual int GetSamples() = 0;
    // Polls the query: 0 idle, 1 running, 2 waiting for its result, 3 result ready.
    virtual int Update() = 0;
    // A walk looks at the query in the given world frame: one that sat out the frame before
    // forgets its result. Frame numbers wrap after long runs, so only their difference counts.
    void Visit(int frame) {
        if (std::uint32_t(frame) - std::uint32_t(lastframe) > 1) Reset();
        lastframe = frame;
    }

    AABB bounds;
    Entity* entity = nullptr;
    OctreeNode* node = nullptr;
    Camera* camera = nullptr;
    // The world render index at which a walk last looked at the query.
    int lastframe = -1;
    // On its camera's queue of queries to issue: a walk queues it only once.
    bool queued = false;
    // Where the query stands in its camera's list of queries.
    std::list<OcclusionQuery*>::iterator listposition;
};

}  // namespace engine
