/*
 * Tests for Surface, the engine's vertex and index container, built on a GLTest fixture that makes
 * a fresh surface before each test and releases it afterwards. A plain-container Reference holds
 * what a surface should contain: per-vertex attributes, with colour and bone values kept as the
 * bytes the arrays store, plus the index list and a flag for each optional array. ExpectHolds
 * compares every count, array presence, array size, index and attribute against it. Rebuild,
 * TakeOver and ReadBack refresh the reference after operations whose results it models only
 * partly. Targeted tests check single rules; the last test runs seeded random operation sequences
 * against the reference.
 */
#include "../math/MathExpect.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "geometry/Surface.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/PhysicsDriver.h"
#include "scene/PickInfo.h"

#include "GLTest.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <random>

using namespace engine;
using engine::test::GLTest;

namespace {

// Each test gets its own empty surface in the member below; a test that swaps it for another must
// leave the member pointing at a live surface so TearDown releases that one.
class SurfaceTest : public GLTest {
protected:
    // The base setup runs before the surface is made; the assertion stops the test at once if
    // Create gives no surface.
    void SetUp() override {
        GLTest::SetUp();
        surface = Surface::Create();
        ASSERT_NE(surface, nullptr);
    }
    // Guards against a null member, so a test that released its surface must also have replaced
    // it.
    void TearDown() override {
        if (surface) surface->Release();
    }
    Surface* surface = nullptr;
};

// Compares a vector one component at a time, each with the same absolute tolerance; the default of
// 1e-6 suits values that involve no arithmetic.
void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// One vertex of the reference: the colour and bone bytes as the arrays store them.
struct RefVertex {
    // Position and normal; the normal stays (0,0,0) unless one was given, matching a surface
    // without a normal array.
    Vec3 p, n;
    // Two texture coordinate sets, indexed 0 and 1 as GetVertexTexCoords takes them.
    Vec2 t[2];
    // Stored colour bytes: red, green and blue are kept inverted (255 minus the level) and alpha
    // is not, so {0,0,0,255} reads back as opaque white (1,1,1,1).
    std::array<int, 4> col = {0, 0, 0, 255};
    // Binormal and tangent, zero when the surface has none.
    Vec3 bi, ta;
    // Bone indices and weight bytes for the four slots; a weight reads back as the byte divided by
    // 255.
    std::array<int, 4> bidx = {0, 0, 0, 0}, bw = {0, 0, 0, 0};
};

// What a surface should hold; the flags say which optional arrays exist.
struct Reference {
    // Vertices in surface order, with indices naming positions in this vector.
    std::vector<RefVertex> v;
    // The index list exactly as the surface stores it, triangle corners in groups of three when
    // drawing triangles.
    std::vector<int> idx;
    // Each flag must equal whether the matching array pointer on the surface is non-null;
    // ExpectHolds checks them one by one.
    bool hasnormals = false, hast[2] = {false, false}, hascol = false, hasbi = false, hasta = false,
         hasbidx = false, hasbw = false;
};

// A colour or weight as AddVertex stores it: rounded half up and clamped.
int Level(float c) {
    // Rounds half up before clamping, e.g. 0.5 gives floor(127.5 + 0.5) = 128, while -1 gives 0
    // and 2 gives 255.
    float x = std::floor(255 * c + 0.5f);
    return int(std::min(255.0f, std::max(0.0f, x)));
}

// Exact comparison: a zero vector is the value that never brings an optional array into being.
bool Zero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Every count, index and attribute of the surface against the reference.
void ExpectHolds(Surface* s, const Reference& r, const std::string& where) {
    // Counts are asserted first so the per-vertex and per-index loops below never read past what
    // the surface holds; a failed assertion leaves this helper only.
    ASSERT_EQ(s->CountVertices(), int(r.v.size())) << where;
    ASSERT_EQ(s->CountIndices(), int(r.idx.size())) << where;
    EXPECT_EQ(s->normals != nullptr, r.hasnormals) << where;
    EXPECT_EQ(s->colors != nullptr, r.hascol) << where;
    EXPECT_EQ(s->texcoords[0] != nullptr, r.hast[0]) << where;
    EXPECT_EQ(s->texcoords[1] != nullptr, r.hast[1]) << where;
    EXPECT_EQ(s->binormals != nullptr, r.hasbi) << where;
    EXPECT_EQ(s->tangents != nullptr, r.hasta) << where;
    EXPECT_EQ(s->boneweights != nullptr, r.hasbw) << where;
    EXPECT_EQ(s->boneindices != nullptr, r.hasbidx) << where;
    // Every optional array that exists must be sized for every vertex, not just for those that set
    // a value.
    for (VertexArray* a : {s->normals, s->colors, s->texcoords[0], s->texcoords[1], s->binormals,
                           s->tangents, s->boneweights, s->boneindices}) {
        if (!a) continue;
        // Bytes per vertex: float arrays take 4 bytes per component and byte arrays 1, so a
        // three-float normal takes 12 and a four-byte colour takes 4.
        int stride = a->components * (a->type == VertexArray::Float ? 4 : 1);
        // The bank must be exactly count times stride, with no spare room held at the end.
        EXPECT_EQ(a->data->GetSize(), stride * int(r.v.size())) << where;
    }
    for (size_t i = 0; i < r.idx.size(); ++i)
        EXPECT_EQ(s->GetIndice(int(i)), r.idx[i]) << where << " idx " << i;
    for (size_t i = 0; i < r.v.size(); ++i) {
        const RefVertex& e = r.v[i];
        const int k = int(i);
        EXPECT_EQ(s->GetVertexPosition(k), e.p) << where << " p " << i;
        // Normals, binormals and tangents may come from the surface's own arithmetic, so they get
        // a tolerance of 2e-4; positions and texture coordinates must match exactly.
        EXPECT_TRUE(test::Near(s->GetVertexNormal(k), e.n, 2e-4f)) << where << " n " << i;
        for (int set = 0; set < 2; ++set)
            EXPECT_EQ(s->GetVertexTexCoords(k, set), e.t[set]) << where << " t " << i;
        Vec4 c = s->GetVertexColor(k);
        // The getter undoes the inversion of the colour channels: a stored red byte of 0 reads as
        // 1, while the alpha byte is read straight.
        EXPECT_EQ(c, Vec4(1 - e.col[0] / 255.0f, 1 - e.col[1] / 255.0f, 1 - e.col[2] / 255.0f,
                          e.col[3] / 255.0f))
            << where << " c " << i;
        EXPECT_TRUE(test::Near(s->GetVertexBinormal(k), e.bi, 2e-4f)) << where << " bi " << i;
        EXPECT_TRUE(test::Near(s->GetVertexTangent(k), e.ta, 2e-4f)) << where << " ta " << i;
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(s->GetVertexBoneIndex(k, slot), e.bidx[slot]) << where;
            // Bone weights read back as byte over 255, so a weight stored as 128 reads about
            // 0.502.
            EXPECT_EQ(s->GetVertexBoneWeight(k, slot), e.bw[slot] / 255.0f) << where;
        }
    }
}

