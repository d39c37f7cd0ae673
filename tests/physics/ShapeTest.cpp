/*
 * Tests the collision shapes made by the Shape factory functions, and one part built straight
 * through the Bullet driver, by checking what each returns. Each test makes a shape, reads its
 * type, part count, triangle lists and bounds, then casts rays or sweeps with Pick or Sweep. It
 * compares hit positions and normals with values worked out by hand. Bad input must give null and
 * print exactly one error line, read back through a print capture. Every Shape made is given back
 * with Release once its checks are done.
 */
#include "geometry/Surface.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/bullet/BulletPhysicsDriver.h"
#include "physics/bullet/BulletShape.h"
#include "scene/PickInfo.h"

#include "TestSupport.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <functional>
#include <limits>

namespace engine {
namespace {

// Bounds that come from rotation or curved surfaces pick up float rounding, so they are compared
// within this margin rather than exactly.
constexpr float CurveTolerance = 1e-4f;

// Checks each of the six coordinates on its own, so a failure names the axis and the end; a
// tolerance of 0 demands equality.
void ExpectBox(const AABB& box, const Vec3& lo, const Vec3& hi, float tolerance) {
    EXPECT_NEAR(box.min.x, lo.x, tolerance);
    EXPECT_NEAR(box.min.y, lo.y, tolerance);
    EXPECT_NEAR(box.min.z, lo.z, tolerance);
    EXPECT_NEAR(box.max.x, hi.x, tolerance);
    EXPECT_NEAR(box.max.y, hi.y, tolerance);
    EXPECT_NEAR(box.max.z, hi.z, tolerance);
}

// Three indices make one triangle, so a list of 36 indices counts 12.
int CountTriangles(const Shape* shape) { return static_cast<int>(shape->meshindices.size() / 3); }

// A pick that already holds a result, which a miss must leave as it is.
PickInfo HeldPick() {
    // Distinct values that a miss has no reason to write, so ExpectHeld can tell whether a missing
    // pick wrote over them.
    PickInfo pick;
    pick.position = Vec3(9, 8, 7);
    pick.normal = Vec3(0, 0, 1);
    pick.triangle = 5;
    return pick;
}

void ExpectHeld(const PickInfo& pick) {
    EXPECT_EQ(pick.position, Vec3(9, 8, 7));
    EXPECT_EQ(pick.normal, Vec3(0, 0, 1));
    EXPECT_EQ(pick.triangle, 5);
}

// The first three arguments place the centre, the next three turn it in degrees, and the last
// three give the size. Centred at the origin, a 25 by 1 by 25 box runs from minus half to plus
// half of each size. Twelve triangles on 24 positions means four corners for each of the six
// faces, rather than eight shared cube corners. A new shape holds one reference, which Release
// gives back.
TEST(Shape, BoxIsExact) {
    Shape* box = Shape::Box(0, 0, 0, 0, 0, 0, 25, 1, 25);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, Shape::BoxType);
    EXPECT_EQ(box->CountParts(), 1);
    EXPECT_EQ(box->GetRefCount(), 1);
    EXPECT_EQ(box->GetClassName(), "Shape");
    EXPECT_EQ(CountTriangles(box), 12);
    EXPECT_EQ(box->meshpositions.size(), 24u);
    EXPECT_EQ(box->aabb.min, Vec3(-12.5f, -0.5f, -12.5f));
    EXPECT_EQ(box->aabb.max, Vec3(12.5f, 0.5f, 12.5f));
    EXPECT_EQ(box->aabb.size, Vec3(25, 1, 25));
    EXPECT_EQ(box->size, Vec3(25, 1, 25));
    box->Release();
}

// Each case builds one shape and gives the type and bounds it must have; all of them are convex,
// which the face check below relies on.
TEST(Shape, PrimitiveBounds) {
    struct Case {
        const char* name;
        std::function<Shape*()> make;
        int type;
        Vec3 lo, hi;
    };
    // A 2 by 2 footprint turned 45 degrees about y puts its corners (±1, ±1) on the axes at
    // distance sqrt(2), so x and z widen from ±1 to ±1.414 while y stays ±0.5.
    const float diagonal = std::sqrt(2.0f);
    // The sphere takes its diameter from the first size alone (2 gives radius 1). Cylinders and
    // cones stand along y, so a height of 2 gives ±1. Turning the third angle by 90 lays the
    // cylinder along x, and its height of 4 becomes ±2 on x.
    const Case cases[] = {
        {"sphere ignores height and depth", [] { return Shape::Sphere(0, 0, 0, 0, 0, 0, 2, 4, 6); },
         Shape::SphereType, Vec3(-1), Vec3(1)},
        {"cylinder stands along y", [] { return Shape::Cylinder(0, 0, 0, 0, 0, 0, 1, 2, 1); },
         Shape::CylinderType, Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 1, 0.5f)},
        {"cone stands along y", [] { return Shape::Cone(0, 0, 0, 0, 0, 0, 1, 2, 1); },
         Shape::ConeType, Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 1, 0.5f)},
        {"box turned 45 degrees", [] { return Shape::Box(0, 0, 0, 0, 45, 0, 2, 1, 2); },
         Shape::BoxType, Vec3(-diagonal, -0.5f, -diagonal), Vec3(diagonal, 0.5f, diagonal)},
        {"box placed off centre", [] { return Shape::Box(1, 2, 3, 0, 0, 0, 2, 2, 2); },
         Shape::BoxType, Vec3(0, 1, 2), Vec3(2, 3, 4)},
        {"cylinder lying along x", [] { return Shape::Cylinder(0, 0, 0, 0, 0, 90, 1, 4, 1); },
         Shape::CylinderType, Vec3(-2, -0.5f, -0.5f), Vec3(2, 0.5f, 0.5f)},
        {"sphere off centre", [] { return Shape::Sphere(0, 3, 0, 0, 0, 0, 1, 1, 1); },
         Shape::SphereType, Vec3(-0.5f, 2.5f, -0.5f), Vec3(0.5f, 3.5f, 0.5f)},
        {"hull of a box's corners",
         [] {
             // Bits 0, 1 and 2 of n choose x from {0, 2}, y from {1, 3} and z from {-1, 1}, so the
             // hull's bounds are exactly those ranges.
             std::vector<Vec3> corners;
             for (int n = 0; n < 8; ++n)
                 corners.emplace_back(n & 1 ? 2 : 0, n & 2 ? 3 : 1, n & 4 ? 1 : -1);
             return Shape::ConvexHull(corners);
         },
         Shape::ConvexHullType, Vec3(0, 1, -1), Vec3(2, 3, 1)},
    };
    // SCOPED_TRACE adds the case name to any failure inside this pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape* shape = c.make();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->type, c.type);
        EXPECT_EQ(shape->CountParts(), 1);
        // All cases here are single primitives or one hull, hence one part each.
        ExpectBox(shape->aabb, c.lo, c.hi, CurveTolerance);
        // Every face of the collision triangles points out of the shape.
        const Vec3 centre = (shape->aabb.min + shape->aabb.max) * 0.5f;
        // For these convex shapes the centre of the bounds lies inside, so an outward normal has a
        // positive dot product with the vector from that centre to any face's middle. The normal
        // stored at each triangle's first corner is taken as the face's.
        for (size_t t = 0; t < shape->meshindices.size(); t += 3) {
            const Vec3& a = shape->meshpositions[shape->meshindices[t]];
            const Vec3& b = shape->meshpositions[shape->meshindices[t + 1]];
            const Vec3& d = shape->meshpositions[shape->meshindices[t + 2]];
            const Vec3 middle = (a + b + d) / 3.0f;
            // Streaming t names the failing triangle by its first index.
            EXPECT_GT(shape->meshnormals[shape->meshindices[t]].Dot(middle - centre), 0.0f) << t;
        }
        shape->Release();
    }
}

