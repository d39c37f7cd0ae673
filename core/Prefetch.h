#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Asks the processor to start loading memory that is about to be used, so that the wait overlaps
// other work: walks over thousands of scattered objects spend most of their time waiting for
// memory. Only a hint: nothing is read, and no address can fault.
class Prefetch {
public:
    Prefetch() = delete;

    static constexpr int LineSize = 64;

    // Every cache line that holds a byte from first up to, not including, end.
    static void Range(const void* first, const void* end) { Lines<0>(first, end); }
    // The same for lines about to be written.
    static void RangeForWriting(const void* first, const void* end) { Lines<1>(first, end); }

private:
    // Steps a line at a time from first and takes the last byte's line as well, wherever first
    // lies within its line: for a range of known length the count is known, and the loop unrolls.
    template <int ForWriting>
    static void Lines(const void* first, const void* end) {
        const auto from = reinterpret_cast<std::uintptr_t>(first);
        const auto to = reinterpret_cast<std::uintptr_t>(end);
        if (from >= to) return;
#pragma GCC unroll 32
        for (std::uintptr_t at = from; at < to; at += LineSize) {
            __builtin_prefetch(reinterpret_cast<const void*>(at), ForWriting);
        }
        __builtin_prefetch(reinterpret_cast<const void*>(to - 1), ForWriting);
    }
};

// Guesses where an object visited a few visits from now lies. Objects made one after another
// usually lie about the same distance apart, and loops often visit them in that order: once the
// last two steps between visits were about equal, the run is taken to go on in such steps. A
// wrong guess costs a few useless loads and nothing else.
class PrefetchStride {
public:
    // Records a visit to the object: how far from it the object steps visits later is expected
    // to lie, or 0 while the steps are uneven.
    std::ptrdiff_t Ahead(const void* object, int steps) {
        const auto at = reinterpret_cast<std::uintptr_t>(object);
        const auto step = static_cast<std::ptrdiff_t>(at - last);
        const std::ptrdiff_t change = step - stride;
        last = at;
        stride = step;
        return step != 0 && change <= Slack && change >= -Slack ? step * steps : 0;
    }

    // Loads for writing the lines that first up to end, fields of the visited object, take in
    // the object expected ahead bytes away, and Slack more on either side for a guess that is off.
    static void RangeForWriting(const void* first, const void* end, std::ptrdiff_t ahead) {
        const auto from = reinterpret_cast<std::uintptr_t>(first) + ahead - Slack;
        const auto to = reinterpret_cast<std::uintptr_t>(end) + ahead + Slack;
        Prefetch::RangeForWriting(reinterpret_cast<const void*>(from),
                                  reinterpret_cast<const void*>(to));
    }

private:
    // Steps that differ by no more than a line count as equal.
    static constexpr std::ptrdiff_t Slack = Prefetch::LineSize;

    std::uintptr_t last = 0;
    std::ptrdiff_t stride = 0;
};

}  // namespace engine
