#include "geometry/Model.h"
#include "geometry/Surface.h"

#include "GLTest.h"

#include <algorithm>
#include <cmath>

using namespace engine;
using engine::test::GLTest;

namespace {

class SurfaceShadingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        surface = Surface::Create();
    }
    void TearDown() override { surface->Release(); }

    // The unit box's 24 vertices and 12 triangles, taken from the box builder.
    void FillCube() {
        Model* box = Model::Box();
        box->GetSurface(0)->Add(surface, Mat4());
        box->Release();
    }

    Surface* surface = nullptr;
};

void ExpectNear(const Vec3& v, const Vec3& expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

}  // namespace

TEST_F(SurfaceShadingTest, SharedVerticesGetTheSumOfTheirFaces) {
    // Two triangles folded along the shared edge from vertex 1 to vertex 2.
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(1, 0, 0);
    surface->AddVertex(0, 0, 1);
    surface->AddVertex(0, 1, 0);
    surface->AddTriangle(0, 2, 1);
    surface->AddTriangle(3, 1, 2);
    Vec3 a = surface->GetTriangleNormal(0), b = surface->GetTriangleNormal(1);
    surface->UpdateNormals();
    ExpectNear(surface->GetVertexNormal(0), a);
    ExpectNear(surface->GetVertexNormal(1), (a + b).Normalize());
    ExpectNear(surface->GetVertexNormal(2), (a + b).Normalize());
    ExpectNear(surface->GetVertexNormal(3), b);
}

TEST_F(SurfaceShadingTest, CubeSmoothingRules) {
    struct Case {
        float angle;
        int vertices;
        bool facenormals;
    };
    // A vertex's own face always counts, however small the angle: below about a fiftieth of a
    // degree its cosine rounds to 1, which no normal's dot product with itself exceeds.
    for (Case c : {Case{180, 24, false}, Case{0, 36, true}, Case{45, 24, true},
                   Case{0.001f, 24, true}}) {
        surface->ReleaseArrays();
        surface->bytesperindex = 2;
        FillCube();
        // The normalised sum over every triangle that touches a corner position.
        std::vector<std::pair<Vec3, Vec3>> cornersums;
        for (int t = 0; t < surface->CountTriangles(); ++t) {
            for (int k = 0; k < 3; ++k) {
                Vec3 p = surface->GetVertexPosition(surface->GetTriangleVertex(t, k));
                auto it = std::find_if(cornersums.begin(), cornersums.end(),
                                       [&](auto& e) { return e.first == p; });
                if (it == cornersums.end()) it = cornersums.insert(cornersums.end(), {p, Vec3(0, 0, 0)});
                it->second += surface->GetTriangleNormal(t);
            }
        }
        surface->UpdateNormals(true, 0.01f, c.angle);
        EXPECT_EQ(surface->CountVertices(), c.vertices) << c.angle;
        for (int i = 0; i < surface->CountVertices(); ++i) {
            Vec3 p = surface->GetVertexPosition(i);
            Vec3 n = surface->GetVertexNormal(i);
            if (c.facenormals) {
                // One axis only, pointing out of the face the vertex lies on.
                EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1, 1e-5f) << c.angle;
                EXPECT_NEAR(n.Dot(p), 0.5f, 1e-5f) << c.angle;
            } else {
                auto it = std::find_if(cornersums.begin(), cornersums.end(),
                                       [&](auto& e) { return e.first == p; });
                ASSERT_NE(it, cornersums.end());
                ExpectNear(n, it->second.Normalize());
            }
        }
    }
}

