/*
 * Checks ConvexHull built from primitives, from hand-given faces and from random point sets: its
 * topology, face orientation, and its answers for points, segments, picks, boxes and other hulls.
 * Hulls are owned through HullRef, which calls Release when it leaves scope. The random test
 * builds a reference hull in double with BruteHull. It then compares the engine's answers with
 * segment clipping and with a separating-axis gap that Gap works out over face normals and
 * EdgeDirs directions. After Translate, queries need UpdatePlanes or Build first, since planes do
 * not move with the vertices.
 */
#include "geometry/ConvexHull.h"
#include "geometry/Edge.h"
#include "geometry/Face.h"
#include "scene/PickInfo.h"

#include "TestSupport.h"
#include "../math/MathExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <new>
#include <random>
#include <set>

namespace engine {
namespace {

using test::Near;

// Releases the hull at the end of the scope.
struct HullRef {
    // Only stores h, which may be null; a null pointer is never released.
    explicit HullRef(ConvexHull* h) : hull(h) {}
    ~HullRef() {
        if (hull) hull->Release();
    }
    ConvexHull* operator->() const { return hull; }
    // Public, so the random test can hand ownership on by copying the pointer into another HullRef
    // and setting this one to null.
    ConvexHull* hull;
};

// A point in double, for the brute-force side of the random tests.
struct D3 {
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double x, double y, double z) : x(x), y(y), z(z) {}
    // Widens each float component to double; explicit, so mixing Vec3 and D3 needs a visible
    // conversion.
    explicit D3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1, 0, 0) × (0, 1, 0) gives (0, 0, 1), which BruteHull relies on for
    // counter-clockwise windings.
    D3 cross(const D3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double len() const { return std::sqrt(dot(*this)); }
};

// One face of the reference hull; verts holds only corners where the boundary turns, so points in
// the middle of a side are left out.
struct BFace {
    D3 n;                    // unit outward
    double d;                // n.p + d = 0 on the plane
    std::vector<int> verts;  // outward (counter-clockwise seen from outside)
};

// Brute-force hull: faces with their strict corner vertices, outward.
std::vector<BFace> BruteHull(const std::vector<D3>& p) {
    const int n = int(p.size());
    std::vector<BFace> faces;
    // Keyed by the ascending indices of the points on a plane, so a face found again from another
    // triple of its points is kept once.
    std::set<std::vector<int>> seen;
    // Distance within which a point counts as on the plane and joins the face.
    const double eps = 1e-7;
    // Every triple of points spans a candidate plane, O(n^4) work in all, which stays small for
    // the random test's 4 to 23 points.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                D3 nn = (p[j] - p[i]).cross(p[k] - p[i]);
                double l = nn.len();
                // Nearly collinear triples span no plane; the cross product's length is twice the
                // triangle's area, so slivers under 1e-6 are dropped.
                if (l < 1e-6) continue;
                nn = nn * (1 / l);
                // Chosen so that p[i] lies on the plane: n·p[i] + d = 0.
                double d = -nn.dot(p[i]);
                int pos = 0, neg = 0;
                std::vector<int> on;
                for (int m = 0; m < n; ++m) {
                    double s = nn.dot(p[m]) + d;
                    if (s > eps)
                        ++pos;
                    else if (s < -eps)
                        ++neg;
                    else
                        on.push_back(m);
                }
                // Points on both sides: the plane cuts the set and is no face.
                if (pos && neg) continue;
                // All off-plane points are in front, so flip the plane to put them behind it,
                // which makes the normal outward.
                if (pos) {
                    nn = nn * -1;
                    d = -d;
                }
                if (!pos && !neg) continue;  // all coplanar
                if (!seen.insert(on).second) continue;
                // 2D strict hull of `on` in the plane, counter-clockwise about nn.
                D3 u = (std::fabs(nn.x) < 0.9 ? D3(1, 0, 0) : D3(0, 1, 0)).cross(nn);
                u = u * (1 / u.len());
                D3 v = nn.cross(u);
                std::vector<std::pair<std::pair<double, double>, int>> pts;
                for (int m : on) pts.push_back({{p[m].dot(u), p[m].dot(v)}, m});
                std::sort(pts.begin(), pts.end());
                // 2D cross product of (a − o) and (b − o): positive when o, a, b turn left.
                auto cr = [](auto& o, auto& a, auto& b) {
                    return (a.first.first - o.first.first) * (b.first.second - o.first.second) -
                           (a.first.second - o.first.second) * (b.first.first - o.first.first);
                };
                // Monotone chain: lower chain over the points sorted by (u, v), then upper chain
                // back. Popping while the turn is at most 1e-9 drops collinear points and keeps
                // only strict corners.
                std::vector<std::pair<std::pair<double, double>, int>> h(2 * pts.size());
                int c = 0;
                for (size_t q = 0; q < pts.size(); ++q) {
                    while (c >= 2 && cr(h[c - 2], h[c - 1], pts[q]) <= 1e-9) --c;
                    h[c++] = pts[q];
                }
                // t = c + 1 keeps the lower chain intact while the upper one is built; q starts at
                // the second-to-last point because the last is already the lower chain's end.
                for (int q = int(pts.size()) - 2, t = c + 1; q >= 0; --q) {
                    while (c >= t && cr(h[c - 2], h[c - 1], pts[q]) <= 1e-9) --c;
                    h[c++] = pts[q];
                }
                // The chain ends back on its first point; dropping it leaves each corner once,
                // e.g. a square gives c = 5 and 4 corners.
                h.resize(c - 1);
                BFace f;
                f.n = nn;
                f.d = d;
                for (auto& e : h) f.verts.push_back(e.second);
                faces.push_back(f);
            }
    return faces;
}

