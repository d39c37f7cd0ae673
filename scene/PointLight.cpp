/*
 * Point lights are made by the current graphics driver, and their local and global boxes are both
 * worked out from the light's range, so octree walks and culling see the light's reach rather than
 * a point.
 */
#include "scene/PointLight.h"

#include "core/Debug.h"
#include "graphics/GraphicsDriver.h"

namespace engine {

PointLight* PointLight::Create(Entity* parent) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    Debug::Assert(driver != nullptr, "Assert failed.");
    PointLight* light = driver->CreatePointLight();
    light->UpdateAABB(LocalAABB);
    light->UpdateAABB(GlobalAABB);
    // Both range boxes are in place before the light is filed, so the octree node it gets is one
    // whose box holds its whole reach.
    light->UpdateOctreeNode(false);
    if (parent) light->SetParent(parent, true);
    return light;
}

PointLight::PointLight() {
    classid = PointLightClass;
    // Counted as a light, so that octree walks, which skip parts with empty counts, reach the node
    // it is filed in.
    AddLightCount(1);
}

int PointLight::GetClass() { return PointLightClass; }

std::string PointLight::GetClassName() { return "PointLight"; }

void PointLight::UpdateAABB(int flags) { UpdateRangeAABB(flags); }

Entity* PointLight::Copy(bool recursive) { return CopyInto(new PointLight, 1, recursive); }

Entity* PointLight::Instance(bool recursive) { return CopyInto(new PointLight, 0, recursive); }

}  // namespace engine
