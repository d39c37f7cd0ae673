#pragma once

#include "core/Object.h"

namespace engine {

class Body;
class Simulation;

// The physics subsystem as the scene sees it. Until a back end is installed there is no
// current driver, and entities and worlds run without bodies or a simulation.
class PhysicsDriver : public Object {
public:
    // The current driver, or NULL when none is installed.
    static PhysicsDriver* GetCurrent();
    static void SetCurrent(PhysicsDriver* driver);

    // A new body with reference count 1, not yet tied to an entity.
    virtual Body* CreateBody() = 0;
    virtual Simulation* CreateSimulation() = 0;
    // The response between two collision types: 0 none, 1 collide, 4 trigger.
    virtual int GetCollisionResponse(int type0, int type1) = 0;
};

}  // namespace engine
