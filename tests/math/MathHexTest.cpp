/*
 * Checks that Math::Hex formats an int as its 32-bit two's-complement pattern: a 0x prefix and
 * exactly eight lower-case digits, ten characters in all.
 */
#include "math/Math.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace engine;

TEST(MathHex, EightLowerCaseDigits) {
    struct Case {
        int value;
        const char* text;
    };
    // Negative inputs show their two's-complement bits: -16 gives 0xfffffff0 and INT_MIN gives
    // 0x80000000.
    for (auto [value, text] : std::vector<Case>{{255, "0x000000ff"},
                                                {0, "0x00000000"},
                                                {-1, "0xffffffff"},
                                                {4096, "0x00001000"},
                                                {-16, "0xfffffff0"},
                                                {INT_MAX, "0x7fffffff"},
                                                {INT_MIN, "0x80000000"},
                                                {0x0ABCDEF1, "0x0abcdef1"}}) {
        EXPECT_EQ(Math::Hex(value), text) << value;
        EXPECT_EQ(Math::Hex(value).size(), 10u);
    }
}