// Separation of two convex point sets along the face normals and edge cross products: positive
// when apart by that much, negative when overlapping.
double Gap(const std::vector<D3>& a, const std::vector<D3>& b, const std::vector<D3>& axes) {
    // Starts far below any gap, so the first usable axis sets it; with no usable axis the result
    // stays −1e9 and reads as overlapping.
    double best = -1e9;
    for (const D3& axis : axes) {
        double l = axis.len();
        // Zero-length axes, such as the cross product of parallel edges, carry no direction and
        // are skipped.
        if (l < 1e-9) continue;
        double amin = 1e9, amax = -1e9, bmin = 1e9, bmax = -1e9;
        for (auto& p : a) {
            // Dividing by the length makes the gaps on all axes comparable distances.
            double d = p.dot(axis) / l;
            amin = std::min(amin, d);
            amax = std::max(amax, d);
        }
        for (auto& p : b) {
            double d = p.dot(axis) / l;
            bmin = std::min(bmin, d);
            bmax = std::max(bmax, d);
        }
        // The larger one-sided gap is positive only when the intervals are disjoint, e.g. [0, 1]
        // and [1.5, 2] give 0.5; the maximum over axes means one separating axis makes the result
        // positive.
        best = std::max(best, std::max(bmin - amax, amin - bmax));
    }
    return best;
}

// Sides of every face, from each corner to the next; each hull edge appears twice, once per face
// and reversed, which only repeats an axis for Gap.
std::vector<D3> EdgeDirs(const std::vector<BFace>& faces, const std::vector<D3>& p) {
    std::vector<D3> dirs;
    for (auto& f : faces)
        for (size_t k = 0; k < f.verts.size(); ++k)
            dirs.push_back(p[f.verts[(k + 1) % f.verts.size()]] - p[f.verts[k]]);
    return dirs;
}

// A closed box needs 6 faces × 4 sides / 2 = 12 edges, each joining two different faces.
TEST(ConvexHullTest, UnitBoxHasClosedTopology) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    EXPECT_EQ(box->CountVertices(), 8);
    EXPECT_EQ(box->CountFaces(), 6);
    ASSERT_EQ(box->edges.size(), 12u);
    for (Edge* edge : box->edges) {
        EXPECT_NE(edge->face0, nullptr);
        EXPECT_NE(edge->face1, nullptr);
        EXPECT_NE(edge->face0, edge->face1);
    }
    // Every face plane faces outward: the centre is behind all of them.
    for (Face* face : box->faces) EXPECT_FLOAT_EQ(face->plane.DistanceToPoint(Vec3(0, 0, 0)), -0.5f);
    // Box(1, 1, 1) is centred on the origin with full sizes of 1, so its bounds are ±0.5.
    EXPECT_TRUE(Near(box->box.min, Vec3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(Near(box->box.max, Vec3(0.5f, 0.5f, 0.5f)));
}

TEST(ConvexHullTest, ContainsPointOnTheBoundary) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    struct Case {
        Vec3 point;
        float radius;
        bool inside;
    } cases[] = {
        {Vec3(0, 0, 0), 0, true},
        {Vec3(0.6f, 0, 0), 0, false},
        {Vec3(0.5f, 0, 0), 0, true},
        {Vec3(0.6f, 0, 0), 0.15f, true},
        {Vec3(0.7f, 0, 0), 0.1f, false},
        {Vec3(0, -0.5f, 0.5f), 0, true},
    };
    // Each case goes through the Vec3 and the three-float overloads, which must agree. Points on a
    // face or edge count as inside, and radius widens the test: 0.6 is within 0.5 + 0.15, while
    // 0.7 is 0.1 past 0.5 + 0.1.
    for (const Case& c : cases) {
        EXPECT_EQ(box->ContainsPoint(c.point, c.radius), c.inside) << c.point.x;
        EXPECT_EQ(box->ContainsPoint(c.point.x, c.point.y, c.point.z, c.radius), c.inside);
    }
    // A hull with no faces has no plane for a point to be in front of, so every point is inside.
    HullRef empty(ConvexHull::Create());
    EXPECT_TRUE(empty->ContainsPoint(Vec3(1e6f, -3, 7)));
}

TEST(ConvexHullTest, BottomFaceIsOrientedOutward) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // Face 0 of Box is the bottom with corners 0 to 3; FindVertex gives a hull vertex's position
    // in the face's list, or −1 when the face lacks it.
    Face* bottom = box->GetFace(0);
    EXPECT_EQ(bottom->vertices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Near(bottom->plane.GetNormal(), Vec3(0, -1, 0)));
    EXPECT_EQ(bottom->FindVertex(0), 0);
    EXPECT_EQ(bottom->FindVertex(3), 3);
    EXPECT_EQ(bottom->FindVertex(5), -1);
    // A slab a hundredth thick still has its other corners in front of an inward face.
    HullRef slab(ConvexHull::Box(1, 0.01f, 1));
    EXPECT_TRUE(Near(slab->GetFace(0)->plane.GetNormal(), Vec3(0, -1, 0)));
}

TEST(ConvexHullTest, SegmentsPickTheEntryFace) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    struct Case {
        Vec3 p0, p1;
        int face;
        Vec3 position, normal;
    } cases[] = {
        {Vec3(-2, 0, 0), Vec3(2, 0, 0), 2, Vec3(-0.5f, 0, 0), Vec3(-1, 0, 0)},
        {Vec3(2, 0, 0), Vec3(-2, 0, 0), 3, Vec3(0.5f, 0, 0), Vec3(1, 0, 0)},
        // Through the corner (−0.5, −0.5, −0.5): the first of the three faces in face order.
        {Vec3(-1.5f, -1.5f, -1.5f), Vec3(1, 1, 1), 0, Vec3(-0.5f, -0.5f, -0.5f), Vec3(0, -1, 0)},
    };
    // Entering from −x hits face 2 and from +x face 3, at that face's outward normal; a hull pick
    // carries no entity and triangle −1.
    for (const Case& c : cases) {
        EXPECT_TRUE(box->IntersectsSegment(c.p0, c.p1));
        PickInfo pick;
        ASSERT_TRUE(box->Pick(c.p0, c.p1, pick, 0, false, false));
        EXPECT_EQ(pick.face, box->GetFace(c.face));
        EXPECT_TRUE(Near(pick.position, c.position));
        EXPECT_TRUE(Near(pick.normal, c.normal));
        EXPECT_EQ(pick.entity, nullptr);
        EXPECT_EQ(pick.triangle, -1);
    }
}

