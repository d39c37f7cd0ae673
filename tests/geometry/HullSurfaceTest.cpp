/*
 * Checks how a convex hull turns its faces into render surfaces through the test's graphics
 * driver. Each face gets its own fanned surface, and the hull gathers the shown faces into one
 * solid surface and draws its edges in a line surface. On request, the hull also groups shown
 * faces by material into shared surfaces. Faces record where their vertices start in the solid and
 * material surfaces, and the tests use those offsets to check that vertex moves, attribute changes
 * and texture updates reach every copy. BuildSurfaces needs the hull's graphicsdriver set first,
 * and BuildMaterialSurfaces needs surfaces already built.
 */
#include "geometry/ConvexHull.h"
#include "geometry/Edge.h"
#include "geometry/Face.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "math/Mat4.h"
#include "scene/PickInfo.h"

#include "GLTest.h"
#include "../math/MathExpect.h"

#include <utility>
#include <vector>

namespace engine {
namespace {

using test::GLTest;
using test::Near;

// Releases the object at the end of the scope.
template <class T>
struct Ref {
    // Takes over the one reference the caller already holds; it adds none of its own.
    explicit Ref(T* p) : object(p) {}
    ~Ref() {
        // The null check lets a test release the object early and set object to nullptr, so the
        // destructor does not release it a second time.
        if (object) object->Release();
    }
    // Copying is deleted so two Refs never release the same reference.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }
    // Left public so a test can release early and clear it, as the lightmap and picking tests do.
    T* object;
};

// Wraps MakeTranslation so a test can pass the owner's placement inline; the texture tests use it
// to place the hull in world space.
Mat4 Translation(float x, float y, float z) {
    Mat4 m;
    m.MakeTranslation(x, y, z);
    return m;
}

// Lifts both 2D values to 3D with z = 0, so the tolerance applies only to x and y.
testing::AssertionResult Near2(const Vec2& a, const Vec2& b, float tolerance = 1e-5f) {
    return Near(Vec3(a.x, a.y, 0), Vec3(b.x, b.y, 0), tolerance);
}

class HullSurfaceTest : public GLTest {
protected:
    // A unit box hull with surfaces, given the test's graphics driver.
    ConvexHull* BuiltBox(const Mat4& matrix = Mat4()) {
        // The driver is set before BuildSurfaces because the build fails an assertion without it.
        // The caller owns the returned reference.
        ConvexHull* hull = ConvexHull::Box(1, 1, 1);
        hull->graphicsdriver = driver;
        hull->BuildSurfaces(matrix);
        return hull;
    }
    // The face whose outward normal is this one.
    static Face* FaceFacing(ConvexHull* hull, const Vec3& normal) {
        // Returns the first face whose plane normal is within the default tolerance, or nullptr
        // when none matches.
        for (Face* face : hull->faces) {
            if (Near(face->plane.GetNormal(), normal)) return face;
        }
        return nullptr;
    }
};

TEST_F(HullSurfaceTest, BoxSurfacesFanEachFaceAndGatherTheShownOnes) {
    Ref<ConvexHull> box(BuiltBox());
    // Tracks where each face's block should start in the solid surface: with every face shown,
    // blocks follow face order at four vertices each, so the offsets go 0, 4, 8 and so on.
    int solidvertex = 0;
    for (Face* face : box->faces) {
        Surface* surface = face->surface;
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->CountVertices(), 4);
        ASSERT_EQ(surface->CountTriangles(), 2);
        for (int i = 0; i < 4; ++i) {
            // Face surface vertex i copies hull vertex face->GetVertex(i), in the face's own
            // order.
            EXPECT_TRUE(Near(surface->GetVertexPosition(i), box->GetVertex(face->GetVertex(i))));
            EXPECT_TRUE(Near(surface->GetVertexNormal(i), face->plane.GetNormal()));
            // With no lightmap coordinates set, channel 1 stays at (0, 0), and vertex color is
            // opaque white.
            EXPECT_TRUE(Near2(surface->GetVertexTexCoords(i, 1), Vec2(0, 0)));
            EXPECT_EQ(surface->GetVertexColor(i), Vec4(1, 1, 1, 1));
        }
        // A fan from the first vertex, wound like the face.
        std::vector<int> fan;
        for (int k = 0; k < 6; ++k) fan.push_back(surface->GetIndice(k));
        EXPECT_EQ(fan, (std::vector<int>{0, 1, 2, 0, 2, 3}));
        // The first triangle's normal matches the face plane only if the fan keeps the face's
        // winding.
        EXPECT_TRUE(Near(surface->GetTriangleNormal(0), face->plane.GetNormal()));
        EXPECT_EQ(surface->GetMaterial(), nullptr);
        EXPECT_EQ(face->firstsolidvertex, solidvertex);
        solidvertex += 4;
    }

