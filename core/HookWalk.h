#pragma once

#include <cstddef>
#include <map>
#include <vector>

namespace engine {

// One pass over the functions registered under one hook id, safe against what the functions
// do: one removed during the pass is not called, one added during it waits for the next pass,
// and the pass stops when its owner dies. Passes nest (a print hook may print). A pass lives
// on the stack of the thread that calls the hooks and never touches its owner.
class HookWalk {
public:
    HookWalk(const void* owner, const std::multimap<int, void*>& hooks, int id);
    ~HookWalk();
    HookWalk(const HookWalk&) = delete;
    HookWalk& operator=(const HookWalk&) = delete;

    // The next function still registered, or null when the pass is over.
    void* Next();

    // One registration of the function under the id was removed from the owner's hooks.
    static void Removed(const void* owner, int id, void* function);
    // The owner is gone: every pass over its hooks ends.
    static void Ended(const void* owner);

private:
    // Most objects carry a handful of hooks; those passes allocate nothing.
    static constexpr std::size_t InlineCount = 8;

    const void* owner;
    int id;
    bool alive = true;
    std::size_t count = 0;
    std::size_t next = 0;
    void** functions;
    void* local[InlineCount];
    std::vector<void*> spill;
    HookWalk* outer;
};

}  // namespace engine
