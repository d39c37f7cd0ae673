#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

namespace engine {

class Entity;
class Face;
class Surface;

// The record a pick fills: the hit in world space and what was hit. Holds no references.
class PickInfo : public Object {
public:
    std::string GetClassName() override;

    Vec3 position;
    Vec3 normal;
    Entity* entity = nullptr;
    Surface* surface = nullptr;
    Face* face = nullptr;
    int triangle = -1;
};

}  // namespace engine
