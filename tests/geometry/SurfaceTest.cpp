#include "core/Bank.h"
#include "geometry/Surface.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/PhysicsDriver.h"
#include "scene/PickInfo.h"

#include "GLTest.h"

#include <climits>
#include <cmath>
#include <functional>

using namespace engine;
using engine::test::GLTest;

namespace {

class SurfaceTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        surface = Surface::Create();
        ASSERT_NE(surface, nullptr);
    }
    void TearDown() override {
        if (surface) surface->Release();
    }
    Surface* surface = nullptr;
};

void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST_F(SurfaceTest, NewSurfaceIsEmpty) {
    EXPECT_EQ(surface->CountVertices(), 0);
    EXPECT_EQ(surface->CountIndices(), 0);
    EXPECT_EQ(surface->CountTriangles(), 0);
    EXPECT_EQ(surface->GetVerticesPerPrimitive(), 3);
    EXPECT_EQ(surface->GetMaterial(), nullptr);
    ExpectVec(surface->GetAABB().min, 0, 0, 0);
    ExpectVec(surface->GetAABB().max, 0, 0, 0);
    EXPECT_EQ(surface->GetClass(), 12);
    EXPECT_EQ(surface->GetClassName(), "Surface");
    EXPECT_EQ(surface->Derive(), nullptr);
}

TEST_F(SurfaceTest, OptionalArraysAppearOnlyForValuesOtherThanTheDefault) {
    surface->AddVertex(0, 0, 0);
    EXPECT_NE(surface->positions, nullptr);
    EXPECT_EQ(surface->colors, nullptr);
    EXPECT_EQ(surface->normals, nullptr);
    EXPECT_EQ(surface->GetVertexColor(0), Vec4(1, 1, 1, 1));

    surface->AddVertex(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1);
    ASSERT_NE(surface->colors, nullptr);
    EXPECT_EQ(surface->GetVertexColor(0), Vec4(1, 1, 1, 1));
    EXPECT_EQ(surface->GetVertexColor(1), Vec4(1, 0, 0, 1));

    surface->SetVertexNormal(0, 0, 0, 0);
    EXPECT_EQ(surface->normals, nullptr);
    ExpectVec(surface->GetVertexNormal(0), 0, 0, 0);

    surface->SetVertexBoneWeight(0, 0, 0);
    EXPECT_EQ(surface->boneweights, nullptr);
    surface->SetVertexBoneWeight(0, 1, 0.5f);
    surface->SetVertexBoneWeight(0, 1, 0);  // a weight of 0 stores nothing
    EXPECT_NEAR(surface->GetVertexBoneWeight(0, 1), 128 / 255.0f, 1e-6);

    surface->SetVertexTexCoords(1, Vec2(0.25f, 0.75f), 1);
    EXPECT_EQ(surface->texcoords[0], nullptr);
    EXPECT_EQ(surface->GetVertexTexCoords(1, 1), Vec2(0.25f, 0.75f));
    EXPECT_EQ(surface->GetVertexTexCoords(0, 1), Vec2(0, 0));
}