    // The wire surface holds the hull's own vertex list, not per-face copies: eight corners drawn
    // as lines.
    Surface* wire = box->wiresurface;
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->drawmode, Surface::Lines);
    ASSERT_EQ(wire->CountVertices(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(wire->GetVertexPosition(i), box->GetVertex(i)));
    // Twelve box edges at two indices each give 24, written in the order of box->edges.
    ASSERT_EQ(wire->CountIndices(), 24);
    for (size_t e = 0; e < box->edges.size(); ++e) {
        EXPECT_EQ(wire->GetIndice(int(2 * e)), box->edges[e]->vertex0);
        EXPECT_EQ(wire->GetIndice(int(2 * e + 1)), box->edges[e]->vertex1);
    }

    Surface* solid = box->solidsurface;
    ASSERT_NE(solid, nullptr);
    // Six faces of four vertices give 24 vertices, and their two fan triangles each give 12
    // triangles.
    EXPECT_EQ(solid->CountVertices(), 24);
    EXPECT_EQ(solid->CountTriangles(), 12);
    for (Face* face : box->faces) {
        for (int i = 0; i < 4; ++i) {
            // firstsolidvertex maps a face's local vertex i to its slot in the solid surface.
            int j = face->firstsolidvertex + i;
            EXPECT_TRUE(Near(solid->GetVertexPosition(j), face->surface->GetVertexPosition(i)));
            EXPECT_TRUE(Near(solid->GetVertexNormal(j), face->plane.GetNormal()));
            EXPECT_TRUE(Near2(solid->GetVertexTexCoords(j, 0), face->surface->GetVertexTexCoords(i, 0)));
        }
    }
    // No face has a material here, so neither combined surface gets one.
    EXPECT_EQ(wire->GetMaterial(), nullptr);
    EXPECT_EQ(solid->GetMaterial(), nullptr);
}

TEST_F(HullSurfaceTest, HiddenFacesLeaveTheSolidSurfaceAndTheirOwnEdges) {
    // Built by hand rather than through BuiltBox so faces can be hidden before the first
    // BuildSurfaces.
    Ref<ConvexHull> box(ConvexHull::Box(1, 1, 1));
    box->graphicsdriver = driver;
    Face* top = box->GetFace(1);
    Face* side = box->GetFace(4);
    top->Hide();
    side->Hide();
    box->BuildSurfaces(Mat4());
    // Hidden faces still get surfaces of their own, but no place in the solid surface.
    EXPECT_NE(top->surface, nullptr);
    // -1 marks a face with no block in the solid surface.
    EXPECT_EQ(top->firstsolidvertex, -1);
    EXPECT_EQ(side->firstsolidvertex, -1);
    // Four shown faces of four vertices give 16 vertices and 8 triangles.
    EXPECT_EQ(box->solidsurface->CountVertices(), 16);
    EXPECT_EQ(box->solidsurface->CountTriangles(), 8);
    // Only the edge between the two hidden faces goes.
    EXPECT_EQ(box->wiresurface->CountIndices(), 22);

    // Building again refills instead of appending, and keeps the face surfaces.
    Surface* before = top->surface;
    top->Show();
    box->BuildSurfaces(Mat4());
    EXPECT_EQ(top->surface, before);
    // Five shown faces give 20 vertices; face 0 is still shown and comes first, so top starts at
    // 4.
    EXPECT_EQ(box->solidsurface->CountVertices(), 20);
    // Still eight vertices rather than sixteen, and all 24 indices are back because the shared
    // edge now has a shown face.
    EXPECT_EQ(box->wiresurface->CountVertices(), 8);
    EXPECT_EQ(box->wiresurface->CountIndices(), 24);
    EXPECT_EQ(top->firstsolidvertex, 4);
}

TEST_F(HullSurfaceTest, OpenAndDegenerateFaces) {
    // A lone triangle: its edges have no second face, which counts as hidden.
    Ref<ConvexHull> open(ConvexHull::Create());
    open->graphicsdriver = driver;
    open->AddVertex(0, 0, 0);
    open->AddVertex(1, 0, 0);
    open->AddVertex(0, 1, 0);
    Face* triangle = open->AddFace();
    for (int i : {0, 1, 2}) triangle->AddVertex(i);
    open->Build();
    open->BuildSurfaces(Mat4());
    // Six indices are the triangle's three edges, two each.
    EXPECT_EQ(open->wiresurface->CountIndices(), 6);
    EXPECT_EQ(triangle->surface->CountTriangles(), 1);
    triangle->Hide();
    open->BuildSurfaces(Mat4());
    // Hiding the only face leaves every edge with no shown face, so no lines remain; the wire
    // surface still holds its three vertices while the solid surface holds none.
    EXPECT_EQ(open->wiresurface->CountIndices(), 0);
    EXPECT_EQ(open->wiresurface->CountVertices(), 3);
    EXPECT_EQ(open->solidsurface->CountVertices(), 0);

    // Two vertices: no plane, two surface vertices and no triangle.
    Ref<ConvexHull> line(ConvexHull::Create());
    line->graphicsdriver = driver;
    line->AddVertex(0, 0, 0);
    line->AddVertex(1, 0, 0);
    Face* face = line->AddFace();
    face->AddVertex(0);
    face->AddVertex(1);
    line->Build();
    line->BuildSurfaces(Mat4());
    // A two-vertex face gets no plane, and all four coefficients are expected to be zero.
    EXPECT_EQ(face->plane.a, 0);
    EXPECT_EQ(face->plane.b, 0);
    EXPECT_EQ(face->plane.c, 0);
    EXPECT_EQ(face->plane.d, 0);
    EXPECT_EQ(face->surface->CountVertices(), 2);
    EXPECT_EQ(face->surface->CountTriangles(), 0);
    // The face still gets a block in the solid surface even without triangles: its two vertices
    // are copied there.
    EXPECT_EQ(line->solidsurface->CountVertices(), 2);
}

TEST_F(HullSurfaceTest, SurfacesNeedAGraphicsDriver) {
    Ref<ConvexHull> box(ConvexHull::Box(1, 1, 1));
    // Without graphicsdriver, both the hull build and a single face's build raise an engine
    // assertion error.
    EXPECT_ENGINE_ERROR(box->BuildSurfaces(Mat4()), "Assert failed.");
    EXPECT_ENGINE_ERROR(box->GetFace(0)->BuildSurface(Mat4()), "Assert failed.");
    // A failed face build leaves no surface behind.
    EXPECT_EQ(box->GetFace(0)->surface, nullptr);
    Ref<ConvexHull> empty(ConvexHull::Create());
    EXPECT_ENGINE_ERROR(empty->BuildSurfaces(Mat4()), "Assert failed.");
    // The empty hull's failed build leaves no wire surface either.
    EXPECT_EQ(empty->wiresurface, nullptr);
    // Without surfaces there is nothing to put in material surfaces.
    box->BuildMaterialSurfaces();
    EXPECT_TRUE(box->materialsurfaces.empty());
}

TEST_F(HullSurfaceTest, TextureCoordinatesAreWorldAligned) {
    // The top face, world normal (0, 1, 0), default mapping: u = x and v = −z in world space.
    const Mat4 matrix = Translation(2, 0, 3);
    // The box sits at (2, 0, 3), so mapping works on world positions: local vertex plus that
    // translation.
    Ref<ConvexHull> box(BuiltBox(matrix));
    Face* top = FaceFacing(box.get(), Vec3(0, 1, 0));
    ASSERT_NE(top, nullptr);
    for (int k = 0; k < 4; ++k) {
        // Example: a vertex at local x = 0.5, z = -0.5 lies at world x = 2.5, z = 2.5, so it
        // should get texture coordinates (2.5, -2.5).
        Vec3 w = top->surface->GetVertexPosition(k) + Vec3(2, 0, 3);
        EXPECT_TRUE(Near2(top->surface->GetVertexTexCoords(k, 0), Vec2(w.x, -w.z)));
        // The binormal follows the u direction and the tangent the v direction, as these
        // expectations state.
        EXPECT_TRUE(Near(top->surface->GetVertexBinormal(k), Vec3(1, 0, 0)));
        EXPECT_TRUE(Near(top->surface->GetVertexTangent(k), Vec3(0, 0, -1)));
    }

    // Sliding the owner under the texture: u changes by mapping plane 0's first coefficient,
    // v by plane 1's, on every face.
    std::vector<std::vector<Vec2>> before;
    // Snapshot of every face's channel-0 coordinates before the owner moves.
    for (Face* face : box->faces) {
        before.emplace_back();
        for (int k = 0; k < 4; ++k) before.back().push_back(face->surface->GetVertexTexCoords(k, 0));
    }
    // Moving from (2, 0, 3) to (3, 0, 3) adds 1 to world x only. Each coordinate therefore shifts
    // by its mapping plane's x coefficient times 1: by (1, 0) on the top face, and by (0, 0) on a
    // face whose planes have no x part.
    box->UpdateTexCoords(Translation(3, 0, 3));
    for (size_t f = 0; f < box->faces.size(); ++f) {
        Face* face = box->faces[f];
        for (int k = 0; k < 4; ++k) {
            Vec2 shift(face->mappingplanes[0].a, face->mappingplanes[1].a);
            EXPECT_TRUE(Near2(face->surface->GetVertexTexCoords(k, 0), Vec2(before[f][k].x + shift.x, before[f][k].y + shift.y))) << f;
        }
    }
}

TEST_F(HullSurfaceTest, MappingBasisFollowsTheDominantAxis) {
    Ref<ConvexHull> hull(ConvexHull::Create());
    // The face never gets a surface here; its plane is set by hand and UpdateTexCoords is called
    // on the face directly.
    Face* face = hull->AddFace();
    struct Case {
        Vec3 normal;
        Vec3 u, v;  // normals of mapping planes 0 and 1
    } cases[] = {
        {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)},
        {Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, -1, 0)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(0, -1, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, -1, 0)},
        {Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, -1, 0)},
        // Ties go to y over x and to z over both.
        {Vec3(0.6f, 0.6f, 0.5f), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(0.6f, -0.6f, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(0.5f, 0.5f, 0.5f), Vec3(-1, 0, 0), Vec3(0, -1, 0)},
        {Vec3(-0.5f, 0.5f, -0.5f), Vec3(1, 0, 0), Vec3(0, -1, 0)},
    };
    // Example of the tie rule: (0.6, 0.6, 0.5) ties x and y at 0.6 and y wins, giving the +y
    // basis. (0.5, 0.5, 0.5) ties all three and z wins, giving the +z basis. The sign of the
    // winning component then picks between the + and − rows.
    for (const Case& c : cases) {
        face->plane = Plane(c.normal.x, c.normal.y, c.normal.z, 0);
        face->UpdateTexCoords(Mat4());
        EXPECT_TRUE(Near(face->GetMappingPlane(0).GetNormal(), c.u)) << c.normal.x << c.normal.y << c.normal.z;
        EXPECT_TRUE(Near(face->GetMappingPlane(1).GetNormal(), c.v)) << c.normal.x << c.normal.y << c.normal.z;
    }
    // The owner's rotation counts: a +x face turned 90° about z faces +y in the world.
    Mat4 turned;
    turned.MakeRotationZ(90);
    face->plane = Plane(1, 0, 0, 0);
    // A 90° turn about z takes +x to +y, and the expected u normal is the +y case's, so the basis
    // is chosen from the world-space normal.
    face->UpdateTexCoords(turned);
    EXPECT_TRUE(Near(face->GetMappingPlane(0).GetNormal(), Vec3(1, 0, 0)));
}

