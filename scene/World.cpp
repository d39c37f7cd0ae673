#include "scene/World.h"

#include "core/Hook.h"
#include "core/ObjectHold.h"
#include "core/Prefetch.h"
#include "core/ScopedValue.h"
#include "core/Time.h"
#include "graphics/GraphicsDriver.h"
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"
#include "physics/PhysicsDriver.h"
#include "physics/Simulation.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/SceneClasses.h"
#include "scene/ScriptHold.h"
#include "scripting/Interpreter.h"
#include "sound/SoundDriver.h"

#include <cstdint>

namespace engine {

namespace {

World* current = nullptr;

// Calls the named script function and then the hooks of the id on each entity of the list,
// front to back; an entity that answers to neither leaves the list.
void CallEntities(std::list<Entity*>& list, const std::string& name, int hookid,
                  Entity::Membership Entity::*membership) {
    EntityWalk walk(list);
    while (Entity* entity = walk.Next()) {
        bool handled = entity->CallFunction(name, nullptr);
        if (!walk.Current()) continue;
        if (entity->HasHooks(hookid)) {
            handled = true;
            entity->CallHooks(hookid, entity);
            if (!walk.Current()) continue;
        }
        if (handled) continue;
        Entity::Membership& member = entity->*membership;
        if (!member.member) continue;
        member.member = false;
        EntityWalk::Erase(list, member.position);
    }
}

// What a script-form walk hands each entity to: the global function named by the container,
// called with the camera (visible walk), the entity and the extra object, under the error
// handler the walk pushed last.
void CallScript(Camera* camera, Entity* entity, Object* extra) {
    auto* container = static_cast<LuaHookContainer*>(extra);
    int size = Interpreter::GetStackSize();
    int handler = size;
    Interpreter::TryGetGlobal(container->function);
    if (Interpreter::IsFunction(-1)) {
        if (camera) Interpreter::PushObject(camera);
        Interpreter::PushObject(entity);
        Interpreter::PushObject(static_cast<Object*>(container->GetUserData()));
        Interpreter::Invoke(camera ? 3 : 2, 0, handler);
    }
    Interpreter::SetStackSize(size);
}

void CallScriptForEntity(Entity* entity, Object* extra) { CallScript(nullptr, entity, extra); }

// Starts loading what re-filing reads of an entity, so that it arrives while the one before is
// re-filed: with thousands of moving entities, waiting for memory is most of the work.
void PrefetchOctreeFields(const Entity* entity) {
    Prefetch::Range(entity, &entity->position);
    Prefetch::Range(&entity->globalaabb, &entity->rotation);
}

// Runs an octree walk with a script container as its extra object.
template <typename Walk>
void WalkWithScript(const std::string& function, Object* extra, Walk walk) {
    auto* container = new LuaHookContainer;
    container->SetUserData(extra);
    container->function = function;
    ScriptHold hold(extra);
    int top = Interpreter::GetStackSize();
    Interpreter::TryGetGlobal("LuaErrorHandler");
    walk(container);
    Interpreter::SetStackSize(top);
    container->Release();
}

}  // namespace

World* World::Create() { return new World; }

World* World::GetCurrent() { return current; }

void World::SetCurrent(World* world) { current = world; }

World::World() {
    // Streams read entities only once a world can hold them.
    SceneClasses::Register();
    bounds.min = Vec3(-512, -512, -512);
    bounds.max = Vec3(512, 512, 512);
    // The floor of the world sits a little lower than its middle.
    bounds.min.y -= 10;
    bounds.Update();
    octree = OctreeNode::Create(bounds, 7);
    navmesh = NavMesh::Create(this, 1024, 1024, 1024, 0, 0, 0, 0.5, 1.8, 0.5);
    graphicsdriver = GraphicsDriver::GetCurrent();
    if (PhysicsDriver* driver = PhysicsDriver::GetCurrent()) {
        simulation = driver->CreateSimulation();
        simulation->world = this;
    }
    SetCurrent(this);
    octree->graphicsdriver = graphicsdriver;
}

World::~World() {
    Clear(true);
    // Entities that others still hold outlive the world on no list.
    while (!entities.empty()) entities.front()->DetachFromWorld();
    if (simulation) simulation->Release();
    delete navmesh;
    octree->Release();
    if (current == this) current = nullptr;
}

std::string World::GetClassName() { return "World"; }

std::string World::Debug() { return "{ambientlight=" + ambientlight.Debug() + "}"; }

void World::FlushOctreeUpdates() {
    EntityWalk walk(pendingoctreelist);
    while (Entity* entity = walk.Next()) {
        // Three entities ahead: memory takes longer to answer than one re-filing takes.
        if (Entity* ahead = walk.Peek(2)) PrefetchOctreeFields(ahead);
        entity->pendingoctree.member = false;
        EntityWalk::Splice(pendingoctreelist, entity->pendingoctree.position, spareoctreenodes);
        entity->UpdateOctreeNode(true);
    }
}

int World::CountEntities() { return int(entities.size()); }

Entity* World::GetEntity(int index) {
    if (index < 0 || index >= CountEntities()) return nullptr;
    auto it = entities.begin();
    std::advance(it, index);
    return *it;
}

bool World::Pick(float x0, float y0, float z0, float x1, float y1, float z1, PickInfo& pick,
                 float radius, bool closest, int collisiontype) {
    return Pick(Vec3(x0, y0, z0), Vec3(x1, y1, z1), pick, radius, closest, collisiontype);
}

bool World::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                 int collisiontype) {
    FlushOctreeUpdates();
    return octree->Pick(p0, p1, pick, radius, closest, collisiontype);
}

