// Brushes: creators, building an inward box, texture mapping that stays put in the world,
// smoothing within and across brushes, picks, copies, vertex edits and the draw paths.

#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Edge.h"
#include "geometry/Face.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Body.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/World.h"

#include "DataDir.h"
#include "GLTest.h"
#include "../math/MathExpect.h"

#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace engine {
namespace {

using test::Near;

// Keeps the colour of every instance drawn at once.
class ColourBatch : public Batch {
public:
    void Draw(Camera*) override {
        const Mat4& m = instances[0];
        drawn.push_back(Vec4(m.i.w, m.j.w, m.k.w, m.t.w));
    }
    std::vector<Vec4> drawn;
};

class BrushTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
    }
    void TearDown() override {
        world->Release();
        if (target) {
            context->Enable();
            target->Release();
        }
    }

    // The face whose outward normal, carried to world space, is this one.
    static Face* FaceFacing(Brush* brush, const Vec3& normal) {
        for (Face* face : brush->hull->faces) {
            if (Near(Transform::Normal(face->plane.GetNormal(), brush, nullptr), normal, 1e-4f)) {
                return face;
            }
        }
        return nullptr;
    }

    // The normal of the face's surface vertex lying at this hull-space position.
    static Vec3 NormalAt(Face* face, const Vec3& position) {
        for (int k = 0; k < face->surface->CountVertices(); ++k) {
            if (Near(face->surface->GetVertexPosition(k), position, 1e-4f)) {
                return face->surface->GetVertexNormal(k);
            }
        }
        ADD_FAILURE() << "no vertex at the position";
        return Vec3();
    }

    // An off-screen target made current, with a camera that clears it to blue.
    Camera* CameraOnATarget() {
        target = Buffer::Create(Width, Height, 1, true, 0);
        EXPECT_NE(target, nullptr);
        if (!target) return nullptr;
        target->Enable();
        Camera* camera = driver->CreateCamera(nullptr);
        camera->clearcolor = Vec4(0, 0, 1, 1);
        return camera;
    }

    // The target's pixels left at the clear colour.
    int ClearPixels() {
        const std::vector<unsigned char> frame = test::ReadPixels(target);
        int clear = 0;
        for (size_t at = 0; at < frame.size(); at += 4) clear += frame[at] == 0 && frame[at + 2] == 255;
        return clear;
    }

    World* world = nullptr;
    Buffer* target = nullptr;
};

TEST_F(BrushTest, NewBrushSettings) {
    Brush* brush = Brush::Create();
    EXPECT_EQ(brush->GetClass(), 13);
    EXPECT_EQ(brush->GetClassName(), "Brush");
    EXPECT_EQ(brush->smoothingangle, 45);
    EXPECT_EQ(brush->pickclass, 1);
    EXPECT_TRUE(brush->navigationmode);
    EXPECT_TRUE(brush->receiveslighting);
    EXPECT_TRUE(brush->renderable);
    EXPECT_EQ(brush->renderablecount, 1);
    ASSERT_NE(brush->hull, nullptr);
    EXPECT_EQ(brush->hull->graphicsdriver, driver);
    EXPECT_EQ(brush->CountFaces(), 0);
    EXPECT_ENGINE_ERROR(brush->GetFace(0), "Face index out of range.");
    // A new face takes the brush's material.
    Material* material = Material::Create();
    brush->SetMaterial(material);
    EXPECT_EQ(brush->AddFace()->GetMaterial(), material);
    brush->Release();
    material->Release();
}

TEST_F(BrushTest, BuildTurnsAnInwardBoxOutward) {
    Brush* brush = Brush::Create();
    brush->SetPosition(3, 1, -2);
    brush->SetRotation(0, 45, 0);
    for (int i = 0; i < 8; ++i) {
        brush->AddVertex(i & 1 ? 1.f : -1.f, i & 2 ? 0.5f : -0.5f, i & 4 ? 2.f : -2.f);
    }
    // Every face wound inward: its first three vertices give a normal pointing into the box.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& indices : faces) {
        Face* face = brush->AddFace();
        for (int index : indices) face->AddVertex(index);
    }
    brush->Build();

    EXPECT_EQ(brush->hull->edges.size(), 12u);
    for (Face* face : brush->hull->faces) {
        EXPECT_LT(face->plane.DistanceToPoint(Vec3(0, 0, 0)), 0) << "faces point outward";
        ASSERT_NE(face->surface, nullptr);
        EXPECT_EQ(face->surface->CountTriangles(), 2);
    }
    for (Edge* edge : brush->hull->edges) EXPECT_NE(edge->face1, nullptr);

    // The global box is the exact box of the turned vertices, not the turned local box.
    Vec3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const Vec3& v : brush->hull->vertices) {
        const Vec3 w = Transform::Point(v, brush, nullptr);
        low = Math::Min(low, w);
        high = Math::Max(high, w);
    }
    EXPECT_TRUE(Near(brush->GetAABB(Entity::GlobalAABB).min, low, 1e-4f));
    EXPECT_TRUE(Near(brush->GetAABB(Entity::GlobalAABB).max, high, 1e-4f));
    EXPECT_TRUE(Near(brush->GetAABB(Entity::LocalAABB).max, Vec3(1, 0.5f, 2)));

    // The body's shape is the hull of the eight vertices.
    ASSERT_NE(brush->body, nullptr);
    Shape* shape = brush->body->GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->type, Shape::ConvexHullType);
    std::set<std::tuple<float, float, float>> corners;
    for (const Vec3& p : shape->meshpositions) corners.insert({p.x, p.y, p.z});
    EXPECT_EQ(corners.size(), 8u);
    EXPECT_TRUE(Near(shape->aabb.min, Vec3(-1, -0.5f, -2), 1e-4f));
    EXPECT_TRUE(Near(shape->aabb.max, Vec3(1, 0.5f, 2), 1e-4f));
    brush->Release();
}