TEST_F(HullSurfaceTest, MappingRotationScaleAndOffset) {
    Ref<ConvexHull> box(ConvexHull::Box(1, 1, 1));
    // BuildSurface on the face needs the driver, as the hull build does.
    box->graphicsdriver = driver;
    Face* top = FaceFacing(box.get(), Vec3(0, 1, 0));
    ASSERT_NE(top, nullptr);
    struct Case {
        Vec2 rotation, scale, offset;
        Plane p0, p1;
    } cases[] = {
        // Each rotation turns its own axis: U becomes B.j, or V becomes −B.i.
        {Vec2(90, 0), Vec2(1, 1), Vec2(0, 0), Plane(0, 0, -1, 0), Plane(0, 0, -1, 0)},
        {Vec2(0, 90), Vec2(1, 1), Vec2(0, 0), Plane(1, 0, 0, 0), Plane(-1, 0, 0, 0)},
        {Vec2(0, 0), Vec2(2, 4), Vec2(0.5f, 0.25f), Plane(0.5f, 0, 0, 0.5f), Plane(0, 0, -0.25f, 0.25f)},
    };
    // Worked third case: scale (2, 4) divides the base normals (1, 0, 0) and (0, 0, -1) to (0.5,
    // 0, 0) and (0, 0, -0.25), while the offsets (0.5, 0.25) go into d unscaled.
    for (const Case& c : cases) {
        top->SetMappingRotation(c.rotation.x, c.rotation.y);
        top->SetMappingScale(c.scale.x, c.scale.y);
        top->SetMappingOffset(c.offset.x, c.offset.y);
        // The getters return the stored angles, scales and offsets exactly.
        EXPECT_EQ(top->GetMappingRotation(), c.rotation);
        EXPECT_EQ(top->GetMappingScale(), c.scale);
        EXPECT_EQ(top->GetMappingOffset(), c.offset);
        // Rebuilds the face's mapping planes and surface with the owner at (2, 0, 3); the expected
        // planes hold no trace of that translation.
        top->BuildSurface(Translation(2, 0, 3));
        for (int index : {0, 1}) {
            Plane p = top->GetMappingPlane(index), want = index ? c.p1 : c.p0;
            EXPECT_TRUE(Near(Vec4(p.a, p.b, p.c, p.d), Vec4(want.a, want.b, want.c, want.d)))
                << c.rotation.x << " " << c.rotation.y << " plane " << index;
        }
        // The u offset is subtracted, the v offset added.
        for (int k = 0; k < 4; ++k) {
            Vec3 w = top->surface->GetVertexPosition(k) + Vec3(2, 0, 3);
            // Example from the third case: world (2.5, 0.5, 3.5) gives u = 0.5·2.5 − 0.5 = 0.75
            // and v = −0.25·3.5 + 0.25 = −0.625.
            Vec2 want(c.p0.a * w.x + c.p0.b * w.y + c.p0.c * w.z - c.p0.d,
                      c.p1.a * w.x + c.p1.b * w.y + c.p1.c * w.z + c.p1.d);
            EXPECT_TRUE(Near2(top->surface->GetVertexTexCoords(k, 0), want));
        }
    }
    // Stored planes last until the next texture update.
    top->SetMappingPlane(Plane(1, 2, 3, 4), 1);
    EXPECT_EQ(top->GetMappingPlane(1).c, 3);
}

