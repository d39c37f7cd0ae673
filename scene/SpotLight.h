#pragma once

#include "scene/Light.h"

namespace engine {

// A point light with two cone angles (degrees) about its z axis.
class SpotLight : public Light {
public:
    static SpotLight* Create(Entity* parent = nullptr);

    SpotLight();
    int GetClass() override;
    std::string GetClassName() override;
    void UpdateAABB(int flags) override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

    virtual void SetConeAngles(float a, float b);
    virtual Vec2 GetConeAngles();
};

}  // namespace engine