// An interior point does not become a hull corner, so the hull of a cube's corners comes out with
// the same 12 triangles on 24 positions as a Box.
TEST(Shape, HullOfCubeCorners) {
    std::vector<Vec3> corners;
    for (int n = 0; n < 8; ++n) corners.emplace_back(n & 1 ? 0.5f : -0.5f, n & 2 ? 0.5f : -0.5f, n & 4 ? 0.5f : -0.5f);
    corners.emplace_back(0.1f, 0.2f, 0.0f);  // inside: not a corner of the hull
    Shape* hull = Shape::ConvexHull(corners);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->type, Shape::ConvexHullType);
    EXPECT_EQ(hull->CountParts(), 1);
    ExpectBox(hull->aabb, Vec3(-0.5f), Vec3(0.5f), 1e-6f);
    EXPECT_EQ(CountTriangles(hull), 12);
    EXPECT_EQ(hull->meshpositions.size(), 24u);
    hull->Release();
}

// Each bad point spoils one or two coordinates and is joined by three good points, so the refusal
// can only come from it.
TEST(Shape, HullOfNonFinitePointsIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vec3& bad : {Vec3(0, nan, nan), Vec3(inf, 0, 0), Vec3(0, 0, -inf)}) {
        // Declared inside the loop, so each pass reads its output from a fresh capture.
        test::PrintCapture capture;
        EXPECT_EQ(Shape::ConvexHull({bad, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}), nullptr);
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Convex hull point is not a finite number."});
    }
}

