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

}  // namespace engine