TEST_F(BrushTest, CreatorsInTheirOrder) {
    struct Case {
        const char* name;
        Brush* brush;
        int faces;
        bool smooth;
    };
    const Case cases[] = {
        {"box", Brush::Box(2, 1, 3), 6, false},
        {"wedge", Brush::Wedge(2, 1, 3), 5, false},
        {"cylinder", Brush::Cylinder(2, 1, 2, 6), 8, true},
        {"cone", Brush::Cone(2, 1, 2, 6), 7, true},
        {"sphere", Brush::Sphere(2, 2, 2, 8), 32, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.brush, nullptr) << c.name;
        EXPECT_EQ(c.brush->CountFaces(), c.faces) << c.name;
        EXPECT_NE(c.brush->hull->wiresurface, nullptr) << c.name;
        EXPECT_NE(c.brush->hull->solidsurface, nullptr) << c.name;
        ASSERT_NE(c.brush->body->GetShape(), nullptr) << c.name;
        // Only the round creators smooth: somewhere a vertex normal leaves its face's normal.
        bool smoothed = false;
        for (Face* face : c.brush->hull->faces) {
            for (int k = 0; k < face->surface->CountVertices(); ++k) {
                smoothed |= !Near(face->surface->GetVertexNormal(k), face->plane.GetNormal(), 1e-4f);
            }
        }
        EXPECT_EQ(smoothed, c.smooth) << c.name;
        EXPECT_TRUE(Near(c.brush->GetAABB(Entity::GlobalAABB).center,
                         c.brush->GetAABB(Entity::LocalAABB).center)) << c.name;
        c.brush->Release();
    }
    EXPECT_EQ(Brush::Cylinder(1, 1, 1, 2), nullptr);
    EXPECT_EQ(Brush::Cone(1, 1, 1, 2), nullptr);
    EXPECT_EQ(Brush::Sphere(1, 1, 1, 3), nullptr);

    Brush* parent = Brush::Box(1, 1, 1);
    parent->SetPosition(5, 0, 0);
    Brush* child = Brush::Box(1, 1, 1, parent);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(Near(child->GetPosition(true), Vec3(5, 0, 0))) << "the local pose is kept";
    parent->Release();
}

TEST_F(BrushTest, TopFaceMapsTheWorldPoint) {
    Brush* box = Brush::Box(4, 2, 4);
    Face* top = FaceFacing(box, Vec3(0, 1, 0));
    ASSERT_NE(top, nullptr);
    const Plane u = top->GetMappingPlane(0), v = top->GetMappingPlane(1);
    // u = a0·x + b0·y + c0·z − d0 and v = a1·x + b1·y + c1·z + d1 at the world point (2, 0, 3).
    EXPECT_NEAR(u.a * 2 + u.b * 0 + u.c * 3 - u.d, 2, 1e-5f);
    EXPECT_NEAR(v.a * 2 + v.b * 0 + v.c * 3 + v.d, -3, 1e-5f);
    for (int k = 0; k < top->surface->CountVertices(); ++k) {
        EXPECT_TRUE(Near(top->surface->GetVertexBinormal(k), Vec3(1, 0, 0)));
        EXPECT_TRUE(Near(top->surface->GetVertexTangent(k), Vec3(0, 0, -1)));
    }
    box->Release();
}