void World::Update() {
    ObjectHold hold(this);
    int t0 = Time::Millisecs();
    if (simulation) simulation->Update();
    CallEntities(updateworldlist, "UpdateWorld", Hook::UpdateWorld, &Entity::updateworld);
    FlushNavigationDirty();
    if (SoundDriver* driver = SoundDriver::GetCurrent()) driver->Update();
    updatetime = Time::Since(t0);
}

void World::FlushNavigationDirty() {
    while (!navigationdirtylist.empty()) {
        Entity* entity = navigationdirtylist.front();
        entity->navigationdirty.member = false;
        navigationdirtylist.pop_front();
        for (NavTile* tile : entity->navigationtiles) tile->Invalidate();
        entity->navigationtiles.clear();
        if (entity->navigationmode && navmesh) navmesh->InvalidateArea(entity->globalaabb);
    }
}

void World::Render() {
    ObjectHold hold(this);
    int t0 = Time::Millisecs();
    // The frame number wraps after long runs; the queries compare frames by their difference.
    renderindex = static_cast<int>(static_cast<std::uint32_t>(renderindex) + 1);
    polygons = 0;
    batches = 0;
    FlushOctreeUpdates();
    EntityWalk walk(cameras);
    while (Entity* camera = walk.Next()) {
        if (camera->Hidden()) continue;
        static_cast<Camera*>(camera)->Render();
        // The overlay's figures are the sum of what every camera drew; a camera that its own
        // pass destroyed has nothing left to count.
        if (auto* drawn = static_cast<Camera*>(walk.Current())) {
            polygons += drawn->polygonsdrawn;
            batches += drawn->batchesdrawn;
        }
    }
    if (graphicsdriver) graphicsdriver->SetShader(nullptr);
    CallEntities(postrenderlist, "PostRender", Hook::PostRender, &Entity::postrender);
    rendertime = Time::Since(t0);
}

void World::SetAmbientLight(float r, float g, float b, float a) { ambientlight = Vec4(r, g, b, a); }

void World::SetAmbientLight(float r, float g, float b) {
    SetAmbientLight(r, g, b, ambientlight.w);
}

void World::SetAmbientLight(float level) { SetAmbientLight(level, level, level); }

Vec4 World::GetAmbientLight() { return ambientlight; }

