#pragma once

#include "core/Object.h"
#include "math/AABB.h"

#include <list>
#include <map>

namespace engine {

class Camera;
class Entity;
class GraphicsDriver;
class Light;
class OcclusionQuery;
class PickInfo;
class Vec3;

// What FindNodeForAABB decides for a box starting at one node, worked out once when an entity
// is filed there: an entity that moves but keeps to it is re-filed from its own memory, without
// reading the node.
struct OctreeFit {
    // Whether a box from the node's FindNodeForAABB ends at the node itself.
    bool Keeps(const AABB& box) const;

    bool valid = false;
    // The root keeps boxes that leave it; a node without levels below keeps every box it holds.
    bool root = false;
    bool leaf = false;
    float min[3] = {};
    float max[3] = {};
    // The children's bounds per axis, the lower half at 0 and the upper at 1.
    float low[3][2] = {};
    float high[3][2] = {};

    // Whether the node's own box, min to max, contains the box: ContainsAABB from the fit.
    bool Holds(const AABB& box) const;
};

// A node of a world's culling octree. Only root entities are filed, each on the list of its
// view range; the counts cover the whole subtree so that walks can skip empty parts.
class OctreeNode : public Object {
public:
    using EntityCallback = void (*)(Entity* entity, Object* extra);
    using LightCallback = void (*)(Light* light, Object* extra);
    using NodeCallback = void (*)(OctreeNode* node, const AABB& box, Object* extra);
    using VisibleCallback = void (*)(Camera* camera, Entity* entity, Object* extra);

    static OctreeNode* Create(const AABB& box, int levels);
    ~OctreeNode() override;

    // Every point or spot light of the subtree whose recursive box meets the box.
    virtual void ForEachLightInAABBDo(const AABB& box, LightCallback callback, Object* extra);
    virtual void AddEntity(Entity* entity);
    // This node's query for the camera, made on first use; NULL when the driver makes none.
    virtual OcclusionQuery* GetOcclusionQuery(Camera* camera);
    virtual void RemoveEntity(Entity* entity);
    // RemoveEntity here and AddEntity there in one step: the entity's list entries move over
    // instead of being freed and made again.
    void MoveEntity(Entity* entity, OctreeNode* to);
    virtual void AddCounts(int nearcount, int mediumcount, int farcount, int maxcount,
                           int lightcount);
    // Every entity of the subtree on lists 0 to 3 whose recursive box meets the box.
    virtual void ForEachEntityInAABBDo(const AABB& box, EntityCallback callback, Object* extra);
    // The same with list 4 too: what a light reaches does not hang on how far off either side
    // may be seen.
    void ForEachEntityOfAnyRangeInAABBDo(const AABB& box, EntityCallback callback, Object* extra);
    // The child, created when missing.
    virtual OctreeNode* GetChild(int i, int j, int k);
    // This node and every existing descendant whose box meets the box.
    virtual void ForEachNodeInAABBDo(const AABB& box, NodeCallback callback, Object* extra);
    // The deepest node whose box contains the box, creating children on the way.
    // The entities the camera may see: by distance band, frustum and occlusion results.
    virtual void ForEachVisibleEntityDo(Camera* camera, VisibleCallback callback, Object* extra);
    virtual OctreeNode* FindNodeForAABB(const AABB& box);
    virtual OctreeNode* FindNodeForPoint(const Vec3& point);
    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius,
                      bool closest, int collisiontype);
    // FindNodeForAABB from this node, also giving the found node's fit. The nodes' bounds are
    // worked out on the way down as GetChild gives them, so only the children pointers of the
    // nodes passed are read; this node's bounds come from start when it is valid.
    OctreeNode* FindNodeAndFit(const AABB& box, const OctreeFit& start, OctreeFit& fit);

    // First, side by side, what the search and re-filing of moving entities read and write:
    // with thousands of nodes, the cache lines a move touches are most of its cost.
    OctreeNode* parent = nullptr;
    int levels = 0;
    // Entities of view range 0 to 3 in the subtree, and at 4 the point and spot lights and
    // entities of view range 4.
    int counts[5] = {};
    OctreeNode* kids[2][2][2] = {};
    // One list per view range 0 to 4.
    std::list<Entity*> entities[5];
    std::list<Light*> lights;
    AABB box;
    // Makes the node's occlusion queries: the root has the world's, a child its parent's.
    GraphicsDriver* graphicsdriver = nullptr;
    // This node's (i, j, k) in its parent.
    iVec3 childcoordinates;
    // One query per camera that walked through the node, owned (see OcclusionQuery).
    std::map<Camera*, OcclusionQuery*> occlusionqueries;

protected:
    OctreeNode() = default;

private:
    // The box walk over the entity lists below the one given.
    void WalkEntitiesInAABB(const AABB& box, EntityCallback callback, Object* extra, int lists);
};

}  // namespace engine