TEST_F(BrushTest, MovedBrushKeepsItsTextureFixedInTheWorld) {
    Brush* box = Brush::Box(2, 2, 2);
    Face* top = FaceFacing(box, Vec3(0, 1, 0));
    ASSERT_NE(top, nullptr);
    std::vector<Vec2> before;
    for (int k = 0; k < 4; ++k) before.push_back(top->GetVertexTexCoords(k, 0));
    const float a0 = top->GetMappingPlane(0).a;

    box->Move(1, 0, 0);
    // Moving alone leaves the coordinates until they are updated.
    EXPECT_NEAR(top->GetVertexTexCoords(0, 0).x, before[0].x, 1e-6f);
    box->UpdateTexCoords();
    for (int k = 0; k < 4; ++k) {
        const Vec2 after = top->GetVertexTexCoords(k, 0);
        EXPECT_NEAR(after.x, before[k].x + a0, 1e-5f) << k;
        EXPECT_NEAR(after.y, before[k].y, 1e-5f) << k;
    }
    // The world point under vertex 0 now reads what the same world point read before.
    const Vec3 world0 = Transform::Point(top->surface->GetVertexPosition(0), box, nullptr);
    const Plane u = top->GetMappingPlane(0);
    EXPECT_NEAR(u.a * world0.x + u.b * world0.y + u.c * world0.z - u.d,
                top->GetVertexTexCoords(0, 0).x, 1e-5f);
    box->Release();
}

TEST_F(BrushTest, SmoothingAngleSetsWhichSideFacesBlend) {
    Brush* cylinder = Brush::Cylinder(2, 2, 2, 6);
    ASSERT_NE(cylinder, nullptr);
    // Side faces blend across their shared edges (60° apart, dot 0.5 ≥ −0.5) and the caps
    // (groups 0) stay flat.
    for (Face* face : cylinder->hull->faces) {
        const Vec3 n = face->plane.GetNormal();
        for (int k = 0; k < face->surface->CountVertices(); ++k) {
            const Vec3 normal = face->surface->GetVertexNormal(k);
            if (face->GetSmoothGroups() == 0) {
                EXPECT_TRUE(Near(normal, n));
            } else {
                const Vec3 p = face->surface->GetVertexPosition(k);
                EXPECT_TRUE(Near(normal, Vec3(p.x, 0, p.z).Normalize(), 1e-4f));
            }
        }
    }
    // At 180 the threshold is 1: only faces with the very same normal blend.
    cylinder->smoothingangle = 180;
    cylinder->UpdateNormals();
    for (Face* face : cylinder->hull->faces) {
        for (int k = 0; k < face->surface->CountVertices(); ++k) {
            EXPECT_TRUE(Near(face->surface->GetVertexNormal(k), face->plane.GetNormal(), 1e-5f));
        }
    }
    // The normals reach the hull's solid surface as well.
    Face* side = cylinder->hull->faces[2];
    EXPECT_TRUE(Near(cylinder->hull->solidsurface->GetVertexNormal(side->firstsolidvertex),
                     side->plane.GetNormal(), 1e-5f));
    cylinder->Release();

    // At 90 the threshold is 0: a neighbour square to the face is at it, and still blends.
    Brush* box = Brush::Box(1, 1, 1);
    for (Face* face : box->hull->faces) face->SetSmoothGroups(1);
    box->smoothingangle = 90;
    box->UpdateNormals();
    Face* top = FaceFacing(box, Vec3(0, 1, 0));
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(Near(NormalAt(top, Vec3(0.5f, 0.5f, 0.5f)), Vec3(1, 1, 1).Normalize(), 1e-4f));
    box->Release();
}

TEST_F(BrushTest, NeighboursBlendAcrossTheSeamWhateverTheirTurn) {
    // Two unit boxes side by side along x, every face in group 1. The top face's vertex on
    // the seam sums its own top, side and end faces and the neighbour's; the two sides facing
    // each other cancel.
    for (float yaw : {0.f, 180.f, 90.f}) {
        Brush* left = Brush::Box(1, 1, 1);
        Brush* right = Brush::Box(1, 1, 1);
        right->SetPosition(1, 0, 0);
        right->SetRotation(0, yaw, 0);
        for (Brush* brush : {left, right}) {
            for (Face* face : brush->hull->faces) face->SetSmoothGroups(1);
        }
        left->UpdateNormals();
        Face* top = FaceFacing(left, Vec3(0, 1, 0));
        ASSERT_NE(top, nullptr);
        const Vec3 n = NormalAt(top, Vec3(0.5f, 0.5f, 0.5f));
        EXPECT_TRUE(Near(n, Vec3(0, 1, 1).Normalize(), 1e-4f)) << "turned by " << yaw;
        // Alone, the corner blends its three faces.
        right->Release();
        left->UpdateNormals();
        EXPECT_TRUE(Near(NormalAt(top, Vec3(0.5f, 0.5f, 0.5f)), Vec3(1, 1, 1).Normalize(), 1e-4f));
        left->Release();
    }
}

