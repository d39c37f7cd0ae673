#pragma once

#include "core/Object.h"
#include "math/AABB.h"

namespace engine {

// A collision shape as the scene reads it: its box in shape space.
class Shape : public Object {
public:
    AABB aabb;
};

}  // namespace engine