// The surface's box is the box of the reference's positions, exactly.
void ExpectBoxOfPositions(Surface* s, const Reference& r, const std::string& where) {
    // An empty reference has no box to compare; the box of a new, empty surface is checked
    // elsewhere.
    if (r.v.empty()) return;
    // The box starts at the first position rather than at sentinels, so a single vertex gives a
    // zero-size box at that point.
    Vec3 low = r.v[0].p, high = r.v[0].p;
    for (const RefVertex& e : r.v) {
        low = Vec3(std::min(low.x, e.p.x), std::min(low.y, e.p.y), std::min(low.z, e.p.z));
        high = Vec3(std::max(high.x, e.p.x), std::max(high.y, e.p.y), std::max(high.z, e.p.z));
    }
    // Exact equality holds because min and max only pick among stored positions without
    // arithmetic.
    EXPECT_EQ(s->GetAABB().min, low) << where;
    EXPECT_EQ(s->GetAABB().max, high) << where;
}

// Normals and tangents the surface worked out itself are taken over, not predicted.
void TakeOver(Surface* s, Reference& r, bool normals, bool tangents) {
    // The reference copies whatever the surface worked out, so only the values that follow, not
    // the method, are checked afterwards.
    for (size_t i = 0; i < r.v.size(); ++i) {
        if (normals) r.v[i].n = s->GetVertexNormal(int(i));
        if (tangents) {
            r.v[i].bi = s->GetVertexBinormal(int(i));
            r.v[i].ta = s->GetVertexTangent(int(i));
        }
    }
    // Presence flags are taken over too, because the surface decides whether computing normals or
    // tangents creates their arrays.
    if (normals) r.hasnormals = s->normals != nullptr;
    if (tangents) {
        r.hasbi = s->binormals != nullptr;
        r.hasta = s->tangents != nullptr;
    }
}

// The vertices made again from records, as a weld or a split makes them: optional arrays
// only where some record needs one, no tangents, bone data only under a weight.
void Rebuild(Reference& r, const std::vector<RefVertex>& recs) {
    // Indices are taken as they stand; the caller has already remapped them to the positions of
    // the new records.
    Reference n;
    n.idx = r.idx;
    for (const RefVertex& e : recs) {
        RefVertex x;
        x.p = e.p;
        x.n = e.n;
        x.t[0] = e.t[0];
        x.t[1] = e.t[1];
        x.col = e.col;
        // Weld and split drop tangents and binormals, so every rebuilt vertex starts without them
        // and the caller restores any that survive.
        x.bi = Vec3();
        x.ta = Vec3();
        // A slot keeps its bone index only if its weight byte is positive; an index set under a
        // zero weight vanishes, and any positive weight brings both bone arrays.
        for (int k = 0; k < 4; ++k) {
            if (e.bw[k] > 0) {
                x.bw[k] = e.bw[k];
                x.bidx[k] = e.bidx[k];
                n.hasbw = n.hasbidx = true;
            }
        }
        n.v.push_back(x);
    }
    // Each optional array exists only if at least one rebuilt vertex holds a non-default value in
    // it; default colour bytes are {0,0,0,255}.
    for (const RefVertex& x : n.v) {
        if (!Zero(x.n)) n.hasnormals = true;
        if (x.t[0] != Vec2(0, 0)) n.hast[0] = true;
        if (x.t[1] != Vec2(0, 0)) n.hast[1] = true;
        if (x.col != std::array<int, 4>{0, 0, 0, 255}) n.hascol = true;
    }
    r = n;
}

// The reference read whole from a surface, once its indices are seen to name its vertices.
Reference ReadBack(Surface* s) {
    // Only the upper bound is checked here; an index naming no vertex is reported, but the reading
    // goes on.
    for (int k = 0; k < s->CountIndices(); ++k) EXPECT_LT(s->GetIndice(k), s->CountVertices());
    Reference n;
    // Pointer-to-bool conversions: each flag records whether the array exists.
    n.hasnormals = s->normals;
    n.hascol = s->colors;
    n.hast[0] = s->texcoords[0];
    n.hast[1] = s->texcoords[1];
    n.hasbi = s->binormals;
    n.hasta = s->tangents;
    n.hasbidx = s->boneindices;
    n.hasbw = s->boneweights;
    for (int k = 0; k < s->CountIndices(); ++k) n.idx.push_back(s->GetIndice(k));
    for (int i = 0; i < s->CountVertices(); ++i) {
        RefVertex e;
        e.p = s->GetVertexPosition(i);
        e.n = s->GetVertexNormal(i);
        e.t[0] = s->GetVertexTexCoords(i, 0);
        e.t[1] = s->GetVertexTexCoords(i, 1);
        if (s->colors)
            for (int q = 0; q < 4; ++q) e.col[q] = s->colors->data->PeekByte(i * 4 + q);
        e.bi = s->GetVertexBinormal(i);
        e.ta = s->GetVertexTangent(i);
        for (int q = 0; q < 4; ++q) {
            e.bidx[q] = s->GetVertexBoneIndex(i, q);
            // Weights are also read as raw bytes, and as 0 where there is no weight array.
            e.bw[q] = s->boneweights ? s->boneweights->data->PeekByte(i * 4 + q) : 0;
        }
        n.v.push_back(e);
    }
    return n;
}

}  // namespace

// A new surface draws triangles (three vertices per primitive), has no material and has a zero box
// at the origin.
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

// Only the position is given, so the optional arrays stay absent and the colour getter falls back
// to white.
TEST_F(SurfaceTest, OptionalArraysAppearOnlyForValuesOtherThanTheDefault) {
    surface->AddVertex(0, 0, 0);
    EXPECT_NE(surface->positions, nullptr);
    EXPECT_EQ(surface->colors, nullptr);
    EXPECT_EQ(surface->normals, nullptr);
    EXPECT_EQ(surface->GetVertexColor(0), Vec4(1, 1, 1, 1));

    // The arguments run position, normal, first texture set, second texture set, then red, green,
    // blue and alpha; pure red is not the default, so the colour array appears.
    surface->AddVertex(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1);
    ASSERT_NE(surface->colors, nullptr);
    // Vertex 0 was added before the array existed, yet it reads white: the new array is filled
    // with the default for earlier vertices.
    EXPECT_EQ(surface->GetVertexColor(0), Vec4(1, 1, 1, 1));
    EXPECT_EQ(surface->GetVertexColor(1), Vec4(1, 0, 0, 1));

    // A zero normal is the default, so setting it creates no array and the getter still answers
    // zero.
    surface->SetVertexNormal(0, 0, 0, 0);
    EXPECT_EQ(surface->normals, nullptr);
    ExpectVec(surface->GetVertexNormal(0), 0, 0, 0);

    surface->SetVertexBoneWeight(0, 0, 0);
    EXPECT_EQ(surface->boneweights, nullptr);
    surface->SetVertexBoneWeight(0, 1, 0.5f);
    surface->SetVertexBoneWeight(0, 1, 0);  // a weight of 0 stores nothing
    // 0.5 is stored as 128, the rounded byte, and the later zero weight left it as it was.
    EXPECT_NEAR(surface->GetVertexBoneWeight(0, 1), 128 / 255.0f, 1e-6);

    // Setting the second texture set creates only that set's array; the first set stays absent.
    surface->SetVertexTexCoords(1, Vec2(0.25f, 0.75f), 1);
    EXPECT_EQ(surface->texcoords[0], nullptr);
    EXPECT_EQ(surface->GetVertexTexCoords(1, 1), Vec2(0.25f, 0.75f));
    // Vertex 0 never set the second set, so it reads the zero filled in when the array appeared.
    EXPECT_EQ(surface->GetVertexTexCoords(0, 1), Vec2(0, 0));
}