// How far off either brush may be seen leaves the seam smooth from both sides.
TEST_F(BrushTest, NeighboursBlendWhateverTheirViewRanges) {
    const std::pair<int, int> ranges[] = {{Entity::MaxViewRange, Entity::AnyViewRange},
                                          {Entity::AnyViewRange, Entity::NearViewRange},
                                          {Entity::AnyViewRange, Entity::AnyViewRange}};
    for (const auto& [leftrange, rightrange] : ranges) {
        SCOPED_TRACE(testing::Message() << leftrange << " beside " << rightrange);
        Brush* left = Brush::Box(1, 1, 1);
        Brush* right = Brush::Box(1, 1, 1);
        right->SetPosition(1, 0, 0);
        left->SetViewRange(leftrange);
        right->SetViewRange(rightrange);
        for (Brush* brush : {left, right}) {
            for (Face* face : brush->hull->faces) face->SetSmoothGroups(1);
        }
        for (auto [brush, corner] :
             {std::pair(left, Vec3(0.5f, 0.5f, 0.5f)), std::pair(right, Vec3(-0.5f, 0.5f, 0.5f))}) {
            brush->UpdateNormals();
            Face* top = FaceFacing(brush, Vec3(0, 1, 0));
            ASSERT_NE(top, nullptr);
            EXPECT_TRUE(Near(NormalAt(top, corner), Vec3(0, 1, 1).Normalize(), 1e-4f))
                << (brush == left ? "left" : "right");
        }
        right->Release();
        left->Release();
    }
}

// A neighbour a little apart, its corner still within the seam's reach, is found on either side.
TEST_F(BrushTest, NeighboursJustApartStillBlend) {
    for (float side : {1.f, -1.f}) {
        Brush* box = Brush::Box(1, 1, 1);
        Brush* near = Brush::Box(1, 1, 1);
        near->SetPosition(side * 1.005f, 0, 0);
        for (Brush* brush : {box, near}) {
            for (Face* face : brush->hull->faces) face->SetSmoothGroups(1);
        }
        box->UpdateNormals();
        Face* top = FaceFacing(box, Vec3(0, 1, 0));
        ASSERT_NE(top, nullptr);
        // The two faces across the gap cancel: the top and the end face are left.
        EXPECT_TRUE(
            Near(NormalAt(top, Vec3(side * 0.5f, 0.5f, 0.5f)), Vec3(0, 1, 1).Normalize(), 1e-4f))
            << side;
        near->Release();
        box->Release();
    }
}

TEST_F(BrushTest, NeighboursScaledUnevenlyBlendTheNormalsOfTheFacesTheyShow) {
    // A unit box whose top alone is smoothed, and a neighbour turned under a parent flattened
    // to 0.4 of its height, whose top alone is smoothed too and meets the box's top corner.
    Brush* left = Brush::Box(1, 1, 1);
    Pivot* holder = Pivot::Create();
    holder->SetScale(1, 0.4f, 1);
    Brush* right = Brush::Box(1, 1, 1);
    right->SetParent(holder, false);
    right->SetRotation(0, 0, 30);
    Face* top = FaceFacing(left, Vec3(0, 1, 0));
    Face* theirs = nullptr;
    for (Face* face : right->hull->faces) {
        if (Near(face->plane.GetNormal(), Vec3(0, 1, 0), 1e-4f)) theirs = face;
    }
    ASSERT_NE(top, nullptr);
    ASSERT_NE(theirs, nullptr);
    top->SetSmoothGroups(1);
    theirs->SetSmoothGroups(1);
    const Vec3 corner(0.5f, 0.5f, 0.5f);
    holder->SetPosition(corner - Transform::Point(Vec3(-0.5f, 0.5f, 0.5f), right, nullptr));

    // The neighbour's top as it stands, from three of its corners, facing away from its centre.
    std::vector<Vec3> corners;
    for (int k = 0; k < theirs->CountVertices(); ++k) {
        corners.push_back(
            Transform::Point(right->hull->vertices[theirs->GetVertex(k)], right, nullptr));
    }
    ASSERT_GE(corners.size(), 3u);
    Vec3 shown = (corners[1] - corners[0]).Cross(corners[2] - corners[0]).Normalize();
    if (shown.Dot(corners[0] - right->GetPosition(true)) < 0) shown = shown * -1;
    left->UpdateNormals();
    EXPECT_TRUE(Near(NormalAt(top, corner), (Vec3(0, 1, 0) + shown).Normalize(), 1e-4f))
        << NormalAt(top, corner).ToString() << " against "
        << (Vec3(0, 1, 0) + shown).Normalize().ToString();
    left->Release();
    right->Release();
    holder->Release();
}