// Corners closer than the smoothing distance share one sum whatever other corners lie between
// them in the order of positions, which compares x first.
TEST_F(SurfaceShadingTest, SmoothingByPositionJoinsNearCornersWhateverSortsBetweenThem) {
    for (float angle : {180.0f, 120.0f}) {
        surface->ReleaseArrays();
        surface->AddVertex(0.005f, 10, 0);
        surface->AddVertex(0.001f, 15, 0);  // between the two near corners in x, far from both
        surface->AddVertex(0.005f, 10, 1);
        surface->AddVertex(0, 10, 0);  // 0.005 from the first corner
        surface->AddVertex(5, 10, 0);
        surface->AddVertex(0, 10, 5);
        surface->AddTriangle(0, 1, 2);
        surface->AddTriangle(3, 4, 5);
        const Vec3 shared =
            (surface->GetTriangleNormal(0) + surface->GetTriangleNormal(1)).Normalize();
        surface->UpdateNormals(true, 0.01f, angle);
        const Vec3 near[] = {Vec3(0.005f, 10, 0), Vec3(0, 10, 0)};
        for (const Vec3& p : near) {
            for (int t = 0; t < surface->CountTriangles(); ++t) {
                for (int k = 0; k < 3; ++k) {
                    const int v = surface->GetTriangleVertex(t, k);
                    if (surface->GetVertexPosition(v) == p)
                        ExpectNear(surface->GetVertexNormal(v), shared);
                }
            }
        }
    }
}

TEST_F(SurfaceShadingTest, FlippingTwiceRestores) {
    FillCube();
    std::vector<int> indices;
    for (int k = 0; k < surface->CountIndices(); ++k) indices.push_back(surface->GetIndice(k));
    surface->FlipNormals();
    EXPECT_EQ(surface->GetTriangleVertex(0, 0), indices[2]);
    ExpectNear(surface->GetVertexNormal(0), Vec3(0, 0, 1));
    surface->FlipNormals();
    for (int k = 0; k < surface->CountIndices(); ++k) EXPECT_EQ(surface->GetIndice(k), indices[k]);
    ExpectNear(surface->GetVertexNormal(0), Vec3(0, 0, -1));
}

TEST_F(SurfaceShadingTest, TangentsNeedDistinctTextureCoordinates) {
    surface->AddVertex(0, 0, 0, 0, 0, -1, 0.5f, 0.5f);
    surface->AddVertex(1, 0, 0, 0, 0, -1, 0.5f, 0.5f);
    surface->AddVertex(0, 1, 0, 0, 0, -1, 0.5f, 0.5f);
    surface->AddTriangle(0, 1, 2);
    EXPECT_TRUE(surface->UpdateTangentsAndBinormals());
    EXPECT_EQ(surface->tangents, nullptr);
    EXPECT_EQ(surface->binormals, nullptr);

    surface->SetVertexTexCoords(1, 1.5f, 0.5f);
    surface->SetVertexTexCoords(2, 0.5f, 1.5f);
    surface->UpdateTangentsAndBinormals();
    ExpectNear(surface->GetVertexTangent(0), Vec3(1, 0, 0));
    ExpectNear(surface->GetVertexBinormal(2), Vec3(0, 1, 0));
}

// Splitting works on triangles: vertices no index uses (a surface read back without its
// indices, say) are kept, not dropped, whatever the angle.
TEST_F(SurfaceShadingTest, SplittingASurfaceWithoutIndicesKeepsItsVertices) {
    for (float angle : {0.0f, 45.0f, 180.0f}) {
        surface->ReleaseArrays();
        surface->AddVertex(0, 0, 0);
        surface->AddVertex(1, 0, 0);
        surface->AddVertex(0, 1, 0);
        surface->UpdateNormals(true, 0.01f, angle);
        EXPECT_EQ(surface->CountVertices(), 3) << angle;
        EXPECT_EQ(surface->GetVertexPosition(1), Vec3(1, 0, 0)) << angle;
    }
    surface->ReleaseArrays();
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(1, 0, 0);
    surface->UnweldVertices();
    EXPECT_EQ(surface->CountVertices(), 2);
}

// Indices added one at a time can stop short of a whole triangle. Splitting must carry them to
// the new vertices: left pointing at the old numbers they named vertices that were gone, and
// the weld that follows a smoothing split failed on them.
TEST_F(SurfaceShadingTest, SplittingKeepsIndicesPastTheLastTriangle) {
    for (float angle : {0.0f, 45.0f}) {
        for (int trailing : {1, 2}) {
            surface->ReleaseArrays();
            surface->AddVertex(0, 0, 0);
            surface->AddVertex(1, 0, 0);
            surface->AddVertex(0, 1, 0);
            surface->AddVertex(3, 4, 5);
            surface->AddVertex(6, 7, 8);
            surface->AddTriangle(0, 1, 2);
            for (int n = 0; n < trailing; ++n) surface->AddIndice(3 + n);
            EXPECT_NO_THROW(surface->UpdateNormals(true, 0.01f, angle)) << angle;
            ASSERT_EQ(surface->CountIndices(), 3 + trailing);
            for (int n = 0; n < trailing; ++n) {
                int vertex = surface->GetIndice(3 + n);
                ASSERT_LT(vertex, surface->CountVertices()) << angle << " " << trailing;
                EXPECT_EQ(surface->GetVertexPosition(vertex), Vec3(3.0f + 3 * n, 4.0f + 3 * n, 5.0f + 3 * n));
            }
        }
    }
}