TEST_F(SurfaceTest, ColourBytesAreInvertedAndTruncatedBySetter) {
    surface->AddVertex(0, 0, 0);
    // The setter truncates where AddVertex rounds: 255 - 255 * 0.5 = 127.5 and 255 * 0.5 = 127.5
    // both become 127.
    surface->SetVertexColor(0, 0.5f, 0.5f, 0.5f, 0.5f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(surface->colors->data->PeekByte(k), 127);
    Vec4 c = surface->GetVertexColor(0);
    // The stored colour byte 127 reads back as 1 - 127/255 and the alpha as 127/255, so 0.5 does
    // not survive the round trip exactly.
    EXPECT_FLOAT_EQ(c.x, 1 - 127 / 255.0f);
    EXPECT_FLOAT_EQ(c.w, 127 / 255.0f);
}

// A colour far outside 0..1 (a script's) wraps to a byte; one no int holds, or NaN, stores 0,
// the low byte of the smallest int, in the setter and in AddVertex alike.
TEST_F(SurfaceTest, ColourBytesOfValuesOutsideTheRangeWrap) {
    const float nan = std::nanf("");
    // For each value, the bytes expected from SetVertexColor and from AddVertex, split into the
    // colour channels and alpha.
    const struct {
        float value;
        int setterrgb, setteralpha, addedrgb, addedalpha;
    } cases[] = {
        {-1, 254, 1, 255, 0},  {2, 1, 254, 0, 255},    {1e7f, 0, 0, 0, 255},
        {1e30f, 0, 0, 0, 255}, {-1e30f, 0, 0, 255, 0}, {INFINITY, 0, 0, 0, 255},
        {nan, 0, 0, 0, 0},
    };
    // Worked setter case: -1 gives 255 - 255 * (-1) = 510, whose low byte is 254, and alpha
    // int(-255) has low byte 1; AddVertex clamps instead, giving 255 and 0.
    for (const auto& c : cases) {
        const float v = c.value;
        // Vertex 0 is coloured by the setter and vertex 1 by AddVertex, so bytes 0 to 3 and 4 to 7
        // hold the two encodings side by side.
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
        // A fresh surface per case keeps the two vertices at byte offsets 0 and 4; the last one is
        // left in the member for TearDown to release.
        surface->Release();
        surface = Surface::Create();
    }
}

TEST_F(SurfaceTest, IndicesWidenPastVertex65535AndKeepTheirValues) {
    // 65,537 vertices, so the highest vertex number, 65,536, no longer fits in 16 bits.
    for (int i = 0; i < 65537; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    for (int i : {0, 1, 65535}) surface->AddIndice(i);
    // Indices up to 65,535 still fit two bytes each.
    EXPECT_EQ(surface->bytesperindex, 2);
    surface->AddIndice(65536);
    // The first index above 65,535 widens the whole index array to four bytes, and the loop below
    // checks that the earlier values survived the widening.
    EXPECT_EQ(surface->bytesperindex, 4);
    EXPECT_EQ(surface->CountIndices(), 4);
    const int expected[] = {0, 1, 65535, 65536};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(surface->GetIndice(k), expected[k]);
}

TEST_F(SurfaceTest, MisuseIsReported) {
    // With no vertices even index 0 names nothing, so adding it is refused.
    EXPECT_ENGINE_ERROR(surface->AddIndice(0), "Invalid vertex indice.");
    // Setting an index needs an existing index array; adding one would create it.
    EXPECT_ENGINE_ERROR(surface->SetIndice(0, 0), "Indice array does not exist.");
    // Reading a vertex the position bank does not hold fails at the bank's offset check.
    EXPECT_ENGINE_ERROR(surface->GetVertexPosition(0), "Illegal bank offset.");
    surface->AddVertex(0, 0, 0);
    // Both a negative index and one equal to the vertex count are refused once a vertex exists.
    EXPECT_ENGINE_ERROR(surface->AddIndice(-1), "Invalid vertex indice.");
    EXPECT_ENGINE_ERROR(surface->AddIndice(1), "Invalid vertex indice.");
    EXPECT_ENGINE_ERROR(surface->GetVertexPosition(1), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(surface->SetVertexBoneIndex(1, 0, 3), "Assert failed.");
    // GetIndice without an index array returns 0 and raises nothing.
    EXPECT_EQ(surface->GetIndice(5), 0);  // no index array: 0, silently
}

// Indices so far out that their byte offsets leave int are refused like any other, rather than
// wrapping round to the first vertex's bytes (2^30 * 4 is 2^32).
TEST_F(SurfaceTest, FarIndicesAreRefusedNotWrapped) {
    // Vertex 0 gets every attribute, so each getter and setter below has an array to test its
    // bounds against.
    surface->AddVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f);
    surface->AddVertex(0, 0, 0);
    surface->AddVertex(0, 0, 1);
    surface->AddTriangle(0, 1, 2);
    surface->SetVertexTangent(0, Vec3(1, 0, 0));
    surface->SetVertexBinormal(0, Vec3(0, 0, 1));
    surface->SetVertexBoneIndex(0, 0, 1);
    surface->SetVertexBoneWeight(0, 0, 1);
    // Each of these indices overflows a 32-bit byte offset for some stride: 2^30 at four bytes
    // gives 2^32 and 2^29 at twelve gives 3 * 2^31; the negatives are simply out of range.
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
        EXPECT_ENGINE_ERROR(surface->SetTriangleVertex(i, 0, 1), "Illegal bank offset.");
        EXPECT_ENGINE_ERROR(surface->GetTriangleNormal(i), "Illegal bank offset.");
        // The bone setters are tried with the negative indices only.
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
    // A corner in range is the index at triangle * 3 + corner.
    surface->AddTriangle(2, 1, 0);
    // Triangle 1, corner 2 is index 1 * 3 + 2 = 5, now set to 1.
    surface->SetTriangleVertex(1, 2, 1);
    EXPECT_EQ(surface->GetIndice(5), 1);
    EXPECT_EQ(surface->GetTriangleVertex(1, 0), 2);
    // Index 2 belongs to the first triangle and keeps its 2.
    EXPECT_EQ(surface->GetIndice(2), 2);
}

TEST_F(SurfaceTest, PrimitiveCountsFollowTheDrawMode) {
    for (int i = 0; i < 4; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    // Six indices feed every mode below.
    for (int i : {0, 1, 2, 0, 2, 3}) surface->AddIndice(i);
    struct Case {
        int mode, pervertex, primitives, triangles;
    };
    // Each case gives the draw mode, then vertices per primitive, primitives and triangles: six
    // indices make 2 triangles, 3 lines or 6 points; mode 4 takes 4 per primitive, so 6/4 rounds
    // down to 1, and the unknown mode 7 counts 0 without dividing by zero.
    for (Case c : {Case{1, 3, 2, 2}, Case{2, 2, 3, 0}, Case{3, 1, 6, 0}, Case{4, 4, 1, 0}, Case{7, 0, 0, 0}}) {
        surface->drawmode = c.mode;
        EXPECT_EQ(surface->GetVerticesPerPrimitive(), c.pervertex) << c.mode;
        EXPECT_EQ(surface->CountPrimitives(), c.primitives) << c.mode;
        EXPECT_EQ(surface->CountTriangles(), c.triangles) << c.mode;
    }
    surface->drawmode = 2;
    // A triangle cannot be added while drawing lines; -1 signals the refusal.
    EXPECT_EQ(surface->AddTriangle(0, 1, 2), -1);
}

TEST_F(SurfaceTest, CopyToLeavesOutBoneData) {
    surface->AddVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f);
    surface->AddVertex(4, 5, 6);
    surface->AddVertex(7, 8, 9);
    surface->AddTriangle(0, 1, 2);
    surface->SetVertexBoneIndex(0, 0, 3);
    surface->SetVertexBoneWeight(0, 0, 1);
    // The box is brought up to date before copying, so the copy's box can be checked against the
    // last vertex.
    surface->UpdateAABB();
    Surface* copy = surface->Copy();
    EXPECT_EQ(copy->CountVertices(), 3);
    EXPECT_EQ(copy->CountTriangles(), 1);
    // Bone indices and weights are the only arrays a copy drops.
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
    // The box moves with the positions: min (-0.5, -0.5, -0.5) plus (1, 2, 3) is (0.5, 1.5, 2.5),
    // and the normal is unchanged.
    surface->Translate(1, 2, 3);
    ExpectVec(surface->GetAABB().min, 0.5f, 1.5f, 2.5f);
    ExpectVec(surface->GetVertexNormal(0), 0, 1, 0);
    surface->Scale(2, 2, 2);
    // Scaling carries normals like positions and does not renormalize them, so (0,1,0) scaled by 2
    // becomes (0,2,0).
    ExpectVec(surface->GetVertexNormal(1), 0, 2, 0);
    // The translated (1.5, 2.5, 3.5) doubled is (3, 5, 7).
    ExpectVec(surface->GetVertexPosition(1), 3, 5, 7);
}

TEST_F(SurfaceTest, RotateTurnsPositionsNormalsTangentsAndTheBox) {
    struct Case {
        float pitch, yaw, roll;
    };
    // Single-axis quarter turns plus one mixed turn, in pitch, yaw, roll order.
    const Case cases[] = {{0, 90, 0}, {90, 0, 0}, {0, 0, 90}, {30, 45, 60}};
    const Vec3 points[] = {{2, 0, 0}, {0, 1, 0}, {0, 0, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.roll);
        Surface* s = Surface::Create();
        for (const Vec3& p : points) {
            // Every vertex starts with the same normal, tangent and binormal, so one expected
            // direction per case serves all three.
            int v = s->AddVertex(p.x, p.y, p.z, 0, 0, 1);
            s->SetVertexTangent(v, 1, 0, 0);
            s->SetVertexBinormal(v, 0, 1, 0);
        }
        s->AddTriangle(0, 1, 2);
        s->UpdateAABB();
        s->Rotate(c.pitch, c.yaw, c.roll);
        // The expected results come from Mat4::SetRotation with the same angles and an identity
        // second matrix, so Rotate must agree with that convention.
        Mat4 turn;
        turn.SetRotation(c.pitch, c.yaw, c.roll);
        const Mat4 identity;
        // Sentinels far beyond the points so that the first point becomes both bounds.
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
        // The box is expected to be that of the turned points, not the turned old box.
        ExpectVec(s->GetAABB().min, low.x, low.y, low.z, 1e-5f);
        ExpectVec(s->GetAABB().max, high.x, high.y, high.z, 1e-5f);
        // A turn keeps the winding: the triangle still faces along its turned normal.
        EXPECT_EQ(s->GetTriangleVertex(0, 1), 1);
        s->Release();
    }
    // Rotating a surface with no vertices must not create any.
    surface->Rotate(0, 90, 0);
    EXPECT_EQ(surface->CountVertices(), 0);
    EXPECT_EQ(surface->CountIndices(), 0);
}

TEST_F(SurfaceTest, AddAppendsShiftedIndices) {
    Surface* destination = Surface::Create();
    // The destination already holds ten vertices, so added indices must be shifted by ten.
    for (int i = 0; i < 10; ++i) destination->AddVertex(0, 0, static_cast<float>(i));
    for (int i = 0; i < 3; ++i) surface->AddVertex(static_cast<float>(i), 0, 0);
    surface->AddTriangle(0, 1, 2);
    Mat4 m;
    // A translation by one along y carries source vertex 1 at (1,0,0) to destination vertex 11 at
    // (1,1,0).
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
    // The three corners make a slope that is neither axis-aligned nor flat, so an uneven scale
    // changes the angle of its face.
    surface->AddVertex(1, 0, 0);
    surface->AddVertex(0, 1, 1);
    surface->AddTriangle(0, 1, 2);
    const Vec3 own = surface->GetTriangleNormal(0);
    // Each vertex normal is set to the face normal, so correctly carried normals must stay
    // parallel to the face normal after the transform.
    for (int v = 0; v < 3; ++v) surface->SetVertexNormal(v, own);
    Mat4 turned;
    turned.SetRotation(0, 0, 30);
    Mat4 flattened;
    // Scales y by a quarter: the third corner moves to (0, 0.25, 1), so a normal carried like a
    // position would no longer be square to the face.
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
    // Each case adds the same source into a fresh destination, so the triangle and its vertices
    // are always triangle 0 and vertices 0 to 2.
    for (const auto& c : cases) {
        Surface* destination = Surface::Create();
        surface->Add(destination, c.m);
        const Vec3 face = destination->GetTriangleNormal(0);
        for (int v = 0; v < 3; ++v) {
            // A dot product above 0.9999 asks that each vertex normal point almost exactly along
            // the face normal, same side included.
            EXPECT_GT(destination->GetVertexNormal(v).Dot(face), 0.9999f)
                << c.name << ", vertex " << v;
        }
        destination->Release();
    }
}

// Geometry added through a mirroring matrix keeps the front of each triangle facing out, the way
// its normals point; lines keep their order.
TEST_F(SurfaceTest, AddThroughAMirrorKeepsTheTrianglesFacingOut) {
    // A unit right triangle in the xy plane whose vertex normals all point along +z.
    for (int i = 0; i < 3; ++i) surface->AddVertex(float(i == 1), float(i == 2), 0, 0, 0, 1);
    surface->AddTriangle(0, 1, 2);
    const Vec3 front = surface->GetTriangleNormal(0);
    // Identity, single mirrors along x and z, a full mirror, and two mirrors that cancel into a
    // half turn.
    const Vec3 scales[] = {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}};
    for (const Vec3& scale : scales) {
        Surface* destination = Surface::Create();
        Mat4 m;
        m.i.x = scale.x;
        m.j.y = scale.y;
        m.k.z = scale.z;
        surface->Add(destination, m);
        // For a diagonal matrix of plus and minus ones, the normal's new direction is the normal
        // with each component multiplied by the scale.
        const Vec3 carried(front.x * scale.x, front.y * scale.y, front.z * scale.z);
        // The face normal follows the carried direction only if an odd number of mirrors also
        // reversed the triangle's winding.
        EXPECT_GT(destination->GetTriangleNormal(0).Dot(carried), 0.99f)
            << scale.x << " " << scale.y << " " << scale.z;
        EXPECT_GT(destination->GetVertexNormal(0).Dot(carried), 0.99f);
        destination->Release();
    }
    Surface* lines = Surface::Create();
    // Lines have no faces, so a mirror must leave their index order alone.
    lines->drawmode = Surface::Lines;
    for (int i = 0; i < 3; ++i) lines->AddVertex(float(i), 0, 0);
    for (int index : {0, 1, 2}) lines->AddIndice(index);
    Surface* destination = Surface::Create();
    destination->drawmode = Surface::Lines;
    Mat4 mirror;
    mirror.i.x = -1;
    lines->Add(destination, mirror);
    // Index 0 stays 0 and indices 1 and 2 stay in place; no corner swap was applied.
    EXPECT_EQ(destination->GetIndice(1), 1);
    EXPECT_EQ(destination->GetIndice(2), 2);
    destination->Release();
    lines->Release();
}

// A surface moved in place through a mirroring matrix keeps the front of each triangle facing
// out, as geometry added through one does.
TEST_F(SurfaceTest, TransformThroughAMirrorKeepsTheTrianglesFacingOut) {
    // Mirrors along one, two and three axes, and one that also stretches y by 2, moved in place
    // through Scale.
    const Vec3 scales[] = {{1, 1, 1}, {-1, 1, 1}, {1, -2, 1}, {-1, -1, -1}, {-1, -1, 1}};
    for (const Vec3& scale : scales) {
        Surface* moved = Surface::Create();
        for (int i = 0; i < 6; ++i) {
            // Two parallel triangles at z = 0 and z = 1 test that the winding fix reaches every
            // triangle, not just the first.
            moved->AddVertex(float(i % 3 == 1), float(i % 3 == 2), float(i / 3), 0, 0, 1);
        }
        moved->AddTriangle(0, 1, 2);
        moved->AddTriangle(3, 4, 5);
        moved->Scale(scale.x, scale.y, scale.z);
        for (int t = 0; t < 2; ++t) {
            // The normal is normalized because the stretch by 2 may have lengthened it.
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
    // 150 by 150 gives 22,500 vertices and 2 * 149 * 149 = 44,402 triangles; unwelding gives
    // 133,206 vertices, well past 65,535.
    const int side = 150;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) surface->AddVertex(static_cast<float>(x), 0, static_cast<float>(z));
    }
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            int v = z * side + x;
            // Both triangles of each cell are wound the same way so their face normals point the
            // same way.
            surface->AddTriangle(v, v + side, v + 1);
            surface->AddTriangle(v + 1, v + side, v + side + 1);
        }
    }
    int triangles = surface->CountTriangles();
    // 21,845 is 65,535 / 3, the most triangles whose split corners all fit 16-bit indices.
    ASSERT_GT(triangles, 21845);
    std::vector<Vec3> corners;
    // Corner positions are recorded before the split so each new vertex can be checked against the
    // corner it came from.
    for (int t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) corners.push_back(surface->GetVertexPosition(surface->GetTriangleVertex(t, k)));
    }
    surface->UnweldVertices();
    // Unwelding gives every triangle corner its own vertex, three per triangle.
    ASSERT_EQ(surface->CountVertices(), triangles * 3);
    EXPECT_EQ(surface->bytesperindex, 4);
    // Every 997th triangle is sampled, which spreads checks across the grid, past the 16-bit
    // boundary.
    for (int t = 0; t < triangles; t += 997) {
        for (int k = 0; k < 3; ++k) {
            // After the split, corner k of triangle t is vertex t * 3 + k.
            ASSERT_EQ(surface->GetTriangleVertex(t, k), t * 3 + k);
            EXPECT_EQ(surface->GetVertexPosition(t * 3 + k), corners[t * 3 + k]);
        }
    }
    // Unwelded corners take their triangle's face normal; with this winding on the flat y = 0 grid
    // that is (0,1,0).
    ExpectVec(surface->GetVertexNormal(triangles * 3 - 1), 0, 1, 0);
}