TEST_F(BrushTest, PicksComeBackInWorldSpace) {
    Brush* box = Brush::Box(2, 2, 2);
    box->SetPosition(0, 0, 5);
    box->SetRotation(0, 90, 0);
    PickInfo pick;
    ASSERT_TRUE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), pick));
    EXPECT_EQ(pick.entity, box);
    ASSERT_NE(pick.face, nullptr);
    EXPECT_TRUE(Near(pick.position, Vec3(0, 0, 4), 1e-4f));
    EXPECT_TRUE(Near(pick.normal, Vec3(0, 0, -1), 1e-4f));
    EXPECT_FALSE(box->Pick(Vec3(5, 0, 0), Vec3(5, 0, 10), pick));

    // Shadow picks (type −1) see the faces of pick class 1 only; children are still tried.
    box->pickclass = 0;
    PickInfo shadow;
    EXPECT_FALSE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), shadow, 0, false, true, -1));
    Brush* child = Brush::Box(1, 1, 1, box);
    EXPECT_TRUE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), shadow, 0, false, true, -1));
    EXPECT_EQ(shadow.entity, child);
    EXPECT_TRUE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), shadow, 0, false, false, 0));
    EXPECT_EQ(shadow.entity, box);

    // The nearest hit asked for: a child in front of the brush's face is what the line meets.
    box->pickclass = 1;
    child->SetPosition(0, 0, 2, true);
    PickInfo nearest;
    ASSERT_TRUE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), nearest, 0, true, true));
    EXPECT_EQ(nearest.entity, child);
    EXPECT_TRUE(Near(nearest.position, Vec3(0, 0, 1.5f), 1e-4f));
    box->Release();
}

// A pick result holds no references: once the brush is gone it names neither the brush nor
// one of its faces, which a script reading the result would otherwise be handed.
TEST_F(BrushTest, PickResultsForgetTheFacesOfABrushThatIsGone) {
    Brush* box = Brush::Box(2, 2, 2);
    box->SetPosition(0, 0, 5);
    PickInfo pick;
    ASSERT_TRUE(box->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), pick));
    ASSERT_NE(pick.face, nullptr);
    box->Release();
    EXPECT_EQ(pick.entity, nullptr);
    EXPECT_EQ(pick.face, nullptr);
}

TEST_F(BrushTest, CopiesOwnTheirHulls) {
    Brush* box = Brush::Box(2, 2, 2);
    box->SetPosition(1, 2, 3);
    Brush* copy = static_cast<Brush*>(box->Copy());
    Brush* instance = static_cast<Brush*>(box->Instance());
    for (Brush* other : {copy, instance}) {
        ASSERT_NE(other->hull, box->hull);
        EXPECT_EQ(other->CountFaces(), 6);
        EXPECT_TRUE(Near(other->GetPosition(true), Vec3(1, 2, 3)));
        other->SetVertexPosition(0, -5, -5, -5);
        EXPECT_TRUE(Near(other->GetVertex(0), Vec3(-5, -5, -5)));
    }
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(-1, -1, -1)));
    copy->Release();
    instance->Release();
    box->Release();
}

TEST_F(BrushTest, CopiesCollideLikeTheirSource) {
    Brush* box = Brush::Box(2, 4, 2);
    box->SetMass(1);
    ASSERT_NE(box->body->GetShape(), nullptr);
    for (bool instance : {false, true}) {
        auto* other = static_cast<Brush*>(instance ? box->Instance() : box->Copy());
        ASSERT_NE(other->body, nullptr) << instance;
        Shape* shape = other->body->GetShape();
        ASSERT_NE(shape, nullptr) << instance;
        EXPECT_EQ(shape->type, Shape::ConvexHullType) << instance;
        EXPECT_TRUE(Near(shape->aabb.max, Vec3(1, 2, 1), 1e-4f)) << instance;
        other->Release();
    }
    box->Release();
}

// A brush turned inside out by its vertex edits is turned back by Build: its faces must then
// be drawn outward, and a later vertex move must still reach the right drawn vertex.
TEST_F(BrushTest, RebuildAfterMirroringDrawsFacesOutward) {
    const struct {
        const char* name;
        void (*mirror)(Brush*);
    } cases[] = {
        {"scaled vertices", [](Brush* b) { b->ScaleVertices(-1, 1, 1); }},
        {"applied transform",
         [](Brush* b) {
             b->SetScale(1, -1, 1);
             b->ApplyTransform();
         }},
    };
    for (const auto& c : cases) {
        Brush* box = Brush::Box(2, 2, 2);
        c.mirror(box);
        box->Build();
        box->SetVertexPosition(6, 3, 3, 3);
        const Vec3 moved = box->GetVertex(6);
        for (Face* face : box->hull->faces) {
            Surface* surface = face->surface;
            ASSERT_EQ(surface->CountVertices(), face->CountVertices()) << c.name;
            for (int k = 0; k < face->CountVertices(); ++k) {
                EXPECT_TRUE(Near(surface->GetVertexPosition(k), box->GetVertex(face->GetVertex(k))))
                    << c.name;
            }
            const Vec3 a = surface->GetVertexPosition(surface->GetTriangleVertex(0, 0));
            const Vec3 b = surface->GetVertexPosition(surface->GetTriangleVertex(0, 1));
            const Vec3 d = surface->GetVertexPosition(surface->GetTriangleVertex(0, 2));
            if (face->FindVertex(6) == -1) {
                EXPECT_GT((d - b).Cross(a - b).Dot(face->plane.GetNormal()), 0) << c.name;
            } else {
                EXPECT_TRUE(Near(surface->GetVertexPosition(face->FindVertex(6)), moved)) << c.name;
            }
        }
        box->Release();
    }
}