TEST_F(SurfaceShadingTest, WeldingMergesWithinTheTolerance) {
    // Equal positions, different texture coordinates: kept apart at tolerance 0.
    surface->AddVertex(0, 0, 0, 0, 0, 0, 0, 0);
    surface->AddVertex(0, 0, 0, 0, 0, 0, 1, 0);
    surface->AddVertex(1, 0, 0);
    surface->AddTriangle(0, 1, 2);
    surface->WeldVertices(0);
    EXPECT_EQ(surface->CountVertices(), 3);

    // Positions 0.0005 apart, all else equal: merged at the mean position.
    surface->ReleaseArrays();
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(0.0005f, 0, 0);
    surface->AddVertex(1, 0, 0);
    surface->AddVertex(5, 5, 5);  // used by no index: dropped
    surface->AddTriangle(0, 2, 1);
    surface->WeldVertices(0.001f);
    EXPECT_EQ(surface->CountVertices(), 2);
    EXPECT_EQ(surface->GetTriangleVertex(0, 2), 0);
    EXPECT_NEAR(surface->GetVertexPosition(0).x, 0.00025f, 1e-7f);

    // White and black within a wide tolerance: the colour is their mean.
    surface->ReleaseArrays();
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    surface->AddVertex(5, 0, 0);
    surface->AddTriangle(0, 2, 1);
    surface->WeldVertices(2);
    EXPECT_EQ(surface->CountVertices(), 2);
    Vec4 grey = surface->GetVertexColor(0);
    EXPECT_NEAR(grey.x, 0.5f, 1.0f / 255);
    EXPECT_NEAR(grey.w, 1, 1e-6f);
}

// Two vertices within the tolerance are merged whatever other vertices lie between them in
// the exact order, which compares x first.
TEST_F(SurfaceShadingTest, WeldingMergesNearVerticesWhateverSortsBetweenThem) {
    surface->AddVertex(0.0005f, 10, 0);
    surface->AddVertex(0.0001f, 15, 0);  // between the two in x, far from both
    surface->AddVertex(0, 10, 0);
    surface->AddTriangle(0, 1, 2);
    surface->WeldVertices(0.001f);
    ASSERT_EQ(surface->CountVertices(), 2);
    EXPECT_EQ(surface->GetTriangleVertex(0, 2), 0);
    ExpectNear(surface->GetVertexPosition(0), Vec3(0.00025f, 10, 0));
    ExpectNear(surface->GetVertexPosition(1), Vec3(0.0001f, 15, 0));
}

// A vertex with a NaN attribute equals no other vertex: a weld must not fold a good vertex into
// it, where the mean would turn the good one into NaN as well.
TEST_F(SurfaceShadingTest, WeldingKeepsAGoodVertexApartFromANaNOne) {
    const float nan = std::nanf("");
    struct Case {
        Vec3 bad;
        Vec2 badcoords;
        float tolerance;
    };
    for (Case c :
         {Case{Vec3(nan, 0, 0), Vec2(0, 0), 0}, Case{Vec3(5, nan, 0), Vec2(0, 0), 0},
          Case{Vec3(5, 0, 0), Vec2(nan, 0), 0}, Case{Vec3(nan, 0, 0), Vec2(0, 0), 0.001f}}) {
        surface->ReleaseArrays();
        surface->AddVertex(c.bad, Vec3(), c.badcoords);
        surface->AddVertex(5, 0, 0);
        surface->AddVertex(6, 0, 0);
        surface->AddVertex(5, 0, 1);
        surface->AddTriangle(0, 2, 3);
        surface->AddTriangle(1, 2, 3);
        surface->WeldVertices(c.tolerance);
        EXPECT_EQ(surface->CountVertices(), 4) << c.bad.ToString() << c.tolerance;
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = surface->GetVertexPosition(surface->GetTriangleVertex(1, k));
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                << c.bad.ToString() << c.tolerance;
        }
    }
}