// Projections read each position in the space of the matrix given, and write only the set asked.
TEST_F(SurfaceTest, MapTexCoordsProjectsIntoTheMatrixSpace) {
    const Vec3 points[] = {{3, 4, 0}, {-2, 1, 5}, {0.5f, -6, 2}};
    Mat4 moved;
    // A pure move by (1,2,3) shows that positions are read relative to the matrix, i.e. with its
    // translation taken off.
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
             // Mode 3 maps the normalized position to u = x/2 + 0.5 and v = 1.5 - y/2.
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
            // The first set holds (0.25v, 0.5) and the second (0.125v, 0.75), so a write to the
            // wrong set shows up below.
            s->AddVertex(points[v].x, points[v].y, points[v].z, 0, 0, 1, 0.25f * v, 0.5f,
                         0.125f * v, 0.75f);
        }
        s->AddTriangle(0, 1, 2);
        // The last argument picks the second set as the one to write.
        s->MapTexCoords(c.mode, c.m, c.scaleu, c.scalev, 1);
        // Mapping must not split or add vertices.
        ASSERT_EQ(s->CountVertices(), 3);
        for (int v = 0; v < 3; ++v) {
            const Vec2 want = c.expected(points[v], Vec2(0.125f * v, 0.75f));
            const Vec2 got = s->GetVertexTexCoords(v, 1);
            EXPECT_NEAR(got.x, want.x, 1e-5f) << v;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << v;
            // The first set must come through every mode unchanged.
            EXPECT_EQ(s->GetVertexTexCoords(v, 0), Vec2(0.25f * v, 0.5f)) << v;
        }
        s->Release();
    }
}

