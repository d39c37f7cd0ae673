#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"

#include "MathExpect.h"

#include <cmath>

using namespace engine;
using engine::test::Near;
using engine::test::Numbers;
using engine::test::Same;
using engine::test::SameRotation;

namespace {

Mat4 Space(const Vec3& position, const Vec3& euler, const Vec3& scale) {
    return Mat4().MakeTransform(position, Quat(euler), scale);
}

// The two spaces of the worked example.
const Mat4 Src = Space(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 2, 2));
const Mat4 Dst = Space(Vec3(-4, 5, 0.5f), Vec3(-35, 60, 5), Vec3(1, 3, 0.5f));
const Mat4 World;
// World space as a null matrix; a bare nullptr would also fit the entity forms.
const Mat4* const None = nullptr;

Mat4 RandomSpace(Numbers& n, bool uniform) {
    float s = n.Next(0.5f, 2);
    Vec3 scale = uniform ? Vec3(s) : Vec3(s, n.Next(0.5f, 2), n.Next(0.5f, 2));
    return Space(Vec3(n.Next(-9, 9), n.Next(-9, 9), n.Next(-9, 9)),
                 Vec3(n.Next(-80, 80), n.Next(-170, 170), n.Next(-170, 170)), scale);
}

// Corner k of a box: bits 0, 1 and 2 of k pick max over min on x, y and z.
Vec3 Corner(const AABB& box, int k) {
    return Vec3(k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                k & 4 ? box.max.z : box.min.z);
}

TEST(Transform, WorkedExample) {
    Vec3 p(0.7f, -1.2f, 2.5f);
    EXPECT_TRUE(Near(Transform::Point(p, Src, Dst), Vec3(-1.7341f, -3.4391f, 11.567f), 1e-3f));
    EXPECT_TRUE(Near(Transform::Point(0.7f, -1.2f, 2.5f, Src, Dst), Transform::Point(p, Src, Dst), 0));
    EXPECT_TRUE(Near(Transform::Vector(p, Src, Dst), Vec3(-1.5746f, -1.5505f, 5.8665f), 1e-3f));
    EXPECT_TRUE(Near(Transform::Vector(0.7f, -1.2f, 2.5f, Src, Dst), Transform::Vector(p, Src, Dst), 0));
    EXPECT_TRUE(Near(Transform::Normal(p, Src, Dst), Vec3(-0.2512f, -0.2473f, 0.9358f), 1e-4f));
    EXPECT_TRUE(Near(Transform::Normal(0.7f, -1.2f, 2.5f, Src, Dst), Transform::Normal(p, Src, Dst), 0));
    EXPECT_TRUE(Same(Transform::Point(p, Src, World), Src * p));
    EXPECT_TRUE(Same(Transform::Point(p, World, Dst), Dst.Inverse() * p));
    EXPECT_TRUE(Same(Transform::Point(p, &Src, nullptr), Src * p));
    EXPECT_TRUE(Same(Transform::Point(0.7f, -1.2f, 2.5f, nullptr, &Dst), Dst.Inverse() * p));
}

TEST(Transform, WorldToWorldChangesNothing) {
    Vec3 p(1, -2, 3);
    EXPECT_TRUE(Same(Transform::Point(p, World, World), p));
    EXPECT_TRUE(Same(Transform::Point(p, None, None), p));
    EXPECT_TRUE(Same(Transform::Vector(p, World, World), p));
    EXPECT_TRUE(Near(Transform::Normal(Vec3(3, 0, 4), World, World), Vec3(0.6f, 0, 0.8f), 0));
    Vec3 nan = Transform::Normal(Vec3(0, 0, 0), World, World);
    EXPECT_TRUE(std::isnan(nan.x));
    Quat q(Vec3(10, 20, 30));
    EXPECT_TRUE(SameRotation(Transform::Rotation(q, World, World), q, 1e-6f));
    EXPECT_TRUE(Near(Transform::Rotation(Vec3(30, 200, -50), World, World), Vec3(30, -160, -50),
                     1e-3f));
    EXPECT_TRUE(Near(Transform::Rotation(30, 200, -50, World, World), Vec3(30, -160, -50), 1e-3f));
}