TEST_F(HullSurfaceTest, LightmapCoordinatesAndReferences) {
    Ref<ConvexHull> box(ConvexHull::Box(1, 1, 1));
    box->graphicsdriver = driver;
    Face* face = box->GetFace(2);
    // Fewer coordinates than vertices: the rest keep (0, 0).
    face->lightmapcoords = {Vec2(0.1f, 0.2f), Vec2(0.3f, 0.4f)};
    // Lightmap coordinates are read into the surfaces when they are built.
    box->BuildSurfaces(Mat4());
    EXPECT_TRUE(Near2(face->GetVertexTexCoords(0, 1), Vec2(0.1f, 0.2f)));
    EXPECT_TRUE(Near2(face->GetVertexTexCoords(1, 1), Vec2(0.3f, 0.4f)));
    EXPECT_TRUE(Near2(face->GetVertexTexCoords(2, 1), Vec2(0, 0)));
    // The solid surface copies channel 1 too, at the face's offset.
    EXPECT_TRUE(Near2(box->solidsurface->GetVertexTexCoords(face->firstsolidvertex + 1, 1),
                      Vec2(0.3f, 0.4f)));

    Texture* a = Texture::Create(4, 4);
    Texture* b = Texture::Create(4, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Setting the same texture twice holds only one reference: Create's plus the face's makes 2.
    face->SetLightmap(a);
    face->SetLightmap(a);
    EXPECT_EQ(face->GetLightmap(), a);
    EXPECT_EQ(a->GetRefCount(), 2);
    // Switching releases the old texture and takes a reference to the new one.
    face->SetLightmap(b);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    // A copy has no lightmap, no lightmap coordinates and no selection.
    face->SetSelected(true);
    // Copy returns a new face that the test must release; it builds its own surface with the same
    // vertex count.
    Face* copy = face->Copy();
    EXPECT_EQ(copy->GetLightmap(), nullptr);
    EXPECT_TRUE(copy->lightmapcoords.empty());
    EXPECT_FALSE(copy->GetSelected());
    ASSERT_NE(copy->surface, nullptr);
    EXPECT_NE(copy->surface, face->surface);
    EXPECT_EQ(copy->surface->CountVertices(), 4);
    copy->Release();
    // Released by hand and nulled so the Ref destructor does nothing. Releasing the box lets the
    // face drop b, leaving only Create's reference.
    box.object->Release();
    box.object = nullptr;
    EXPECT_EQ(b->GetRefCount(), 1);
    // Drops the references from Create.
    a->Release();
    b->Release();
}

TEST_F(HullSurfaceTest, FlipCarriesLightmapCoordinatesWithTheirVertices) {
    Ref<ConvexHull> hull(ConvexHull::Create());
    // i & 1 and i >> 1 place vertex i at (i % 2, i / 2, 0), the corners of a unit square.
    for (int i = 0; i < 4; ++i) hull->AddVertex(float(i & 1), float(i >> 1), 0);
    Face* face = hull->AddFace();
    for (int i : {0, 1, 3, 2}) face->AddVertex(i);
    // Three coordinates for four vertices, so one vertex has none.
    face->lightmapcoords = {Vec2(1, 1), Vec2(2, 2), Vec2(3, 3)};
    face->Flip();
    // Flip reverses the order: {0, 1, 3, 2} becomes {2, 3, 1, 0}. The coordinates are padded with
    // (0, 0) to four and reversed with the vertices, giving {(0, 0), (3, 3), (2, 2), (1, 1)}.
    EXPECT_EQ(face->vertices, (std::vector<int>{2, 3, 1, 0}));
    ASSERT_EQ(face->lightmapcoords.size(), 4u);
    EXPECT_EQ(face->lightmapcoords[0], Vec2(0, 0));
    EXPECT_EQ(face->lightmapcoords[1], Vec2(3, 3));
    EXPECT_EQ(face->lightmapcoords[3], Vec2(1, 1));
    // Without coordinates there is nothing to carry.
    Face* bare = hull->AddFace();
    for (int i : {0, 1, 3}) bare->AddVertex(i);
    bare->Flip();
    EXPECT_TRUE(bare->lightmapcoords.empty());
}

TEST_F(HullSurfaceTest, FlipKeepsEachVertexFoundWhereItStands) {
    Ref<ConvexHull> hull(ConvexHull::Create());
    for (int i = 0; i < 4; ++i) hull->AddVertex(float(i & 1), float(i >> 1), 0);
    // The plain case and a face naming one vertex twice (which a hand-built face may do).
    for (const std::vector<int>& corners : {std::vector<int>{0, 1, 3, 2}, {0, 1, 3, 1}}) {
        Face* face = hull->AddFace();
        for (int i : corners) face->AddVertex(i);
        face->Flip();
        // After the flip, FindVertex must return a position that holds that vertex; with vertex 1
        // named twice, either of its positions passes.
        for (int i : corners) {
            SCOPED_TRACE(i);
            ASSERT_NE(face->FindVertex(i), -1);
            EXPECT_EQ(face->GetVertex(face->FindVertex(i)), i);
        }
        // Vertex 2 is only in the first list, where the flip moves it from last to position 0; in
        // the second list it is absent and the result is -1.
        EXPECT_EQ(face->FindVertex(2), corners[3] == 2 ? 0 : -1);
    }
}

TEST_F(HullSurfaceTest, MaterialSurfacesGroupShownFacesByMaterial) {
    Material* a = Material::Create();
    Material* b = Material::Create();
    Material* unused = Material::Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A plain pointer because the test releases the hull itself to check material reference
    // counts.
    ConvexHull* box = BuiltBox();
    Material* materials[6] = {a, b, a, nullptr, b, a};
    for (int f = 0; f < 6; ++f) box->GetFace(f)->SetMaterial(materials[f]);
    box->GetFace(5)->Hide();
    // Face 5 is hidden, so it joins no group.
    box->BuildMaterialSurfaces();

    // Groups are numbered by first appearance among shown faces: a at face 0, b at face 1, nullptr
    // at face 3.
    ASSERT_EQ(box->materialsurfaces.size(), 3u);
    EXPECT_EQ(box->FindMaterialSurface(a), 0);
    EXPECT_EQ(box->FindMaterialSurface(b), 1);
    EXPECT_EQ(box->FindMaterialSurface(nullptr), 2);
    EXPECT_EQ(box->FindMaterialSurface(unused), -1);
    struct Expected {
        int index, first;
    } expected[6] = {{0, 0}, {1, 0}, {0, 4}, {2, 0}, {1, 4}, {-1, -1}};
    // Each face's block starts after earlier faces of its group: face 2 follows face 0 in a at 4,
    // and face 4 follows face 1 in b at 4; hidden face 5 gets -1 for both.
    for (int f = 0; f < 6; ++f) {
        Face* face = box->GetFace(f);
        EXPECT_EQ(face->materialsurfaceindex, expected[f].index) << f;
        EXPECT_EQ(face->firstmaterialvertex, expected[f].first) << f;
        // A face's own surface carries its material even when the face is hidden.
        EXPECT_EQ(face->surface->GetMaterial(), materials[f]) << f;
    }
    // Group a holds faces 0 and 2 and group b faces 1 and 4, eight vertices each; nullptr holds
    // face 3 alone, four vertices. Every four vertices give two triangles.
    int counts[3] = {8, 8, 4};
    for (int i = 0; i < 3; ++i) {
        Surface* surface = box->materialsurfaces[i];
        EXPECT_EQ(surface->CountVertices(), counts[i]);
        EXPECT_EQ(surface->CountTriangles(), counts[i] / 2);
    }
    Surface* shared = box->materialsurfaces[1];
    Face* face4 = box->GetFace(4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Near(shared->GetVertexPosition(4 + k), face4->surface->GetVertexPosition(k)));
        EXPECT_TRUE(Near(shared->GetVertexNormal(4 + k), face4->plane.GetNormal()));
    }

    // Texture updates reach the material surfaces, the mapping's turned axes too.
    face4->SetMappingRotation(30, 60);
    box->UpdateTexCoords(Translation(5, 0, 0));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Near2(shared->GetVertexTexCoords(4 + k, 0), face4->surface->GetVertexTexCoords(k, 0)));
        EXPECT_TRUE(Near(shared->GetVertexTangent(4 + k), face4->surface->GetVertexTangent(k)));
        EXPECT_TRUE(Near(shared->GetVertexBinormal(4 + k), face4->surface->GetVertexBinormal(k)));
    }

    // The current material changes nothing; another clears every material surface.
    box->GetFace(0)->SetMaterial(a);
    EXPECT_EQ(box->materialsurfaces.size(), 3u);
    box->GetFace(0)->SetMaterial(b);
    EXPECT_TRUE(box->materialsurfaces.empty());
    for (Face* face : box->faces) {
        EXPECT_EQ(face->materialsurfaceindex, -1);
        EXPECT_EQ(face->firstmaterialvertex, -1);
    }
    // The face's own surface takes the new material at once, even though the groups are cleared.
    EXPECT_EQ(box->GetFace(0)->surface->GetMaterial(), b);
    box->BuildMaterialSurfaces();
    EXPECT_EQ(box->materialsurfaces.size(), 3u);
    // After the rebuild b comes first, because face 0 now uses it.
    EXPECT_EQ(box->FindMaterialSurface(b), 0);
    box->ClearMaterialSurfaces();
    EXPECT_TRUE(box->materialsurfaces.empty());
    EXPECT_EQ(box->GetFace(1)->materialsurfaceindex, -1);

    // Every reference the hull took goes with it.
    box->BuildMaterialSurfaces();
    box->Release();
    // Releasing the hull returns both materials to Create's single reference.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    b->Release();
    unused->Release();
}