TEST(ConvexHullTest, SegmentsThatMissOrLieInAFace) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // In the plane of the face at x = 0.5 and outside the others: no front-to-back crossing.
    Vec3 p0(0.5f, -2, 0), p1(0.5f, 2, 0.0f);
    PickInfo pick;
    // A position that cannot be a hit shows whether a failed Pick leaves it untouched.
    pick.position = Vec3(9, 9, 9);
    // y = 0.6 passes above the top face at 0.5, so neither Pick nor IntersectsSegment finds
    // anything.
    EXPECT_FALSE(box->Pick(Vec3(2, 0.6f, 0), Vec3(-2, 0.6f, 0), pick, 0, false, false));
    EXPECT_FALSE(box->IntersectsSegment(Vec3(2, 0.6f, 0), Vec3(-2, 0.6f, 0)));
    EXPECT_TRUE(Near(pick.position, Vec3(9, 9, 9)));
    Vec3 q;
    // A line lying in a plane has no single crossing point, so IntersectsLine reports none.
    EXPECT_FALSE(box->GetFace(3)->plane.IntersectsLine(p0, p1, q));
    // A segment that starts inside intersects without crossing any face.
    EXPECT_TRUE(box->IntersectsSegment(Vec3(0, 0, 0), Vec3(0.1f, 0, 0)));
    // Pick reports only a crossing from outside in, so a start inside gives no hit even though
    // IntersectsSegment answers true.
    EXPECT_FALSE(box->Pick(Vec3(0, 0, 0), Vec3(0.1f, 0, 0), pick, 0, false, false));
}

// A face may lead with a corner on a straight edge, where a vertex was put to meet a neighbour's:
// its plane comes from its first corner that turns, so it is turned outward and picked.
TEST(ConvexHullTest, AFaceLeadingWithAStraightCornerTakesThePlaneOfOneThatTurns) {
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<std::vector<int>> faces;
    };
    // A box with a vertex in the middle of its front bottom edge, and a wedge with one in the
    // middle of an edge of its slope, where rounding leaves the three corners nearly on a line;
    // and a box with that vertex on a corner instead, so that a side has no length at all.
    const auto box = [](const Vec3& ninth) {
        return std::vector<Vec3>{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                 {1, -1, 1},   {1, 1, 1},   {-1, 1, 1}, ninth};
    };
    // Faces 0 and 4 take vertex 8 between corners 0 and 1; the other four are plain quads.
    const std::vector<std::vector<int>> boxfaces = {{0, 8, 1, 2, 3}, {5, 4, 7, 6},    {4, 0, 3, 7},
                                                    {1, 5, 6, 2},    {4, 5, 1, 8, 0}, {3, 2, 6, 7}};
    const Vec3 top(-1, 0.9f, 1), foot(0.3f, -1, 1);
    // The wedge's vertex 6 sits on the side from foot (vertex 2) to top (vertex 5), so face {2, 6,
    // 5, 4, 1} has a straight corner there.
    const Vec3 halfway = foot + (top - foot) * 0.5f;
    const Case cases[] = {
        {"box", box(Vec3(0, -1, -1)), boxfaces},
        {"wedge",
         {{-1, -1, -1}, {0.3f, -1, -1}, foot, {-1, -1, 1}, {-1, 0.9f, -1}, top, halfway},
         {{3, 2, 1, 0}, {0, 3, 5, 4}, {2, 6, 5, 4, 1}, {0, 1, 4}, {3, 5, 6, 2}}},
        {"doubled corner", box(Vec3(-1, -1, -1)), boxfaces},
    };
    for (const Case& c : cases) {
        // Both windings are tried, so orientation must come out outward whichever way the face was
        // given.
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            HullRef hull(ConvexHull::Create());
            Vec3 centre;
            for (const Vec3& v : c.vertices) {
                hull->AddVertex(v.x, v.y, v.z);
                // Centroid of all vertices, a point inside the hull that every outward normal must
                // point away from.
                centre = centre + v / float(c.vertices.size());
            }
            for (std::vector<int> indices : c.faces) {
                if (reversed) std::reverse(indices.begin(), indices.end());
                Face* face = hull->AddFace();
                for (int index : indices) face->AddVertex(index);
            }
            // Planes come from Build; OrientFaces afterwards must leave each one facing away from
            // centre, as checked below.
            hull->Build();
            hull->OrientFaces();
            for (Face* face : hull->faces) {
                Vec3 middle;
                for (int index : face->vertices) {
                    middle = middle + hull->vertices[index] / float(face->CountVertices());
                }
                const Vec3 n = face->plane.GetNormal();
                EXPECT_NEAR(n.Length(), 1, 1e-5f);
                // Outward means the face middle lies more than 0.1 in front of the centre along n.
                EXPECT_GT(n.Dot(middle - centre), 0.1f);
                PickInfo pick;
                // From 2 units out along the normal to 0.1 inside, the segment enters only through
                // this face, at its middle.
                EXPECT_TRUE(hull->Pick(middle + n * 2, middle - n * 0.1f, pick, 0, false, false));
                EXPECT_EQ(pick.face, face);
                EXPECT_TRUE(Near(pick.position, middle, 1e-4f));
            }
        }
    }
}

// A segment with a NaN or infinite end crosses no face: the crossing worked out from it is NaN,
// and that must not come back as a hit with a NaN position.
TEST(ConvexHullTest, SegmentsWithoutFiniteEndsPickNothing) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    const float nan = std::nanf(""), inf = INFINITY;
    Vec3 ends[][2] = {
        {Vec3(nan, 0, 0), Vec3(2, 0, 0)},  {Vec3(-2, 0, 0), Vec3(nan, 0, 0)},
        {Vec3(-2, nan, 0), Vec3(2, 0, 0)}, {Vec3(-inf, 0, 0), Vec3(2, 0, 0)},
        {Vec3(-2, 0, 0), Vec3(inf, 0, 0)}, {Vec3(-inf, 0, 0), Vec3(inf, 0, 0)},
    };
    // A failed Pick must leave pick.face null and the position at its sentinel.
    for (auto& e : ends) {
        PickInfo pick;
        pick.position = Vec3(9, 9, 9);
        EXPECT_FALSE(box->Pick(e[0], e[1], pick, 0, false, false))
            << e[0].ToString() << " " << e[1].ToString();
        EXPECT_EQ(pick.face, nullptr);
        EXPECT_TRUE(Near(pick.position, Vec3(9, 9, 9)));
    }
}

