// The entity side of lighting: each lit entity keeps the point and spot lights whose boxes
// touch it, rebuilt lazily at its next draw after a pose change and sorted nearest first.

#include "core/Debug.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/Light.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <iterator>

namespace engine {

namespace {

void Collect(Entity* candidate, Object* lit) {
    Entity::CollectLights(candidate, static_cast<Entity*>(lit));
}

}  // namespace

void Entity::UpdateLighting() {
    UnlinkLights();
    lightingdirty = false;
    if (world) world->octree->ForEachEntityOfAnyRangeInAABBDo(globalaabb, Collect, this);
    lightsneedsort = true;
}

void Entity::CollectLights(Entity* candidate, Entity* lit) {
    if (candidate->lightcount <= 0) return;
    int n = 0;
    int id = candidate->GetClass();
    if (id == PointLightClass || id == SpotLightClass) {
        n = 1;
        if (candidate->globalaabb.IntersectsAABB(lit->globalaabb, 0)) {
            auto* light = static_cast<Light*>(candidate);
            lit->lights.push_back(light);
            light->litentities.push_back(lit);
            lit->lightlinks.emplace_back(light, std::prev(light->litentities.end()));
            lit->lightsneedsort = true;
        }
    }
    if (candidate->lightcount <= n) return;
    for (Entity* child : candidate->kids) {
        if (child->lightcount <= 0) continue;
        if (child->boundsdirty) child->UpdateAABB(RecursiveAABB);
        if (child->recursiveaabb.IntersectsAABB(lit->globalaabb, 0)) CollectLights(child, lit);
    }
}

void Entity::RelinkShownChildren() {
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) {
        // One hidden on its own stays out of sight; its own show relinks it.
        if (child->hidden) continue;
        child->lightingdirty = true;
        if (child->lightflag) child->UpdateLighting();
        child->RelinkShownChildren();
    }
}

void Entity::SortLights() {
    lightsneedsort = false;
    Vec3 here = mat.GetTranslation();
    for (Light* light : lights) light->sortdistance = here.DistanceToPoint(light->mat.GetTranslation());
    // Equal distances: the light at the higher address first, so the order is fixed.
    lights.sort([](const Light* a, const Light* b) {
        if (a->sortdistance != b->sortdistance) return a->sortdistance < b->sortdistance;
        return a > b;
    });
}

void Entity::UnlinkLights() {
    Debug::Assert(lightlinks.size() == lights.size(), "Assert failed.");
    for (auto& [light, position] : lightlinks) light->litentities.erase(position);
    lightlinks.clear();
    lights.clear();
}

}  // namespace engine