TEST_F(HullSurfaceTest, MovedVerticesReachEverySurfaceThatShowsThem) {
    Material* material = Material::Create();
    Ref<ConvexHull> box(BuiltBox());
    for (Face* face : box->faces) face->SetMaterial(material);
    // The faces' references keep the material alive after the test drops its own.
    material->Release();
    Face* hidden = box->GetFace(1);  // the top face uses vertex 6
    ASSERT_NE(hidden->FindVertex(6), -1);
    hidden->Hide();
    // Rebuilt so the hidden face drops out of the solid surface, then grouped so it drops out of
    // the material surface too.
    box->BuildSurfaces(Mat4());
    box->BuildMaterialSurfaces();
    Surface* shared = box->materialsurfaces[0];
    const Vec3 was = box->GetVertex(6), moved(1, 1, 1);

    // Without update only the wire surface follows.
    box->SetVertexPosition(6, moved.x, moved.y, moved.z, false);
    EXPECT_TRUE(Near(box->GetVertex(6), moved));
    // The wire surface indexes hull vertex numbers directly, so its slot 6 is vertex 6.
    EXPECT_TRUE(Near(box->wiresurface->GetVertexPosition(6), moved));
    for (Face* face : box->faces) {
        int f = face->FindVertex(6);
        if (f == -1) continue;
        // With update false, the face surfaces keep the old position.
        EXPECT_TRUE(Near(face->surface->GetVertexPosition(f), was));
    }

    box->SetVertexPosition(6, moved.x, moved.y, moved.z, true);
    int faces = 0;
    for (Face* face : box->faces) {
        int f = face->FindVertex(6);
        if (f == -1) continue;
        ++faces;
        EXPECT_TRUE(Near(face->surface->GetVertexPosition(f), moved));
        // A hidden face's own surface still follows, but it has no slot in the solid or material
        // surface to check.
        if (face == hidden) {
            EXPECT_EQ(face->firstsolidvertex, -1);
            EXPECT_EQ(face->materialsurfaceindex, -1);
            continue;
        }
        // A vertex's slot in a combined surface is the face's block start plus the vertex's
        // position f in that face.
        EXPECT_TRUE(Near(box->solidsurface->GetVertexPosition(face->firstsolidvertex + f), moved));
        EXPECT_TRUE(Near(shared->GetVertexPosition(face->firstmaterialvertex + f), moved));
    }
    // A box corner is shared by three faces.
    EXPECT_EQ(faces, 3);
    // The other vertices stay where they were.
    EXPECT_TRUE(Near(box->solidsurface->GetVertexPosition(0), box->GetVertex(box->GetFace(0)->GetVertex(0))));

    // Scaling moves the surfaces too.
    box->Build();
    box->Scale(2, 2, 2);
    for (Face* face : box->faces) {
        for (int k = 0; k < face->CountVertices(); ++k) {
            // After Scale, each face surface vertex again matches its hull vertex.
            EXPECT_TRUE(Near(face->surface->GetVertexPosition(k), box->GetVertex(face->GetVertex(k))));
        }
    }

    // A vertex added after the surfaces were built is not in them yet.
    int added = box->AddVertex(0, 0, 0);
    box->SetVertexPosition(added, 0, 0, 0.1f, true);
    // The new vertex, number 8, has no slot in the wire surface, so the update leaves it at eight
    // vertices.
    EXPECT_EQ(box->wiresurface->CountVertices(), 8);
}