TEST(ConvexHullTest, PrimitiveCounts) {
    struct Case {
        const char* name;
        ConvexHull* hull;
        int vertices;
        int faces;
        int edges;
    } cases[] = {
        {"wedge", ConvexHull::Wedge(1, 1, 1), 6, 5, 9},
        {"cylinder 3", ConvexHull::Cylinder(1, 1, 1, 3), 6, 5, 9},
        {"cylinder 8", ConvexHull::Cylinder(2, 1, 3, 8), 16, 10, 24},
        {"cone 4", ConvexHull::Cone(1, 2, 1, 4), 5, 5, 8},
        {"sphere 4", ConvexHull::Sphere(1, 1, 1, 4), 6, 8, 12},
        {"sphere 5", ConvexHull::Sphere(1, 1, 1, 5), 7, 10, 15},
        {"sphere 8", ConvexHull::Sphere(1, 1, 1, 8), 26, 32, 56},
    };
    // The expected counts satisfy Euler's formula V − E + F = 2, e.g. cylinder 8: 16 − 24 + 10 =
    // 2, and sphere 8: 26 − 56 + 32 = 2.
    for (const Case& c : cases) {
        ASSERT_NE(c.hull, nullptr) << c.name;
        EXPECT_EQ(c.hull->CountVertices(), c.vertices) << c.name;
        EXPECT_EQ(c.hull->CountFaces(), c.faces) << c.name;
        EXPECT_EQ(int(c.hull->edges.size()), c.edges) << c.name;
        // A null face1 would mean an edge on only one face, an open hull.
        for (Edge* edge : c.hull->edges) EXPECT_NE(edge->face1, nullptr) << c.name;
        // Closed and convex: every vertex lies on or behind every face plane.
        for (Face* face : c.hull->faces) {
            for (const Vec3& v : c.hull->vertices) {
                EXPECT_LE(face->plane.DistanceToPoint(v), 0.001f) << c.name;
            }
        }
        // Released by hand because these hulls were made in the array initializer, not through
        // HullRef.
        c.hull->Release();
    }
    // Segment counts too few to close a solid give null here: 2 for cylinder and cone, 3 for
    // sphere.
    EXPECT_EQ(ConvexHull::Cylinder(1, 1, 1, 2), nullptr);
    EXPECT_EQ(ConvexHull::Cone(1, 1, 1, 2), nullptr);
    EXPECT_EQ(ConvexHull::Sphere(1, 1, 1, 3), nullptr);
}

// Each face maps every vertex, so a count of a few hundred would take tens of gigabytes before
// the hull was done: such counts are refused up front, smaller ones still build.
TEST(ConvexHullTest, PrimitiveCountsTooLargeForTheVertexMapsAreRefused) {
    const struct {
        const char* name;
        std::function<ConvexHull*()> build;
        bool refused;
    } cases[] = {
        {"cylinder 1000", [] { return ConvexHull::Cylinder(1, 1, 1, 1000); }, false},
        {"cylinder 40000", [] { return ConvexHull::Cylinder(1, 1, 1, 40000); }, true},
        {"cylinder max", [] { return ConvexHull::Cylinder(1, 1, 1, INT_MAX); }, true},
        {"cone 1000", [] { return ConvexHull::Cone(1, 1, 1, 1000); }, false},
        {"cone 40000", [] { return ConvexHull::Cone(1, 1, 1, 40000); }, true},
        {"cone max", [] { return ConvexHull::Cone(1, 1, 1, INT_MAX); }, true},
        {"sphere 64", [] { return ConvexHull::Sphere(1, 1, 1, 64); }, false},
        {"sphere 500", [] { return ConvexHull::Sphere(1, 1, 1, 500); }, true},
        {"sphere max", [] { return ConvexHull::Sphere(1, 1, 1, INT_MAX); }, true},
    };
    // A refused count shows up as std::bad_alloc thrown from the factory, not as a null result;
    // accepted counts must give a hull.
    for (const auto& c : cases) {
        if (c.refused) {
            EXPECT_THROW(c.build(), std::bad_alloc) << c.name;
        } else {
            HullRef hull(c.build());
            EXPECT_NE(hull.hull, nullptr) << c.name;
        }
    }
}

TEST(ConvexHullTest, AddVertexExtendsEveryVertexMap) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // The new vertex takes the next index, 8, after the box's 0 to 7.
    EXPECT_EQ(box->AddVertex(3, 3, 3), 8);
    for (Face* face : box->faces) {
        ASSERT_EQ(face->vertexmap.size(), 9u);
        EXPECT_EQ(face->FindVertex(8), -1);
    }
    Face* face = box->AddFace();
    // A face added later gets a map sized to the current vertex count, all −1 since it holds no
    // vertex yet.
    EXPECT_EQ(face->vertexmap, std::vector<int>(9, -1));
    EXPECT_EQ(face->hull, box.hull);
    // A face counts the vertices it has been given; one alone joins nothing by an edge.
    EXPECT_EQ(face->AddVertex(8), 1);
    box->BuildEdges();
    EXPECT_EQ(box->edges.size(), 12u);
    EXPECT_EQ(face->AddVertex(0), 2);
}

TEST(ConvexHullTest, BuildKeepsExistingEdges) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // Copies the pointers, so the equality below means Build kept the same Edge objects, not just
    // the same number.
    std::vector<Edge*> before = box->edges;
    // Moves corner 6 from (0.5, 0.5, 0.5) to (1, 1, 1); Build must refresh the bounds to reach it.
    box->SetVertex(6, 1, 1, 1);
    box->Build();
    EXPECT_EQ(box->edges, before);
    EXPECT_TRUE(Near(box->box.max, Vec3(1, 1, 1)));
    // BuildEdges rebuilds from the faces, again giving 12.
    box->BuildEdges();
    EXPECT_EQ(box->edges.size(), 12u);
}

