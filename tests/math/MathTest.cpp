/*
 * Pins the scalar helpers of Math to exact results: signs and bounds, degree-based trigonometry
 * with fixed conversion factors, logarithms and powers of two, rounding, the shared random
 * generator, approaching a target, modulo, and shortest-turn angle arithmetic. Most checks use
 * EXPECT_EQ, so any change in the rounding steps inside Math shows up here.
 */
#include "math/Math.h"
#include "math/Vec3.h"

#include "MathExpect.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace engine;
using engine::test::Same;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Math, SignAndBounds) {
    EXPECT_TRUE(std::signbit(Math::Abs(-0.0f)));
    EXPECT_EQ(Math::Abs(-2.5f), 2.5f);
    // Zero counts as positive.
    EXPECT_EQ(Math::Sgn(0.0f), 1.0f);
    EXPECT_EQ(Math::Sgn(-0.5f), -1.0f);
    EXPECT_EQ(Math::Min(1.0f, 1.0f), 1.0f);
    EXPECT_EQ(Math::Max(1.0f, 1.0f), 1.0f);
    // Min and Max treat a NaN first argument differently: Min answers 2, while Max passes the NaN
    // through.
    EXPECT_EQ(Math::Min(NaN, 2.0f), 2.0f);
    EXPECT_TRUE(std::isnan(Math::Max(NaN, 2.0f)));
    // A tie returns the second argument of Min: only zeros can tell.
    EXPECT_TRUE(std::signbit(Math::Min(0.0f, -0.0f)));
    EXPECT_EQ(Math::Clamp(5, 0, 1), 1.0f);
    EXPECT_EQ(Math::Clamp(-5, 0, 1), 0.0f);
    // With the bounds given as 1 and 0, the value 0.5 comes out as 0.
    EXPECT_EQ(Math::Clamp(0.5f, 1, 0), 0.0f);
    EXPECT_TRUE(Same(Math::Min(Vec3(1, 5, -2), Vec3(3, 4, -2)), Vec3(1, 4, -2)));
    EXPECT_TRUE(Same(Math::Max(Vec3(1, 5, -2), Vec3(3, 4, -1)), Vec3(3, 5, -1)));
    EXPECT_EQ(Math::Lerp(2, 6, 0.25f), 3.0f);
}

TEST(Math, AnglesUseTheFixedFactors) {
    // The results must equal the literal factors rounded to float, not pi / 180 or 180 / pi.
    EXPECT_EQ(Math::Radians(180), static_cast<float>(180 * 0.0174532925));
    EXPECT_EQ(Math::Degrees(1), static_cast<float>(57.2957795785523));
    EXPECT_FLOAT_EQ(Math::Sin(90.0f), 1.0f);
    // The factor is not exactly pi / 180, so the cosine of 90 degrees is not zero.
    EXPECT_NE(Math::Cos(90.0f), 0.0f);
    EXPECT_LT(std::fabs(Math::Cos(90.0f)), 1e-7f);
    EXPECT_NEAR(Math::Tan(45.0f), 1.0f, 1e-6f);
    // The double overloads work in double and must match std::sin of the same product bit for bit,
    // and angle must come back unchanged.
    double angle = 30;
    EXPECT_EQ(Math::Sin(angle), std::sin(30 * 0.0174532925));
    EXPECT_EQ(Math::Cos(angle), std::cos(30 * 0.0174532925));
    EXPECT_EQ(Math::Tan(angle), std::tan(30 * 0.0174532925));
    EXPECT_EQ(angle, 30.0);
    // The first argument is y: ATan2(1, 0) points along +y, which is 90 degrees.
    EXPECT_EQ(Math::ATan2(1, 0), 90.0f);
    EXPECT_EQ(Math::ATan2(0, -1), 180.0f);
    EXPECT_EQ(Math::ASin(1), 90.0f);
    EXPECT_EQ(Math::ACos(-1), 180.0f);
    EXPECT_EQ(Math::ATan(1), 45.0f);
    EXPECT_TRUE(std::isnan(Math::ASin(1.5f)));
    EXPECT_TRUE(std::isnan(Math::ACos(-1.5f)));
}

TEST(Math, LogarithmAndPowersOfTwo) {
    EXPECT_EQ(Math::Log2(1), 0.0f);
    EXPECT_EQ(Math::Log2(0), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Math::Log2(-1)));
    struct Case {
        int n, power;
    };
    const Case cases[] = {{1, 1},       {2, 2},       {3, 2},     {1000, 512}, {1023, 512},
                          {1024, 1024}, {1025, 1024}, {0, 0},     {-5, 0},     {262143, 262144},
                          {262142, 131072}, {1073741823, 1073741824}, {2147470000, 1073741824},
                          {2147483647, 1073741824}};
    // An n of 0 or below gives 0. The table pins exact outcomes near powers of two: 262143 gives
    // 262144 while 262142 gives 131072, and the largest inputs stop at 2^30.
    for (const Case& c : cases) EXPECT_EQ(Math::Pow2(c.n), c.power) << c.n;
}

