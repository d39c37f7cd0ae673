/*
 * Tests Vec2, Vec3, Vec4 and dVec3, along with the text forms of Quat, Mat4 and AABB. The tests
 * cover construction from fewer numbers or from comma text, the display and debug strings, the
 * binary stream form, indexing, ordering, arithmetic and what copies carry over. Each test builds
 * its own values. The stream tests each get a fresh temporary file from Scratch, write to it,
 * Seek(0) and read back, so the written byte count shows up as the stream position.
 */
#include "core/Stream.h"
#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"

#include "MathExpect.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

using namespace engine;
using engine::test::Near;
using engine::test::Same;

namespace {

// A quiet NaN shows that comparisons and the binary stream form handle non-numbers.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// A read-write stream over a temporary file.
std::unique_ptr<Stream> Scratch() {
    // Each call wraps a new std::tmpfile, so a test starts at position 0 with nothing written
    // before it.
    return std::make_unique<Stream>(std::tmpfile(), Stream::ModeReadWrite);
}

// A missing component copies the last one given: Vec3(1, 2) has z = 2, and Vec3(2) has all three
// equal to 2.
TEST(Vec3, ConstructorsRepeatTheLastNumber) {
    EXPECT_TRUE(Same(Vec3(), Vec3(0, 0, 0)));
    EXPECT_TRUE(Same(Vec3(2), Vec3(2, 2, 2)));
    EXPECT_TRUE(Same(Vec3(1, 2), Vec3(1, 2, 2)));
    // Converting from dVec3 narrows each double to float, so 1e10 + 0.5 is compared against its
    // own float cast.
    EXPECT_TRUE(Same(Vec3(dVec3(0.1, 1e10 + 0.5, -3)),
                     Vec3(0.1f, static_cast<float>(1e10 + 0.5), -3)));
}

TEST(Vec3, Text) {
    struct Case {
        const char* text;
        Vec3 expected;
    };
    // One number fills every component, and a fourth number is ignored. Spaces around numbers are
    // allowed and a field that does not parse reads as 0. Reading a field stops at the first bad
    // character, so "-1.5e2x,2" gives x = -150 and then repeats 2 into z.
    const Case cases[] = {{"1", Vec3(1, 1, 1)},          {"1,2", Vec3(1, 2, 2)},
                          {"1,2,3,4", Vec3(1, 2, 3)},    {" 1, 2 ,3", Vec3(1, 2, 3)},
                          {"a,b,c", Vec3(0, 0, 0)},      {",", Vec3(0, 0, 0)},
                          {"", Vec3(0, 0, 0)},           {"-1.5e2x,2", Vec3(-150, 2, 2)}};
    for (const Case& c : cases) EXPECT_TRUE(Same(Vec3(std::string(c.text)), c.expected)) << c.text;
    Vec3 v(1, 2.5f, -3);
    // ToString prints six decimals joined by ", ", while Debug prints the short form inside
    // "_{...}".
    EXPECT_EQ(v.ToString(), "1.000000, 2.500000, -3.000000");
    EXPECT_EQ(v.Debug(), "_{1,2.5,-3}");
    EXPECT_EQ(v.GetClass(), 0);
    EXPECT_EQ(v.GetClassName(), "Vec3");
}

TEST(Vec3, TextKeepsThePointUnderACommaLocale) {
    // CommaLocale switches to a locale whose decimal mark is a comma. The test is skipped when no
    // such locale exists; otherwise it shows that parsing and printing still use '.'.
    engine::test::CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_TRUE(Same(Vec3(std::string("1.5,-2.25,3e-1")), Vec3(1.5f, -2.25f, 0.3f)));
    EXPECT_EQ(Vec2(std::string("0.5,1.5")), Vec2(0.5f, 1.5f));
    EXPECT_EQ(Vec4(std::string("0.5")), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(dVec3(std::string("0.1")).z, 0.1);
    EXPECT_TRUE(Near(Quat(std::string("0.5,0.5,0.5,0.5")), Quat(0.5f, 0.5f, 0.5f, 0.5f), 0));
    EXPECT_EQ(Mat4(std::string("1.5")).i.x, 1.5f);
    // The display texts read back as what they show.
    Vec3 v(1.5f, -2.25f, 0.125f);
    EXPECT_EQ(v.ToString(), "1.500000, -2.250000, 0.125000");
    // The six-decimal display text reads back as the same vector.
    EXPECT_TRUE(Same(Vec3(v.ToString()), v));
    EXPECT_EQ(Vec2(0.5f, 1).ToString(), "0.500000, 1.000000");
    EXPECT_EQ(Vec4(0.5f).ToString(), "0.500000, 0.500000, 0.500000, 0.500000");
    EXPECT_EQ(dVec3(0.5, 1, 2).ToString(), "0.500000, 1.000000, 2.000000");
    // Unlike the vectors, Quat separates its numbers with a bare comma and no space.
    EXPECT_EQ(Quat(0.5f, 0.5f, 0.5f, 0.5f).ToString(), "0.500000,0.500000,0.500000,0.500000");
    // An AABB prints its min and max corners joined by "; ".
    EXPECT_EQ(AABB(Vec3(-0.5f), Vec3(0.5f)).ToString(),
              "-0.500000, -0.500000, -0.500000; 0.500000, 0.500000, 0.500000");
    EXPECT_EQ(Mat4(0.5f).ToString().substr(0, 8), "0.500000");
}

TEST(Vec3, StreamFormIsTwelveBytesBitForBit) {
    auto stream = Scratch();
    // The values include a decimal fraction, a negative zero and a subnormal, any of which a round
    // trip through text or rounding would change.
    Vec3 v(0.1f, -0.0f, 3e-39f);
    v.Write(stream.get());
    // Twelve bytes means three 4-byte floats with no header.
    EXPECT_EQ(stream->GetPos(), 12);
    stream->Seek(0);
    Vec3 back;
    back.Read(stream.get());
    EXPECT_TRUE(Same(back, v));
    // Read consumes exactly the twelve bytes that Write produced.
    EXPECT_EQ(stream->GetPos(), 12);
}

TEST(Vec3, IndexAndOrder) {
    Vec3 v(1, 2, 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    // An index outside 0..2, either 3 or -1, gives x rather than an error; Vec2 reports an error
    // instead.
    EXPECT_EQ(&v[3], &v.x);
    EXPECT_EQ(&v[-1], &v.x);
    v[2] = 7;
    EXPECT_EQ(v.z, 7);
    // Comparison is lexicographic: x decides first, so (2, 0, 0) is greater than (1, 9, 9).
    EXPECT_TRUE(Vec3(1, 2, 3) < Vec3(1, 2, 4));
    EXPECT_FALSE(Vec3(1, 2, 3) < Vec3(1, 2, 3));
    EXPECT_TRUE(Vec3(2, 0, 0) > Vec3(1, 9, 9));
    const Vec3 a(1, 2, 3), b(1, 3, 0);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    // With a NaN component a vector is unequal even to itself.
    Vec3 n(NaN, 0, 0);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
}

TEST(Vec3, Arithmetic) {
    // Normalizing the zero vector returns zero, whereas Vec4 gives NaN.
    EXPECT_TRUE(Same(Vec3(0, 0, 0).Normalize(), Vec3(0, 0, 0)));
    EXPECT_TRUE(Near(Vec3(3, 0, 4).Normalize(), Vec3(0.6f, 0, 0.8f), 1e-7f));
    // Inverse negates each component, so a zero becomes -0.
    EXPECT_TRUE(Same(Vec3(1, -2, 0).Inverse(), Vec3(-1, 2, -0.0f)));
    EXPECT_TRUE(Same(Vec3(1, 0, 0).Cross(Vec3(0, 1, 0)), Vec3(0, 0, 1)));
    EXPECT_EQ(Vec3(1, 2, 3).Dot(Vec3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vec3(3, 4, 12).Length(), 13.0f);
    EXPECT_EQ(Vec3(1, 1, 1).DistanceToPoint(Vec3(4, 5, 13)), 13.0f);
    EXPECT_TRUE(Same(Vec3(1, 2, 3) + Vec3(1, 1, 1), Vec3(2, 3, 4)));
    EXPECT_TRUE(Same(Vec3(1, 2, 3) - Vec3(1, 1, 1), Vec3(0, 1, 2)));
    EXPECT_TRUE(Same(Vec3(1, 2, 3) * 2, Vec3(2, 4, 6)));
    EXPECT_TRUE(Same(Vec3(1, 2, 3) * Vec3(2, 3, 4), Vec3(2, 6, 12)));
    EXPECT_TRUE(Same(Vec3(2, 4, 6) / 2, Vec3(1, 2, 3)));
    EXPECT_TRUE(Same(Vec3(2, 6, 12) / Vec3(2, 3, 4), Vec3(1, 2, 3)));
    EXPECT_TRUE(Same(-Vec3(1, 0, -2), Vec3(-1, -0.0f, 2)));
    Vec3 v(1, 2, 3);
    v += Vec3(1, 1, 1);
    v -= Vec3(0, 1, 0);
    v *= Vec3(2, 2, 2);
    v *= 0.5f;
    v /= Vec3(2, 1, 1);
    v /= 2;
    // Traced: (1,2,3) → (2,3,4) → (2,2,4) → (4,4,8) → (2,2,4) → (1,2,4) → (0.5,1,2).
    EXPECT_TRUE(Same(v, Vec3(0.5f, 1, 2)));
    // Dividing by zero gives infinity and raises no error.
    EXPECT_TRUE(std::isinf((Vec3(1, 1, 1) / 0).x));
    // Adding a Vec3 to a dVec3 yields a dVec3, and the float 0.1f is widened first, so the sum is
    // 0.1f + 0.2 in double and not 0.3.
    dVec3 sum = Vec3(0.1f, 0, 0) + dVec3(0.2, 0, 0);
    EXPECT_EQ(sum.x, static_cast<double>(0.1f) + 0.2);
    EXPECT_EQ(Vec3(1, 2, 3).xy(), Vec2(1, 2));
    EXPECT_EQ(Vec3(1, 2, 3).zy(), Vec2(3, 2));
    EXPECT_EQ(Vec3(1, 2, 3).xz(), Vec2(1, 3));
}

TEST(Vec3, CopiesTakeOverTheObjectHeader) {
    Vec3 v(1, 2, 3);
    int data = 0;
    v.SetUserData(&data);
    v.AddRef();
    // Copying keeps the user data pointer and the reference count; after one AddRef the count is
    // 2.
    Vec3 copy(v);
    EXPECT_EQ(copy.GetUserData(), &data);
    EXPECT_EQ(copy.GetRefCount(), 2);
    Vec3 assigned;
    assigned = v;
    EXPECT_EQ(assigned.GetRefCount(), 2);
    EXPECT_TRUE(Same(assigned, v));
    // Balances the AddRef made above.
    v.Release();
}

TEST(Vec2, Basics) {
    EXPECT_EQ(Vec2(3), Vec2(3, 3));
    EXPECT_EQ(Vec2(std::string("1,2")), Vec2(1, 2));
    EXPECT_EQ(Vec2(std::string("4")), Vec2(4, 4));
    Vec2 v(1, 2);
    EXPECT_EQ(v.ToString(), "1.000000, 2.000000");
    // Called through an Object reference, ToString returns the address text rather than the
    // components.
    Object& object = v;
    EXPECT_EQ(object.ToString(), Object::GetAddress(&v));
    EXPECT_EQ(v.Debug(), "_{1,2}");
    EXPECT_EQ(v.GetClassName(), "Vec2");
    EXPECT_EQ(v[1], 2);
    // Vec2, unlike the other vectors, reports an out-of-range index as an engine error.
    EXPECT_ENGINE_ERROR(v[2], "Index out of range.");
    EXPECT_ENGINE_ERROR(v[-1], "Index out of range.");
    EXPECT_EQ(Vec2(0, 0).Normalize(), Vec2(0, 0));
    EXPECT_EQ(Vec2(3, 4).Length(), 5.0f);
    EXPECT_EQ(Vec2(1, 1).DistanceToPoint(Vec2(4, 5)), 5.0f);
    EXPECT_EQ(Vec2(1, 2) * 3, Vec2(3, 6));
    v *= Vec2(2, 3);
    v += Vec2(1, 1);
    v /= 2;
    // Traced: (1,2)*(2,3) = (2,6), plus 1 gives (3,7), halved gives (1.5,3.5).
    EXPECT_EQ(v, Vec2(1.5f, 3.5f));
    EXPECT_TRUE(Vec2(1, 2) < Vec2(1, 3));
    EXPECT_TRUE(Vec2(2, 0) > Vec2(1, 3));
    EXPECT_FALSE(Vec2(1, 2) != Vec2(1, 2));
}

TEST(Vec4, Basics) {
    EXPECT_EQ(Vec4(1, 2), Vec4(1, 2, 2, 2));
    EXPECT_EQ(Vec4(1, 2, 3), Vec4(1, 2, 3, 3));
    EXPECT_EQ(Vec4(std::string("1,2")), Vec4(1, 2, 2, 2));
    EXPECT_EQ(Vec4(std::string("0.5")), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Vec4(Vec3(1, 2, 3), 4), Vec4(1, 2, 3, 4));
    Vec4 v(1, 2, 3, 4);
    EXPECT_EQ(&v[3], &v.w);
    // Out of range, Vec4 falls back to w and not to x.
    EXPECT_EQ(&v[7], &v.w);
    EXPECT_EQ(&v[-1], &v.w);
    EXPECT_EQ(v.Debug(), "_{1,2,3,4}");
    EXPECT_EQ(v.ToString(), "1.000000, 2.000000, 3.000000, 4.000000");
    Object& object = v;
    EXPECT_EQ(object.ToString(), Object::GetAddress(&v));
    EXPECT_EQ(v.GetClassName(), "Vec4");
    EXPECT_TRUE(Vec4(0, 0, 3, 4).Normalize() == Vec4(0, 0, 0.6f, 0.8f));
    // The zero Vec4 normalizes to NaN, unlike Vec3, Vec2 and dVec3.
    Vec4 zero = Vec4(0.0f).Normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.w));
    EXPECT_EQ(v.Dot(Vec4(1, 1, 1, 1)), 10.0f);
    EXPECT_EQ(Vec4(1, 1, 1, 1).DistanceToPoint(Vec4(2, 2, 2, 2)), 2.0f);
    EXPECT_EQ(v.xy(), Vec2(1, 2));
    EXPECT_TRUE(Same(v.xyz(), Vec3(1, 2, 3)));
    EXPECT_EQ(v + Vec4(1.0f), Vec4(2, 3, 4, 5));
    EXPECT_EQ(v * 2, Vec4(2, 4, 6, 8));
    EXPECT_EQ(v / 2, Vec4(0.5f, 1, 1.5f, 2));
    v *= 2;
    EXPECT_EQ(v, Vec4(2, 4, 6, 8));
    EXPECT_TRUE(Vec4(1, 2, 3, 4) < Vec4(1, 2, 3, 5));
    EXPECT_TRUE(Vec4(1, 2, 3, 5) > Vec4(1, 2, 3, 4));
    // An earlier component decides even when every later one points the other way.
    EXPECT_FALSE(Vec4(2, 0, 0, 0) < Vec4(1, 9, 9, 9));
    EXPECT_FALSE(Vec4(1, 2, 4, 0) < Vec4(1, 2, 3, 9));
    EXPECT_TRUE(Vec4(2, 0, 0, 0) > Vec4(1, 9, 9, 9));
    EXPECT_TRUE(Vec4(1, 2, 3, 4) == Vec4(1, 2, 3, 4));
}

TEST(Vec4, StreamForms) {
    auto stream = Scratch();
    Vec4 v(1.5f, -0.0f, NaN, 1e-40f);
    Vec2 u(0.25f, -7);
    v.Write(stream.get());
    // Vec4 writes 16 bytes and Vec2 writes 8, so the position reaches 24.
    EXPECT_EQ(stream->GetPos(), 16);
    u.Write(stream.get());
    EXPECT_EQ(stream->GetPos(), 24);
    stream->Seek(0);
    Vec4 v2;
    Vec2 u2;
    v2.Read(stream.get());
    u2.Read(stream.get());
    // x is compared byte for byte; the other checks show that the sign of -0, the NaN and the
    // subnormal 1e-40f survive the round trip.
    EXPECT_EQ(std::memcmp(&v2.x, &v.x, sizeof(float)), 0);
    EXPECT_TRUE(std::signbit(v2.y));
    EXPECT_TRUE(std::isnan(v2.z));
    EXPECT_EQ(v2.w, 1e-40f);
    EXPECT_EQ(u2, u);
}

TEST(dVec3, Basics) {
    EXPECT_EQ(dVec3(1.0, 2.0), dVec3(1, 2, 2));
    EXPECT_EQ(dVec3(std::string("1,2")), dVec3(1, 2, 2));
    EXPECT_EQ(dVec3(std::string("0.1")).z, 0.1);
    dVec3 v(1, 2, 3);
    EXPECT_EQ(&v[1], &v.y);
    EXPECT_EQ(&v[2], &v.z);
    EXPECT_EQ(&v[9], &v.x);
    EXPECT_EQ(v.GetClassName(), "dVec3");
    EXPECT_EQ(dVec3(1, 2.5, -3).Debug(), "_{1,2.5,-3}");
    EXPECT_EQ(dVec3(1, 2.5, -3).ToString(), "1.000000, 2.500000, -3.000000");
    // Length returns a float and is compared with float constants, while DistanceToPoint keeps
    // double precision, as the comparison with 0.1 shows.
    EXPECT_EQ(dVec3(1e-10, 0, 0).Length(), 1e-10f);
    EXPECT_EQ(dVec3(0.1, 0, 0).Length(), 0.1f);
    EXPECT_EQ(dVec3(0, 0, 0).DistanceToPoint(dVec3(0.1, 0, 0)), 0.1);
    // DistanceToPoint also accepts a Vec3 argument.
    EXPECT_EQ(dVec3(0, 0, 0).DistanceToPoint(Vec3(0.5f, 0, 0)), 0.5);
    dVec3 n = dVec3(3, 0, 4).Normalize();
    EXPECT_NEAR(n.x, 0.6, 1e-7);
    EXPECT_NEAR(n.z, 0.8, 1e-7);
    EXPECT_EQ(dVec3(0, 0, 0).Normalize(), dVec3(0, 0, 0));
    EXPECT_EQ(dVec3(1, -2, 0).Inverse(), dVec3(-1, 2, 0));
    EXPECT_EQ(dVec3(1, 0, 0).Cross(dVec3(0, 1, 0)), dVec3(0, 0, 1));
    EXPECT_EQ(dVec3(1, 2, 3).Dot(dVec3(4, -5, 6)), 12.0f);
}

TEST(dVec3, ScalingRoundsTheOperatorFactorOnly) {
    dVec3 v(1, 1, 1);
    // The binary * and / round their scalar to float, so 0.1 acts as 0.1f. The compound *= and /=
    // use the full double.
    EXPECT_EQ((v * 0.1).x, static_cast<double>(0.1f));
    EXPECT_EQ((v / 0.1).x, 1 / static_cast<double>(0.1f));
    dVec3 w = v;
    w *= 0.1;
    EXPECT_EQ(w.x, 0.1);
    w /= 0.1;
    EXPECT_EQ(w.x, 0.1 / 0.1);
    EXPECT_EQ(v + dVec3(1, 2, 3), dVec3(2, 3, 4));
    EXPECT_EQ(v - dVec3(1, 2, 3), dVec3(0, -1, -2));
    EXPECT_EQ(v * dVec3(1, 2, 3), dVec3(1, 2, 3));
    EXPECT_EQ(v / dVec3(1, 2, 4), dVec3(1, 0.5, 0.25));
    // A Vec3 operand is widened, so 0.1f adds as its float value.
    EXPECT_EQ(v + Vec3(0.1f, 0, 0), dVec3(1 + static_cast<double>(0.1f), 1, 1));
    EXPECT_EQ(v - Vec3(0.5f, 0, 0), dVec3(0.5, 1, 1));
    EXPECT_EQ(-v, dVec3(-1, -1, -1));
    w = v;
    w += dVec3(1, 1, 1);
    w -= dVec3(0, 1, 0);
    w *= dVec3(2, 2, 2);
    w /= dVec3(4, 4, 4);
    // Traced: (1,1,1) → (2,2,2) → (2,1,2) → (4,2,4) → (1,0.5,1).
    EXPECT_EQ(w, dVec3(1, 0.5, 1));
    EXPECT_TRUE(dVec3(1, 2, 3) < dVec3(1, 2, 4));
    EXPECT_TRUE(dVec3(2, 0, 0) > dVec3(1, 9, 9));
    const dVec3 a(1, 2, 3), b(1, 3, 0);
    EXPECT_TRUE(a < b && b > a);
}

TEST(dVec3, StreamFormStoresFloats) {
    auto stream = Scratch();
    // The stream form holds floats, so 0.1 returns as 0.1f and 1e10 + 0.5 loses its half; the
    // twelve bytes match Vec3.
    dVec3(0.1, 1e10 + 0.5, 3).Write(stream.get());
    EXPECT_EQ(stream->GetPos(), 12);
    stream->Seek(0);
    dVec3 back;
    back.Read(stream.get());
    EXPECT_EQ(back, dVec3(static_cast<double>(0.1f), 10000000000.0, 3));
}

TEST(dVec3, EulerAnglesHaveNoPoleBranch) {
    // The identity rotation converts to -0 in every component, which still equals zero under ==.
    dVec3 identity{Quat()};
    EXPECT_TRUE(std::signbit(identity.x) && std::signbit(identity.y) && std::signbit(identity.z));
    EXPECT_EQ(identity, dVec3(0, 0, 0));
    // Away from the poles the Vec3 and dVec3 conversions agree, and a yaw of 200 reads back as
    // -160, that is, 360 less.
    dVec3 turned{Quat(Vec3(30, 200, -50))};
    Vec3 single{Quat(Vec3(30, 200, -50))};
    EXPECT_EQ(turned, dVec3(single));
    EXPECT_NEAR(turned.y, -160, 1e-3);
    // Past the pole band the vector form folds roll into yaw; the double form does not.
    Quat steep(Vec3(89.5f, 10, 20));
    EXPECT_EQ(Vec3(steep).z, 0.0f);
    EXPECT_NE(dVec3(steep).z, 0.0);
}

}  // namespace
