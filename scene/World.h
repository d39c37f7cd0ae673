#pragma once

#include "core/Object.h"
#include "math/AABB.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <list>
#include <string>
#include <unordered_set>

namespace engine {

class Attractor;
class Body;
class Camera;
class CharacterController;
class DirectionalLight;
class Emitter;
class Entity;
class GraphicsDriver;
class Joint;
class Light;
class Model;
class NavMesh;
class OctreeNode;
class PickInfo;
class Simulation;

// The scene container: every entity of the scene on a set of lists, the octree that culls and
// picks them, the physics simulation and the navigation mesh, and the per-frame passes.
class World : public Object {
public:
    using EntityCallback = void (*)(Entity* entity, Object* extra);
    using VisibleCallback = void (*)(Camera* camera, Entity* entity, Object* extra);

    // Limits of the Near, Medium and Far view ranges of a new world.
    static constexpr float DefaultViewRanges[3] = {50, 250, 1000};

    static World* Create();
    static World* GetCurrent();
    static void SetCurrent(World* world);

    ~World() override;
    std::string GetClassName() override;
    std::string Debug() override;

    // Re-places every entity waiting on the pending-octree list.
    virtual void FlushOctreeUpdates();
    virtual int CountEntities();
    virtual Entity* GetEntity(int index);
    virtual bool Pick(float x0, float y0, float z0, float x1, float y1, float z1, PickInfo& pick,
                      float radius = 0, bool closest = false, int collisiontype = 0);
    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius = 0,
                      bool closest = false, int collisiontype = 0);
    virtual void Update();
    virtual void Render();
    virtual void SetAmbientLight(float r, float g, float b, float a);
    virtual void SetAmbientLight(float r, float g, float b);
    virtual void SetAmbientLight(float level);
    virtual Vec4 GetAmbientLight();
    // Calls the global script function with (camera, entity, extra) for each visible entity.
    virtual void ForEachVisibleEntityDo(Camera* camera, const std::string& function,
                                        Object* extra = nullptr);
    virtual void ForEachVisibleEntityDo(Camera* camera, VisibleCallback callback, Object* extra);
    // Calls the global script function with (entity, extra) for each entity in the box.
    virtual void ForEachEntityInAABBDo(const AABB& box, const std::string& function,
                                       Object* extra = nullptr);
    virtual void ForEachEntityInAABBDo(const AABB& box, EntityCallback callback, Object* extra);
    // The same with the entities seen at any distance too, for what hangs on where an entity is
    // and not on how far off it may be seen.
    void ForEachEntityOfAnyRangeInAABBDo(const AABB& box, EntityCallback callback, Object* extra);
    virtual void InvalidateNavMesh(const AABB& box);
    // Empties the world: release drops the world's reference, otherwise entities are destroyed
    // whatever other references they have.
    virtual void Clear(bool release);
    virtual bool BuildNavMesh();
    virtual bool NavMeshReady();
    // While a clear with release runs: whether the world still has a reference of the entity to
    // give up. Scripts run by the clear may move entities in or out of a parent.
    void TrackRoot(Entity* entity, bool held);
    // While a clear with release runs: an entity just made in the world, which the clear releases
    // too.
    void TrackNewcomer(Entity* entity);

    GraphicsDriver* graphicsdriver = nullptr;
    Vec4 ambientlight = Vec4(0.25, 0.25, 0.25, 1);
    int renderindex = 0;
    Simulation* simulation = nullptr;
    OctreeNode* octree = nullptr;
    AABB bounds;
    std::list<Entity*> updateworldlist;
    std::list<Entity*> updatephysicslist;
    std::list<Entity*> postrenderlist;
    std::list<Entity*> entities;
    std::list<Model*> models;
    // Every entry is a Camera; kept as entities so that the render loop walks it safely.
    std::list<Entity*> cameras;
    std::list<Light*> lights;
    std::list<DirectionalLight*> directionallights;
    std::list<Body*> bodies;
    std::list<Entity*> navigationdirtylist;
    std::list<Emitter*> emitters;
    std::list<Attractor*> attractors;
    std::list<CharacterController*> charactercontrollers;
    std::list<Joint*> joints;
    // Upper distances of the Near, Medium and Far view ranges.
    float viewrange[3] = {DefaultViewRanges[0], DefaultViewRanges[1], DefaultViewRanges[2]};
    NavMesh* navmesh = nullptr;
    std::list<Entity*> pendingoctreelist;
    // List nodes of entities already re-filed, kept for the next ones queued: moving entities
    // queue every update, and a node each time would be an allocation each time.
    std::list<Entity*> spareoctreenodes;
    Vec3 gravity = Vec3(0, -20, 0);
    // Milliseconds the last render and update took.
    int rendertime = 0;
    int updatetime = 0;
    int polygons = 0;
    int batches = 0;
    // What a running clear with release has still to release: the top-level entities, and those
    // of them that scripts made while it ran. Entities made while it releases one of the latter
    // are not taken on, so that one making its own replacement cannot keep it going forever.
    struct Clearing {
        std::unordered_set<Entity*> roots;
        std::unordered_set<Entity*> newcomers;
        bool adopting = true;
    };
    Clearing* clearing = nullptr;

protected:
    World();

private:
    void FlushNavigationDirty();
};

// Carries a global script function's name through a script-form walk; its user data is the
// walk's extra object.
class LuaHookContainer : public Object {
public:
    std::string function;
};

}  // namespace engine