// Moving a child's geometry widens its parent's box too, so that picks and culling still
// reach the child through the parent.
TEST_F(BrushTest, GeometryEditsUnderAParentWidenTheParentsBox) {
    const struct {
        const char* name;
        Entity* (*make)(Entity* parent);
        void (*edit)(Entity*);
    } cases[] = {
        {"brush translate", [](Entity* p) -> Entity* { return Brush::Box(2, 2, 2, p); },
         [](Entity* e) { static_cast<Brush*>(e)->TranslateVertices(0, 20, 0); }},
        {"brush scale", [](Entity* p) -> Entity* { return Brush::Box(2, 2, 2, p); },
         [](Entity* e) { static_cast<Brush*>(e)->ScaleVertices(1, 20, 1); }},
        {"model translate", [](Entity* p) -> Entity* { return Model::Box(2, p); },
         [](Entity* e) { static_cast<Model*>(e)->TranslateSurfaces(0, 20, 0); }},
        {"model scale", [](Entity* p) -> Entity* { return Model::Box(2, p); },
         [](Entity* e) { static_cast<Model*>(e)->ScaleSurfaces(1, 20, 1); }},
    };
    for (const auto& c : cases) {
        Pivot* parent = Pivot::Create();
        Entity* child = c.make(parent);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_LT(parent->GetAABB(Entity::RecursiveAABB).max.y, 5) << c.name;
        c.edit(child);
        EXPECT_GE(child->GetAABB(Entity::GlobalAABB).max.y, 19) << c.name;
        EXPECT_GE(parent->GetAABB(Entity::RecursiveAABB).max.y, 19) << c.name;
        parent->Release();
    }
}

TEST_F(BrushTest, VertexEditsAndTransforms) {
    Brush* box = Brush::Box(2, 2, 2);
    box->SetPosition(10, 0, 0);

    box->TranslateVertices(1, 0, 0);
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(0, -1, -1)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::LocalAABB).center, Vec3(1, 0, 0)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::GlobalAABB).min, Vec3(10, -1, -1)));
    // The face surfaces follow at once.
    Face* face = box->hull->faces[0];
    EXPECT_TRUE(Near(face->surface->GetVertexPosition(face->FindVertex(0)), Vec3(0, -1, -1)));

    box->ScaleVertices(2, 1, 1);
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(0, -1, -1)));
    EXPECT_TRUE(Near(box->GetVertex(1), Vec3(4, -1, -1)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::GlobalAABB).max, Vec3(14, 1, 1)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::LocalAABB).size, Vec3(4, 2, 2)));

    // Centring moves the origin into the middle and the geometry stays put.
    box->Build();
    box->CenterOrigin();
    EXPECT_TRUE(Near(box->GetPosition(true), Vec3(12, 0, 0)));
    EXPECT_TRUE(Near(box->GetVertex(1), Vec3(2, -1, -1)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::LocalAABB).center, Vec3(0, 0, 0)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::LocalAABB).max, Vec3(2, 1, 1)));
    box->UpdateAABB(Entity::GlobalAABB);
    EXPECT_TRUE(Near(box->GetAABB(Entity::GlobalAABB).max, Vec3(14, 1, 1)));

    // Applying the transform bakes the pose into the vertices.
    box->SetRotation(0, 90, 0);
    const Vec3 world1 = Transform::Point(box->GetVertex(1), box, nullptr);
    box->ApplyTransform();
    EXPECT_TRUE(Near(box->GetVertex(1), world1, 1e-4f));
    EXPECT_TRUE(Near(box->GetPosition(true), Vec3(0, 0, 0)));
    EXPECT_TRUE(Near(box->GetRotation(true), Vec3(0, 0, 0), 1e-4f));
    // The faces' planes follow the vertices at once: the brush is picked where it now stands.
    PickInfo pick;
    EXPECT_TRUE(box->Pick(Vec3(12, 10, 0), Vec3(12, -10, 0), pick));
    EXPECT_TRUE(Near(pick.position, Vec3(12, 1, 0), 1e-4f));

    box->RotateVertices(0, 90, 0);
    EXPECT_TRUE(Near(box->GetVertex(1), world1, 1e-4f)) << "has no effect";
    box->Release();
}

