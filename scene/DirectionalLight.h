#pragma once

#include "scene/Light.h"

namespace engine {

// Lights the whole world along its z axis; sits on the world's directional light list and is
// never linked to entities.
class DirectionalLight : public Light {
public:
    static DirectionalLight* Create(Entity* parent = nullptr);

    DirectionalLight();
    ~DirectionalLight() override;
    std::string GetClassName() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
    void DetachFromWorld() override;

    bool indirectionallights = false;
    std::list<DirectionalLight*>::iterator directionallightposition;

private:
    void LeaveDirectionalLightList();
};

}  // namespace engine
