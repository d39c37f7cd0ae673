#include "core/HookWalk.h"

#include <iterator>

namespace engine {

namespace {

// The innermost pass running on this thread; each pass links to the one it interrupted.
thread_local HookWalk* innermost = nullptr;

}  // namespace

HookWalk::HookWalk(const void* owner, const std::multimap<int, void*>& hooks, int id)
    : owner(owner), id(id), functions(local), outer(innermost) {
    auto [first, last] = hooks.equal_range(id);
    count = static_cast<std::size_t>(std::distance(first, last));
    if (count > InlineCount) {
        spill.resize(count);
        functions = spill.data();
    }
    std::size_t n = 0;
    for (auto it = first; it != last; ++it) functions[n++] = it->second;
    innermost = this;
}

HookWalk::~HookWalk() { innermost = outer; }

void* HookWalk::Next() {
    while (alive && next < count) {
        if (void* function = functions[next++]) return function;
    }
    return nullptr;
}

void HookWalk::Removed(const void* owner, int id, void* function) {
    if (!function) return;
    for (HookWalk* walk = innermost; walk; walk = walk->outer) {
        if (walk->owner != owner || walk->id != id) continue;
        // The map drops its first matching pair; the first one still marked here stands for it.
        for (std::size_t n = 0; n < walk->count; ++n) {
            if (walk->functions[n] == function) {
                walk->functions[n] = nullptr;
                break;
            }
        }
    }
}

void HookWalk::Ended(const void* owner) {
    for (HookWalk* walk = innermost; walk; walk = walk->outer) {
        if (walk->owner == owner) walk->alive = false;
    }
}

}  // namespace engine
