/*
 * Pins Plane's coefficients of a·x + b·y + c·z + d through its constructors, signed distances,
 * inversion, normalisation, segment crossing and the meeting point of three planes. Is compares
 * all four coefficients with exact equality.
 */
#include "math/Plane.h"
#include "math/Triangle.h"
#include "math/Vec3.h"

#include "MathExpect.h"

#include <cmath>

using namespace engine;
using engine::test::Near;
using engine::test::Same;

namespace {

bool Is(const Plane& p, float a, float b, float c, float d) {
    return p.a == a && p.b == b && p.c == c && p.d == d;
}

TEST(Plane, Constructors) {
    EXPECT_TRUE(Is(Plane(), 0, 0, 0, 0));
    EXPECT_TRUE(Is(Plane(1, 2, 3, 4), 1, 2, 3, 4));
    Plane p(Vec3(0, 5, 0), Vec3(0, 1, 0));
    // d = -normal·point, so the point (0, 5, 0) with normal +y gives d = -5. The normal is kept as
    // given, not normalised, as the check with c = 2 shows.
    EXPECT_TRUE(Is(p, 0, 1, 0, -5));
    // The distance is signed: (3, 7, 1) lies 2 above the plane and (3, 3, 1) lies 2 below it.
    EXPECT_EQ(p.DistanceToPoint(Vec3(3, 7, 1)), 2.0f);
    EXPECT_EQ(p.DistanceToPoint(3, 3, 1), -2.0f);
    EXPECT_TRUE(Is(Plane(Vec3(0, 0, 1), Vec3(0, 0, 2)), 0, 0, 2, -2));
    // Counter-clockwise winding seen from +z gives the +z normal, and swapping two corners flips
    // it.
    EXPECT_TRUE(Is(Plane(Triangle(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0))), 0, 0, 1, 0));
    EXPECT_TRUE(Is(Plane(Triangle(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0))), 0, 0, -1, 0));
    Plane lifted(Triangle(Vec3(0, 0, 2), Vec3(1, 0, 2), Vec3(0, 1, 2)));
    EXPECT_TRUE(Is(lifted, 0, 0, 1, -2));
    // Collinear corners give all four coefficients as zero.
    EXPECT_TRUE(Is(Plane(Triangle(Vec3(1, 1, 1), Vec3(2, 2, 2), Vec3(3, 3, 3))), 0, 0, 0, 0));
    EXPECT_EQ(p.GetClassName(), "Plane");
    EXPECT_TRUE(Same(p.GetNormal(), Vec3(0, 1, 0)));
}

TEST(Plane, InversionAndNormalisation) {
    Plane p(1, 2, 3, 4);
    EXPECT_TRUE(Is(p.Inverse(), -1, -2, -3, -4));
    EXPECT_TRUE(Is(p, 1, 2, 3, 4));
    p.Invert();
    EXPECT_TRUE(Is(p, -1, -2, -3, -4));
    Plane n(0, 3, 4, 10);
    n.Normalize();
    // Only a, b and c are scaled, by 1 / 5 here; d is expected to keep its value of 10.
    EXPECT_TRUE(Is(n, 0, 0.6f, 0.8f, 10));
    Plane moved(0, 0, 2, -4);
    moved.Normalize();
    EXPECT_TRUE(Is(moved, 0, 0, 1, -4));
    Plane zero;
    zero.Normalize();
    // A zero normal has zero length, so normalising yields NaN.
    EXPECT_TRUE(std::isnan(zero.a));
}

TEST(Plane, Segments) {
    Plane ground(0, 1, 0, 0);
    Vec3 out(7, 7, 7);
    // Only a segment that goes from the front (positive distance) to the back counts, and out
    // receives the crossing point.
    EXPECT_TRUE(ground.IntersectsLine(Vec3(0, 5, 0), Vec3(0, -5, 0), out));
    EXPECT_TRUE(Same(out, Vec3(0, 0, 0)));
    out = Vec3(7, 7, 7);
    // A segment running from back to front is rejected.
    EXPECT_FALSE(ground.IntersectsLine(Vec3(0, -5, 0), Vec3(0, 5, 0), out));
    EXPECT_FALSE(ground.IntersectsLine(Vec3(1, 0, 0), Vec3(1, 0, 0), out));
    // A crossing that moves less than 0.0001 along the normal counts as running along the plane.
    EXPECT_FALSE(ground.IntersectsLine(Vec3(0, 0.00004f, 0), Vec3(5, -0.00004f, 0), out));
    EXPECT_TRUE(ground.IntersectsLine(Vec3(0, 0.0001f, 0), Vec3(0, -0.0001f, 0), out));
    out = Vec3(7, 7, 7);
    EXPECT_FALSE(ground.IntersectsLine(Vec3(0, 5, 0), Vec3(0, 1, 0), out));
    // out is left untouched when no crossing is found.
    EXPECT_TRUE(Same(out, Vec3(7, 7, 7)));
    EXPECT_TRUE(ground.IntersectsLine(Vec3(1, 4, 2), Vec3(3, 0, 2), out));
    // A segment that ends on the plane counts: (1, 4, 2) to (3, 0, 2) touches y = 0 at its end.
    EXPECT_TRUE(Near(out, Vec3(3, 0, 2)));
}

TEST(Plane, ThreePlanesMeetInAPoint) {
    const Plane x(1, 0, 0, -1), y(0, 1, 0, -2), z(0, 0, 1, -3);
    // The result does not depend on which plane receives the call or on the order of the other
    // two.
    EXPECT_TRUE(Same(x.IntersectsPlanes(y, z), Vec3(1, 2, 3)));
    EXPECT_TRUE(Same(y.IntersectsPlanes(z, x), Vec3(1, 2, 3)));
    EXPECT_TRUE(Same(z.IntersectsPlanes(y, x), Vec3(1, 2, 3)));
    EXPECT_TRUE(Near(Plane(1, 1, 0, -2).IntersectsPlanes(Plane(1, -1, 0, 0), z), Vec3(1, 1, 3)));
    Vec3 parallel = x.IntersectsPlanes(Plane(2, 0, 0, 1), z);
    // Two parallel planes leave no single point, and the result has non-finite components.
    EXPECT_FALSE(std::isfinite(parallel.x));
}

}  // namespace
