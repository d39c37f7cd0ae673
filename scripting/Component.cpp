#include "scripting/Component.h"

namespace engine {

bool Component::HasFunction(const std::string&) { return false; }

bool Component::CallFunction(const std::string&, Object*) { return false; }

bool Component::CallFunction(const std::string&, int, int) { return false; }

bool Component::CallFunction(const std::string&, Entity*, const Vec3&, const Vec3&, float) { return false; }

}  // namespace engine
