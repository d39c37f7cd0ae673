#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

namespace engine {

class Entity;
class Face;
class Surface;

// The record a pick fills: the hit in world space and what was hit. Holds no references: when
// the entity, surface or face it names dies, that field becomes null.
class PickInfo : public Object {
public:
    PickInfo();
    PickInfo(const PickInfo& other);
    PickInfo& operator=(const PickInfo& other) = default;
    ~PickInfo() override;

    std::string GetClassName() override;

    // The entity, surface or face is gone: no pick result names it any longer.
    static void Forget(Entity* entity);
    static void Forget(Surface* surface);
    static void Forget(Face* face);

    Vec3 position;
    Vec3 normal;
    Entity* entity = nullptr;
    Surface* surface = nullptr;
    Face* face = nullptr;
    int triangle = -1;
};

}  // namespace engine