void World::ForEachVisibleEntityDo(Camera* camera, const std::string& function, Object* extra) {
    WalkWithScript(function, extra, [&](Object* container) {
        ForEachVisibleEntityDo(camera, CallScript, container);
    });
}

void World::ForEachVisibleEntityDo(Camera* camera, VisibleCallback callback, Object* extra) {
    // A callback may let go of the camera or the world: they go when the walk is over.
    Entity::ScriptPin pin(camera);
    ObjectHold hold(this);
    FlushOctreeUpdates();
    octree->ForEachVisibleEntityDo(camera, callback, extra);
}

void World::ForEachEntityInAABBDo(const AABB& box, const std::string& function, Object* extra) {
    WalkWithScript(function, extra, [&](Object* container) {
        ForEachEntityInAABBDo(box, CallScriptForEntity, container);
    });
}

void World::ForEachEntityInAABBDo(const AABB& box, EntityCallback callback, Object* extra) {
    // A callback may let go of the world: it goes when the walk is over.
    ObjectHold hold(this);
    FlushOctreeUpdates();
    octree->ForEachEntityInAABBDo(box, callback, extra);
}

void World::ForEachEntityOfAnyRangeInAABBDo(const AABB& box, EntityCallback callback,
                                            Object* extra) {
    ObjectHold hold(this);
    FlushOctreeUpdates();
    octree->ForEachEntityOfAnyRangeInAABBDo(box, callback, extra);
}

void World::InvalidateNavMesh(const AABB& box) {
    if (navmesh) navmesh->InvalidateArea(box);
}

void World::Clear(bool release) {
    // A "Delete" script may let go of the world: it goes once the clear is over. (Not held in
    // the world's own destructor, which has no reference left to take.)
    ObjectHold hold(this);
    if (!release) {
        EntityWalk walk(entities);
        while (Entity* entity = walk.Next()) {
            if (!entity->destructionbegun) entity->DeleteNow();
        }
        return;
    }
    // Only the entities that have no parent now give up a reference: a child's belongs to its
    // parent, whose destructor releases it, even when the child then lives on as a root.
    // Scripts run meanwhile may move entities in or out of a parent, also ones already passed,
    // or make new ones (TrackRoot, TrackNewcomer), so the list is walked until nothing is left
    // to release.
    Clearing state;
    for (Entity* entity : entities) {
        if (!entity->parent) state.roots.insert(entity);
    }
    ScopedValue<Clearing*> scope(clearing, &state);
    bool released = true;
    while (released && !state.roots.empty()) {
        released = false;
        EntityWalk walk(entities);
        while (Entity* entity = walk.Next()) {
            // One already on its way out (a script of its own is running) leaves in its
            // destructor.
            if (entity->destructionbegun || !state.roots.erase(entity)) continue;
            // One a script let go of while it was held for a script, a walk or a render has no
            // reference left for the world: the holds finish it.
            if (entity->refcount <= entity->scriptpins) continue;
            released = true;
            ScopedValue<bool> adopting(state.adopting, !state.newcomers.erase(entity));
            entity->Release();
        }
    }
}

void World::TrackRoot(Entity* entity, bool held) {
    if (!clearing) return;
    if (held) {
        clearing->roots.insert(entity);
    } else {
        clearing->roots.erase(entity);
        clearing->newcomers.erase(entity);
    }
}

void World::TrackNewcomer(Entity* entity) {
    if (!clearing || !clearing->adopting) return;
    clearing->roots.insert(entity);
    clearing->newcomers.insert(entity);
}

bool World::BuildNavMesh() {
    // A tile hook may let go of the world: it goes when the commit is over.
    ObjectHold hold(this);
    FlushNavigationDirty();
    return navmesh ? navmesh->UpdateTiles() : false;
}

bool World::NavMeshReady() {
    if (!navmesh) return true;
    for (NavTile* tile : navmesh->queue) {
        if (tile->thread) return false;
    }
    return true;
}

}  // namespace engine