TEST(Transform, VectorsIgnoreTranslation) {
    Mat4 moved = Mat4().MakeTranslation(10, 0, 0);
    EXPECT_TRUE(Same(Transform::Vector(Vec3(1, 0, 0), moved, World), Vec3(1, 0, 0)));
    EXPECT_TRUE(Same(Transform::Vector(Vec3(1, 0, 0), World, moved), Vec3(1, 0, 0)));
    EXPECT_TRUE(Same(Transform::Point(Vec3(1, 0, 0), moved, World), Vec3(11, 0, 0)));
}

TEST(Transform, Rotations) {
    Mat4 moved = Mat4().MakeTranslation(3, 4, 5);
    Quat q(Vec3(10, 20, 30));
    EXPECT_TRUE(SameRotation(Transform::Rotation(q, moved, World), q, 1e-6f));
    Mat4 turned = Space(Vec3(0, 0, 0), Vec3(0, 90, 0), Vec3(1, 1, 1));
    Vec3 doubled = Transform::Rotation(Vec3(0, 90, 0), turned, World);
    EXPECT_NEAR(doubled.x, 0, 1e-3f);
    EXPECT_NEAR(std::fabs(doubled.y), 180, 1e-3f);
    EXPECT_NEAR(std::fabs(doubled.z), 0, 1e-3f);
    // A uniform scale does not reach the rotation.
    Mat4 scaled = Space(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(3, 3, 3));
    EXPECT_TRUE(SameRotation(Transform::Rotation(q, scaled, World), q, 1e-6f));
}

// Carried from A's space into B's and back again, everything comes home.
TEST(Transform, RoundTripsBetweenTwoSpaces) {
    Numbers n(31);
    for (int c = 0; c < 40; ++c) {
        Mat4 a = RandomSpace(n, c % 2 == 0), b = RandomSpace(n, c % 3 == 0);
        Vec3 p(n.Next(-5, 5), n.Next(-5, 5), n.Next(-5, 5));
        EXPECT_TRUE(Near(Transform::Point(Transform::Point(p, a, b), b, a), p, 1e-3f));
        EXPECT_TRUE(Near(Transform::Vector(Transform::Vector(p, a, b), b, a), p, 1e-3f));
        // Point in A's space equals point through world.
        EXPECT_TRUE(Near(Transform::Point(p, a, b), Transform::Point(a * p, World, b), 1e-3f));
        Quat q(Vec3(n.Next(-80, 80), n.Next(-170, 170), n.Next(-170, 170)));
        if (c % 2 == 0 && c % 3 == 0) {
            // Rotation forms are exact inverses when neither space shears.
            EXPECT_TRUE(SameRotation(Transform::Rotation(Transform::Rotation(q, a, b), b, a), q,
                                     1e-4f));
        }
        if (c % 2 == 0) {
            // Carrying through world in two steps matches the direct carry, when the source
            // does not shear the rotation into a non-unit quaternion.
            Quat direct = Transform::Rotation(q, a, b);
            Quat stepped = Transform::Rotation(Transform::Rotation(q, a, World), World, b);
            EXPECT_TRUE(SameRotation(direct, stepped, 1e-4f));
        }
    }
}

