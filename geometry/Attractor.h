#pragma once

#include "scene/Entity.h"

#include <list>

namespace engine {

// An entity carrying the settings of a particle attractor: a range, a force and an alpha mode.
// It keeps itself on its world's list of attractors; particles do not read them.
class Attractor : public Entity {
public:
    static constexpr int AttractorClass = 15;

    static Attractor* Create(float range = 10, float force = 1, Entity* parent = nullptr);

    ~Attractor() override;
    int GetClass() override;
    std::string GetClassName() override;
    // Attractors are not copied: both return NULL, and copies of a hierarchy leave them out.
    Entity* Copy(bool recursive = true) override;
    Entity* Instance(bool recursive = true) override;
    void DetachFromWorld() override;

    virtual bool GetAlphaMode();
    virtual void SetAlphaMode(bool mode);
    virtual float GetForce();
    virtual void SetForce(float force);
    virtual float GetRange();
    virtual void SetRange(float range);

    float range = 10;
    float force = 1;
    bool fadeOut = true;

protected:
    Attractor();

private:
    std::list<Attractor*>::iterator worldposition;
    bool inworldlist = false;
};

}  // namespace engine