TEST_F(HullSurfaceTest, AFaceFannedAgainLeavesTheMaterialSurfaces) {
    // A face that gains a corner (the middle of its closing edge) is fanned again with one
    // vertex more than its place in the material surface holds: the first face's place is
    // followed by another face's, the last face's by the end of the surface.
    for (int index : {0, 5}) {
        Ref<ConvexHull> box(BuiltBox());
        box->BuildMaterialSurfaces();
        Face* grown = box->GetFace(index);
        const int first = grown->GetVertex(0), last = grown->GetVertex(3);
        // Midpoint of the closing edge from the face's fourth vertex back to its first.
        const Vec3 middle = (box->GetVertex(first) + box->GetVertex(last)) * 0.5f;
        // The new vertex goes at the end of the face's list, between its last and first corners.
        grown->AddVertex(box->AddVertex(middle.x, middle.y, middle.z));
        box->BuildSurfaces(Mat4());
        // The face's grown vertex count no longer fits its block, so BuildSurfaces clears all
        // material surfaces and their indices.
        EXPECT_TRUE(box->materialsurfaces.empty()) << index;
        for (Face* face : box->faces) EXPECT_EQ(face->materialsurfaceindex, -1) << index;

        box->BuildMaterialSurfaces();
        ASSERT_EQ(box->materialsurfaces.size(), 1u);
        Surface* shared = box->materialsurfaces[0];
        // All faces share the nullptr group: the box's 24 vertices plus the one new corner make
        // 25.
        EXPECT_EQ(shared->CountVertices(), 25) << index;
        // Moving a vertex of the grown face checks that every block lines up with the rebuilt
        // offsets.
        box->SetVertexPosition(first, -2, -2, -2, true);
        for (Face* face : box->faces) {
            for (int k = 0; k < face->CountVertices(); ++k) {
                EXPECT_TRUE(Near(shared->GetVertexPosition(face->firstmaterialvertex + k),
                                 box->GetVertex(face->GetVertex(k))))
                    << index;
            }
        }
    }
}