TEST(Math, RoundingSendsHalvesUp) {
    struct Case {
        float x, rounded;
    };
    // Halves go towards +infinity, so -2.5 rounds to -2 and not to -3.
    const Case cases[] = {{0.49999f, 0}, {0.5f, 1}, {2.5f, 3}, {-2.5f, -2}, {-1.5f, -1}, {-0.4f, -0.0f}};
    for (const Case& c : cases) EXPECT_EQ(Math::Round(c.x), c.rounded) << c.x;
    // -0.5 rounds to a zero that carries the sign bit; the next line shows that it still compares
    // equal to 0.
    EXPECT_TRUE(std::signbit(Math::Round(-0.5f)));
    EXPECT_EQ(Math::Round(-0.5f), 0.0f);
}

TEST(Math, RandomNumbersStayWithinTheirBounds) {
    std::srand(7);
    for (int n = 0; n < 2000; ++n) {
        float r = Math::Rnd(-2, 2);
        ASSERT_GE(r, -2.0f);
        ASSERT_LE(r, 2.0f);
        // Reversed bounds still give a value between them.
        float reversed = Math::Rnd(5, 1);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 5.0f);
        float unit = Math::Rnd();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LE(unit, 1.0f);
    }
    EXPECT_EQ(Math::Rnd(2, 2), 2.0f);
    // Seeding the shared generator repeats the sequence.
    std::srand(11);
    float first = Math::Rnd();
    std::srand(11);
    EXPECT_EQ(Math::Rnd(), first);
}

TEST(Math, Approach) {
    // The first argument is the target and the second the current value: 8 moves by at most 5
    // towards 10 and stops there, not at 13.
    EXPECT_EQ(Math::Inc(10, 8, 5), 10.0f);
    EXPECT_EQ(Math::Inc(10, 8, 1), 9.0f);
    EXPECT_EQ(Math::Inc(0, 8, 3), 5.0f);
    EXPECT_EQ(Math::Inc(3, 3, 1), 3.0f);
    // The current value moves by the gap divided by the third argument: 0 + (10 - 0) / 4 = 2.5. A
    // divisor of 0.5 lands exactly on the target, not at 20.
    EXPECT_EQ(Math::Curve(10, 0, 4), 2.5f);
    EXPECT_EQ(Math::Curve(10, 0, 0.5f), 10.0f);
}

TEST(Math, ModuloKeepsTheSignOfZero) {
    EXPECT_EQ(Math::Mod(10, 360), 10.0);
    // For a positive b the result lies in [0, b), so -10 maps to 350.
    EXPECT_EQ(Math::Mod(-10, 360), 350.0);
    EXPECT_EQ(Math::Mod(-360, 360), 0.0);
    EXPECT_TRUE(std::signbit(Math::Mod(-360, 360)));
    // The result is a double, so 370 gives 9.999999999999964 and not 10.
    EXPECT_EQ(Math::Mod(370, 360), 9.999999999999964);
    // b = 0 is unguarded: the quotient's fraction decides.
    EXPECT_EQ(Math::Mod(1, 0), 0.0);
    EXPECT_TRUE(std::isnan(Math::Mod(0, 0)));
}

TEST(Math, AnglesTakeTheShortestTurn) {
    struct Case {
        float a, b, delta;
    };
    const Case cases[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {180, 0, -180},
                          {-10, 10, 20}, {720, 90, 90}};
    // At exactly half a turn the sign follows b - a: 0 to 180 gives 180, and 180 to 0 gives -180.
    // Whole turns drop out, so 720 to 90 gives 90.
    for (const Case& c : cases) EXPECT_EQ(Math::DeltaAngle(c.a, c.b), c.delta) << c.a << " " << c.b;
    EXPECT_EQ(Math::IncAngle(10, 350, 5), 355.0f);
    // The current value moves the short way and is not wrapped: 355 plus the 15-degree gap gives
    // 370, and a step larger than the gap stops at the target.
    EXPECT_EQ(Math::IncAngle(10, 355, 30), 370.0f);
    // A negative step still moves towards the target, so 0 goes to 30.
    EXPECT_EQ(Math::IncAngle(90, 0, -30), 30.0f);
    EXPECT_EQ(Math::IncAngle(90, 90, 30), 90.0f);
    // The 20-degree gap is halved: 350 + 10 = 360, again not wrapped to 0.
    EXPECT_EQ(Math::CurveAngle(10, 350, 2), 360.0f);
    EXPECT_EQ(Math::CurveAngle(90, 0, 3), 30.0f);
}

TEST(Math, Hexadecimal) {
    // Repeats a subset of the formatting checks in MathHexTest.
    EXPECT_EQ(Math::Hex(255), "0x000000ff");
    EXPECT_EQ(Math::Hex(0), "0x00000000");
    EXPECT_EQ(Math::Hex(-1), "0xffffffff");
    EXPECT_EQ(Math::Hex(4096), "0x00001000");
    EXPECT_EQ(Math::Hex(-16), "0xfffffff0");
}

}  // namespace
