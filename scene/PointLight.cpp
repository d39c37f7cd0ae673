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
    light->UpdateOctreeNode(false);
    if (parent) light->SetParent(parent, true);
    return light;
}

PointLight::PointLight() {
    classid = PointLightClass;
    AddLightCount(1);
}

int PointLight::GetClass() { return PointLightClass; }

std::string PointLight::GetClassName() { return "PointLight"; }

void PointLight::UpdateAABB(int flags) { UpdateRangeAABB(flags); }

Entity* PointLight::Copy(bool recursive) {
    auto* light = new PointLight;
    CopyTo(light, 1);
    if (recursive) CopyKids(light, 1);
    return light;
}

Entity* PointLight::Instance(bool recursive) {
    auto* light = new PointLight;
    CopyTo(light, 0);
    if (recursive) CopyKids(light, 0);
    return light;
}

}  // namespace engine