TEST_F(HullSurfaceTest, FaceVertexAttributesReachEverySurface) {
    Ref<ConvexHull> box(BuiltBox());
    box->BuildMaterialSurfaces();
    Face* face = box->GetFace(3);
    Surface* shared = box->materialsurfaces[0];
    face->SetVertexNormal(2, 0, 0, 1);
    face->SetVertexTexCoords(2, 0.25f, 0.75f, 1);
    // The same face vertex in its three places: own surface, solid surface and material surface.
    const std::pair<Surface*, int> places[] = {{face->surface, 2},
                                               {box->solidsurface, face->firstsolidvertex + 2},
                                               {shared, face->firstmaterialvertex + 2}};
    for (auto [surface, j] : places) {
        EXPECT_TRUE(Near(surface->GetVertexNormal(j), Vec3(0, 0, 1)));
        EXPECT_TRUE(Near2(surface->GetVertexTexCoords(j, 1), Vec2(0.25f, 0.75f)));
    }
    EXPECT_TRUE(Near2(face->GetVertexTexCoords(2, 1), Vec2(0.25f, 0.75f)));
    // The neighbours are untouched.
    EXPECT_TRUE(Near(box->solidsurface->GetVertexNormal(face->firstsolidvertex + 1), face->plane.GetNormal()));
    // A hidden face has no place in the solid surface: the shown faces' vertices there stay.
    Face* hidden = box->GetFace(0);
    hidden->Hide();
    box->BuildSurfaces(Mat4());
    ASSERT_EQ(hidden->firstsolidvertex, -1);
    // With face 0 hidden, solid slot 0 belongs to the next shown face.
    const Vec3 before = box->solidsurface->GetVertexNormal(0);
    hidden->SetVertexNormal(1, 0.6f, 0, 0.8f);
    EXPECT_TRUE(Near(hidden->surface->GetVertexNormal(1), Vec3(0.6f, 0, 0.8f)));
    EXPECT_TRUE(Near(box->solidsurface->GetVertexNormal(0), before));

    // A new plane gives the face surface its normal; the shared surfaces wait for a rebuild.
    box->SetVertex(0, -0.5f, -1, -0.5f);
    box->UpdatePlanes();
    Face* bottom = box->GetFace(0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Near(bottom->surface->GetVertexNormal(k), bottom->plane.GetNormal()));
    }
    // Confirms that the move really did tilt the bottom face's plane.
    EXPECT_FALSE(Near(bottom->plane.GetNormal(), Vec3(0, -1, 0)));
}

