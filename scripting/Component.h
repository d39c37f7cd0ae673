#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

class Entity;
class Vec3;

// A script instance attached to an entity, as the scene calls it. Until the script side
// lands a component has no functions: every call answers false.
class Component : public Object {
public:
    virtual bool HasFunction(const std::string& name);
    // Calls the named function with the instance and the extra object; false when absent.
    virtual bool CallFunction(const std::string& name, Object* extra);
    virtual bool CallFunction(const std::string& name, int a, int b);
    // Calls the named function with the instance, the other entity, the contact point and
    // normal, and the speed ("Collision").
    virtual bool CallFunction(const std::string& name, Entity* other, const Vec3& position,
                              const Vec3& normal, float speed);
};

}  // namespace engine