// Only triangles can be picked: lines, points or no triangles at all give no shape and no hit.
TEST_F(SurfaceTest, PicksNeedTriangles) {
    // Picking goes through the current physics driver, so one must exist.
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    const Vec3 above(0.2f, 5, 0.2f), below(0.2f, -5, 0.2f);
    PickInfo pick;
    // Nothing to hit on an empty surface.
    EXPECT_FALSE(surface->Pick(above, below, pick));
    surface->AddVertex(-1, 0, -1);
    surface->AddVertex(-1, 0, 1);
    surface->AddVertex(1, 0, 0);
    // Vertices without indices form no triangles, so still no hit.
    EXPECT_FALSE(surface->Pick(above, below, pick));
    surface->AddTriangle(0, 1, 2);
    // Modes 2 and 3 draw lines and points; picking neither builds a collision shape nor reports a
    // hit.
    for (int mode : {2, 3}) {
        surface->drawmode = mode;
        EXPECT_FALSE(surface->Pick(above, below, pick)) << mode;
        EXPECT_EQ(surface->shape, nullptr) << mode;
    }
    surface->drawmode = 1;
    // The segment drops through y = 0 at (0.2, 0.2), inside the triangle whose z range at x = 0.2
    // runs from -0.4 to 0.4.
    ASSERT_TRUE(surface->Pick(above, below, pick));
    ExpectVec(pick.position, 0.2f, 0, 0.2f, 1e-4f);
}