// Creator is the nine-float signature shared by Box, Cylinder, Cone and Sphere, so one table
// drives all four. Each row spoils a single value: a size, the z position or an angle. The cone's
// row shows that negative infinity is refused too.
TEST(Shape, PrimitiveOfNonFiniteSizeOrPlacementIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Creator = Shape* (*)(float, float, float, float, float, float, float, float, float);
    const struct {
        Creator create;
        float values[9];
    } cases[] = {
        {Shape::Box, {0, 0, 0, 0, 0, 0, nan, 1, 1}},
        {Shape::Box, {0, 0, inf, 0, 0, 0, 1, 1, 1}},
        {Shape::Cylinder, {0, 0, 0, 0, nan, 0, 1, 1, 1}},
        {Shape::Cone, {0, 0, 0, 0, 0, 0, 1, -inf, 1}},
        {Shape::Sphere, {0, 0, 0, 0, 0, 0, inf, 1, 1}},
    };
    for (const auto& c : cases) {
        const float* v = c.values;
        test::PrintCapture capture;
        // The nine values are unpacked in order: position, angles, size.
        EXPECT_EQ(c.create(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), nullptr);
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{"Error: Shape size or placement is not a finite number."});
    }
}

// The library reads the corners of every triangle straight from the vertex list.
TEST(Shape, MeshOfTrianglesOutsideItsVerticesIsRefused) {
    using Creator = Shape* (*)(const std::vector<Vec3>&, const std::vector<int>&);
    // With three corners only 0, 1 and 2 are valid. The index lists go one past the end, below
    // zero, and far past the end in a second triangle that follows a valid first one.
    const std::vector<Vec3> corners = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)};
    // PolyMesh and ConvexDecomposition share the (vertices, indices) signature, so both are cast
    // to one pointer type and checked alike.
    for (Creator create : {static_cast<Creator>(Shape::PolyMesh), static_cast<Creator>(Shape::ConvexDecomposition)}) {
        for (const std::vector<int>& triangles : {std::vector<int>{0, 1, 3}, std::vector<int>{0, -1, 2},
                                                  std::vector<int>{0, 1, 2, 2, 1, 1000000}}) {
            test::PrintCapture capture;
            EXPECT_EQ(create(corners, triangles), nullptr);
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Mesh triangle names a missing vertex."});
        }
    }
}

// Four points on the plane y = 0 enclose no volume. The hull still counts as one part of hull
// type, but it gets no triangles, and a ray through the square's middle finds nothing.
TEST(Shape, FlatPointsGiveAPartThatCollidesWithNothing) {
    Shape* hull = Shape::ConvexHull({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 1)});
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->type, Shape::ConvexHullType);
    EXPECT_EQ(hull->CountParts(), 1);
    EXPECT_EQ(CountTriangles(hull), 0);
    // Nothing to bound: the box is empty, at the origin, as a copy's is.
    ExpectBox(hull->aabb, Vec3(0), Vec3(0), 0);
    PickInfo pick;
    // The arguments are start, end, result, the sweep's radii and whether the closest hit is
    // wanted; radii of zero cast a plain ray.
    EXPECT_FALSE(hull->Pick(Vec3(0.5f, 1, 0.5f), Vec3(0.5f, -1, 0.5f), pick, Vec3(0), true));
    hull->Release();
}

// The 2 by 2 square at y = 0 is split along its 0 to 2 diagonal into two triangles.
TEST(Shape, PolyMeshKeepsItsTriangles) {
    Shape* mesh = Shape::PolyMesh({Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 0, 1), Vec3(-1, 0, 1)}, {0, 2, 1, 0, 3, 2});
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->type, Shape::PolyMeshType);
    EXPECT_EQ(CountTriangles(mesh), 2);
    ExpectBox(mesh->aabb, Vec3(-1, 0, -1), Vec3(1, 0, 1), 0);
    PickInfo pick;
    ASSERT_TRUE(mesh->Pick(Vec3(0.25f, 2, 0.5f), Vec3(0.25f, -2, 0.5f), pick, Vec3(0), true));
    EXPECT_NEAR(pick.position.y, 0, 1e-5f);
    // Only the size of the normal's y is checked, so either facing of the triangles passes.
    EXPECT_NEAR(std::fabs(pick.normal.y), 1, 1e-5f);
    mesh->Release();
}