// A triangle with a NaN corner or texture coordinate has no normal or tangent to give: its NaN
// must not reach the vertices it shares with good triangles, nor, through smoothing by
// position, vertices it does not even touch.
TEST_F(SurfaceShadingTest, ANaNTriangleLeavesTheShadingOfGoodVerticesAlone) {
    const float nan = std::nanf("");
    struct Mode {
        bool mode;
        float angle;
    };
    for (bool badposition : {true, false}) {
        for (Mode m : {Mode{false, 180}, Mode{true, 180}, Mode{true, 45}, Mode{true, 0}}) {
            surface->ReleaseArrays();
            surface->AddVertex(0, 0, 0, 0, 0, 0, 0, 0);
            surface->AddVertex(1, 0, 0, 0, 0, 0, 1, 0);
            surface->AddVertex(0, 0, 1, 0, 0, 0, 0, 1);
            surface->AddVertex(badposition ? nan : 1, 0, badposition ? 0 : 1, 0, 0, 0,
                               badposition ? 1 : nan, 1);
            // Apart from the others and facing +x.
            surface->AddVertex(10, 0, 0, 0, 0, 0, 0, 0);
            surface->AddVertex(10, 1, 0, 0, 0, 0, 1, 0);
            surface->AddVertex(10, 0, 1, 0, 0, 0, 0, 1);
            // First, so that it would be first to give tangents and its NaN corner the first key.
            surface->AddTriangle(3, 1, 2);
            surface->AddTriangle(0, 2, 1);
            surface->AddTriangle(4, 5, 6);
            surface->UpdateNormals(m.mode, 0.01f, m.angle);
            int good = 0;
            for (int i = 0; i < surface->CountVertices(); ++i) {
                const Vec2 t = surface->GetVertexTexCoords(i);
                if (!surface->GetVertexPosition(i).IsFinite() || !std::isfinite(t.x)) continue;
                ++good;
                const std::string where = std::to_string(i) +
                                          (badposition ? " position " : " coords ") +
                                          std::to_string(m.mode) + " " + std::to_string(m.angle);
                EXPECT_TRUE(surface->GetVertexNormal(i).IsFinite()) << where;
                EXPECT_TRUE(surface->GetVertexTangent(i).IsFinite()) << where;
                EXPECT_TRUE(surface->GetVertexBinormal(i).IsFinite()) << where;
                // Shared by index or by position, a vertex takes its good triangle's normal.
                const Vec3 facing =
                    surface->GetVertexPosition(i).x > 5 ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
                if (m.angle >= 180) ExpectNear(surface->GetVertexNormal(i), facing);
            }
            EXPECT_GE(good, 6);
        }
    }
}

// Expanding gives each index a vertex of its own; a surface without indices has none to give,
// and its vertices stay, as they do in a weld or a split.
TEST_F(SurfaceShadingTest, ExpandingASurfaceWithoutIndicesKeepsItsVertices) {
    for (int boxmapping : {0, 1}) {
        surface->ReleaseArrays();
        surface->AddVertex(0, 0, 0, 0, 1, 0, 0.5f, 0.25f);
        surface->AddVertex(1, 0, 0);
        surface->AddVertex(0, 1, 0);
        if (boxmapping) {
            surface->MapTexCoords(2, Mat4(), 1, 1, 0);
        } else {
            surface->ExpandIndices();
        }
        ASSERT_EQ(surface->CountVertices(), 3) << boxmapping;
        EXPECT_EQ(surface->GetVertexPosition(2), Vec3(0, 1, 0)) << boxmapping;
        EXPECT_EQ(surface->GetVertexNormal(0), Vec3(0, 1, 0)) << boxmapping;
        EXPECT_EQ(surface->GetVertexTexCoords(0), Vec2(0.5f, 0.25f)) << boxmapping;
    }
}
