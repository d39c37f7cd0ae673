#pragma once

#include "core/Object.h"

#include <cstdint>
#include <thread>

namespace engine {

class Mutex;

// Runs one function with one argument on a thread of its own; the creator polls GetState and
// collects the result. Releasing the last reference waits for the function to return.
class Thread : public Object {
public:
    using Entry = std::intptr_t (*)(void* argument);

    // Null when the system refuses a new thread (nothing was run then).
    static Thread* Create(Entry entry, void* argument);
    ~Thread() override;

    std::string GetClassName() override;
    virtual void Wait();
    // 1 while the function runs, 0 once it has returned.
    virtual int GetState();
    // The function's result once GetState answers 0; 0 before.
    virtual std::intptr_t GetResult();

private:
    Thread() = default;
    static void Body(Thread* thread);

    void* argument = nullptr;
    std::intptr_t result = 0;
    int state = 0;
    std::thread handle;
    Mutex* mutex = nullptr;
    Entry entry = nullptr;
};

}  // namespace engine
