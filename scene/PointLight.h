#pragma once

#include "scene/Light.h"

namespace engine {

// Lights the cube of half-size range around its position.
class PointLight : public Light {
public:
    // Made by the current graphics driver, which must exist.
    static PointLight* Create(Entity* parent = nullptr);

    PointLight();
    int GetClass() override;
    std::string GetClassName() override;
    void UpdateAABB(int flags) override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
};

}  // namespace engine
