#pragma once

#include "scene/Entity.h"

namespace engine {

// An entity with no content of its own: a transform node that groups children and carries
// scripts.
class Pivot : public Entity {
public:
    static Pivot* Create(Entity* parent = nullptr);

    Pivot();
    std::string GetClassName() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
};

}  // namespace engine
