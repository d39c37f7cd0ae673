#include "scene/Light.h"

#include "core/Debug.h"
#include "scene/World.h"

#include <algorithm>
#include <iterator>

namespace engine {

namespace {

// Links light and entity both ways; the entity's list must be sorted again.
void Link(Light* light, Entity* entity) {
    entity->lights.push_back(light);
    light->litentities.push_back(entity);
    entity->lightlinks.emplace_back(light, std::prev(light->litentities.end()));
    entity->lightsneedsort = true;
}

// The light side of a relink, for a root entity in the light's box and then down through its
// renderable children.
void LinkEntity(Entity* entity, Object* extra) {
    auto* light = static_cast<Light*>(extra);
    int id = entity->GetClass();
    if ((id == Object::ModelClass || id == Object::BrushClass) &&
        light->globalaabb.IntersectsAABB(entity->globalaabb, 0)) {
        Link(light, entity);
    }
    if (entity->renderablecount <= 0) return;
    for (Entity* child : entity->kids) {
        if (child->renderablecount <= 0) continue;
        if (child->boundsdirty) child->UpdateAABB(Entity::RecursiveAABB);
        if (child->recursiveaabb.IntersectsAABB(light->globalaabb, 0)) LinkEntity(child, light);
    }
}

}  // namespace

Light::Light() {
    range = 5;
    coneangles = Vec2(0, 90);
    lightflag = true;
    if (world) {
        world->lights.push_front(this);
        worldlightposition = world->lights.begin();
        inworldlights = true;
    }
}

Light::~Light() {
    Light::UnlinkLights();
    LeaveLightList();
    // Leaves the octree while still a light, so that its node's light list lets it go.
    LeaveOctree();
}

std::string Light::GetClassName() { return "Light"; }

void Light::LeaveLightList() {
    if (!world || !inworldlights) return;
    world->lights.erase(worldlightposition);
    inworldlights = false;
}

void Light::DetachFromWorld() {
    Light::UnlinkLights();
    LeaveLightList();
    Entity::DetachFromWorld();
}

bool Light::Links() const { return classid == PointLightClass || classid == SpotLightClass; }

void Light::UnlinkLights() {
    for (Entity* entity : litentities) {
        size_t before = entity->lights.size();
        entity->lights.remove(this);
        Debug::Assert(entity->lights.size() < before, "Assert failed.");
        std::erase_if(entity->lightlinks, [this](const auto& link) { return link.first == this; });
    }
    litentities.clear();
}

void Light::UpdateLighting() {
    UnlinkLights();
    if (world && Links()) world->ForEachEntityOfAnyRangeInAABBDo(globalaabb, LinkEntity, this);
}

void Light::SetMatrix(const Mat4& m, bool global) {
    Entity::SetMatrix(m, global);
    if (Links()) UpdateLighting();
}

void Light::SetParent(Entity* newparent, bool global) {
    Entity* before = parent;
    Entity::SetParent(newparent, global);
    // Keeping the local values moves the light along with its new parent.
    if (!global && parent != before && Links()) UpdateLighting();
}

void Light::UpdateMatrix() {
    Entity::UpdateMatrix();
    if (Links()) UpdateLighting();
}

void Light::Show() {
    if (!hidden) return;
    Entity::Show();
    if (Links()) UpdateLighting();
}

void Light::SetRange(float value) {
    range = value;
    UpdateAABB(LocalAABB);
    UpdateAABB(GlobalAABB);
    // Under a parent, the boxes above must widen or shrink with the reach too; a root is
    // requeued for the octree as before.
    MarkBoundsDirty();
}

float Light::GetRange() { return range; }

void Light::UpdateRangeAABB(int flags) {
    if (flags & LocalAABB) {
        localaabb.min = Vec3(-range, -range, -range);
        localaabb.max = Vec3(range, range, range);
        localaabb.Update();
    }
    if (!(flags & GlobalAABB)) {
        Entity::UpdateAABB(flags & ~LocalAABB);
        return;
    }
    Entity::UpdateAABB(GlobalAABB);
    // The reach is in world units: a light under a parent scaled down still lights its whole
    // range, so its box holds that range whatever the scale made of the local box.
    const Vec3 t = mat.GetTranslation();
    Vec3& lo = globalaabb.min;
    Vec3& hi = globalaabb.max;
    if (range > 0 && (lo.x > t.x - range || lo.y > t.y - range || lo.z > t.z - range ||
                      hi.x < t.x + range || hi.y < t.y + range || hi.z < t.z + range)) {
        lo = Vec3(std::min(lo.x, t.x - range), std::min(lo.y, t.y - range),
                  std::min(lo.z, t.z - range));
        hi = Vec3(std::max(hi.x, t.x + range), std::max(hi.y, t.y + range),
                  std::max(hi.z, t.z + range));
        globalaabb.Update();
    }
    if (int rest = flags & ~(LocalAABB | GlobalAABB)) Entity::UpdateAABB(rest);
}

}  // namespace engine