// A triangle with a corner at infinity, or not a number, leaves the rest of the mesh to be hit
// by rays and sweeps as before; a mesh of nothing else is hit nowhere.
TEST(Shape, MeshKeepsItsFiniteTrianglesBesideOnesOutOfReach) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Vec3> floor = {Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 0, 1),
                                     Vec3(-1, 0, 1)};
    // The trace prints the bad corner, since Vec3 is not streamed directly.
    for (const Vec3& bad : {Vec3(inf, 5, 0), Vec3(0, -inf, 0), Vec3(0, 5, nan)}) {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        std::vector<Vec3> corners = floor;
        // The bad corner becomes index 4. Indices {0, 2, 1, 4, 5, 6, 0, 3, 2} put its triangle
        // between the two floor triangles, so both floor triangles must survive around it.
        corners.insert(corners.end(), {bad, Vec3(0, 5, 1), Vec3(1, 5, 0)});
        Shape* mesh = Shape::PolyMesh(corners, {0, 2, 1, 4, 5, 6, 0, 3, 2});
        ASSERT_NE(mesh, nullptr);
        for (float radius : {0.0f, 0.25f}) {
            PickInfo pick;
            ASSERT_TRUE(
                mesh->Pick(Vec3(0.2f, 3, 0.3f), Vec3(0.2f, -3, 0.3f), pick, Vec3(radius), true))
                << radius;
            // A sweep reports the centre of the swept sphere, which rests one radius above the
            // floor: y is 0 for the ray and 0.25 for the sweep.
            EXPECT_NEAR(pick.position.y, radius, 2e-3f);
        }
        mesh->Release();
        // With its only triangle out of reach, the mesh is still made but nothing hits it.
        Shape* lone = Shape::PolyMesh({bad, Vec3(0, 0, 1), Vec3(1, 0, 0)}, {0, 1, 2});
        ASSERT_NE(lone, nullptr);
        PickInfo none;
        EXPECT_FALSE(lone->Pick(Vec3(0.2f, 3, 0.3f), Vec3(0.2f, -3, 0.3f), none, Vec3(0), true));
        lone->Release();
    }
}

// With no arguments Box gives a unit cube at the origin, as the hits at y = 0.5 and x = -0.5 show.
TEST(Shape, RayPicksHitAndMiss) {
    Shape* box = Shape::Box();
    PickInfo pick = HeldPick();
    // x = 2 passes beside the cube, whose sides are at ±0.5.
    EXPECT_FALSE(box->Pick(Vec3(2, 5, 0), Vec3(2, -5, 0), pick, Vec3(0), true));
    // Stopping at y = 1, the segment never reaches the top face at 0.5.
    EXPECT_FALSE(box->Pick(Vec3(0, 5, 0), Vec3(0, 1, 0), pick, Vec3(0), true)) << "segment ends short";
    ExpectHeld(pick);
    ASSERT_TRUE(box->Pick(Vec3(0.1f, 5, 0.2f), Vec3(0.1f, -5, 0.2f), pick, Vec3(0), true));
    EXPECT_NEAR(pick.position.x, 0.1f, 1e-5f);
    EXPECT_NEAR(pick.position.y, 0.5f, 1e-4f);
    EXPECT_NEAR(pick.position.z, 0.2f, 1e-5f);
    EXPECT_NEAR(pick.normal.y, 1, 1e-4f);
    // The top face's first triangle is number 0 in the box's list.
    EXPECT_EQ(pick.triangle, 0);
    // A ray fills its hit whether or not the closest one was asked for.
    ASSERT_TRUE(box->Pick(Vec3(-5, 0, 0), Vec3(5, 0, 0), pick, Vec3(0), false));
    EXPECT_NEAR(pick.position.x, -0.5f, 1e-4f);
    EXPECT_NEAR(pick.normal.x, -1, 1e-4f);
    box->Release();
}

