#pragma once

#include "scene/Entity.h"

namespace engine {

// Holds the extra object a script is handed through a walk or a hook: the script may let go of
// the caller's reference before its last call. An entity is pinned, so that a parent dying
// meanwhile does not take the hold for its own reference to it; NULL is not held, nor is an
// object already in its destructor (reached by a script its end runs), which lasts until that
// script returns.
class ScriptHold {
public:
    explicit ScriptHold(Object* held)
        : object(held && held->GetRefCount() > 0 ? held : nullptr),
          entity(dynamic_cast<Entity*>(object)) {
        if (entity) {
            entity->Pin();
        } else if (object) {
            object->AddRef();
        }
    }
    ~ScriptHold() {
        if (entity) {
            entity->Unpin();
        } else if (object) {
            object->Release();
        }
    }
    ScriptHold(const ScriptHold&) = delete;
    ScriptHold& operator=(const ScriptHold&) = delete;

private:
    Object* object;
    Entity* entity;
};

}  // namespace engine
