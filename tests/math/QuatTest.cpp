/*
 * Pins Quat behaviour: construction from Euler angles, from an axis and angle, or from text;
 * algebra and slerp, including bit-exact endpoints and agreement with a long double reference;
 * angular velocity and axis-angle extraction; and the Euler conventions that link Quat to Mat4.
 * Rotation builds a matrix from a quaternion, and MatrixPath builds one straight from angles, so
 * the tests can compare the two routes and show that they disagree on the sign of yaw. Numbers
 * supplies reproducible inputs for the property loops.
 */
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include "MathExpect.h"

#include <algorithm>
#include <cmath>

using namespace engine;
using engine::test::Near;
using engine::test::Numbers;
using engine::test::Same;
using engine::test::SameRotation;

namespace {

// Builds the rotation matrix of q on a fresh default matrix.
Mat4 Rotation(const Quat& q) { return Mat4().MakeRotation(q); }

// Builds the matrix straight from pitch, yaw and roll, with no quaternion in between.
Mat4 MatrixPath(float pitch, float yaw, float roll) {
    return Mat4().SetRotation(pitch, yaw, roll);
}

TEST(Quat, Constructors) {
    Quat identity;
    EXPECT_EQ(identity.x, 0.0f);
    // The default value is the identity, (0, 0, 0, 1).
    EXPECT_EQ(identity.w, 1.0f);
    Quat zero{Vec3(0, 0, 0)};
    // Zero angles give a negative zero in x, yet compare equal to the identity with zero
    // tolerance.
    EXPECT_TRUE(std::signbit(zero.x));
    EXPECT_TRUE(Near(zero, Quat(), 0));
    EXPECT_TRUE(Near(Quat(Vec3(10, 20, 30)), Quat(-0.127679f, -0.144878f, -0.239298f, 0.951549f),
                     1e-6f));
    // Angles are brought into one turn first: 10, 340 and 5 degrees.
    EXPECT_TRUE(Near(Quat(Vec3(370, -20, 725)), Quat(0.0782f, -0.17657f, 0.05791f, -0.97947f),
                     1e-4f));
    // Exact agreement shows that the wrapped angles take the same path as angles given already
    // inside one turn.
    EXPECT_TRUE(Near(Quat(Vec3(370, -20, 725)), Quat(Vec3(10, 340, 5)), 0));
    // 90 degrees about +y puts sin 45 and cos 45 into y and w.
    EXPECT_TRUE(Near(Quat(90, Vec3(0, 1, 0)), Quat(0, 0.7071068f, 0, 0.7071068f), 1e-6f));
    struct Text {
        const char* text;
        Quat q;
    };
    // A short list repeats its last value into the remaining fields, extra values are dropped, and
    // empty text gives the identity.
    const Text texts[] = {{"1", Quat(1, 1, 1, 1)},
                          {"0,0,0", Quat(0, 0, 0, 0)},
                          {"1,2", Quat(1, 2, 2, 2)},
                          {"1,2,3,4,5", Quat(1, 2, 3, 4)},
                          {"", Quat()}};
    for (const Text& t : texts) EXPECT_TRUE(Near(Quat(std::string(t.text)), t.q, 0)) << t.text;
    Quat q(1, 2, 3, 4);
    // Components print with six decimals, separated by commas.
    EXPECT_EQ(q.ToString(), "1.000000,2.000000,3.000000,4.000000");
    EXPECT_EQ(q.GetClassName(), "Quat");
    EXPECT_EQ(q.Debug(), "{}");
}

TEST(Quat, Algebra) {
    EXPECT_TRUE(Near(Quat(0.1f, 0.2f, 0.3f, 0.9f) * Quat(-0.4f, 0.5f, 0.1f, 0.7f),
                     Quat(-0.42f, 0.46f, 0.43f, 0.54f), 1e-6f));
    // Inverse is the conjugate: x, y and z are negated, w is kept, and nothing is divided by the
    // squared length, so the result inverts only unit quaternions.
    EXPECT_TRUE(Near(Quat(1, 2, 3, 4).Inverse(), Quat(-1, -2, -3, 4), 0));
    EXPECT_EQ(Quat(1, 2, 3, 4).Dot(Quat(1, 1, 1, 1)), 10.0f);
    EXPECT_TRUE(Near(Quat(0, 0, 3, 4).Normalize(), Quat(0, 0, 0.6f, 0.8f), 1e-7f));
    // A zero quaternion has zero length, so normalising yields NaN.
    EXPECT_TRUE(std::isnan(Quat(0, 0, 0, 0).Normalize().w));
}

TEST(Quat, Slerp) {
    Quat a, b(0, 0.7071068f, 0, 0.7071068f), nb(0, -0.7071068f, 0, -0.7071068f);
    EXPECT_TRUE(Near(a.Slerp(b, 0), a, 1e-6f));
    EXPECT_TRUE(Near(a.Slerp(b, 1), b, 1e-6f));
    // Halfway between the identity and 90 degrees about y is 45 degrees: sin 22.5 = 0.38268 and
    // cos 22.5 = 0.92388.
    EXPECT_TRUE(Near(a.Slerp(b, 0.5f), Quat(0, 0.38268f, 0, 0.92388f), 1e-5f));
    // A t beyond 1 extrapolates along the same arc, here to 135 degrees.
    EXPECT_TRUE(Near(a.Slerp(b, 1.5f), Quat(0, 0.92388f, 0, 0.38268f), 1e-5f));
    // nb is b negated; slerp folds it to the near side, so the result matches the one towards b.
    EXPECT_TRUE(Near(a.Slerp(nb, 0.5f), Quat(0, 0.38268f, 0, 0.92388f), 1e-5f));
    // Equal non-unit inputs come back exactly unchanged, with no normalisation.
    EXPECT_TRUE(Near(Quat(0, 0, 0, 2).Slerp(Quat(0, 0, 0, 2), 0.5f), Quat(0, 0, 0, 2), 0));
    // The middle of a slerp turns half way along the same axis.
    Numbers numbers(3);
    for (int n = 0; n < 20; ++n) {
        Quat from(Vec3(numbers.Next(-80, 80), numbers.Next(-170, 170), numbers.Next(-170, 170)));
        Quat to(Vec3(numbers.Next(-80, 80), numbers.Next(-170, 170), numbers.Next(-170, 170)));
        Quat middle = from.Slerp(to, 0.5f);
        // The midpoint stays at unit length and is equally close to both ends, measured by the
        // absolute dot product.
        EXPECT_NEAR(middle.Dot(middle), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(middle.Dot(from)), std::fabs(middle.Dot(to)), 1e-5f);
        // At t = 1 the result can be -to when the dot product is negative, so only the rotations
        // are compared.
        EXPECT_TRUE(SameRotation(from.Slerp(to, 1), to, 1e-5f));
    }
}

TEST(Quat, SlerpEndsAreTheEndsExactly) {
    Numbers numbers(41);
    for (int n = 0; n < 500; ++n) {
        // Unit and non-unit pairs, on the same side and on opposite sides.
        Quat a(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
        Quat b(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
        if (n % 2) {
            a = a.Normalize();
            b = b.Normalize();
        }
        if (n % 5 == 0) b = a;
        // Slerp negates b when the dot product is negative, so the expected end carries that sign.
        const float sign = a.Dot(b) < 0 ? -1.0f : 1.0f;
        const Quat start = a.Slerp(b, 0), end = a.Slerp(b, 1);
        // Bit-for-bit equality: t = 0 must give a itself and t = 1 the signed b, with no rounding
        // from the weights.
        ASSERT_EQ(start.x, a.x) << n;
        ASSERT_EQ(start.y, a.y) << n;
        ASSERT_EQ(start.z, a.z) << n;
        ASSERT_EQ(start.w, a.w) << n;
        ASSERT_EQ(end.x, sign * b.x) << n;
        ASSERT_EQ(end.y, sign * b.y) << n;
        ASSERT_EQ(end.z, sign * b.z) << n;
        ASSERT_EQ(end.w, sign * b.w) << n;
    }
}

// The exact slerp of the stored numbers, in long double.
void ExactSlerp(const Quat& a, const Quat& b, float t, long double* out) {
    // The components are widened to long double before any arithmetic, so the reference starts
    // from exactly the stored floats.
    const long double p[4] = {a.x, a.y, a.z, a.w}, q[4] = {b.x, b.y, b.z, b.w};
    long double c = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
    // A negative dot product swaps the far end for its negation, which matches the short arc.
    const long double sign = c < 0 ? -1 : 1;
    c = std::fabs(c);
    long double k0 = 1 - static_cast<long double>(t), k1 = t;
    // At c = 1, from identical ends or from rounding, sin(theta) would be zero, so the linear
    // weights 1 - t and t are kept. For theta = pi / 2 and t = 0.25, k0 = sin(0.75 · pi / 2) ≈
    // 0.924 and k1 = sin(0.25 · pi / 2) ≈ 0.383.
    if (c < 1) {
        const long double theta = std::acos(c), s = std::sin(theta);
        k0 = std::sin(k0 * theta) / s;
        k1 = std::sin(k1 * theta) / s;
    }
    for (int n = 0; n < 4; ++n) out[n] = k0 * p[n] + sign * k1 * q[n];
}

TEST(Quat, SlerpStaysOnTheExactArc) {
    Numbers numbers(97);
    const auto unit = [&numbers] {
        return Quat(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1),
                    numbers.Next(-1, 1))
            .Normalize();
    };
    for (int n = 0; n < 20000; ++n) {
        const Quat a = unit();
        Quat b = unit();
        if (n % 2) {
            // Nearly the same orientation, either sign: the angle is tiny.
            const float e = std::pow(10.0f, numbers.Next(-7, -1));
            b = Quat(a.x + e * b.x, a.y + e * b.y, a.z + e * b.z, a.w + e * b.w).Normalize();
            // For n % 4 == 1 the close pair gets opposite signs, which slerp must fold back.
            if (n % 4 == 1) b = Quat(-b.x, -b.y, -b.z, -b.w);
        }
        const float t = numbers.Next(0, 1);
        const Quat r = a.Slerp(b, t);
        long double exact[4];
        ExactSlerp(a, b, t, exact);
        const float got[4] = {r.x, r.y, r.z, r.w};
        for (int i = 0; i < 4; ++i) {
            // Four ulps of the component, or of one for components that cancel towards zero.
            const float size = std::max(std::fabs(static_cast<float>(exact[i])), 0.5f);
            const long double tolerance = 4 * (std::nextafter(size, 2.0f) - size);
            ASSERT_LE(std::fabs(got[i] - exact[i]), tolerance) << n << " component " << i;
        }
        // The length must stay within 1e-6 of one.
        ASSERT_NEAR(std::sqrt(r.Dot(r)), 1.0f, 1e-6f) << n;
    }
}

TEST(Quat, AngularVelocity) {
    // The result is in degrees per unit of time: 90 degrees about y over a time of 1 gives 90 on
    // y, and over a time of 2 gives 45.
    EXPECT_TRUE(Near(Quat().GetAngularVelocity(Quat(90, Vec3(0, 1, 0)), 1), Vec3(0, 90, 0), 1e-4f));
    EXPECT_TRUE(Near(Quat().GetAngularVelocity(Quat(90, Vec3(0, 1, 0)), 2), Vec3(0, 45, 0), 1e-4f));
    Quat q(Vec3(10, 20, 30));
    // Equal orientations give an exact zero vector.
    EXPECT_TRUE(Same(q.GetAngularVelocity(q, 1), Vec3(0, 0, 0)));
    // The shorter way round: -q is the same orientation.
    Quat turned = Quat(90, Vec3(1, 0, 0));
    Quat negated(-turned.x, -turned.y, -turned.z, -turned.w);
    EXPECT_TRUE(Near(Quat().GetAngularVelocity(negated, 1), Vec3(90, 0, 0), 1e-4f));
}

TEST(Quat, AxisAngle) {
    float angle;
    Vec3 axis;
    // The angle comes back in degrees.
    Quat(90, Vec3(0, 1, 0)).ToAxisAngle(angle, axis);
    EXPECT_NEAR(angle, 90, 1e-4f);
    EXPECT_TRUE(Near(axis, Vec3(0, 1, 0), 1e-5f));
    Quat().ToAxisAngle(angle, axis);
    EXPECT_EQ(angle, 0);
    // With no rotation there is no axis, and it comes back as all zeros.
    EXPECT_TRUE(Same(axis, Vec3(0, 0, 0)));
    // w outside [-1, 1]: no angle, and no axis.
    Quat(1, 0, 0, 2).ToAxisAngle(angle, axis);
    // w = 2 lies outside the domain of acos, hence the NaN.
    EXPECT_TRUE(std::isnan(angle));
    EXPECT_TRUE(Same(axis, Vec3(0, 0, 0)));
}

TEST(Quat, UnguardedDivisions) {
    Vec3 v = Quat().GetAngularVelocity(Quat(90, Vec3(0, 1, 0)), 0);
    // A time of 0 divides by zero and gives a non-finite rate.
    EXPECT_FALSE(std::isfinite(v.y));
    // The second vector passed is zero, so the matrix describes no rotation; reading a quaternion
    // and normalising both produce NaN.
    Mat4 flat(Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 0));
    EXPECT_TRUE(std::isnan(flat.GetQuaternion().w));
    EXPECT_TRUE(std::isnan(flat.Normalize().j.y));
}

// The worked rotations read back through Vec3(Quat) to within a few float steps; near the pole
// the arcsine is ill-conditioned and the pitch loses more.
TEST(EulerConvention, ReadBackOfTheWorkedRotations) {
    struct Case {
        Vec3 in, out;
        // This is the default tolerance; the case near the pole overrides it with 1e-3.
        float tolerance = 1e-4f;
    };
    const Case cases[] = {{Vec3(10, 20, 30), Vec3(10, 20, 30)},
                          {Vec3(50, 20, 30), Vec3(50, 20, 30)},
                          {Vec3(60, 20, 30), Vec3(60, 20, 30)},
                          {Vec3(80, -40, 25), Vec3(80, -40, 25)},
                          {Vec3(30, 200, -50), Vec3(30, -160, -50)},
                          {Vec3(89.5f, 10, 0), Vec3(89.5f, 10, 0), 1e-3f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Vec3(Quat(c.in)), c.out, c.tolerance)) << Vec3(c.in).ToString();
    }
    // The identity reads back as three negative zeros, so Same checks the sign bits here.
    EXPECT_TRUE(Same(Vec3(Quat()), Vec3(-0.0f, -0.0f, -0.0f)));
    // At a pitch of 89.5 degrees the roll still comes back as exactly zero.
    EXPECT_EQ(Vec3(Quat(Vec3(89.5f, 10, 0))).z, 0.0f);
}

