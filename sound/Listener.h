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
    // The listener heard last hands its pose to the current driver again: a driver that has
    // just become current has heard none of its moves.
    static void HearAgain();

    ~Listener() override;

    std::string GetClassName() override;
    // However the matrix is placed, worked out or set whole, the ears go with it.
    void UpdateGlobalMatrix() override;
    void SetMatrix(const Mat4& m, bool global = true) override;
    void CopyTo(Entity* target, int mode) override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

protected:
    Listener() = default;
    // The current driver's ranges then count from where the listener stands; the back end also
    // hands the global pose to its library.
    virtual void Hear();
};

}  // namespace engine