TEST(ConvexHullTest, FindEdgeTakesEitherOrder) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    for (Edge* edge : box->edges) {
        EXPECT_EQ(box->FindEdge(edge->vertex0, edge->vertex1), edge);
        EXPECT_EQ(box->FindEdge(edge->vertex1, edge->vertex0), edge);
    }
    // Opposite corners of the box share no edge; an unknown vertex has none.
    Edge* first = box->edges[0];
    // A vertex paired with itself, or with index 99 past the last vertex, finds no edge.
    EXPECT_EQ(box->FindEdge(first->vertex0, first->vertex0), nullptr);
    EXPECT_EQ(box->FindEdge(first->vertex0, 99), nullptr);
    int apart = 0;
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            if (!box->FindEdge(a, b)) ++apart;
        }
    }
    // 8 vertices make 28 pairs; 12 of them are edges, so 16 pairs are not joined.
    EXPECT_EQ(apart, 28 - 12);
}

TEST(ConvexHullTest, HiddenFacesAnswerUntilShown) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    Face* face = box->faces[0];
    // Hide and Show act on one face only; the others stay shown.
    EXPECT_FALSE(face->Hidden());
    face->Hide();
    EXPECT_TRUE(face->Hidden());
    EXPECT_FALSE(box->faces[1]->Hidden());
    face->Show();
    EXPECT_FALSE(face->Hidden());
}

TEST(ConvexHullTest, BoxTests) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    AABB inner(-0.2f, -0.2f, -0.2f, 0.2f, 0.2f, 0.2f);
    EXPECT_TRUE(box->ContainsAABB(inner));
    EXPECT_TRUE(box->IntersectsAABB(inner));
    // Boxes that stick out on one side only: every corner counts.
    for (AABB straddling :
         {AABB(0.4f, -0.1f, -0.1f, 0.8f, 0.1f, 0.1f), AABB(-0.1f, -0.1f, 0.4f, 0.1f, 0.1f, 0.8f),
          AABB(-0.1f, 0.4f, -0.1f, 0.1f, 0.8f, 0.1f)}) {
        // Each box reaches to 0.8, past a face at 0.5 on one axis, so it is not contained yet
        // still touches.
        EXPECT_FALSE(box->ContainsAABB(straddling)) << straddling.max.ToString();
        EXPECT_TRUE(box->IntersectsAABB(straddling)) << straddling.max.ToString();
    }
    AABB enclosing(-3, -3, -3, 3, 3, 3);
    // A box that wholly encloses the hull must still count as intersecting.
    EXPECT_TRUE(box->IntersectsAABB(enclosing));
    EXPECT_FALSE(box->IntersectsAABB(AABB(2, 2, 2, 3, 3, 3)));

    // Inside the wedge's box but wholly above its slanted face.
    HullRef wedge(ConvexHull::Wedge(1, 1, 1));
    AABB abovetheslope(0.35f, 0.35f, -0.05f, 0.45f, 0.45f, 0.05f);
    // The wedge's own bounds touch this box, so only the slanted face can reject it.
    EXPECT_TRUE(wedge->box.IntersectsAABB(abovetheslope, 0));
    EXPECT_FALSE(wedge->IntersectsAABB(abovetheslope));
    // The box mirrored through the centre lies on the solid side of the slope and intersects.
    EXPECT_TRUE(wedge->IntersectsAABB(AABB(-0.45f, -0.45f, -0.05f, -0.35f, -0.35f, 0.05f)));

    // A needle through the box off its centre: no corner of either lies in the other and no
    // edge of the box touches the needle; only the needle's own edges pass through the box.
    HullRef needle(ConvexHull::Box(10, 0.05f, 0.05f));
    needle->Translate(0, 0.3f, 0.3f);
    // Planes follow the vertices only after UpdatePlanes; without it, queries would see the
    // untranslated needle.
    needle->UpdatePlanes();
    EXPECT_TRUE(needle->IntersectsAABB(AABB(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f)));
    // The needle spans y from 0.275 to 0.325, so a box ending at y = 0.2 misses it.
    EXPECT_FALSE(needle->IntersectsAABB(AABB(-0.5f, -0.5f, -0.5f, 0.5f, 0.2f, 0.5f)));
}

TEST(ConvexHullTest, IntersectsAABBAgreesWithSampling) {
    // A turned, squashed hull against random boxes: any sampled point of the box inside the
    // hull means the test must answer true; the test may only answer true when they touch.
    HullRef hull(ConvexHull::Sphere(2, 1, 1.5f, 8));
    // Fixed seed, so the 300 boxes are the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-2, 2), extent(0.05f, 0.8f);
    for (int n = 0; n < 300; ++n) {
        Vec3 c(position(random), position(random), position(random));
        Vec3 e(extent(random), extent(random), extent(random));
        AABB box(c.x - e.x, c.y - e.y, c.z - e.z, c.x + e.x, c.y + e.y, c.z + e.z);
        bool sampledinside = false;
        // 7 samples per axis at i/6 of the size, corners included; the loops stop at the first
        // sample inside.
        for (int i = 0; i <= 6 && !sampledinside; ++i) {
            for (int j = 0; j <= 6 && !sampledinside; ++j) {
                for (int k = 0; k <= 6 && !sampledinside; ++k) {
                    Vec3 p(box.min.x + box.size.x * i / 6, box.min.y + box.size.y * j / 6,
                           box.min.z + box.size.z * k / 6);
                    sampledinside = hull->ContainsPoint(p);
                }
            }
        }
        // Checked one way only: a box with no sample inside may still meet the hull.
        if (sampledinside) {
            EXPECT_TRUE(hull->IntersectsAABB(box)) << n;
        }
    }
}

