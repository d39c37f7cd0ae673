/*
 * Spot lights are built directly, with default cone angles of 45 and 35 degrees and a range of 10.
 * Like point lights, their boxes are worked out from the range, and each one counts as a light.
 */
#include "scene/SpotLight.h"

namespace engine {

SpotLight* SpotLight::Create(Entity* parent) {
    auto* light = new SpotLight;
    if (parent) light->SetParent(parent, false);
    light->UpdateAABB(LocalAABB);
    // The range box reaches the global box at once, as for point lights.
    light->UpdateAABB(GlobalAABB);
    return light;
}

SpotLight::SpotLight() {
    classid = SpotLightClass;
    coneangles = Vec2(45, 35);
    range = 10;
    // Counted as a light, as a point light is, so that light walks do not skip the octree part
    // that holds it.
    AddLightCount(1);
}

int SpotLight::GetClass() { return SpotLightClass; }

std::string SpotLight::GetClassName() { return "SpotLight"; }

void SpotLight::UpdateAABB(int flags) { UpdateRangeAABB(flags); }

void SpotLight::SetConeAngles(float a, float b) { coneangles = Vec2(a, b); }

Vec2 SpotLight::GetConeAngles() { return coneangles; }

// Mode 1 copies and mode 0 instances; either way the new light gets its own constructor's count.
Entity* SpotLight::Copy(bool recursive) { return CopyInto(new SpotLight, 1, recursive); }

Entity* SpotLight::Instance(bool recursive) { return CopyInto(new SpotLight, 0, recursive); }

}  // namespace engine
