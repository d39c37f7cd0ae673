#include "math/Triangle.h"

#include "MathExpect.h"

#include <cmath>

using namespace engine;
using engine::test::Near;
using engine::test::Same;

namespace {

// v0 (0, 0, 0), v1 (1, 0, 0), v2 (0, 1, 0): facing +z.
Triangle Floor() {
    Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    t.Update();
    return t;
}

TEST(Triangle, UpdateDerivesPlaneAndBox) {
    Triangle fresh(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    EXPECT_EQ(fresh.plane.c, 0.0f);
    EXPECT_EQ(fresh.tag, 0);
    Triangle t = Floor();
    EXPECT_EQ(t.plane.a, 0.0f);
    EXPECT_EQ(t.plane.b, 0.0f);
    EXPECT_EQ(t.plane.c, 1.0f);
    EXPECT_EQ(t.plane.d, 0.0f);
    EXPECT_TRUE(Same(t.box.min, Vec3(0, 0, 0)));
    EXPECT_TRUE(Same(t.box.max, Vec3(1, 1, 0)));
    EXPECT_FLOAT_EQ(t.box.radius, std::sqrt(2.0f) / 2);
    EXPECT_EQ(&t.GetVertex(1), &t.vertices[1]);
    EXPECT_EQ(&t.GetVertex(2), &t.vertices[2]);
    EXPECT_EQ(&t.GetVertex(7), &t.vertices[0]);
    Triangle copy;
    t.tag = 5;
    copy = t;
    EXPECT_EQ(copy.tag, 5);
    EXPECT_EQ(copy.plane.c, 1.0f);
}

TEST(Triangle, NormalFollowsTheVerticesButTheTestUsesTheStoredPlane) {
    Triangle t = Floor();
    t.vertices[2] = Vec3(0, 0, 1);
    EXPECT_TRUE(Near(t.GetNormal(), Vec3(0, -1, 0), 0));
    EXPECT_EQ(t.plane.c, 1.0f);
    Vec3 out;
    // Still the old plane z = 0, crossed at z = 0 ...
    EXPECT_TRUE(t.plane.IntersectsLine(Vec3(0.1f, 0.1f, 1), Vec3(0.1f, 0.1f, -1), out));
    // ... but the moved vertices no longer contain the crossing.
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.1f, 0.1f, 1), Vec3(0.1f, 0.1f, -1), out, 0));
}

TEST(Triangle, Segments) {
    Triangle t = Floor();
    struct Case {
        Vec3 p0, p1;
        bool hit;
        Vec3 out;
    };
    const Case cases[] = {
        {Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -1), true, Vec3(0.25f, 0.25f, 0)},
        {Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), false, Vec3()},
        {Vec3(2, 2, 1), Vec3(2, 2, -1), false, Vec3()},
        {Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, 0), true, Vec3(0.25f, 0.25f, 0)},
        {Vec3(1, 0, 1), Vec3(1, 0, -1), true, Vec3(1, 0, 0)},
        {Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, 0.5f), false, Vec3()},
        {Vec3(0.6f, 0.6f, 1), Vec3(0.6f, 0.6f, -1), false, Vec3()},
        {Vec3(0.5f, 0.5f, 5), Vec3(0.5f, 0.5f, 5), false, Vec3()},
        {Vec3(-1, 0.25f, 1), Vec3(1, 0.25f, -1), true, Vec3(0, 0.25f, 0)},
    };
    for (const Case& c : cases) {
        Vec3 out(9, 9, 9);
        EXPECT_EQ(t.IntersectsLine(c.p0, c.p1, out, 0), c.hit) << Vec3(c.p0).ToString();
        if (c.hit) {
            EXPECT_TRUE(Near(out, c.out, 1e-6f)) << Vec3(c.p0).ToString();
        }
    }
    Triangle degenerate(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2));
    degenerate.Update();
    Vec3 out;
    EXPECT_FALSE(degenerate.IntersectsLine(Vec3(1, 1, 5), Vec3(1, 1, -5), out, 0));
}

TEST(Triangle, MovingSphere) {
    Triangle t = Floor();
    Vec3 out;
    EXPECT_TRUE(t.IntersectsLine(Vec3(0.25f, 0.25f, 3), Vec3(0.25f, 0.25f, -3), out, 0.5f));
    EXPECT_TRUE(Near(out, Vec3(0.25f, 0.25f, 0.5f), 1e-6f));
    // Starting less than r in front of the plane never hits.
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.25f, 0.25f, 0.3f), Vec3(0.25f, 0.25f, -3), out, 0.5f));
    // The stored plane is restored after the test.
    EXPECT_EQ(t.plane.d, 0.0f);
    // Straight down past the outside of edge v0-v1 (y = 0), more than r away: a miss.
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.5f, -0.7f, 3), Vec3(0.5f, -0.7f, -3), out, 0.5f));
    // Within r of that edge: the sphere touches the edge when its centre is r from the line.
    ASSERT_TRUE(t.IntersectsLine(Vec3(0.5f, -0.3f, 3), Vec3(0.5f, -0.3f, -3), out, 0.5f));
    EXPECT_TRUE(Near(out, Vec3(0.5f, -0.3f, 0.4f), 1e-5f));
    // Beside the hypotenuse v1-v2.
    ASSERT_TRUE(t.IntersectsLine(Vec3(0.7f, 0.7f, 3), Vec3(0.7f, 0.7f, -3), out, 0.5f));
    float gap = (1.4f - 1) / std::sqrt(2.0f);
    EXPECT_TRUE(Near(out, Vec3(0.7f, 0.7f, std::sqrt(0.25f - gap * gap)), 1e-5f));
    // Past the corner v0, within r of it.
    ASSERT_TRUE(t.IntersectsLine(Vec3(-0.2f, -0.2f, 3), Vec3(-0.2f, -0.2f, -3), out, 0.5f));
    EXPECT_NEAR(out.x, -0.2f, 1e-5f);
    EXPECT_NEAR(out.y, -0.2f, 1e-5f);
    EXPECT_NEAR(out.z, 0.5f, 1e-5f);
    // Past the corner, farther than r.
    EXPECT_FALSE(t.IntersectsLine(Vec3(-0.4f, -0.4f, 3), Vec3(-0.4f, -0.4f, -3), out, 0.5f));
    // From behind: a miss.
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.25f, 0.25f, -3), Vec3(0.25f, 0.25f, 3), out, 0.5f));
}

}  // namespace
