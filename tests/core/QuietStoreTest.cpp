#include "core/QuietStore.h"

#include "TestSupport.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

using namespace engine;

namespace {

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A page of memory that faults on any write once sealed.
class SealedPage {
public:
    SealedPage() {
        size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~SealedPage() { munmap(memory, size); }
    float* Floats() { return static_cast<float*>(memory); }
    void Seal() { mprotect(memory, size, PROT_READ); }

private:
    void* memory;
    std::size_t size;
};

}  // namespace

// Whatever the old bits, the new bits are what is left: a zero of the other sign or a NaN of
// another payload is a different value.
TEST(QuietStoreTest, LeavesTheNewBits) {
    const std::uint32_t nan = Bits(std::numeric_limits<float>::quiet_NaN());
    const struct {
        std::uint32_t before, value;
    } cases[] = {
        {Bits(1.5f), Bits(1.5f)},
        {Bits(1.5f), Bits(-2.0f)},
        {Bits(0.0f), Bits(-0.0f)},
        {Bits(-0.0f), Bits(0.0f)},
        {nan, nan},
        {nan, nan | 1},
        {Bits(3.0f), nan},
    };
    for (const auto& c : cases) {
        float group[3] = {FromBits(c.before), 7.0f, FromBits(c.before)};
        const float values[3] = {FromBits(c.value), 7.0f, FromBits(c.value)};
        QuietStore::Floats<3>(group, values);
        EXPECT_EQ(Bits(group[0]), c.value);
        EXPECT_EQ(Bits(group[2]), c.value);
        float single = FromBits(c.before);
        QuietStore::Value(single, FromBits(c.value));
        EXPECT_EQ(Bits(single), c.value);
    }
    bool flag = false;
    QuietStore::Value(flag, true);
    EXPECT_TRUE(flag);
}

// Memory that already holds the values is not written at all: a read-only page takes them.
TEST(QuietStoreTest, WritesNothingWhereTheValuesStand) {
    SealedPage page;
    float* floats = page.Floats();
    floats[0] = 1, floats[1] = -0.0f, floats[2] = 3, floats[3] = 4;
    page.Seal();
    const float same[4] = {1, -0.0f, 3, 4};
    QuietStore::Floats<4>(floats, same);
    QuietStore::Value(floats[2], 3.0f);
    EXPECT_EQ(floats[0], 1);
    EXPECT_EQ(floats[3], 4);
}
