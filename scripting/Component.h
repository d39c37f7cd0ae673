#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

// A script instance attached to an entity, as the scene calls it. Until the script side
// lands a component has no functions: every call answers false.
class Component : public Object {
public:
    virtual bool HasFunction(const std::string& name);
    // Calls the named function with the instance and the extra object; false when absent.
    virtual bool CallFunction(const std::string& name, Object* extra);
    virtual bool CallFunction(const std::string& name, int a, int b);
};

}  // namespace engine