// A segment that stops exactly on a face touches it there, on a mesh as on a primitive, tilted
// or square; one that stops just short still misses.
TEST(Shape, RayEndingOnAFaceHitsIt) {
    Shape* mesh = Shape::PolyMesh({Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 0, 1), Vec3(-1, 0, 1)},
                                  {0, 2, 1, 0, 3, 2});
    Shape* box = Shape::Box();
    struct Case {
        const char* name;
        Shape* shape;
        Vec3 from, end;
        bool hit;
    };
    // Each end lies exactly on a face: y = 0 on the mesh, y = 0.5 or x = -0.5 on the box. The
    // short cases stop 0.001 above. The case from below shows the mesh is hit from either side.
    const Case cases[] = {
        {"mesh, straight down", mesh, {0.25f, 3, 0.5f}, {0.25f, 0, 0.5f}, true},
        {"mesh, slanting", mesh, {-0.5f, 2, -0.25f}, {0.5f, 0, 0.25f}, true},
        {"mesh, from below", mesh, {0.25f, -3, 0.5f}, {0.25f, 0, 0.5f}, true},
        {"mesh, short", mesh, {0.25f, 3, 0.5f}, {0.25f, 0.001f, 0.5f}, false},
        {"box, straight down", box, {0.1f, 5, 0.2f}, {0.1f, 0.5f, 0.2f}, true},
        {"box, along x", box, {-4, 0.1f, 0.2f}, {-0.5f, 0.1f, 0.2f}, true},
        {"box, short", box, {0.1f, 5, 0.2f}, {0.1f, 0.501f, 0.2f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickInfo pick;
        // Every case is tried with and without closest, reusing one pick across both passes.
        for (bool closest : {true, false}) {
            const bool hit = c.shape->Pick(c.from, c.end, pick, Vec3(0), closest);
            EXPECT_EQ(hit, c.hit) << closest;
            // Positions are checked only when a hit was both expected and found; a mismatch has
            // already failed above.
            if (!hit || !c.hit) continue;
            EXPECT_NEAR(pick.position.x, c.end.x, 1e-5f);
            EXPECT_NEAR(pick.position.y, c.end.y, 1e-5f);
            EXPECT_NEAR(pick.position.z, c.end.z, 1e-5f);
            // Only the normal's unit length is checked here, not its direction.
            EXPECT_NEAR(pick.normal.Length(), 1, 1e-4f);
        }
    }
    mesh->Release();
    box->Release();
}

// A far end, up to the largest float, still meets the triangles near the start, by ray and by
// sweep, on meshes and primitives; a far segment that passes by still misses.
TEST(Shape, PicksReachingFarAway) {
    Shape* mesh = Shape::PolyMesh({Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 0, 1), Vec3(-1, 0, 1)},
                                  {0, 2, 1, 0, 3, 2});
    Shape* box = Shape::Box(0, 0, 0, 0, 0, 0, 2, 2, 2);
    // Ends range from 1e19 up to the largest finite float.
    const float ends[] = {1e19f, 1e20f, 1e30f, std::numeric_limits<float>::max()};
    struct Case {
        Shape* shape;
        float radius, top;
    };
    // top is where the hit must land: the mesh lies at y = 0 and the 2 by 2 box's top is at 1,
    // each raised by the sweep radius when there is one.
    const Case cases[] = {{mesh, 0, 0}, {mesh, 0.25f, 0.25f}, {box, 0, 1}, {box, 0.25f, 1.25f}};
    for (const Case& c : cases) {
        for (float end : ends) {
            SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", end " << end);
            PickInfo pick;
            // The start and end share x and z, so the path runs straight down however far the end
            // lies.
            ASSERT_TRUE(c.shape->Pick(Vec3(0.25f, 3, 0.5f), Vec3(0.25f, -end, 0.5f), pick,
                                      Vec3(c.radius), true));
            EXPECT_NEAR(pick.position.y, c.top, 2e-3f);
            EXPECT_NEAR(pick.position.x, 0.25f, 1e-4f);
            // At x = 5 the path clears both shapes, which reach only to ±1, even with the 0.25
            // radius added.
            EXPECT_FALSE(
                c.shape->Pick(Vec3(5, 3, 0.5f), Vec3(5, -end, 0.5f), pick, Vec3(c.radius), true));
        }
    }
    mesh->Release();
    box->Release();
}

