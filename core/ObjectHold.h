#pragma once

#include "core/Object.h"

namespace engine {

// Holds an object through work whose scripts or callbacks may release it: it goes once the work
// is done. An object being destroyed has no reference left and is not held; nor is NULL.
class ObjectHold {
public:
    explicit ObjectHold(Object* object)
        : object(object && object->GetRefCount() > 0 ? object : nullptr) {
        if (this->object) this->object->AddRef();
    }
    ~ObjectHold() {
        if (object) object->Release();
    }
    ObjectHold(const ObjectHold&) = delete;
    ObjectHold& operator=(const ObjectHold&) = delete;

private:
    Object* object;
};

// An owner's reference on an object it hands out without one (a model's surfaces, a material's
// textures): T counts these in ownerreferences, so that a script handed the object cannot give
// back one of them. NULL is skipped.
template <class T>
void HoldAsOwner(T* object) {
    if (!object) return;
    object->AddRef();
    ++object->ownerreferences;
}

template <class T>
void ReleaseAsOwner(T* object) {
    if (!object) return;
    --object->ownerreferences;
    object->Release();
}

}  // namespace engine
