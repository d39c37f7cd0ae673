#pragma once

#include "core/ObjectHold.h"
#include "scene/Entity.h"

namespace engine {

// Holds the extra object a script is handed through a walk or a hook: the script may let go of
// the caller's reference before its last call. An entity is pinned, so that a parent dying
// meanwhile does not take the hold for its own reference to it; any other object is held. NULL
// is not held, nor is an object already in its destructor (reached by a script its end runs),
// which lasts until that script returns.
class ScriptHold {
public:
    explicit ScriptHold(Object* held)
        : entity(dynamic_cast<Entity*>(held)), other(entity ? nullptr : held) {
        if (entity) entity->Pin();
    }
    ~ScriptHold() {
        if (entity) entity->Unpin();
    }
    ScriptHold(const ScriptHold&) = delete;
    ScriptHold& operator=(const ScriptHold&) = delete;

private:
    Entity* entity;
    ObjectHold other;
};

}  // namespace engine