TEST(ConvexHullTest, HullAgainstHull) {
    HullRef a(ConvexHull::Box(1, 1, 1));
    HullRef b(ConvexHull::Box(1, 1, 1));
    // Moved 0.8 along x, the unit boxes overlap by 0.2; a further 1 puts them 0.8 apart.
    b->Translate(0.8f, 0, 0);
    b->UpdatePlanes();
    EXPECT_TRUE(a->IntersectsHull(b.hull));
    EXPECT_TRUE(b->IntersectsHull(a.hull));
    b->Translate(1, 0, 0);
    b->UpdatePlanes();
    EXPECT_FALSE(a->IntersectsHull(b.hull));
    // Crossed slabs: no vertex of either lies inside the other, only edges cross.
    HullRef slab0(ConvexHull::Box(3, 0.2f, 0.2f));
    HullRef slab1(ConvexHull::Box(0.2f, 3, 0.2f));
    EXPECT_TRUE(slab0->IntersectsHull(slab1.hull));
    // A needle through a box: only the needle's edges meet the other hull, whichever asks.
    HullRef needle(ConvexHull::Box(10, 0.05f, 0.05f));
    needle->Translate(0, 0.3f, 0.3f);
    needle->UpdatePlanes();
    EXPECT_TRUE(needle->IntersectsHull(a.hull));
    EXPECT_TRUE(a->IntersectsHull(needle.hull));
}

TEST(ConvexHullTest, GetFaceOutOfRange) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // Valid indices are 0 to 5 for the six faces; −1 and 6 raise the engine error with this
    // message.
    EXPECT_ENGINE_ERROR(box->GetFace(-1), "Face index out of range.");
    EXPECT_ENGINE_ERROR(box->GetFace(6), "Face index out of range.");
    EXPECT_EQ(box->GetFace(5), box->faces[5]);
}

TEST(ConvexHullTest, ScaleAndTranslate) {
    HullRef box(ConvexHull::Box(1, 1, 1));
    // Scaling by 2 about the origin moves corner 0 from (−0.5, −0.5, −0.5) to (−1, −1, −1) and
    // updates the bounds at once.
    box->Scale(2, 2, 2);
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(-1, -1, -1)));
    EXPECT_TRUE(Near(box->GetVertex(6), Vec3(1, 1, 1)));
    EXPECT_TRUE(Near(box->box.min, Vec3(-1, -1, -1)));
    EXPECT_TRUE(Near(box->box.max, Vec3(1, 1, 1)));
    EXPECT_FLOAT_EQ(box->box.size.x, 2);
    // The bounds move with the vertices: centre (0, 0, 0) goes to (1, 2, 3) and corner 0 to (0, 1,
    // 2).
    box->Translate(1, 2, 3);
    EXPECT_TRUE(Near(box->box.center, Vec3(1, 2, 3)));
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(0, 1, 2)));
    // Planes wait for the next build.
    EXPECT_FLOAT_EQ(box->GetFace(0)->plane.d, -0.5f);
    box->Rotate(90, 0, 0);
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(0, 1, 2)));
}

TEST(ConvexHullTest, CopyOutlivesItsSource) {
    // The source is released before the copy is used, so every face and edge checked below must
    // belong to the copy.
    ConvexHull* source = ConvexHull::Box(1, 2, 3);
    ConvexHull* copy = source->Copy();
    source->Release();
    ASSERT_EQ(copy->CountFaces(), 6);
    ASSERT_EQ(copy->edges.size(), 12u);
    for (Face* face : copy->faces) EXPECT_EQ(face->hull, copy);
    for (Edge* edge : copy->edges) {
        EXPECT_NE(std::find(copy->faces.begin(), copy->faces.end(), edge->face0),
                  copy->faces.end());
        EXPECT_NE(std::find(copy->faces.begin(), copy->faces.end(), edge->face1),
                  copy->faces.end());
        // Each copied edge still joins two corners that both its faces share.
        EXPECT_NE(edge->vertex0, edge->vertex1);
        for (Face* face : {edge->face0, edge->face1}) {
            EXPECT_NE(face->FindVertex(edge->vertex0), -1);
            EXPECT_NE(face->FindVertex(edge->vertex1), -1);
        }
    }
    // Box(1, 2, 3) spans ±0.5, ±1 and ±1.5, so (0, 0.9, 1.4) is inside and y = 1.1 is outside;
    // these answers come before copy->Build.
    EXPECT_TRUE(copy->ContainsPoint(Vec3(0, 0.9f, 1.4f)));
    EXPECT_FALSE(copy->ContainsPoint(Vec3(0, 1.1f, 0)));
    copy->Build();
    EXPECT_TRUE(copy->IntersectsSegment(Vec3(-5, 0, 0), Vec3(5, 0, 0)));
    copy->Release();
}

