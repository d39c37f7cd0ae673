#pragma once

namespace engine {

// Asks the processor to start loading memory that is about to be used, so that the wait overlaps
// other work: walks over thousands of scattered objects spend most of their time waiting for
// memory. Only a hint: nothing is read, and no address can fault.
class Prefetch {
public:
    Prefetch() = delete;

    static constexpr int LineSize = 64;

    // Every cache line from first up to, not including, end.
    static void Range(const void* first, const void* end) {
        for (auto* line = static_cast<const char*>(first); line < end; line += LineSize) {
            __builtin_prefetch(line, 0);
        }
    }
    // The same for lines about to be written.
    static void RangeForWriting(const void* first, const void* end) {
        for (auto* line = static_cast<const char*>(first); line < end; line += LineSize) {
            __builtin_prefetch(line, 1);
        }
    }
};

}  // namespace engine
