/*
 * Checks the axis-aligned box type: its constructors and the center, size and radius they derive,
 * a stream round trip of the corners, and its point, box, plane and segment tests, containment,
 * merging and distance. Most cases use Unit(), the box from -1 to 1 on every axis, and the margin
 * arguments grow the box on each axis before testing.
 */
#include "core/Stream.h"
#include "math/AABB.h"
#include "math/Plane.h"

#include "MathExpect.h"

#include <cmath>
#include <cstdio>
#include <memory>

using namespace engine;
using engine::test::Near;
using engine::test::Same;

namespace {

// Center at the origin, size 2 and radius sqrt(3) on every axis.
AABB Unit() { return AABB(Vec3(-1, -1, -1), Vec3(1, 1, 1)); }

TEST(AABB, Constructors) {
    AABB empty;
    EXPECT_TRUE(Same(empty.min, Vec3()) && Same(empty.size, Vec3()));
    EXPECT_EQ(empty.radius, 0.0f);
    AABB box(1, 2, 3, -1, -2, -3);
    EXPECT_TRUE(Same(box.min, Vec3(-1, -2, -3)));
    EXPECT_TRUE(Same(box.max, Vec3(1, 2, 3)));
    EXPECT_TRUE(Same(box.center, Vec3(0, 0, 0)));
    EXPECT_TRUE(Same(box.size, Vec3(2, 4, 6)));
    // The radius is half the diagonal: size (2, 4, 6) gives sqrt(4 + 16 + 36) = sqrt(56), halved.
    EXPECT_FLOAT_EQ(box.radius, std::sqrt(56.0f) / 2);
    // The two-corner form keeps the corners as given, so min (1,1,1) and max (0,0,0) give size -1
    // on each axis, while the radius stays positive.
    AABB reversed(Vec3(1, 1, 1), Vec3(0, 0, 0));
    EXPECT_TRUE(Same(reversed.size, Vec3(-1, -1, -1)));
    EXPECT_TRUE(Same(reversed.center, Vec3(0.5f, 0.5f, 0.5f)));
    EXPECT_FLOAT_EQ(reversed.radius, std::sqrt(3.0f) / 2);
    EXPECT_EQ(box.GetClassName(), "AABB");
    EXPECT_EQ(box.ToString(), "-1.000000, -2.000000, -3.000000; 1.000000, 2.000000, 3.000000");
    // For size (1, 2, 2) the radius is sqrt(1 + 4 + 4) / 2 = 1.5.
    EXPECT_EQ(AABB(Vec3(0, 0, 0), Vec3(1, 2, 2)).Debug(),
              "{min=_{0,0,0},max=_{1,2,2},center=_{0.5,1,1},size=_{1,2,2},radius=1.5}");
}

TEST(AABB, StreamFormHoldsTheCornersOnly) {
    auto stream = std::make_unique<Stream>(std::tmpfile(), Stream::ModeReadWrite);
    AABB box(Vec3(-1, -2, -3), Vec3(4, 5, 6));
    box.Write(stream.get());
    // Twenty-four bytes are six floats, min and max only; Read rebuilds center, size and radius,
    // which the next checks compare.
    EXPECT_EQ(stream->GetPos(), 24);
    stream->Seek(0);
    AABB back;
    back.Read(stream.get());
    EXPECT_TRUE(Same(back.min, box.min) && Same(back.max, box.max));
    EXPECT_TRUE(Same(back.center, box.center) && Same(back.size, box.size));
    EXPECT_EQ(back.radius, box.radius);
}

TEST(AABB, PointsAndBoxes) {
    AABB box = Unit();
    // A point on a face counts as inside.
    EXPECT_TRUE(box.IntersectsPoint(Vec3(1, 0, 0)));
    EXPECT_FALSE(box.IntersectsPoint(Vec3(1.5f, 0, 0)));
    EXPECT_TRUE(box.IntersectsPoint(Vec3(1.5f, 0, 0), 0.5f));
    // The corner point passes too, so the margin widens each axis on its own rather than adding a
    // sphere.
    EXPECT_TRUE(box.IntersectsPoint(Vec3(1.5f, 1.5f, 1.5f), 0.5f));
    AABB a(Vec3(0, 0, 0), Vec3(1, 1, 1)), b(Vec3(1, 0, 0), Vec3(2, 1, 1));
    EXPECT_TRUE(a.IntersectsAABB(b));
    // The boxes only touch at x = 1, so a negative margin separates them.
    EXPECT_FALSE(a.IntersectsAABB(b, -0.001f));
    EXPECT_TRUE(a.IntersectsAABB(AABB(Vec3(1.5f, 0, 0), Vec3(2, 1, 1)), 0.5f));
    EXPECT_TRUE(a.ContainsAABB(a));
    EXPECT_TRUE(box.ContainsAABB(a));
    EXPECT_FALSE(a.ContainsAABB(box));
    // Overlap on y alone is enough here, as the x and z ranges are apart.
    EXPECT_TRUE(a.SharesBound(AABB(Vec3(5, 0, 5), Vec3(6, 9, 6))));
    EXPECT_FALSE(a.SharesBound(AABB(Vec3(2, 2, 2), Vec3(3, 3, 3))));
    EXPECT_TRUE(a.SharesBound(AABB(a)));
    AABB merged = a;
    merged.Merge(AABB(Vec3(-1, 2, 0), Vec3(0, 3, 4)));
    EXPECT_TRUE(Same(merged.min, Vec3(-1, 0, 0)));
    EXPECT_TRUE(Same(merged.max, Vec3(1, 3, 4)));
    EXPECT_TRUE(Same(merged.size, Vec3(2, 3, 4)));
}

TEST(AABB, Planes) {
    AABB box = Unit();
    // 0 means the plane crosses the box; 1 and -1 name the two sides, d 5 giving 1 and d -5 giving
    // -1.
    EXPECT_EQ(box.IntersectsPlane(Plane(0, 1, 0, 0)), 0);
    EXPECT_EQ(box.IntersectsPlane(Plane(0, 1, 0, 5)), 1);
    EXPECT_EQ(box.IntersectsPlane(Plane(0, 1, 0, -5)), -1);
    // Touching one face from outside: the other corners decide.
    EXPECT_EQ(box.IntersectsPlane(Plane(0, 1, 0, -1)), -1);
    EXPECT_EQ(box.IntersectsPlane(Plane(0, 1, 0, 1)), 1);
    AABB flat(Vec3(-1, 0, -1), Vec3(1, 0, 1));
    // A box of zero height lying in the plane counts as crossing it.
    EXPECT_EQ(flat.IntersectsPlane(Plane(0, 1, 0, 0)), 0);
}

TEST(AABB, Segments) {
    AABB box = Unit();
    struct Case {
        Vec3 p0, p1;
        float radius;
        bool hit;
    };
    const Case cases[] = {
        {Vec3(-5, 0, 0), Vec3(5, 0, 0), 0, true},
        {Vec3(-5, 2, 0), Vec3(5, 2, 0), 0, false},
        {Vec3(-5, 2, 0), Vec3(5, 2, 0), 1, true},
        {Vec3(-5, 2, 0), Vec3(5, 2, 0), 1.5f, true},
        {Vec3(2, 0, 0), Vec3(3, 0, 0), 0, false},
        {Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f), 0, true},
        {Vec3(3, 3, 3), Vec3(3, 3, 3), 0, false},
        {Vec3(-3, -3, -3), Vec3(3, 3, 3), 0, true},
        {Vec3(2, -3, 0), Vec3(3, 3, 0), 0, false},
        {Vec3(0, 0, 0), Vec3(0, 0, 9), 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.IntersectsLine(c.p0, c.p1, c.radius), c.hit)
            << Vec3(c.p0).ToString() << " to " << Vec3(c.p1).ToString() << " radius " << c.radius;
        // Each case also runs reversed, so the result must not depend on which end comes first.
        EXPECT_EQ(box.IntersectsLine(c.p1, c.p0, c.radius), c.hit);
    }
}

// The margin grows the box first: at (3,3,0) the 2.1 margin reaches past the point, so the
// distance is 0; (4,5,1) is (3,4,0) from the corner (1,1,1), hence 5.
TEST(AABB, Distance) {
    AABB box = Unit();
    EXPECT_EQ(box.DistanceToPoint(Vec3(3, 0, 0)), 2.0f);
    EXPECT_EQ(box.DistanceToPoint(Vec3(3, 0, 0), 0.5f), 1.5f);
    EXPECT_EQ(box.DistanceToPoint(Vec3(3, 3, 0), 2.1f), 0.0f);
    EXPECT_EQ(box.DistanceToPoint(Vec3(0, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(box.DistanceToPoint(Vec3(4, 5, 1)), 5.0f);
}

TEST(iVec3, Values) {
    iVec3 zero, v(1, -2, 3);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(v.y, -2);
    EXPECT_EQ(v.z, 3);
}

}  // namespace