// Hulls of random point sets, on a grid (faces of many corners) or anywhere, given their faces
// in any order and winding: built, every face turns outward, the edges close the hull, and
// points, segments, picks, boxes and other hulls agree with the same tests worked in double.
TEST(ConvexHullTest, RandomPointSetsAgreeWithBruteForce) {
    // Holds the previous seed's hull for the hull-against-hull check; it starts empty, and its
    // destructor releases the last hull it holds.
    HullRef prev(nullptr);
    std::vector<D3> prevpts, prevaxes, prevedges;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // 4 to 23 points, before duplicates are dropped.
        const int count = 4 + pick(20);
        // Grid points on whole coordinates −2 to 2 give many coplanar points, so faces with many
        // corners and points along their sides; otherwise points are uniform in [−2, 2].
        const bool grid = pick(2);
        // A whole-number shift of up to 2 on each axis moves the hull off the origin.
        const Vec3 offset(float(pick(5) - 2), float(pick(5) - 2), float(pick(5) - 2));
        std::vector<D3> pts;
        std::vector<Vec3> fpts;
        for (int i = 0; i < count; ++i) {
            Vec3 v = grid ? Vec3(float(pick(5) - 2), float(pick(5) - 2), float(pick(5) - 2))
                          : Vec3(std::uniform_real_distribution<float>(-2, 2)(rng),
                                 std::uniform_real_distribution<float>(-2, 2)(rng),
                                 std::uniform_real_distribution<float>(-2, 2)(rng));
            v = v + offset;
            bool dup = false;
            // Exact equality suffices because the grid gives exact repeats; dropping them keeps
            // pts and fpts aligned with the hull's vertex indices.
            for (auto& f : fpts) dup |= f == v;
            if (dup) continue;
            fpts.push_back(v);
            pts.push_back(D3(v));
        }
        std::vector<BFace> bf = BruteHull(pts);
        // Coplanar or degenerate sets give too few faces to close, so the seed is skipped and prev
        // stays from before.
        if (bf.size() < 4) continue;
        // Shuffled before adding, so afterwards bf[f] is face f of the hull.
        std::shuffle(bf.begin(), bf.end(), rng);
        HullRef hull(ConvexHull::Create());
        for (auto& v : fpts) hull->AddVertex(v.x, v.y, v.z);
        std::vector<int> flipped(bf.size());
        for (size_t f = 0; f < bf.size(); ++f) {
            Face* face = hull->AddFace();
            std::vector<int> vs = bf[f].verts;
            // Each face starts at a random corner and has its winding flipped half the time;
            // orientation must undo the flips.
            std::rotate(vs.begin(), vs.begin() + pick(int(vs.size())), vs.end());
            if (pick(2)) std::reverse(vs.begin(), vs.end());
            for (int v : vs) face->AddVertex(v);
        }
        hull->Build();
        hull->OrientFaces();
        // Edges are built after orientation, so the winding checks below see the final windings.
        hull->BuildEdges();
        const std::string where = "seed " + std::to_string(seed);
        // Faces outward, planes matching.
        for (size_t f = 0; f < bf.size(); ++f) {
            Face* face = hull->GetFace(int(f));
            Vec3 n = face->plane.GetNormal();
            // Face f still matches bf[f], so its normal must agree with the reference to within
            // about 2.6 degrees (cosine 0.999).
            EXPECT_GT(D3(n).dot(bf[f].n), 0.999) << where << " face " << f;
            // Winding matches the plane: every consecutive corner turns the same way.
            const int m = face->CountVertices();
            for (int k = 0; k < m; ++k) {
                D3 a(hull->GetVertex(face->GetVertex(k))),
                    b(hull->GetVertex(face->GetVertex((k + 1) % m))),
                    c(hull->GetVertex(face->GetVertex((k + 2) % m)));
                // The turn (b − a) × (c − b) must not point against n; the −1e-6 allowance lets
                // straight corners pass.
                EXPECT_LT((b - a).cross(c - b).dot(D3(n)) * -1, 1e-6)
                    << where << " face " << f << " corner " << k;
            }
        }
        for (size_t i = 0; i < fpts.size(); ++i) {
            // Every input point, corner or not, lies within 1e-4 of the hull.
            EXPECT_TRUE(hull->ContainsPoint(fpts[i], 1e-4f)) << where << " point " << i;
        }
        // Edges: closed, each once, face windings opposite.
        size_t corners = 0;
        for (auto& f : bf) corners += f.verts.size();
        // Each edge is a side of two faces, so twice the edge count equals the total number of
        // face corners.
        EXPECT_EQ(hull->edges.size() * 2, corners) << where;
        std::set<int> used;
        for (auto& f : bf) used.insert(f.verts.begin(), f.verts.end());
        // Euler's formula for the closed hull, counting only points that are corners, e.g. a cube
        // gives 8 − 12 + 6 = 2.
        EXPECT_EQ(int(used.size()) - int(hull->edges.size()) + int(bf.size()), 2) << where;
        for (Edge* e : hull->edges) {
            ASSERT_NE(e->face0, nullptr);
            ASSERT_NE(e->face1, nullptr) << where;
            EXPECT_NE(e->face0, e->face1) << where;
            // True when a is followed by b in f's winding, wrapping from the last corner to the
            // first.
            auto follows = [](Face* f, int a, int b) {
                int m = f->CountVertices();
                for (int k = 0; k < m; ++k)
                    if (f->GetVertex(k) == a && f->GetVertex((k + 1) % m) == b) return true;
                return false;
            };
            EXPECT_TRUE(follows(e->face0, e->vertex0, e->vertex1)) << where;
            // face0 runs vertex0 → vertex1 and face1 the other way, as two outward faces sharing a
            // side must.
            EXPECT_TRUE(follows(e->face1, e->vertex1, e->vertex0)) << where;
        }
        // Random points inside/outside, away from the boundary.
        std::uniform_real_distribution<float> anyc(-2.5f, 2.5f);
        for (int q = 0; q < 200; ++q) {
            Vec3 p(anyc(rng), anyc(rng), anyc(rng));
            double worst = -1e9;
            // Largest signed distance over the faces: at most 0 means behind every plane, so
            // inside.
            for (auto& f : bf) worst = std::max(worst, f.n.dot(D3(p)) + f.d);
            // Within 1e-4 of the boundary, float rounding may decide either way, so skip.
            if (std::fabs(worst) < 1e-4) continue;
            EXPECT_EQ(hull->ContainsPoint(p), worst <= 0) << where << " q " << q;
        }
        // Segments: pick and intersect against clipping in double.
        for (int q = 0; q < 300; ++q) {
            Vec3 a(anyc(rng) * 1.5f, anyc(rng) * 1.5f, anyc(rng) * 1.5f);
            Vec3 b(anyc(rng) * 1.5f, anyc(rng) * 1.5f, anyc(rng) * 1.5f);
            D3 A(a), B(b), dir = B - A;
            // Clips t in [0, 1] against each face's half-space: tin is the last entering crossing,
            // tout the first leaving one, and entry is the face of tin.
            double tin = 0, tout = 1;
            int entry = -1;
            bool ambiguous = false, empty = false;
            std::vector<double> enters;
            for (size_t f = 0; f < bf.size(); ++f) {
                double sa = bf[f].n.dot(A) + bf[f].d;
                double den = bf[f].n.dot(dir);
                // Nearly parallel to this face: outside it the whole segment misses, on it the
                // result is a tie, and inside it the face sets no limit.
                if (std::fabs(den) < 1e-3) {
                    if (std::fabs(sa) < 1e-3) ambiguous = true;
                    if (sa > 0) empty = true;
                    continue;
                }
                double t = -sa / den;
                // n·dir < 0 heads inward, so the crossing enters; otherwise it leaves.
                if (den < 0) {
                    enters.push_back(t);
                    if (t > tin) {
                        tin = t;
                        entry = int(f);
                    }
                } else {
                    tout = std::min(tout, t);
                }
            }
            const double len = dir.len();
            // e.g. tin 0.3 and tout 0.6 hit; tin 0.7 after tout 0.6 means the segment leaves one
            // half-space before entering another, so it misses.
            bool hits = !empty && tin <= tout;
            double worst0 = -1e9;
            for (auto& f : bf) worst0 = std::max(worst0, f.n.dot(A) + f.d);
            // Skip near-ties and touching.
            if (ambiguous || std::fabs(tin - tout) * len < 1e-3 || std::fabs(worst0) < 1e-3)
                continue;
            // Entering near either end, or leaving near the far end, depends on rounding, so these
            // are skipped.
            if (std::fabs(tin) * len < 1e-3 || std::fabs(tin - 1) * len < 1e-3 ||
                std::fabs(tout - 1) * len < 1e-3)
                continue;
            int near = 0;
            // Two entering crossings within 1e-3 of tin mean an edge or corner hit, where the face
            // that wins is a tie.
            for (double t : enters) near += std::fabs(t - tin) * len < 1e-3;
            if (near > 1) continue;
            EXPECT_EQ(hull->IntersectsSegment(a, b), hits) << where << " q " << q;
            PickInfo pick;
            const bool picked = hull->Pick(a, b, pick, 0, false, false);
            // Pick needs a start outside the hull and a face to enter through; a start inside
            // intersects but picks nothing.
            const bool expect = hits && worst0 > 0 && entry >= 0;
            EXPECT_EQ(picked, expect) << where << " q " << q << " tin " << tin << " tout " << tout;
            if (picked && expect) {
                D3 hit = A + dir * tin;
                EXPECT_NEAR(pick.position.x, hit.x, 1e-3) << where;
                EXPECT_NEAR(pick.position.y, hit.y, 1e-3) << where;
                EXPECT_NEAR(pick.position.z, hit.z, 1e-3) << where;
                EXPECT_EQ(pick.face, hull->GetFace(entry)) << where << " q " << q;
            }
        }
        // Boxes and other hulls against separation along every candidate axis.
        std::vector<D3> hullpts;
        // Every corner of every face, with repeats, serves as the hull's point set for Gap.
        for (auto& f : bf)
            for (int v : f.verts) hullpts.push_back(pts[v]);
        std::vector<D3> hullaxes;
        for (auto& f : bf) hullaxes.push_back(f.n);
        std::vector<D3> hulledges = EdgeDirs(bf, pts);
        for (int q = 0; q < 100; ++q) {
            Vec3 c(anyc(rng), anyc(rng), anyc(rng));
            std::uniform_real_distribution<float> ext(0.01f, 1.2f);
            Vec3 e(ext(rng), ext(rng), ext(rng));
            AABB box(c.x - e.x, c.y - e.y, c.z - e.z, c.x + e.x, c.y + e.y, c.z + e.z);
            std::vector<D3> corners;
            for (int k = 0; k < 8; ++k)
                corners.push_back(D3(k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                                     k & 4 ? box.max.z : box.min.z));
            // Separating axes for a hull against an axis-aligned box: the hull's face normals, the
            // box's face normals, and each box axis crossed with each hull edge direction.
            std::vector<D3> axes = hullaxes;
            const D3 unit[3] = {D3(1, 0, 0), D3(0, 1, 0), D3(0, 0, 1)};
            for (auto& u : unit) {
                axes.push_back(u);
                for (auto& d : hulledges) axes.push_back(u.cross(d));
            }
            double gap = Gap(hullpts, corners, axes);
            // Near-touching boxes are skipped; gap < 0 means overlap on every axis, so
            // IntersectsAABB must answer true.
            if (std::fabs(gap) < 1e-3) continue;
            EXPECT_EQ(hull->IntersectsAABB(box), gap < 0)
                << where << " box " << q << " gap " << gap;
            double inside = -1e9;
            for (auto& k : corners)
                for (auto& f : bf) inside = std::max(inside, f.n.dot(k) + f.d);
            // Contained when every box corner is behind every face plane; cases near the boundary
            // are skipped.
            if (std::fabs(inside) > 1e-3) {
                EXPECT_EQ(hull->ContainsAABB(box), inside < 0) << where << " box " << q;
            }
        }
        if (prev.hull) {
            // For two hulls the axes are both sets of face normals plus every cross of an edge of
            // one with an edge of the other.
            std::vector<D3> axes = hullaxes;
            axes.insert(axes.end(), prevaxes.begin(), prevaxes.end());
            for (auto& d : hulledges)
                for (auto& d2 : prevedges) axes.push_back(d.cross(d2));
            double gap = Gap(hullpts, prevpts, axes);
            if (std::fabs(gap) > 1e-3) {
                EXPECT_EQ(hull->IntersectsHull(prev.hull), gap < 0) << where << " gap " << gap;
                // Asked both ways, as the answer must not depend on which hull asks.
                EXPECT_EQ(prev->IntersectsHull(hull.hull), gap < 0) << where << " gap " << gap;
            }
            // Released here, since prev's destructor releases only the last hull it holds.
            prev.hull->Release();
        }
        // Ownership passes to prev; nulling hull.hull stops its HullRef from releasing the hull at
        // the end of this iteration.
        prev.hull = hull.hull;
        hull.hull = nullptr;
        prevpts = hullpts;
        prevaxes = hullaxes;
        prevedges = hulledges;
        // Stops at the first seed with a failure, so one fault does not repeat across all 150
        // seeds.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace engine