TEST_F(BrushTest, ScalingTheHullMovesTheDrawnGeometryButNotTheBrushBox) {
    Brush* box = Brush::Box(2, 2, 2);
    box->TranslateVertices(2, 0, 0);
    // The hull's box follows vertex edits only at a build.
    box->Build();
    const AABB before = box->GetAABB(Entity::LocalAABB);

    // The hull grows about its own centre; the brush's box waits for the next build.
    box->ScaleHull(2, 1, 1);
    EXPECT_TRUE(Near(box->GetVertex(0), Vec3(0, -1, -1)));
    EXPECT_TRUE(Near(box->GetVertex(1), Vec3(4, -1, -1)));
    EXPECT_TRUE(Near(box->hull->box.min, Vec3(0, -1, -1)));
    EXPECT_TRUE(Near(box->hull->box.max, Vec3(4, 1, 1)));
    EXPECT_TRUE(Near(box->GetAABB(Entity::LocalAABB).max, before.max));
    for (Face* face : box->hull->faces) {
        const int f = face->FindVertex(1);
        if (f != -1) {
            EXPECT_TRUE(Near(face->surface->GetVertexPosition(f), Vec3(4, -1, -1)));
        }
    }
    box->Release();
}

TEST_F(BrushTest, DrawPathsFollowTheCamera) {
    Camera* camera = driver->CreateCamera(nullptr);
    camera->SetPosition(0, 0, -10);
    Brush* box = Brush::Box(2, 2, 2);

    // Lines: one instance on the wire surface's batch.
    camera->drawmode = 2;
    box->Draw(camera, false, false);
    ASSERT_EQ(camera->batches.size(), 1u);
    EXPECT_EQ(camera->batches[0], box->hull->wiresurface->batch);
    camera->batches[0]->Reset();
    camera->batches.clear();

    // Faces drawn one by one leave nothing in the batches; a selected face is drawn with an
    // alpha of -10.
    camera->drawmode = 4;
    camera->facemode = 1;
    Face* front = FaceFacing(box, Vec3(0, 0, -1));
    ASSERT_NE(front, nullptr);
    front->SetSelected(true);
    // The face turned away from the camera is not drawn.
    Face* back = FaceFacing(box, Vec3(0, 0, 1));
    ASSERT_NE(back, nullptr);
    ColourBatch faces, hidden;
    Batch* own = front->surface->batch;
    Batch* backs = back->surface->batch;
    front->surface->batch = &faces;
    back->surface->batch = &hidden;
    box->Draw(camera, false, false);
    front->surface->batch = own;
    back->surface->batch = backs;
    EXPECT_TRUE(camera->batches.empty());
    EXPECT_TRUE(hidden.drawn.empty());
    ASSERT_EQ(faces.drawn.size(), 1u);
    EXPECT_EQ(faces.drawn[0].w, -10);
    EXPECT_EQ(faces.drawn[0].x, 1);
    front->SetSelected(false);

    // Otherwise one instance on the solid surface; a selected brush is red and is queued for
    // the sorted pass without a surface.
    camera->facemode = 0;
    box->SetColor(0.5f, 0.5f, 0.5f);
    box->SetSelected(true);
    box->Draw(camera, false, false);
    ASSERT_EQ(camera->batches.size(), 1u);
    Batch* batch = camera->batches[0];
    EXPECT_EQ(batch, box->hull->solidsurface->batch);
    const Mat4& instance = batch->instances[0];
    EXPECT_EQ(Vec4(instance.i.w, instance.j.w, instance.k.w, instance.t.w), Vec4(1, 0, 0, 1));
    ASSERT_EQ(camera->sortedobjects.size(), 1u);
    EXPECT_EQ(camera->sortedobjects[0].entity, box);
    EXPECT_EQ(camera->sortedobjects[0].surface, nullptr);
    EXPECT_NEAR(camera->sortedobjects[0].distance, 10, 1e-4f);
    batch->Reset();
    camera->batches.clear();
    camera->sortedobjects.clear();

    // Lines take the colour the camera's colour setting picks; a selected brush drawn so has
    // 10 taken off its alpha.
    box->SetColor(0.2f, 0.4f, 0.6f, 1, 2);
    box->SetIntensity(0.5f, 2);
    camera->drawmode = 2;
    camera->facemode = 1;
    const struct {
        int colormode;
        bool selected;
        Vec4 color;
    } colours[] = {{1, true, Vec4(0.5f, 0.5f, 0.5f, -9)},
                   {2, false, Vec4(0.1f, 0.2f, 0.3f, 0.5f)},
                   {3, false, Vec4(0, 0, 0, 0)}};
    for (const auto& c : colours) {
        camera->colormode = c.colormode;
        box->SetSelected(c.selected);
        box->Draw(camera, false, false);
        ASSERT_EQ(camera->batches.size(), 1u) << c.colormode;
        const Mat4& drawn = camera->batches[0]->instances[0];
        EXPECT_TRUE(Near(Vec4(drawn.i.w, drawn.j.w, drawn.k.w, drawn.t.w), c.color, 1e-5f))
            << c.colormode;
        camera->batches[0]->Reset();
        camera->batches.clear();
        camera->sortedobjects.clear();
    }
    box->Release();
    camera->Release();
}