TEST_F(SurfaceTest, ColourBytesAreInvertedAndTruncatedBySetter) {
    surface->AddVertex(0, 0, 0);
    surface->SetVertexColor(0, 0.5f, 0.5f, 0.5f, 0.5f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(surface->colors->data->PeekByte(k), 127);
    Vec4 c = surface->GetVertexColor(0);
    EXPECT_FLOAT_EQ(c.x, 1 - 127 / 255.0f);
    EXPECT_FLOAT_EQ(c.w, 127 / 255.0f);
}

// A colour far outside 0..1 (a script's) wraps to a byte; one no int holds, or NaN, stores 0,
// the low byte of the smallest int, in the setter and in AddVertex alike.
TEST_F(SurfaceTest, ColourBytesOfValuesOutsideTheRangeWrap) {
    const float nan = std::nanf("");
    const struct {
        float value;
        int setterrgb, setteralpha, addedrgb, addedalpha;
    } cases[] = {
        {-1, 254, 1, 255, 0},  {2, 1, 254, 0, 255},    {1e7f, 0, 0, 0, 255},
        {1e30f, 0, 0, 0, 255}, {-1e30f, 0, 0, 255, 0}, {INFINITY, 0, 0, 0, 255},
        {nan, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const float v = c.value;
        surface->AddVertex(0, 0, 0);
        surface->SetVertexColor(0, v, v, v, v);
        surface->AddVertex(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, v, v, v, v);
        Bank* bytes = surface->colors->data;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(bytes->PeekByte(k), c.setterrgb) << v;
            EXPECT_EQ(bytes->PeekByte(4 + k), c.addedrgb) << v;
        }
        EXPECT_EQ(bytes->PeekByte(3), c.setteralpha) << v;
        EXPECT_EQ(bytes->PeekByte(7), c.addedalpha) << v;
        surface->Release();
        surface = Surface::Create();
    }
}

TEST_F(SurfaceTest, IndicesWidenPastVertex65535AndKeepTheirValues) {
    for (int i = 0; i < 65537; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    for (int i : {0, 1, 65535}) surface->AddIndice(i);
    EXPECT_EQ(surface->bytesperindex, 2);
    surface->AddIndice(65536);
    EXPECT_EQ(surface->bytesperindex, 4);
    EXPECT_EQ(surface->CountIndices(), 4);
    const int expected[] = {0, 1, 65535, 65536};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(surface->GetIndice(k), expected[k]);
}

TEST_F(SurfaceTest, MisuseIsReported) {
    EXPECT_ENGINE_ERROR(surface->AddIndice(0), "Invalid vertex indice.");
    EXPECT_ENGINE_ERROR(surface->SetIndice(0, 0), "Indice array does not exist.");
    EXPECT_ENGINE_ERROR(surface->GetVertexPosition(0), "Illegal bank offset.");
    surface->AddVertex(0, 0, 0);
    EXPECT_ENGINE_ERROR(surface->AddIndice(-1), "Invalid vertex indice.");
    EXPECT_ENGINE_ERROR(surface->AddIndice(1), "Invalid vertex indice.");
    EXPECT_ENGINE_ERROR(surface->GetVertexPosition(1), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(surface->SetVertexBoneIndex(1, 0, 3), "Assert failed.");
    EXPECT_EQ(surface->GetIndice(5), 0);  // no index array: 0, silently
}

// Indices so far out that their byte offsets leave int are refused like any other, rather than
// wrapping round to the first vertex's bytes (2^30 * 4 is 2^32).
TEST_F(SurfaceTest, FarIndicesAreRefusedNotWrapped) {
    surface->AddVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f);
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(0, 0, 1);
    surface->AddTriangle(0, 1, 2);
    surface->SetVertexTangent(0, Vec3(1, 0, 0));
    surface->SetVertexBinormal(0, Vec3(0, 0, 1));
    surface->SetVertexBoneIndex(0, 0, 1);
    surface->SetVertexBoneWeight(0, 0, 1);
    for (int i : {1 << 30, 1 << 29, INT_MAX, INT_MIN, -(1 << 30)}) {
        SCOPED_TRACE(i);
        EXPECT_ENGINE_ERROR(surface->GetVertexPosition(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->SetVertexPosition(i, 0, 0, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexNormal(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->SetVertexNormal(i, 0, 1, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexTangent(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexBinormal(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexTexCoords(i, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->SetVertexTexCoords(i, 1, 1, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexColor(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->SetVertexColor(i, 0, 0, 0, 1), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexBoneIndex(i, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetVertexBoneWeight(i, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetIndice(i), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->SetIndice(i, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetTriangleVertex(i, 0), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetTriangleNormal(i), "Illegal bank offset.");
        if (i < 0) {
            EXPECT_ENGINE_ERROR(surface->SetVertexBoneIndex(i, 0, 1), "Illegal bank offset.");
            EXPECT_ENGINE_ERROR(surface->SetVertexBoneWeight(i, 0, 1), "Illegal bank offset.");
        }
    }
    // Nothing was written over the first vertex or triangle.
    EXPECT_EQ(surface->GetVertexPosition(0), Vec3(1, 2, 3));
    EXPECT_EQ(surface->GetVertexNormal(0), Vec3(0, 1, 0));
    EXPECT_EQ(surface->GetIndice(0), 0);
    EXPECT_EQ(surface->GetTriangleVertex(0, 1), 1);
}

TEST_F(SurfaceTest, PrimitiveCountsFollowTheDrawMode) {
    for (int i = 0; i < 4; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    for (int i : {0, 1, 2, 0, 2, 3}) surface->AddIndice(i);
    struct Case {
        int mode, pervertex, primitives, triangles;
    };
    for (Case c : {Case{1, 3, 2, 2}, Case{2, 2, 3, 0}, Case{3, 1, 6, 0}, Case{4, 4, 1, 0}, Case{7, 0, 0, 0}}) {
        surface->drawmode = c.mode;
        EXPECT_EQ(surface->GetVerticesPerPrimitive(), c.pervertex) << c.mode;
        EXPECT_EQ(surface->CountPrimitives(), c.primitives) << c.mode;
        EXPECT_EQ(surface->CountTriangles(), c.triangles) << c.mode;
    }
    surface->drawmode = 2;
    EXPECT_EQ(surface->AddTriangle(0, 1, 2), -1);
}

TEST_F(SurfaceTest, CopyToLeavesOutBoneData) {
    surface->AddVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f);
    surface->AddVertex(4, 5, 6);
    surface->AddVertex(7, 8, 9);
    surface->AddTriangle(0, 1, 2);
    surface->SetVertexBoneIndex(0, 0, 3);
    surface->SetVertexBoneWeight(0, 0, 1);
    surface->UpdateAABB();
    Surface* copy = surface->Copy();
    EXPECT_EQ(copy->CountVertices(), 3);
    EXPECT_EQ(copy->CountTriangles(), 1);
    EXPECT_EQ(copy->boneindices, nullptr);
    EXPECT_EQ(copy->boneweights, nullptr);
    EXPECT_EQ(copy->GetVertexPosition(2), Vec3(7, 8, 9));
    EXPECT_EQ(copy->GetVertexTexCoords(0), Vec2(0.5f, 0.5f));
    EXPECT_EQ(copy->GetAABB().max, Vec3(7, 8, 9));
    // The copy's data is its own.
    copy->SetVertexPosition(0, -1, -1, -1);
    EXPECT_EQ(surface->GetVertexPosition(0), Vec3(1, 2, 3));
    copy->Release();
}

TEST_F(SurfaceTest, TransformsCarryPositionsAndBoxButNotNormalLength) {
    surface->AddVertex(-0.5f, -0.5f, -0.5f, 0, 1, 0);
    surface->AddVertex(0.5f, 0.5f, 0.5f, 0, 1, 0);
    surface->UpdateAABB();
    surface->Translate(1, 2, 3);
    ExpectVec(surface->GetAABB().min, 0.5f, 1.5f, 2.5f);
    ExpectVec(surface->GetVertexNormal(0), 0, 1, 0);
    surface->Scale(2, 2, 2);
    ExpectVec(surface->GetVertexNormal(1), 0, 2, 0);
    ExpectVec(surface->GetVertexPosition(1), 3, 5, 7);
}

TEST_F(SurfaceTest, RotateTurnsPositionsNormalsTangentsAndTheBox) {
    struct Case {
        float pitch, yaw, roll;
    };
    const Case cases[] = {{0, 90, 0}, {90, 0, 0}, {0, 0, 90}, {30, 45, 60}};
    const Vec3 points[] = {{2, 0, 0}, {0, 1, 0}, {0, 0, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.roll);
        Surface* s = Surface::Create();
        for (const Vec3& p : points) {
            int v = s->AddVertex(p.x, p.y, p.z, 0, 0, 1);
            s->SetVertexTangent(v, 1, 0, 0);
            s->SetVertexBinormal(v, 0, 1, 0);
        }
        s->AddTriangle(0, 1, 2);
        s->UpdateAABB();
        s->Rotate(c.pitch, c.yaw, c.roll);
        Mat4 turn;
        turn.SetRotation(c.pitch, c.yaw, c.roll);
        const Mat4 identity;
        Vec3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (int v = 0; v < 3; ++v) {
            const Vec3 p = Transform::Point(points[v], turn, identity);
            low = Math::Min(low, p);
            high = Math::Max(high, p);
            ExpectVec(s->GetVertexPosition(v), p.x, p.y, p.z, 1e-5f);
            const Vec3 n = Transform::Vector(Vec3(0, 0, 1), turn, identity);
            ExpectVec(s->GetVertexNormal(v), n.x, n.y, n.z, 1e-5f);
            const Vec3 t = Transform::Vector(Vec3(1, 0, 0), turn, identity);
            ExpectVec(s->GetVertexTangent(v), t.x, t.y, t.z, 1e-5f);
            const Vec3 b = Transform::Vector(Vec3(0, 1, 0), turn, identity);
            ExpectVec(s->GetVertexBinormal(v), b.x, b.y, b.z, 1e-5f);
        }
        ExpectVec(s->GetAABB().min, low.x, low.y, low.z, 1e-5f);
        ExpectVec(s->GetAABB().max, high.x, high.y, high.z, 1e-5f);
        // A turn keeps the winding: the triangle still faces along its turned normal.
        EXPECT_EQ(s->GetTriangleVertex(0, 1), 1);
        s->Release();
    }
    surface->Rotate(0, 90, 0);
    EXPECT_EQ(surface->CountVertices(), 0);
    EXPECT_EQ(surface->CountIndices(), 0);
}

TEST_F(SurfaceTest, AddAppendsShiftedIndices) {
    Surface* destination = Surface::Create();
    for (int i = 0; i < 10; ++i) destination->AddVertex(0, 0, static_cast<float>(i));
    for (int i = 0; i < 3; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    surface->AddTriangle(0, 1, 2);
    Mat4 m;
    m.t = Vec4(0, 1, 0, 1);
    surface->Add(destination, m);
    EXPECT_EQ(destination->CountVertices(), 13);
    EXPECT_EQ(destination->GetIndice(0), 10);
    EXPECT_EQ(destination->GetIndice(2), 12);
    EXPECT_EQ(destination->GetVertexPosition(11), Vec3(1, 1, 0));
    // Zero normals stay zero: no normal array appears in the destination.
    EXPECT_EQ(destination->normals, nullptr);
    destination->Release();
}

// Geometry added through an uneven scale or a shear keeps its normals square to its triangles.
TEST_F(SurfaceTest, AddThroughAnUnevenScaleKeepsNormalsSquareToTheSurface) {
    // A slope with its own normal at each corner.
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(1, 0, 0);
    surface->AddVertex(0, 1, 1);
    surface->AddTriangle(0, 1, 2);
    const Vec3 own = surface->GetTriangleNormal(0);
    for (int v = 0; v < 3; ++v) surface->SetVertexNormal(v, own);
    Mat4 turned;
    turned.SetRotation(0, 0, 30);
    Mat4 flattened;
    flattened.j.y = 0.25f;
    const struct {
        const char* name;
        Mat4 m;
    } cases[] = {
        {"flattened", flattened},
        {"stretched and mirrored", Mat4(-1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"turned, then flattened", turned * flattened},
        {"flattened, then turned", flattened * turned},
    };
    for (const auto& c : cases) {
        Surface* destination = Surface::Create();
        surface->Add(destination, c.m);
        const Vec3 face = destination->GetTriangleNormal(0);
        for (int v = 0; v < 3; ++v) {
            EXPECT_GT(destination->GetVertexNormal(v).Dot(face), 0.9999f)
                << c.name << ", vertex " << v;
        }
        destination->Release();
    }
}

// Geometry added through a mirroring matrix keeps the front of each triangle facing out, the way
// its normals point; lines keep their order.
TEST_F(SurfaceTest, AddThroughAMirrorKeepsTheTrianglesFacingOut) {
    for (int i = 0; i < 3; ++i) surface->AddVertex(float(i == 1), float(i == 2), 0, 0, 0, 1);
    surface->AddTriangle(0, 1, 2);
    const Vec3 front = surface->GetTriangleNormal(0);
    const Vec3 scales[] = {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}};
    for (const Vec3& scale : scales) {
        Surface* destination = Surface::Create();
        Mat4 m;
        m.i.x = scale.x;
        m.j.y = scale.y;
        m.k.z = scale.z;
        surface->Add(destination, m);
        const Vec3 carried(front.x * scale.x, front.y * scale.y, front.z * scale.z);
        EXPECT_GT(destination->GetTriangleNormal(0).Dot(carried), 0.99f)
            << scale.x << " " << scale.y << " " << scale.z;
        EXPECT_GT(destination->GetVertexNormal(0).Dot(carried), 0.99f);
        destination->Release();
    }
    Surface* lines = Surface::Create();
    lines->drawmode = Surface::Lines;
    for (int i = 0; i < 3; ++i) lines->AddVertex(float(i), 0, 0);
    for (int index : {0, 1, 2}) lines->AddIndice(index);
    Surface* destination = Surface::Create();
    destination->drawmode = Surface::Lines;
    Mat4 mirror;
    mirror.i.x = -1;
    lines->Add(destination, mirror);
    EXPECT_EQ(destination->GetIndice(1), 1);
    EXPECT_EQ(destination->GetIndice(2), 2);
    destination->Release();
    lines->Release();
}

// A surface moved in place through a mirroring matrix keeps the front of each triangle facing
// out, as geometry added through one does.
TEST_F(SurfaceTest, TransformThroughAMirrorKeepsTheTrianglesFacingOut) {
    const Vec3 scales[] = {{1, 1, 1}, {-1, 1, 1}, {1, -2, 1}, {-1, -1, -1}, {-1, -1, 1}};
    for (const Vec3& scale : scales) {
        Surface* moved = Surface::Create();
        for (int i = 0; i < 6; ++i) {
            moved->AddVertex(float(i % 3 == 1), float(i % 3 == 2), float(i / 3), 0, 0, 1);
        }
        moved->AddTriangle(0, 1, 2);
        moved->AddTriangle(3, 4, 5);
        moved->Scale(scale.x, scale.y, scale.z);
        for (int t = 0; t < 2; ++t) {
            const Vec3 normal = moved->GetVertexNormal(3 * t).Normalize();
            EXPECT_GT(moved->GetTriangleNormal(t).Dot(normal), 0.99f)
                << scale.x << " " << scale.y << " " << scale.z << " triangle " << t;
        }
        moved->Release();
    }
}

// A surface of fewer than 65,536 vertices and more than 21,845 triangles: splitting it gives
// more than 65,535 vertices, so the index rewrite must widen rather than keep the low 16 bits.
TEST_F(SurfaceTest, UnweldingALargeGridKeepsEveryIndex) {
    const int side = 150;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) surface->AddVertex(static_cast<float>(x), 0, static_cast<float>(z));
    }
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            int v = z * side + x;
            surface->AddTriangle(v, v + side, v + 1);
            surface->AddTriangle(v + 1, v + side, v + side + 1);
        }
    }
    int triangles = surface->CountTriangles();
    ASSERT_GT(triangles, 21845);
    std::vector<Vec3> corners;
    for (int t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) corners.push_back(surface->GetVertexPosition(surface->GetTriangleVertex(t, k)));
    }
    surface->UnweldVertices();
    ASSERT_EQ(surface->CountVertices(), triangles * 3);
    EXPECT_EQ(surface->bytesperindex, 4);
    for (int t = 0; t < triangles; t += 997) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(surface->GetTriangleVertex(t, k), t * 3 + k);
            EXPECT_EQ(surface->GetVertexPosition(t * 3 + k), corners[t * 3 + k]);
        }
    }
    ExpectVec(surface->GetVertexNormal(triangles * 3 - 1), 0, 1, 0);
}

// Projections read each position in the space of the matrix given, and write only the set asked.
TEST_F(SurfaceTest, MapTexCoordsProjectsIntoTheMatrixSpace) {
    const Vec3 points[] = {{3, 4, 0}, {-2, 1, 5}, {0.5f, -6, 2}};
    Mat4 moved;
    moved.t = Vec4(1, 2, 3, 1);
    const struct {
        const char* name;
        int mode;
        Mat4 m;
        float scaleu, scalev;
        std::function<Vec2(const Vec3&, const Vec2&)> expected;
    } cases[] = {
        {"planar", 1, Mat4(), 1, 1, [](const Vec3& p, const Vec2&) { return Vec2(p.x, p.z); }},
        {"planar scaled", 1, Mat4(), 2, 0.5f,
         [](const Vec3& p, const Vec2&) { return Vec2(2 * p.x, 0.5f * p.z); }},
        {"planar moved", 1, moved, 1, 1,
         [](const Vec3& p, const Vec2&) { return Vec2(p.x - 1, p.z - 3); }},
        {"carried", 0, moved, 1, 1,
         [](const Vec3&, const Vec2& uv) { return Vec2(uv.x - 1, uv.y - 2); }},
        {"spherical", 3, Mat4(), 1, 1,
         [](const Vec3& p, const Vec2&) {
             const Vec3 q = p.Normalize();
             return Vec2(q.x / 2 + 0.5f, 1.5f - q.y / 2);
         }},
        {"cylindrical", 4, Mat4(), 1, 1,
         [](const Vec3& p, const Vec2&) { return Vec2(p.Normalize().x / 2 + 0.5f, p.y); }},
        {"unknown mode scales only", 7, moved, 2, 3,
         [](const Vec3&, const Vec2& uv) { return Vec2(2 * uv.x, 3 * uv.y); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface* s = Surface::Create();
        for (int v = 0; v < 3; ++v) {
            s->AddVertex(points[v].x, points[v].y, points[v].z, 0, 0, 1, 0.25f * v, 0.5f,
                         0.125f * v, 0.75f);
        }
        s->AddTriangle(0, 1, 2);
        s->MapTexCoords(c.mode, c.m, c.scaleu, c.scalev, 1);
        ASSERT_EQ(s->CountVertices(), 3);
        for (int v = 0; v < 3; ++v) {
            const Vec2 want = c.expected(points[v], Vec2(0.125f * v, 0.75f));
            const Vec2 got = s->GetVertexTexCoords(v, 1);
            EXPECT_NEAR(got.x, want.x, 1e-5f) << v;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << v;
            EXPECT_EQ(s->GetVertexTexCoords(v, 0), Vec2(0.25f * v, 0.5f)) << v;
        }
        s->Release();
    }
}

// Only triangles can be picked: lines, points or no triangles at all give no shape and no hit.
TEST_F(SurfaceTest, PicksNeedTriangles) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    const Vec3 above(0.2f, 5, 0.2f), below(0.2f, -5, 0.2f);
    PickInfo pick;
    EXPECT_FALSE(surface->Pick(above, below, pick));
    surface->AddVertex(-1, 0, -1);
    surface->AddVertex(-1, 0, 1);
    surface->AddVertex(1, 0, 0);
    EXPECT_FALSE(surface->Pick(above, below, pick));
    surface->AddTriangle(0, 1, 2);
    for (int mode : {2, 3}) {
        surface->drawmode = mode;
        EXPECT_FALSE(surface->Pick(above, below, pick)) << mode;
        EXPECT_EQ(surface->shape, nullptr) << mode;
    }
    surface->drawmode = 1;
    ASSERT_TRUE(surface->Pick(above, below, pick));
    ExpectVec(pick.position, 0.2f, 0, 0.2f, 1e-4f);
}