// Long random runs of the surface's operations, error paths included, each followed by a
// comparison of every array, count and index with a reference kept in plain containers.
TEST_F(SurfaceTest, RandomSequencesMatchAReference) {
    // Thirty fixed seeds make each run repeatable, so a failure's seed and step in the message can
    // be replayed.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        // Uniform integer in 0..n-1.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // Small, exact values including 0 and negatives, so defaults, exact welds and mirrors come
        // up often.
        static const float vals[] = {0, 1, -1, 0.5f, 2, -0.25f, 3, 0.125f};
        auto val = [&] { return vals[pick(8)]; };
        auto any = [&] { return std::uniform_real_distribution<float>(-4, 4)(rng); };
        // Colour levels whose bytes are easy to predict, 0 and 1 included.
        static const float cvals[] = {0, 1, 0.5f, 0.25f, 0.2f};
        auto cval = [&] { return cvals[pick(5)]; };
        // A vector array appears with its first non-zero value and then takes every value.
        auto keep = [](bool& has, Vec3& slot, const Vec3& v) {
            // Matches the surface's rule: a zero value neither creates the array nor changes the
            // reference while the array is absent.
            if (!Zero(v) || has) {
                has = true;
                slot = v;
            }
        };
        Surface* s = Surface::Create();
        Reference r;
        std::string log;
        // 800 steps per seed, with a full comparison after each one.
        for (int step = 0; step < 800; ++step) {
            const int nv = int(r.v.size());
            // Operations 0 to 28; AddVertex takes three of them so the surface keeps growing.
            const int op = pick(29);
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                " op " + std::to_string(op);
            try {
                switch (op) {
                    case 0:
                    case 1:
                    case 2: {
                        RefVertex e;
                        e.p = Vec3(any(), any(), any());
                        // Normal half the time, the first set a third, the second set a quarter
                        // and a colour a third, so arrays appear at different points in the run.
                        bool nz = pick(2), t0 = pick(3) == 0, t1 = pick(4) == 0, cz = pick(3) == 0;
                        if (nz) e.n = Vec3(val(), val(), val());
                        if (t0) e.t[0] = Vec2(val(), val());
                        if (t1) e.t[1] = Vec2(val(), val());
                        Vec4 c(1, 1, 1, 1);
                        if (cz) c = Vec4(cval(), cval(), cval(), cval());
                        s->AddVertex(e.p.x, e.p.y, e.p.z, e.n.x, e.n.y, e.n.z, e.t[0].x, e.t[0].y,
                                     e.t[1].x, e.t[1].y, c.x, c.y, c.z, c.w);
                        if (!Zero(e.n)) r.hasnormals = true;
                        if (e.t[0] != Vec2(0, 0)) r.hast[0] = true;
                        if (e.t[1] != Vec2(0, 0)) r.hast[1] = true;
                        // Only a colour other than opaque white creates the colour array.
                        if (c != Vec4(1, 1, 1, 1)) r.hascol = true;
                        // AddVertex rounds each channel and inverts red, green and blue, e.g. 0.5
                        // gives 255 - 128 = 127 and an alpha of 128.
                        e.col = {255 - Level(c.x), 255 - Level(c.y), 255 - Level(c.z), Level(c.w)};
                        r.v.push_back(e);
                        break;
                    }
                    case 3:
                    case 4: {
                        if (nv == 0) break;
                        // Corners may repeat, so degenerate triangles get added too.
                        int a = pick(nv), b = pick(nv), c = pick(nv);
                        s->AddTriangle(a, b, c);
                        r.idx.insert(r.idx.end(), {a, b, c});
                        break;
                    }
                    case 5: {
                        // Either -1 to -3 or one of the three values at or past the vertex count,
                        // each of which must be refused.
                        int bad = pick(2) ? -1 - pick(3) : nv + pick(3);
                        bool threw = false;
                        try {
                            s->AddIndice(bad);
                        } catch (const DebugError&) {
                            threw = true;
                        }
                        // The refusal must leave the index array as it was; the valid index added
                        // next checks the count still lines up.
                        EXPECT_TRUE(threw) << where;
                        if (nv > 0) {
                            int a = pick(nv);
                            s->AddIndice(a);
                            r.idx.push_back(a);
                        }
                        break;
                    }
                    case 6: {
                        if (nv == 0) break;
                        int i = pick(nv);
                        Vec3 p(any(), any(), any());
                        s->SetVertexPosition(i, p);
                        r.v[i].p = p;
                        break;
                    }
                    case 7: {
                        if (nv == 0) break;
                        int i = pick(nv);
                        // A third of the time the zero normal, to test that it neither creates nor
                        // skips writing once the array exists.
                        Vec3 n = pick(3) ? Vec3(val(), val(), val()) : Vec3();
                        s->SetVertexNormal(i, n);
                        keep(r.hasnormals, r.v[i].n, n);
                        break;
                    }
                    case 8: {
                        if (nv == 0) break;
                        int i = pick(nv), set = pick(2);
                        Vec2 t = pick(3) ? Vec2(val(), val()) : Vec2();
                        s->SetVertexTexCoords(i, t, set);
                        // Texture sets follow the same appear-then-write rule as the vectors, one
                        // flag per set.
                        if (t != Vec2(0, 0) || r.hast[set]) {
                            r.hast[set] = true;
                            r.v[i].t[set] = t;
                        }
                        break;
                    }
                    case 9: {
                        if (nv == 0) break;
                        int i = pick(nv);
                        Vec4 c = pick(3) ? Vec4(cval(), cval(), cval(), cval()) : Vec4(1, 1, 1, 1);
                        s->SetVertexColor(i, c);
                        if (c != Vec4(1, 1, 1, 1) || r.hascol) {
                            r.hascol = true;
                            // The setter's encoding: truncate, then keep the low byte, so 0.5
                            // gives int(127.5) = 127 for every channel.
                            r.v[i].col = {int(255 - 255 * c.x) & 255, int(255 - 255 * c.y) & 255,
                                          int(255 - 255 * c.z) & 255, int(255 * c.w) & 255};
                        }
                        break;
                    }
                    case 10: {
                        if (nv == 0) break;
                        int i = pick(nv);
                        Vec3 b = pick(3) ? Vec3(val(), val(), val()) : Vec3();
                        if (pick(2)) {
                            s->SetVertexBinormal(i, b);
                            keep(r.hasbi, r.v[i].bi, b);
                        } else {
                            s->SetVertexTangent(i, b);
                            keep(r.hasta, r.v[i].ta, b);
                        }
                        break;
                    }
                    case 11: {
                        if (nv == 0) break;
                        int i = pick(nv), slot = pick(4);
                        if (pick(2)) {
                            // Bones from -20 to 279; any call brings the index array, and the
                            // stored byte is the index clamped to 0..255.
                            int bone = pick(300) - 20;
                            s->SetVertexBoneIndex(i, slot, bone);
                            r.hasbidx = true;
                            r.v[i].bidx[slot] = std::clamp(bone, 0, 255);
                        } else {
                            float w = pick(3) ? cval() : 0;
                            s->SetVertexBoneWeight(i, slot, w);
                            // Only a positive weight is written; a zero weight neither creates the
                            // array nor clears an existing byte.
                            if (w > 0) {
                                r.hasbw = true;
                                r.v[i].bw[slot] = Level(w);
                            }
                        }
                        break;
                    }
                    case 12: {
                        // Needs an existing index and a vertex to point it at.
                        if (r.idx.empty() || nv == 0) break;
                        int i = pick(int(r.idx.size())), v = pick(nv);
                        s->SetIndice(i, v);
                        r.idx[i] = v;
                        break;
                    }
                    case 13: {
                        // The box is checked only after it has been brought up to date, since
                        // other operations need not keep it current.
                        s->UpdateAABB();
                        ExpectBoxOfPositions(s, r, where);
                        break;
                    }
                    case 14: {
                        // A turn, a scale that may mirror, and a move; a mirror turns the
                        // triangles.
                        Mat4 m;
                        // Angles spread across -160 to 160 degrees.
                        m.SetRotation(any() * 40, any() * 40, any() * 40);
                        float sc[3] = {val(), val(), val()};
                        // A zero scale would flatten an axis, so it is replaced by 1; -1 and -0.25
                        // still mirror.
                        for (float& x : sc)
                            if (x == 0) x = 1;
                        m.i = m.i * sc[0];
                        m.j = m.j * sc[1];
                        m.k = m.k * sc[2];
                        // Clears the w of the axis rows so that only the move row carries
                        // translation.
                        m.i.w = m.j.w = m.k.w = 0;
                        m.t = Vec4(any(), any(), any(), 1);
                        s->Transform(m);
                        const Mat4 id;
                        for (auto& e : r.v) {
                            e.p = Transform::Point(e.p, m, id);
                            // Vectors are carried only where the surface has the array; absent
                            // arrays stay zero.
                            if (r.hasnormals) e.n = Transform::Vector(e.n, m, id);
                            if (r.hasbi) e.bi = Transform::Vector(e.bi, m, id);
                            if (r.hasta) e.ta = Transform::Vector(e.ta, m, id);
                        }
                        // A mirror in triangle mode swaps corners 1 and 2 of every complete
                        // triangle; trailing indices that form no triangle keep their place.
                        if (m.GetDeterminant() < 0 && s->drawmode == 1) {
                            for (size_t k = 0; k + 2 < r.idx.size(); k += 3)
                                std::swap(r.idx[k + 1], r.idx[k + 2]);
                        }
                        // Transform must update the box itself, as no UpdateAABB precedes this
                        // check.
                        ExpectBoxOfPositions(s, r, where);
                        break;
                    }
                    case 15: {
                        // An exact weld: equal records merge, in order of first use.
                        if (r.idx.empty()) {
                            s->WeldVertices(0);
                            break;
                        }
                        s->WeldVertices(0);
                        // The merge key holds every attribute except binormal and tangent, so only
                        // vertices equal in all of them merge.
                        auto key = [&](const RefVertex& e) {
                            std::vector<float> k = {e.p.x, e.p.y,    e.p.z,    e.n.x,    e.n.y,
                                                    e.n.z, e.t[0].x, e.t[0].y, e.t[1].x, e.t[1].y};
                            for (int q = 0; q < 4; ++q) k.push_back(float(e.col[q]));
                            for (int q = 0; q < 4; ++q) {
                                k.push_back(float(e.bidx[q]));
                                k.push_back(float(e.bw[q]));
                            }
                            return k;
                        };
                        std::map<std::vector<float>, int> groups;
                        std::vector<RefVertex> recs;
                        std::vector<std::vector<RefVertex>> lists;
                        // Walking indices in order numbers each group by first use and rewrites
                        // each index to its group; vertices no index names are dropped.
                        for (int& ix : r.idx) {
                            const RefVertex& e = r.v[ix];
                            auto [it, added] = groups.try_emplace(key(e), int(recs.size()));
                            if (added) {
                                recs.push_back(e);
                                lists.emplace_back();
                            }
                            lists[it->second].push_back(e);
                            ix = it->second;
                        }
                        // Each record becomes the average of its group's positions, normals and
                        // texture sets.
                        for (size_t g = 0; g < recs.size(); ++g) {
                            Vec3 p, n;
                            Vec2 t0, t1;
                            for (const RefVertex& e : lists[g]) {
                                p += e.p;
                                n += e.n;
                                t0 += e.t[0];
                                t1 += e.t[1];
                            }
                            float c = float(lists[g].size());
                            recs[g].p = p / c;
                            recs[g].n = n / c;
                            t0 /= c;
                            t1 /= c;
                            recs[g].t[0] = t0;
                            recs[g].t[1] = t1;
                        }
                        Rebuild(r, recs);
                        // Tangents are not predicted; their new values and arrays come from the
                        // surface.
                        TakeOver(s, r, false, true);
                        break;
                    }
                    case 16: {
                        // Without triangles there is nothing to split and the reference stays as
                        // it is.
                        if (s->CountTriangles() == 0) {
                            s->UnweldVertices();
                            break;
                        }
                        s->UnweldVertices();
                        std::vector<RefVertex> recs;
                        // Only indices that complete a triangle get a face normal; trailing ones
                        // keep their vertex's normal.
                        const int tris = int(r.idx.size()) / 3;
                        for (size_t k = 0; k < r.idx.size(); ++k) {
                            RefVertex e = r.v[r.idx[k]];
                            if (int(k) < tris * 3) e.n = Vec3();  // face normal, synced below
                            recs.push_back(e);
                            // After the split each index names its own new vertex.
                            r.idx[k] = int(k);
                        }
                        Rebuild(r, recs);
                        // The face normals are the surface's own sums.
                        for (int t = 0; t < tris; ++t) {
                            for (int c = 0; c < 3; ++c)
                                r.v[t * 3 + c].n = s->GetVertexNormal(t * 3 + c);
                        }
                        // Whether a normal array exists afterwards is also the surface's choice.
                        r.hasnormals = s->normals != nullptr;
                        break;
                    }
                    case 17: {
                        // Normals and tangents are both recomputed and taken over without being
                        // predicted.
                        s->UpdateNormals(false);
                        TakeOver(s, r, true, true);
                        break;
                    }
                    case 18: {
                        // With no indices there is nothing to expand.
                        if (r.idx.empty()) {
                            s->ExpandIndices();
                            break;
                        }
                        s->ExpandIndices();
                        std::vector<RefVertex> recs;
                        for (size_t k = 0; k < r.idx.size(); ++k) {
                            RefVertex e = r.v[r.idx[k]];
                            // Expansion drops bone weights, so Rebuild also drops the bone indices
                            // under them.
                            e.bw = {0, 0, 0, 0};
                            recs.push_back(e);
                            r.idx[k] = int(k);
                        }
                        Rebuild(r, recs);
                        // Unlike a weld, expanding keeps binormals and tangents, so they are put
                        // back after Rebuild cleared them, with the arrays present only if some
                        // kept value is non-zero.
                        for (size_t k = 0; k < recs.size(); ++k) {
                            r.v[k].bi = recs[k].bi;
                            r.v[k].ta = recs[k].ta;
                            if (!Zero(recs[k].bi)) r.hasbi = true;
                            if (!Zero(recs[k].ta)) r.hasta = true;
                        }
                        break;
                    }
                    case 19: {
                        Surface* c = s->Copy();
                        // A copy matches the reference with every bone index and weight removed.
                        Reference rc = r;
                        rc.hasbidx = rc.hasbw = false;
                        for (auto& e : rc.v) e.bidx = e.bw = {0, 0, 0, 0};
                        ExpectHolds(c, rc, where + " copy");
                        c->Release();
                        break;
                    }
                    case 20: {
                        // One time in six, so the surface is seldom emptied and can grow large.
                        if (pick(6) == 0) {
                            s->ReleaseArrays();
                            r = Reference();
                        }
                        break;
                    }
                    case 21: {
                        s->UpdateTangentsAndBinormals();
                        TakeOver(s, r, false, true);
                        break;
                    }
                    case 22: {
                        // In triangle mode the flip reverses each complete triangle by swapping
                        // its first and last corners.
                        s->FlipNormals();
                        if (s->drawmode == 1)
                            for (size_t k = 0; k + 2 < r.idx.size(); k += 3)
                                std::swap(r.idx[k], r.idx[k + 2]);
                        // Every normal is negated; a zero normal stays zero, since -0 compares
                        // equal to 0.
                        for (auto& e : r.v) e.n = -e.n;
                        break;
                    }
                    case 24:
                        // Any of modes 1 to 4, then back to triangles half the time, so triangles
                        // hold about five steps in eight.
                        s->drawmode = 1 + pick(4);
                        if (pick(2)) s->drawmode = 1;
                        break;
                    case 25: {
                        static const float angles[] = {0, 45, 180, 90};
                        // Smoothed normals depend on the tolerance and angle given, so the whole
                        // surface is read back rather than predicted.
                        s->UpdateNormals(true, 0.01f, angles[pick(4)]);
                        r = ReadBack(s);
                        break;
                    }
                    case 26: {
                        Mat4 m;
                        m.SetRotation(any() * 40, any() * 40, any() * 40);
                        // Modes 0 to 5, unknown ones included, written to a random set; the result
                        // is read back.
                        s->MapTexCoords(pick(6), m, 1, 2, pick(2));
                        r = ReadBack(s);
                        break;
                    }
                    case 27: {
                        Surface* d = Surface::Create();
                        // Zero to two vertices already in the destination test the index shift.
                        const int base = pick(3);
                        for (int k = 0; k < base; ++k) d->AddVertex(1, 2, 3);
                        Mat4 m;
                        m.SetRotation(any() * 40, any() * 40, any() * 40);
                        // val() may be 0 or negative, flattening or mirroring x; the checks then
                        // ask only that normals and tangents stay finite.
                        m.i = m.i * val();
                        m.i.w = 0;
                        m.t = Vec4(any(), any(), any(), 1);
                        s->Add(d, m);
                        ASSERT_EQ(d->CountVertices(), base + nv) << where;
                        ASSERT_EQ(d->CountIndices(), int(r.idx.size())) << where;
                        const Mat4 id;
                        for (int i = 0; i < nv; ++i) {
                            EXPECT_EQ(d->GetVertexPosition(base + i),
                                      Transform::Point(r.v[i].p, m, id))
                                << where;
                            EXPECT_EQ(d->GetVertexTexCoords(base + i, 1), r.v[i].t[1]) << where;
                            EXPECT_EQ(d->GetVertexColor(base + i), s->GetVertexColor(i)) << where;
                            EXPECT_TRUE(d->GetVertexNormal(base + i).IsFinite()) << where;
                            EXPECT_TRUE(d->GetVertexTangent(base + i).IsFinite()) << where;
                        }
                        // A negative determinant reverses the winding of each complete triangle as
                        // it is added.
                        const bool turn = s->drawmode == 1 && m.GetDeterminant() < 0;
                        for (size_t k = 0; k < r.idx.size(); ++k) {
                            size_t j = k;
                            // In a complete turned triangle offset 1 reads source offset 2 and
                            // offset 2 reads offset 1, e.g. k = 4 gives j = 4 - 1 + 3 - 1 = 5;
                            // trailing indices keep their order.
                            if (turn && k + 2 - k % 3 < r.idx.size() && k % 3)
                                j = k - k % 3 + 3 - k % 3;
                            EXPECT_EQ(d->GetIndice(int(k)), base + r.idx[j]) << where << " k " << k;
                        }
                        d->Release();
                        break;
                    }
                    case 28: {
                        // Picks are tried only when the current mode gives triangles.
                        if (s->CountTriangles() == 0) break;
                        // Both ends of the segment lie within -8..8 on each axis.
                        Vec3 a(any() * 2, any() * 2, any() * 2), b(any() * 2, any() * 2, any() * 2);
                        PickInfo info;
                        bool got = s->Pick(a, b, info);
                        // Against every triangle crossed in double, from either side; a crossing
                        // near an edge or a grazing one decides nothing.
                        double best = 2, ambiguous = false;
                        const double len = (b - a).Length();
                        for (int t = 0; t < s->CountTriangles(); ++t) {
                            Vec3 P[3];
                            // Corner positions come from the reference, which must already match
                            // the surface.
                            for (int c = 0; c < 3; ++c) P[c] = r.v[r.idx[t * 3 + c]].p;
                            double e1[3] = {P[1].x - P[0].x, P[1].y - P[0].y, P[1].z - P[0].z};
                            double e2[3] = {P[2].x - P[0].x, P[2].y - P[0].y, P[2].z - P[0].z};
                            double D[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
                            double T[3] = {a.x - P[0].x, a.y - P[0].y, a.z - P[0].z};
                            auto cross = [](const double* x, const double* y, double* o) {
                                o[0] = x[1] * y[2] - x[2] * y[1];
                                o[1] = x[2] * y[0] - x[0] * y[2];
                                o[2] = x[0] * y[1] - x[1] * y[0];
                            };
                            auto dot = [](const double* x, const double* y) {
                                return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
                            };
                            double pv[3], qv[3], n[3];
                            cross(D, e2, pv);
                            cross(e1, e2, n);
                            double nl = std::sqrt(dot(n, n));
                            // Near-zero cross product: a degenerate triangle that nothing should
                            // hit.
                            if (nl < 1e-4) continue;
                            double det = dot(e1, pv);
                            // det equals minus the segment direction dotted with the face normal,
                            // so this test asks that the segment meet the plane with a cosine
                            // above 0.01.
                            if (std::fabs(det) < 1e-2 * nl * len) {
                                ambiguous = true;
                                continue;
                            }
                            // u and v are the crossing's barycentric weights and tt its fraction
                            // along the segment from a to b.
                            double u = dot(T, pv) / det;
                            cross(T, e1, qv);
                            double v = dot(D, qv) / det, tt = dot(e2, qv) / det;
                            const double m = 1e-3;
                            // Inside within a margin of 1e-3 on every bound.
                            bool in =
                                u >= -m && v >= -m && u + v <= 1 + m && tt >= -m && tt <= 1 + m;
                            bool strict =
                                u >= m && v >= m && u + v <= 1 - m && tt >= m && tt <= 1 - m;
                            // A crossing between the loose and strict bounds lies too near an edge
                            // or an end for float and double to agree, so the whole pick is left
                            // undecided.
                            if (in && !strict) ambiguous = true;
                            if (strict) best = std::min(best, tt);
                        }
                        // Any undecided triangle skips the comparison for this step.
                        if (ambiguous) break;
                        // The pick must hit exactly when some triangle is crossed cleanly within
                        // the segment.
                        EXPECT_EQ(got, best <= 1) << where;
                        break;
                    }
                    case 23: {
                        // Which vertices a tolerant weld merges is its own choice: only the indices
                        // are held to name vertices.
                        s->WeldVertices(0.3f);
                        r = ReadBack(s);
                        break;
                    }
                }
            } catch (const DebugError& e) {
                // Every operation, refused indices aside, must run without an engine error; one
                // ends the whole test, later seeds included.
                ADD_FAILURE() << where << " threw " << e.what();
                s->Release();
                return;
            }
            // A full comparison after every step pins a divergence to the step that caused it.
            ExpectHolds(s, r, where);
            // Stopping at the first failure keeps one divergence from flooding the output with
            // follow-on mismatches.
            if (HasFailure()) {
                s->Release();
                return;
            }
        }
        s->Release();
    }
}