// A sphere of radius 0.25 centred on x = 1 reaches in only to 0.75, short of the cube's side at
// 0.5, so both passes miss and the held pick stays.
TEST(Shape, SweptPicksHitAndMiss) {
    Shape* box = Shape::Box();
    PickInfo pick = HeldPick();
    for (bool closest : {true, false}) {
        EXPECT_FALSE(box->Pick(Vec3(1, 5, 0), Vec3(1, -5, 0), pick, Vec3(0.25f), closest));
    }
    ExpectHeld(pick);
    ASSERT_TRUE(box->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), pick, Vec3(0.25f), true));
    // The sweep's centre stops one radius above the top face: 0.5 + 0.25 = 0.75.
    EXPECT_NEAR(pick.position.y, 0.75f, 2e-3f);
    EXPECT_NEAR(pick.normal.y, 1, 1e-3f);
    // Without closest the hit is filled all the same: callers carry it to world space.
    PickInfo any;
    ASSERT_TRUE(box->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), any, Vec3(0.25f), false));
    EXPECT_NEAR(any.position.y, 0.75f, 2e-3f);
    EXPECT_NEAR(any.normal.y, 1, 1e-3f);
    // A flat ellipsoid gets closer than a sphere of its widest radius.
    ASSERT_TRUE(box->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), pick, Vec3(1, 0.1f, 1), true));
    // The vertical semi-axis of 0.1 stops the centre at 0.5 + 0.1 = 0.6, where a sphere of radius
    // 1 would stop at 1.5.
    EXPECT_NEAR(pick.position.y, 0.6f, 2e-3f);
    box->Release();
}

// Semi-axes (0.5, 2, 0.5) swept along x at height 2.2 meet the unit box's top edge with their
// centre where (dx / 0.5)^2 + (1.7 / 2)^2 = 1: x = -0.5 - 0.26339.
TEST(Shape, SweptPicksSweepAnExactEllipsoid) {
    // The mesh is the box's top face alone, and placed is the same box moved to z = 3. All three
    // meet the ellipsoid at the same top edge, at x = -0.5, y = 0.5.
    Shape* box = Shape::Box();
    Shape* mesh = Shape::PolyMesh({Vec3(-0.5f, 0.5f, -0.5f), Vec3(-0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f),
                                   Vec3(0.5f, 0.5f, -0.5f)},
                                  {0, 1, 2, 0, 2, 3});
    Shape* placed = Shape::Box(0, 0, 3, 0, 0, 0, 1, 1, 1);
    const struct {
        Shape* shape;
        float z;
    } cases[] = {{box, 0}, {mesh, 0}, {placed, 3}};
    for (const auto& c : cases) {
        PickInfo pick;
        ASSERT_TRUE(c.shape->Pick(Vec3(-5, 2.2f, c.z), Vec3(5, 2.2f, c.z), pick, Vec3(0.5f, 2, 0.5f), true));
        // 1.7 / 2 = 0.85 and 0.85^2 = 0.7225, so dx = 0.5 * sqrt(0.2775) = 0.26339, and the centre
        // stops at -0.5 - 0.26339.
        EXPECT_NEAR(pick.position.x, -0.76339f, 1e-3f);
        EXPECT_NEAR(pick.position.y, 2.2f, 1e-5f);
        EXPECT_NEAR(pick.position.z, c.z, 1e-5f);
    }
    box->Release();
    mesh->Release();
    placed->Release();
}

// The ground's top is at 0.5 and the ball's radius is 0.5, so the ball's centre stops at 1.0. At x
// = 20 it clears the ground's half-width of 5.
TEST(Shape, SweepOfOneShapeAgainstAnother) {
    Shape* ground = Shape::Box(0, 0, 0, 0, 0, 0, 10, 1, 10);
    Shape* ball = Shape::Sphere(0, 0, 0, 0, 0, 0, 1, 1, 1);
    Shape* mesh = Shape::PolyMesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {0, 1, 2});
    PickInfo pick;
    ASSERT_TRUE(ground->Sweep(ball, Vec3(0, 5, 0), Vec3(0, -5, 0), pick, true));
    EXPECT_NEAR(pick.position.y, 1.0f, 2e-3f);
    EXPECT_NEAR(pick.normal.y, 1, 1e-3f);
    EXPECT_FALSE(ground->Sweep(ball, Vec3(20, 5, 0), Vec3(20, -5, 0), pick, true));
    // A mesh swept as the moving shape is expected to give no hit at all.
    EXPECT_FALSE(ground->Sweep(mesh, Vec3(0, 5, 0), Vec3(0, -5, 0), pick, true)) << "a mesh cannot be swept";
    ball->Release();
    ground->Release();
    mesh->Release();
}