TEST(EulerConvention, TheTwoPathsTurnYawOppositeWays) {
    // Quaternion path: positive yaw turns +z towards +x; matrix path: towards -x.
    EXPECT_TRUE(Near(Rotation(Quat(Vec3(0, 90, 0))) * Vec3(0, 0, 1), Vec3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(MatrixPath(0, 90, 0) * Vec3(0, 0, 1), Vec3(-1, 0, 0), 1e-6f));
    // A yaw of 90 sends i to -z on the quaternion path and to +z on the matrix path.
    EXPECT_TRUE(Near(Rotation(Quat(Vec3(0, 90, 0))).i.xyz(), Vec3(0, 0, -1), 1e-6f));
    EXPECT_TRUE(Near(MatrixPath(0, 90, 0).i.xyz(), Vec3(0, 0, 1), 1e-6f));
    // Pitch and roll agree: +y towards +z, +x towards +y.
    EXPECT_TRUE(Near(Rotation(Quat(Vec3(90, 0, 0))).j.xyz(), Vec3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(Near(Rotation(Quat(Vec3(90, 0, 0))).k.xyz(), Vec3(0, -1, 0), 1e-6f));
    EXPECT_TRUE(Near(MatrixPath(90, 0, 0).j.xyz(), Vec3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(Near(Rotation(Quat(Vec3(0, 0, 90))).i.xyz(), Vec3(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Near(MatrixPath(0, 0, 90).i.xyz(), Vec3(0, 1, 0), 1e-6f));
    // The axis-angle form follows neither sign.
    EXPECT_TRUE(Near(Rotation(Quat(90, Vec3(0, 1, 0))).i.xyz(), Vec3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(SameRotation(Quat(90, Vec3(0, 1, 0)), Quat(Vec3(0, -90, 0)), 1e-6f));
    EXPECT_TRUE(SameRotation(Quat(35, Vec3(1, 0, 0)), Quat(Vec3(-35, 0, 0)), 1e-6f));
    EXPECT_TRUE(SameRotation(Quat(35, Vec3(0, 0, 1)), Quat(Vec3(0, 0, -35)), 1e-6f));
    // The worked cross-check of the two paths.
    Mat4 set = MatrixPath(10, 20, 30);
    // The matrix path at yaw 20 equals the quaternion path at yaw -20, and both read back with yaw
    // -20.
    Mat4 made = Rotation(Quat(Vec3(10, -20, 30)));
    EXPECT_TRUE(Near(made, set, 1e-6f));
    EXPECT_TRUE(Near(set.GetRotation(), Vec3(10, -20, 30), 1e-4f));
    EXPECT_TRUE(Near(made.GetRotation(), Vec3(10, -20, 30), 1e-4f));
}

// Euler angles -> quaternion -> matrix -> Euler angles, on both paths, over a table of angles
// inside the extraction's range.
TEST(EulerConvention, RoundTrips) {
    Numbers numbers(17);
    for (int n = 0; n < 200; ++n) {
        // Pitch stays within ±85 and yaw and roll within ±179, away from the pole and from the
        // wrap, where read-back angles would jump.
        float pitch = numbers.Next(-85, 85), yaw = numbers.Next(-179, 179);
        float roll = numbers.Next(-179, 179);
        Vec3 euler(pitch, yaw, roll);
        Quat q(euler);
        // Quaternion path.
        EXPECT_TRUE(Near(Vec3(q), euler, 2e-3f)) << euler.ToString();
        EXPECT_TRUE(Near(Rotation(q).GetRotation(), euler, 2e-3f)) << euler.ToString();
        EXPECT_TRUE(SameRotation(Rotation(q).GetQuaternion(), q, 2e-6f));
        // The quaternion's matrix is expected to equal the product of Y at negated yaw, then X,
        // then Z, multiplied left to right.
        Mat4 product = Mat4().MakeRotationY(-yaw) * Mat4().MakeRotationX(pitch) *
                       Mat4().MakeRotationZ(roll);
        EXPECT_TRUE(Near(Rotation(q), product, 2e-6f)) << euler.ToString();
        // The quaternion product runs in the opposite order, roll first, because the left operand
        // turns first.
        EXPECT_TRUE(SameRotation(q, Quat(Vec3(0, 0, roll)) * Quat(Vec3(pitch, 0, 0)) *
                                        Quat(Vec3(0, yaw, 0)),
                                 2e-6f));
        // Matrix path, read back in the quaternion convention.
        Mat4 m = MatrixPath(pitch, yaw, roll);
        EXPECT_TRUE(Near(m.GetRotation(), Vec3(pitch, -yaw, roll), 2e-3f)) << euler.ToString();
        EXPECT_TRUE(Near(m, Rotation(Quat(Vec3(pitch, -yaw, roll))), 2e-6f));
        // Feeding the negated read-back yaw into the matrix path rebuilds the quaternion's matrix.
        EXPECT_TRUE(Near(MatrixPath(pitch, -Rotation(q).GetRotation().y, roll), Rotation(q), 2e-4f));
    }
}

TEST(EulerConvention, ProductsTurnByTheLeftOperandFirst) {
    Numbers numbers(23);
    for (int n = 0; n < 50; ++n) {
        Quat a(Vec3(numbers.Next(-80, 80), numbers.Next(-170, 170), numbers.Next(-170, 170)));
        Quat b(Vec3(numbers.Next(-80, 80), numbers.Next(-170, 170), numbers.Next(-170, 170)));
        // The product a * b becomes Rotation(b) times Rotation(a) as matrices, so a acts on a
        // vector first.
        EXPECT_TRUE(Near(Rotation(a * b), Rotation(b) * Rotation(a), 2e-6f));
    }
}

}  // namespace