// The carried plane holds the carried points of the source plane, whatever its offset.
TEST(Transform, PlanesCarryTheirOffset) {
    Numbers n(41);
    for (int c = 0; c < 40; ++c) {
        Mat4 a = RandomSpace(n, true), b = RandomSpace(n, true);
        Plane plane(n.Next(-1, 1), n.Next(-1, 1), n.Next(-1, 1), n.Next(-5, 5));
        Plane carried = Transform::Plane(plane, a, b);
        EXPECT_TRUE(Same(carried.GetNormal(), Transform::Vector(plane.GetNormal(), a, b)));
        // Points of the plane: the nearest to the origin, moved along two directions in it.
        Vec3 normal = plane.GetNormal();
        Vec3 on = normal * (-plane.d / normal.Dot(normal));
        Vec3 u = normal.Cross(Vec3(1, 0, 0)).Normalize(), v = normal.Cross(u).Normalize();
        for (const Vec3& p : {on, on + u * 3, on + v * -2, on + u + v}) {
            float scale = carried.GetNormal().Length();
            EXPECT_NEAR(carried.DistanceToPoint(Transform::Point(p, a, b)) / scale, 0, 2e-3f);
        }
        // Front stays front.
        Vec3 front = on + normal;
        EXPECT_GT(carried.DistanceToPoint(Transform::Point(front, a, b)), 0);
    }
    Plane ground(0, 1, 0, -2);
    Mat4 lift = Mat4().MakeTranslation(0, 3, 0);
    Plane lifted = Transform::Plane(ground, lift, World);
    EXPECT_TRUE(Near(Vec3(lifted.a, lifted.b, lifted.c), Vec3(0, 1, 0), 0));
    EXPECT_EQ(lifted.d, -5.0f);
    Plane none = Transform::Plane(Plane(0, 0, 0, 4), lift, World);
    EXPECT_EQ(none.d, 0.0f);
}

TEST(Transform, BoxesWorkedExample) {
    AABB box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    Mat4 entity = Space(Vec3(10, 0, 0), Vec3(0, 90, 0), Vec3(2, 2, 2));
    AABB cube = Transform::AABB(box, &entity, nullptr);
    EXPECT_TRUE(Near(cube.min, Vec3(2.5167f, -7.4833f, -7.4833f), 1e-4f));
    EXPECT_TRUE(Near(cube.max, Vec3(17.4833f, 7.4833f, 7.4833f), 1e-4f));
    EXPECT_NEAR(cube.size.x / 2, std::sqrt(56.0f), 1e-5f);
    AABB byReference = Transform::AABB(box, entity, World);
    EXPECT_TRUE(Near(byReference.min, cube.min, 1e-5f) && Near(byReference.max, cube.max, 1e-5f));
    AABB exact = Transform::AABB(box, &entity, nullptr, true);
    EXPECT_TRUE(Near(exact.min, Vec3(4, -4, -2), 1e-5f));
    EXPECT_TRUE(Near(exact.max, Vec3(16, 4, 2), 1e-5f));
    AABB same = Transform::AABB(box, None, None);
    EXPECT_TRUE(Same(same.min, box.min) && Same(same.max, box.max));
    EXPECT_TRUE(Same(same.center, box.center) && same.radius == box.radius);
}

// The cube form contains the exact carried box, into scaled destinations too.
TEST(Transform, BoxesContainTheCarriedBox) {
    Numbers n(53);
    for (int c = 0; c < 60; ++c) {
        Mat4 a = RandomSpace(n, c % 2 == 0), b = RandomSpace(n, c % 3 == 0);
        Vec3 lo(n.Next(-3, 0), n.Next(-3, 0), n.Next(-3, 0));
        AABB box(lo, lo + Vec3(n.Next(0, 4), n.Next(0, 4), n.Next(0, 4)));
        const Mat4* src = c % 5 == 0 ? nullptr : &a;
        AABB exact = Transform::AABB(box, src, &b, true);
        AABB cube = Transform::AABB(box, src, &b);
        AABB grown(cube.min - Vec3(1e-3f), cube.max + Vec3(1e-3f));
        EXPECT_TRUE(grown.ContainsAABB(exact)) << c;
        EXPECT_NEAR(cube.size.x, cube.size.y, 1e-3f);
        // The exact form holds every carried corner, the first one too.
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(exact.IntersectsPoint(Transform::Point(Corner(box, k), src, &b)))
                << c << " " << k;
        }
    }
    // A source scale of 2 into an identity space, and into a space of scale 0.5.
    AABB unit(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    Mat4 twice = Mat4().MakeScale(Vec3(2, 2, 2)), half = Mat4().MakeScale(Vec3(0.5f, 0.5f, 0.5f));
    AABB carried = Transform::AABB(unit, &twice, &half);
    EXPECT_TRUE(Near(carried.max, Vec3(4 * std::sqrt(3.0f)), 1e-5f));
    EXPECT_TRUE(carried.ContainsAABB(Transform::AABB(unit, &twice, &half, true)));
}

