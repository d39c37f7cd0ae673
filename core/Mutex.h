#pragma once

#include "core/Object.h"

#include <mutex>

namespace engine {

// A re-entrant lock: the thread that holds it may lock it again and unlocks it as often.
class Mutex : public Object {
public:
    static Mutex* Create();

    std::string GetClassName() override;
    virtual void Lock();
    virtual void Unlock();

private:
    Mutex() = default;
    std::recursive_mutex lock;
};

}  // namespace engine
