#include "scene/DirectionalLight.h"

#include "scene/World.h"

namespace engine {

DirectionalLight* DirectionalLight::Create(Entity* parent) {
    auto* light = new DirectionalLight;
    if (parent) light->SetParent(parent, false);
    light->UpdateOctreeNode(false);
    return light;
}

DirectionalLight::DirectionalLight() {
    classid = DirectionalLightClass;
    if (world) {
        world->directionallights.push_front(this);
        directionallightposition = world->directionallights.begin();
        indirectionallights = true;
    }
}

DirectionalLight::~DirectionalLight() { LeaveDirectionalLightList(); }

std::string DirectionalLight::GetClassName() { return "DirectionalLight"; }

void DirectionalLight::LeaveDirectionalLightList() {
    if (!world || !indirectionallights) return;
    world->directionallights.erase(directionallightposition);
    indirectionallights = false;
}

void DirectionalLight::DetachFromWorld() {
    LeaveDirectionalLightList();
    Light::DetachFromWorld();
}

Entity* DirectionalLight::Copy(bool recursive) {
    auto* light = new DirectionalLight;
    CopyTo(light, 1);
    if (recursive) CopyKids(light, 1);
    return light;
}

Entity* DirectionalLight::Instance(bool recursive) {
    auto* light = new DirectionalLight;
    CopyTo(light, 0);
    if (recursive) CopyKids(light, 0);
    return light;
}

}  // namespace engine