// A copy holds the type and nothing else: no parts, surface, triangles or path, and bounds of zero
// size.
TEST(Shape, CopyCarriesTheTypeOnly) {
    Shape* box = Shape::Box(0, 0, 0, 0, 0, 0, 2, 2, 2);
    Shape* copy = box->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, Shape::BoxType);
    EXPECT_EQ(copy->CountParts(), 0);
    EXPECT_EQ(copy->GetSurface(), nullptr);
    EXPECT_TRUE(copy->meshindices.empty());
    EXPECT_EQ(copy->path, "");
    EXPECT_EQ(copy->aabb.size, Vec3());
    // Asking the original box for the triangles inside its own bounds is expected to return null.
    EXPECT_EQ(box->GetTrianglesInAABB(box->aabb), nullptr);
    copy->Release();
    box->Release();
}

TEST(Shape, DecompositionKeepsSeparatePiecesApart) {
    // Two tetrahedra that share no vertex.
    std::vector<Vec3> vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1),
                                  Vec3(5, 0, 0), Vec3(6, 0, 0), Vec3(5, 1, 0), Vec3(5, 0, 1)};
    // Four triangles for each tetrahedron, with indices 4 to 7 used only by the second.
    std::vector<int> triangles = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 4, 6, 5, 4, 5, 7, 4, 7, 6, 5, 6, 7};
    Shape* shape = Shape::ConvexDecomposition(vertices, triangles);
    ASSERT_NE(shape, nullptr);
    // The result has no primitive type, yet reports one part.
    EXPECT_EQ(shape->type, Shape::None);
    EXPECT_EQ(shape->CountParts(), 1);
    EXPECT_EQ(CountTriangles(shape), 8);
    ExpectBox(shape->aabb, Vec3(0, 0, 0), Vec3(6, 1, 1), 1e-5f);
    // One hull of both would count as many triangles and fill the same box: the gap tells.
    PickInfo pick;
    // x = 3 lies in the gap between the pieces at x 0..1 and 5..6.
    EXPECT_FALSE(shape->Pick(Vec3(3, 5, 0.1f), Vec3(3, -5, 0.1f), pick, Vec3(0), true));
    EXPECT_TRUE(shape->Pick(Vec3(0.1f, 5, 0.1f), Vec3(0.1f, -5, 0.1f), pick, Vec3(0), true));
    EXPECT_TRUE(shape->Pick(Vec3(5.1f, 5, 0.1f), Vec3(5.1f, -5, 0.1f), pick, Vec3(0), true));
    shape->Release();
}

TEST(Shape, DecompositionLeavesOutOnlyCornersThatAreNoNumber) {
    // A tetrahedron with one more triangle, sharing an edge with it, out to a stray corner.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vec3& stray : {Vec3(std::nanf(""), 0, 0), Vec3(inf, 0, 0), Vec3(-inf, inf, 0)}) {
        std::vector<Vec3> vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1),
                                      stray};
        // The last triangle, {1, 2, 4}, shares the edge from 1 to 2 with the tetrahedron and
        // reaches out to the stray corner.
        std::vector<int> triangles = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 1, 2, 4};
        Shape* shape = Shape::ConvexDecomposition(vertices, triangles);
        ASSERT_NE(shape, nullptr);
        EXPECT_GT(CountTriangles(shape), 0) << stray.x;
        // Bounds equal to the tetrahedron's show that nothing from the stray corner was kept.
        ExpectBox(shape->aabb, Vec3(0, 0, 0), Vec3(1, 1, 1), 1e-5f);
        shape->Release();
    }
}

TEST(Shape, DecompositionJoinsFacesThatMeetAtCorners) {
    // A flat-shaded box: every face has its own four corners, shared with no other face.
    const Vec3 half(1, 2, 3);
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    // For each axis and side, the face's fixed coordinate is side times the half size. u and v are
    // the next two axes in turn, so the faces come out as 24 vertices and 12 triangles, with no
    // index shared between faces.
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const int first = static_cast<int>(vertices.size());
            // The four corners go round the face's square in order, so triangles 0, 1, 2 and 0, 2,
            // 3 cover it.
            for (auto [a, b] : {std::pair(-1.0f, -1.0f), {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                float corner[3];
                corner[axis] = side * half[axis];
                corner[u] = a * half[u];
                corner[v] = b * half[v];
                vertices.emplace_back(corner[0], corner[1], corner[2]);
            }
            for (int index : {0, 1, 2, 0, 2, 3}) triangles.push_back(first + index);
        }
    }
    Shape* shape = Shape::ConvexDecomposition(vertices, triangles);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->CountParts(), 1);
    EXPECT_GT(CountTriangles(shape), 0);
    ExpectBox(shape->aabb, Vec3(-1, -2, -3), Vec3(1, 2, 3), 1e-5f);
    shape->Release();
}

