#pragma once

#include "scene/Entity.h"

namespace engine {

// The scene entity that stands for the ears: the back end hears from its global position and
// axes. It is never copied or instanced.
class Listener : public Entity {
public:
    // A listener of the current sound driver under the parent (keeping its global placement),
    // or NULL without a driver.
    static Listener* Create(Entity* parent = nullptr);

    std::string GetClassName() override;
    // The current driver's ranges then count from where the listener stands.
    void UpdateMatrix() override;
    void CopyTo(Entity* target, int mode) override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

protected:
    Listener() = default;
};

}  // namespace engine
