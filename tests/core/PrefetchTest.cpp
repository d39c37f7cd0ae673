#include "core/Prefetch.h"

#include "TestSupport.h"

#include <cstdint>
#include <vector>

using namespace engine;

namespace {

const void* At(std::uintptr_t address) { return reinterpret_cast<const void*>(address); }

}  // namespace

// A guess comes only once the last two steps were equal to within a line, and lies that many
// steps on from the latest visit.
TEST(PrefetchTest, StrideGuessesOnlyFromEvenSteps) {
    const struct {
        std::vector<std::uintptr_t> visits;
        int steps;
        std::ptrdiff_t ahead;
    } cases[] = {
        {{0x10000}, 2, 0},                         // one visit says nothing
        {{0x10000, 0x11000}, 2, 0},                // nor does one step
        {{0x10000, 0x11000, 0x12000}, 2, 0x2000},  // two equal steps
        {{0x10000, 0x11000, 0x12000}, 1, 0x1000},
        {{0x10000, 0x11000, 0x12020}, 3, 0x3060},      // off by less than a line
        {{0x10000, 0x11000, 0x12080}, 2, 0},           // off by more
        {{0x12000, 0x11000, 0x10000}, 2, -0x2000},     // backwards
        {{0x10000, 0x10000, 0x10000}, 2, 0},           // the same object again
        {{0x10000, 0x11000, 0x12000, 0x50000}, 2, 0},  // a jump ends the run
    };
    for (const auto& c : cases) {
        PrefetchStride stride;
        std::ptrdiff_t ahead = -1;
        for (std::uintptr_t visit : c.visits) ahead = stride.Ahead(At(visit), c.steps);
        EXPECT_EQ(ahead, c.ahead) << "after " << c.visits.size() << " visits";
    }
}

// Prefetching is a hint: addresses nothing is mapped at, or a guess far off, never fault.
TEST(PrefetchTest, AnyAddressIsSafe) {
    Prefetch::Range(At(64), At(64 * 20));
    Prefetch::RangeForWriting(At(0), At(64 * 20));
    int object[32] = {};
    PrefetchStride::RangeForWriting(&object[0], &object[32], 1 << 30);
    PrefetchStride::RangeForWriting(&object[0], &object[32], -(1 << 30));
    EXPECT_EQ(object[0], 0);
}