// The driver's pick sphere has bounds of ±0.5, so its diameter is one.
TEST(Shape, DriverPickSphereHasDiameterOne) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(driver->picksphere, nullptr);
    EXPECT_EQ(driver->picksphere->type, Shape::SphereType);
    ExpectBox(driver->picksphere->aabb, Vec3(-0.5f), Vec3(0.5f), 1e-6f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The surface mirrors the collision triangles one for one: 12 triangles, 24 vertices and the same
// first position.
TEST(Shape, CollisionSurfaceShowsTheTriangles) {
    Shape* box = Shape::Box(0, 0, 0, 0, 0, 0, 25, 1, 25);
    Surface* surface = box->GetSurface();
    // Released before skipping, because GTEST_SKIP leaves the test at once.
    if (!surface) {
        box->Release();
        GTEST_SKIP() << "no graphics driver to make surfaces";
    }
    EXPECT_EQ(surface->CountTriangles(), 12);
    EXPECT_EQ(surface->CountVertices(), 24);
    // A second call gives back the same surface rather than a new one.
    EXPECT_EQ(box->GetSurface(), surface);
    EXPECT_EQ(surface->GetVertexPosition(0), box->meshpositions[0]);
    // After Reset the box has no surface.
    box->Reset();
    EXPECT_EQ(box->GetSurface(), nullptr);
    box->Release();
}

// A body's mesh of more triangles than the library's compressed tree numbers in one part (two
// million) is hit all over, to its last triangles: a ray read a part that did not exist.
TEST(Shape, BodyMeshOfMillionsOfTrianglesIsHitToItsLastTriangle) {
    // 1026 by 1026 grid points give 2 * 1025 * 1025 = 2,101,250 triangles, above 2^21 = 2,097,152.
    const int quads = 1025;  // 2 * 1025 * 1025 triangles, a little over 2^21
    BulletShapePart part;
    part.kind = Shape::PolyMeshType;
    for (int z = 0; z <= quads; ++z) {
        for (int x = 0; x <= quads; ++x)
            part.points.insert(part.points.end(), {float(x), 0, float(z)});
    }
    // Exactly six indices for each quad, 6,303,750 in all, so the vector never regrows.
    part.indices.reserve(size_t(quads) * quads * 6);
    for (int z = 0; z < quads; ++z) {
        for (int x = 0; x < quads; ++x) {
            // a is a quad's near corner, b the one beside it on x, c the one on the next row in z,
            // and d the one across the diagonal; the quad splits as (a, c, b) and (b, c, d).
            const int a = z * (quads + 1) + x, b = a + 1, c = a + quads + 1, d = c + 1;
            part.indices.insert(part.indices.end(), {a, c, b, b, c, d});
        }
    }
    // Given to CreateScaledPart, then used both as the object's placement and as the transform
    // handed to the ray test.
    btTransform offset;
    btCollisionShape* shape =
        BulletPhysicsDriver::CreateScaledPart(part, btVector3(1, 2, 1), offset);
    ASSERT_NE(shape, nullptr);
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(offset);
    // The samples cover the first quads, the middle and the last ones, where 1024.6 falls in the
    // final quad on both axes.
    for (float x : {0.5f, 512.3f, 1024.6f}) {
        for (float z : {0.5f, 1020.4f, 1024.6f}) {
            SCOPED_TRACE(testing::Message() << x << ", " << z);
            const btVector3 from(x, 3, z), to(x, -3, z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            btTransform start, end;
            start.setIdentity();
            start.setOrigin(from);
            end.setIdentity();
            end.setOrigin(to);
            // rayTestSingle tests one object against the ray without a collision world, filling
            // the closest-hit callback.
            btCollisionWorld::rayTestSingle(start, end, &object, shape, offset, result);
            ASSERT_TRUE(result.hasHit());
            EXPECT_NEAR(result.m_hitPointWorld.y(), 0, 1e-4f);
        }
    }
    // The test deletes the Bullet shape itself, since it was never wrapped in a reference-counted
    // Shape.
    delete shape;
}

}  // namespace
}  // namespace engine