// A brush moved next to a light finds it at its next draw, sorted or not. Its sorted pass draws the
// faces that wait for it, the blended ones, and then the children of a selected brush.
TEST_F(BrushTest, DrawsRebuildTheLightsAndTheSortedPassDrawsWhatWaits) {
    Camera* camera = driver->CreateCamera(nullptr);
    camera->SetPosition(0, 0, -10);
    PointLight* light = PointLight::Create();
    light->SetPosition(30, 0, 0);
    Brush* box = Brush::Box(2, 2, 2);
    box->SetPosition(28, 0, 0);
    world->FlushOctreeUpdates();
    EXPECT_TRUE(box->lights.empty());
    // The sorted pass too, which leaves the entity's own draw out.
    box->Draw(camera, false, true);
    ASSERT_EQ(box->lights.size(), 1u);
    EXPECT_EQ(box->lights.front(), light);
    box->SetPosition(0, 0, 0);
    camera->batches.clear();

    camera->drawmode = 4;
    camera->facemode = 1;
    Face* front = FaceFacing(box, Vec3(0, 0, -1));
    Face* side = FaceFacing(box, Vec3(-1, 0, 0));
    ASSERT_NE(front, nullptr);
    ASSERT_NE(side, nullptr);
    Material* glass = Material::Create();
    glass->SetSortMode(true);
    front->SetMaterial(glass);
    glass->Release();
    Brush* child = Brush::Box(2, 2, 2, box);
    child->SetSelected(true);
    Face* childfront = FaceFacing(child, Vec3(0, 0, -1));
    ASSERT_NE(childfront, nullptr);
    ColourBatch blended, opaque, beneath;
    Batch* const own[3] = {front->surface->batch, side->surface->batch, childfront->surface->batch};
    front->surface->batch = &blended;
    side->surface->batch = &opaque;
    childfront->surface->batch = &beneath;
    camera->SetPosition(-5, 0, -10);
    box->Draw(camera, true, true);
    front->surface->batch = own[0];
    side->surface->batch = own[1];
    childfront->surface->batch = own[2];
    EXPECT_EQ(blended.drawn.size(), 1u);
    EXPECT_TRUE(opaque.drawn.empty());
    EXPECT_EQ(beneath.drawn.size(), 1u);
    camera->sortedobjects.clear();
    box->Release();
    light->Release();
    camera->Release();
}

// The sorted pass of a selected brush draws it then: an instance it queued would wait for the
// camera's next render and be drawn there, where the brush stood a frame before.
TEST_F(BrushTest, ASelectedBrushLeavesNothingQueuedForTheNextRender) {
    // The instance matrices are applied by the shaders.
    test::InDataDir data;
    Camera* camera = CameraOnATarget();
    ASSERT_NE(camera, nullptr);
    Brush* box = Brush::Box(2, 2, 2);
    box->SetSelected(true);
    // Lines, and faces drawn whole rather than one by one.
    for (const auto& [drawmode, facemode] : {std::pair(2, 0), std::pair(4, 0)}) {
        camera->drawmode = drawmode;
        camera->facemode = facemode;
        box->SetPosition(0, 0, 6);
        world->Render();
        EXPECT_TRUE(camera->batches.empty()) << drawmode;
        EXPECT_LT(ClearPixels(), Width * Height) << "the brush is in view";
        // Out of view, nothing of the brush may be drawn.
        box->SetPosition(0, 100, 6);
        world->Render();
        EXPECT_EQ(ClearPixels(), Width * Height) << drawmode;
    }
    box->Release();
    camera->Release();
}

// Faces turned towards the camera are drawn whichever way the brush is turned: an orthographic
// view decides by the direction it looks in, a perspective one by where its eye is.
TEST_F(BrushTest, ATurnedBrushShowsTheFacesTurnedTowardsTheCamera) {
    test::InDataDir data;
    Camera* camera = CameraOnATarget();
    ASSERT_NE(camera, nullptr);
    camera->SetPosition(0, 0, -10);
    Brush* box = Brush::Box(2, 2, 2);
    const Vec3 turns[] = {{0, 0, 0}, {0, 180, 0}, {90, 0, 0}, {0, 90, 0}, {30, 45, 60}};
    for (int mode : {Camera::Perspective, Camera::Orthographic}) {
        camera->SetProjectionMode(mode);
        camera->SetZoom(mode == Camera::Orthographic ? 8 : 1);
        for (const Vec3& turn : turns) {
            box->SetRotation(turn);
            world->Render();
            const std::vector<unsigned char> frame = test::ReadPixels(target);
            const std::vector<int> centre = test::PixelAt(frame, Width, Width / 2, Height / 2);
            EXPECT_FALSE(centre[0] == 0 && centre[1] == 0 && centre[2] == 255)
                << "mode " << mode << ", turned " << turn.x << " " << turn.y << " " << turn.z;
        }
    }
    box->Release();
    camera->Release();
}

}  // namespace
}  // namespace engine