// A turn under an uneven scale shears the rows: one diagonal of the carried box then reaches
// past the scaled box's half diagonal, and the cube still holds it.
TEST(Transform, BoxesUnderShearedSpacesContainTheCarriedBox) {
    Numbers n(71);
    AABB box(Vec3(-1, -2, -0.5f), Vec3(1, 2, 0.5f));
    const Mat4 stretched = Space(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(10, 1, 1));
    const Mat4 sheared[] = {
        stretched * Space(Vec3(3, 0, 0), Vec3(0, 0, 45), Vec3(1, 1, 1)),
        stretched * Space(Vec3(0, 0, 0), Vec3(30, 60, 0), Vec3(1, 1, 1)),
        RandomSpace(n, false) * RandomSpace(n, true),
        RandomSpace(n, false) * RandomSpace(n, false),
    };
    for (int c = 0; c < 4; ++c) {
        const Mat4& space = sheared[c];
        AABB exact = Transform::AABB(box, &space, nullptr, true);
        AABB cube = Transform::AABB(box, &space, nullptr);
        AABB grown(cube.min - Vec3(1e-4f), cube.max + Vec3(1e-4f));
        EXPECT_TRUE(grown.ContainsAABB(exact)) << c;
        // The cube around the sphere through the farthest carried corner, and no larger.
        const Vec3 centre = Transform::Point(box.center, &space, nullptr);
        float farthest = 0;
        for (int k = 0; k < 8; ++k) {
            farthest = std::fmax(
                farthest,
                Transform::Point(Corner(box, k), &space, nullptr).DistanceToPoint(centre));
        }
        EXPECT_NEAR(cube.size.x / 2, farthest, farthest * 1e-5f) << c;
    }
    // Rows square to each other keep the half diagonal of the scaled box to the bit.
    const Mat4 even = Space(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 3, 4));
    EXPECT_EQ(Transform::BoundingRadius(box.size / 2, even),
              (box.size / 2 * even.GetScale()).Length());
}

}  // namespace

// A face's normal carried through a scale far from 1, large or small, even or uneven, is still a
// unit vector square to the face: never zero, never not a number.
TEST(Transform, SurfaceNormalsUnderScalesNearTheEndsOfFloat) {
    const struct {
        Vec3 scale, normal, want;
    } cases[] = {
        {{1e20f, 1, 1}, {0, 1, 0}, {0, 1, 0}},
        {{1e10f, 1e10f, 1e10f}, {0, 0, 1}, {0, 0, 1}},
        {{1e20f, 1e20f, 1}, {1, 0, 0}, {1, 0, 0}},
        {{-1e15f, 1e15f, 1e15f}, {1, 1, 0}, Vec3(-1, 1, 0).Normalize()},
        {{1e-12f, 1e-12f, 1e-12f}, {0, 1, 0}, {0, 1, 0}},
        {{1e-20f, 1, 1e-20f}, {1, 0, 0}, {1, 0, 0}},
        {{2e-3f, 1e3f, 1}, {1, 1, 0}, Vec3(1 / 2e-3f, 1 / 1e3f, 0).Normalize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        Mat4 m;
        m.i.x = c.scale.x;
        m.j.y = c.scale.y;
        m.k.z = c.scale.z;
        const Vec3 n = Transform::SurfaceNormal(c.normal, m);
        EXPECT_TRUE(Near(n, c.want, 1e-5f)) << n.x << " " << n.y << " " << n.z;
    }
}
