/*
 * Keeps each directional light on its world's list of directional lights: the constructor adds it
 * at the front and stores its list position, and leaving erases by that position, either on detach
 * or at destruction. Copy and Instance build a new light through CopyInto, differing only in its
 * mode argument.
 */
#include "scene/DirectionalLight.h"

#include "scene/World.h"

namespace engine {

DirectionalLight* DirectionalLight::Create(Entity* parent) {
    auto* light = new DirectionalLight;
    if (parent) light->SetParent(parent, false);
    // A light with a parent is kept out of the octree; a root is queued to be filed later.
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
    // The flag makes leaving happen once, so a destructor that runs after a detach erases nothing.
    if (!world || !indirectionallights) return;
    world->directionallights.erase(directionallightposition);
    indirectionallights = false;
}

void DirectionalLight::DetachFromWorld() {
    // The list is left first, while the light's world pointer still names the list to leave.
    LeaveDirectionalLightList();
    Light::DetachFromWorld();
}

Entity* DirectionalLight::Copy(bool recursive) {
    return CopyInto(new DirectionalLight, 1, recursive);
}

Entity* DirectionalLight::Instance(bool recursive) {
    return CopyInto(new DirectionalLight, 0, recursive);
}

}  // namespace engine