TEST_F(HullSurfaceTest, CopiesOwnTheirSurfaces) {
    Material* material = Material::Create();
    // A plain pointer because the source is released partway through.
    ConvexHull* source = BuiltBox();
    source->GetFace(2)->SetMaterial(material);
    material->Release();
    // A hidden face stays hidden in the copy, and smoothing groups go with their faces.
    source->GetFace(1)->Hide();
    source->GetFace(3)->SetSmoothGroups(6);
    source->BuildSurfaces(Mat4());
    source->BuildMaterialSurfaces();
    ConvexHull* copy = source->Copy();
    // Taking the material over clears the material surfaces of the hull the faces came from.
    EXPECT_TRUE(source->materialsurfaces.empty());
    EXPECT_TRUE(copy->materialsurfaces.empty());
    ASSERT_NE(copy->wiresurface, nullptr);
    ASSERT_NE(copy->solidsurface, nullptr);
    EXPECT_NE(copy->wiresurface, source->wiresurface);
    EXPECT_NE(copy->solidsurface, source->solidsurface);
    EXPECT_EQ(copy->wiresurface->drawmode, Surface::Lines);
    // Five shown faces of four vertices give 20.
    EXPECT_EQ(copy->solidsurface->CountVertices(), 20);
    EXPECT_TRUE(copy->GetFace(1)->Hidden());
    EXPECT_FALSE(copy->GetFace(0)->Hidden());
    EXPECT_EQ(copy->GetFace(3)->GetSmoothGroups(), 6);
    for (int f = 0; f < 6; ++f) {
        Face* face = copy->GetFace(f);
        EXPECT_EQ(face->hull, copy);
        EXPECT_EQ(face->materialsurfaceindex, -1);
        EXPECT_EQ(face->firstmaterialvertex, -1);
        // Solid offsets carry over unchanged because the copy keeps the same faces shown.
        EXPECT_EQ(face->firstsolidvertex, source->GetFace(f)->firstsolidvertex);
        ASSERT_NE(face->surface, nullptr);
        EXPECT_NE(face->surface, source->GetFace(f)->surface);
    }
    // The material goes with the face into the copy.
    EXPECT_EQ(copy->GetFace(2)->GetMaterial(), material);
    source->Release();

    // The copy works alone: moving a vertex reaches its own surfaces.
    copy->SetVertexPosition(0, -2, -2, -2, true);
    EXPECT_TRUE(Near(copy->wiresurface->GetVertexPosition(0), Vec3(-2, -2, -2)));
    EXPECT_TRUE(Near(copy->GetFace(0)->surface->GetVertexPosition(0), Vec3(-2, -2, -2)));
    copy->BuildMaterialSurfaces();
    // Two groups: the material on face 2, and nullptr for the other shown faces.
    EXPECT_EQ(copy->materialsurfaces.size(), 2u);
    copy->Release();
}

TEST_F(HullSurfaceTest, PickingShadowCastersOnly) {
    Material* caster = Material::Create();
    Material* clear = Material::Create();
    // With shadow mode off, the material is not a shadow caster.
    clear->SetShadowMode(false);
    Ref<ConvexHull> box(ConvexHull::Box(1, 1, 1));
    Face* left = box->GetFace(2);  // x = −0.5
    Face* right = box->GetFace(3);
    // The ray runs along the x axis through the box center, entering through the left face and
    // leaving through the right.
    const Vec3 p0(-2, 0, 0), p1(2, 0, 0);
    struct Case {
        Material* material;
        bool castersonly;
        Face* hit;
    } cases[] = {
        {nullptr, true, left},
        {caster, true, left},
        {clear, false, left},
        // Passed through; the exit is a back-to-front crossing and does not count either.
        {clear, true, nullptr},
    };
    // The first case shows that a face with no material counts as a caster.
    for (const Case& c : cases) {
        left->SetMaterial(c.material);
        right->SetMaterial(clear);
        PickInfo pick;
        // Pick reports a hit exactly when an expected face is set, and fills pick.face with that
        // face.
        EXPECT_EQ(box->Pick(p0, p1, pick, 0, false, c.castersonly), c.hit != nullptr);
        EXPECT_EQ(pick.face, c.hit);
    }
    // Releasing the box drops the faces' material references before the counts are checked.
    box.object->Release();
    box.object = nullptr;
    EXPECT_EQ(caster->GetRefCount(), 1);
    EXPECT_EQ(clear->GetRefCount(), 1);
    caster->Release();
    clear->Release();
}

}  // namespace
}  // namespace engine
