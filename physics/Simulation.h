#pragma once

#include "core/Object.h"

namespace engine {

class World;

// A world's physics simulation: one call per world update steps it.
class Simulation : public Object {
public:
    virtual void Update() = 0;

    World* world = nullptr;
};

}  // namespace engine
