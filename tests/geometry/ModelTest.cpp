#include "geometry/Brush.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "physics/PhysicsDriver.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include "GLTest.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace engine;
using engine::test::GLTest;

namespace {

using ModelTest = GLTest;

struct PrimitiveCase {
    const char* name;
    std::function<Model*()> build;
    int vertices;
    int triangles;
};

}  // namespace

TEST_F(ModelTest, PrimitiveSizes) {
    const PrimitiveCase cases[] = {
        {"Box", [] { return Model::Box(); }, 24, 12},
        {"Box(25,1,25)", [] { return Model::Box(25, 1, 25); }, 24, 12},
        {"Cone(3)", [] { return Model::Cone(3); }, 12, 6},
        {"Cone(16)", [] { return Model::Cone(); }, 51, 32},
        {"Cylinder(4)", [] { return Model::Cylinder(4); }, 16, 14},
        {"Cylinder(16)", [] { return Model::Cylinder(); }, 64, 62},
        {"Sphere(2)", [] { return Model::Sphere(2); }, 16, 8},
        {"Sphere(3)", [] { return Model::Sphere(3); }, 60, 24},
        {"Sphere(16)", [] { return Model::Sphere(); }, 1984, 960},
    };
    for (const auto& c : cases) {
        Model* model = c.build();
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(model->CountSurfaces(), 1) << c.name;
        EXPECT_EQ(model->GetSurface(0)->CountVertices(), c.vertices) << c.name;
        EXPECT_EQ(model->GetSurface(0)->CountTriangles(), c.triangles) << c.name;
        model->Release();
    }
    EXPECT_EQ(Model::Cone(2), nullptr);
    EXPECT_EQ(Model::Cylinder(2), nullptr);
    EXPECT_EQ(Model::Sphere(1), nullptr);
}

// Every triangle of every primitive winds the same way round its normals, so that culling
// back faces leaves each one seen from outside.
TEST_F(ModelTest, PrimitiveTrianglesFaceOutward) {
    const PrimitiveCase cases[] = {
        {"Box", [] { return Model::Box(); }, 0, 0},
        {"Cone", [] { return Model::Cone(5); }, 0, 0},
        {"Cylinder", [] { return Model::Cylinder(5); }, 0, 0},
        {"Sphere(2)", [] { return Model::Sphere(2); }, 0, 0},
        {"Sphere", [] { return Model::Sphere(5); }, 0, 0},
    };
    for (const auto& c : cases) {
        Model* model = c.build();
        ASSERT_NE(model, nullptr) << c.name;
        Surface* s = model->GetSurface(0);
        for (int t = 0; t < s->CountTriangles(); ++t) {
            const int a = s->GetTriangleVertex(t, 0), b = s->GetTriangleVertex(t, 1),
                      d = s->GetTriangleVertex(t, 2);
            const Vec3 pa = s->GetVertexPosition(a);
            const Vec3 turn = (s->GetVertexPosition(b) - pa).Cross(s->GetVertexPosition(d) - pa);
            if (turn.Length() < 1e-6f) continue;  // the fans' first triangles have no area
            const Vec3 normal =
                s->GetVertexNormal(a) + s->GetVertexNormal(b) + s->GetVertexNormal(d);
            EXPECT_GT(turn.Dot(normal), 0) << c.name << " triangle " << t;
        }
        model->Release();
    }
}

TEST_F(ModelTest, BoxFacesAndBounds) {
    Model* slab = Model::Box(25, 1, 25);
    Surface* s = slab->GetSurface(0);
    const int face1[] = {6, 5, 4, 7, 6, 4};
    const int face5[] = {20, 21, 22, 20, 22, 23};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(s->GetIndice(6 + k), face1[k]);
        EXPECT_EQ(s->GetIndice(30 + k), face5[k]);
    }
    const Vec2 uv[] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int v = 0; v < 24; ++v) EXPECT_EQ(s->GetVertexTexCoords(v), uv[v % 4]) << v;
    EXPECT_EQ(s->GetVertexPosition(0), Vec3(-12.5f, -0.5f, -12.5f));
    EXPECT_EQ(s->GetVertexNormal(20), Vec3(0, 1, 0));
    AABB box = slab->GetAABB(Entity::LocalAABB);
    EXPECT_EQ(box.min, Vec3(-12.5f, -0.5f, -12.5f));
    EXPECT_EQ(box.max, Vec3(12.5f, 0.5f, 12.5f));
    EXPECT_EQ(slab->GetClass(), 2);
    EXPECT_EQ(slab->GetClassName(), "Model");
    slab->Release();
}

TEST_F(ModelTest, CurvedPrimitiveNormals) {
    Model* sphere = Model::Sphere(5);
    Surface* s = sphere->GetSurface(0);
    for (int i = 0; i < s->CountVertices(); ++i) {
        Vec3 n = s->GetVertexNormal(i), p = s->GetVertexPosition(i);
        EXPECT_NEAR(n.x, p.x * 2, 1e-5f);
        EXPECT_NEAR(n.y, p.y * 2, 1e-5f);
        EXPECT_NEAR(n.z, p.z * 2, 1e-5f);
    }
    EXPECT_EQ(sphere->GetAABB(Entity::LocalAABB).max, Vec3(0.5f, 0.5f, 0.5f));
    sphere->Release();

    Model* cylinder = Model::Cylinder(4);
    Surface* c = cylinder->GetSurface(0);
    for (int i = 8; i < 16; ++i) EXPECT_NEAR(c->GetVertexNormal(i).Length(), 0.5f, 1e-6f);
    cylinder->Release();
}

TEST_F(ModelTest, CopyDuplicatesAndInstanceShares) {
    Model* source = Model::Box();
    Model::Box(source);
    Model* copy = static_cast<Model*>(source->Copy(false));
    Model* instance = static_cast<Model*>(source->Instance(false));
    // Only the recursive forms take the children along.
    EXPECT_EQ(copy->CountChildren(), 0);
    EXPECT_EQ(instance->CountChildren(), 0);
    for (bool duplicate : {true, false}) {
        Entity* whole = duplicate ? source->Copy(true) : source->Instance(true);
        ASSERT_EQ(whole->CountChildren(), 1) << duplicate;
        auto* child = static_cast<Model*>(whole->GetChild(0));
        EXPECT_EQ(child->GetSurface(0) == static_cast<Model*>(source->GetChild(0))->GetSurface(0),
                  !duplicate)
            << duplicate;
        whole->Release();
    }
    EXPECT_NE(copy->GetSurface(0), source->GetSurface(0));
    EXPECT_EQ(instance->GetSurface(0), source->GetSurface(0));
    EXPECT_EQ(source->GetSurface(0)->GetRefCount(), 2);

    copy->GetSurface(0)->SetVertexPosition(0, 9, 9, 9);
    EXPECT_EQ(source->GetSurface(0)->GetVertexPosition(0), Vec3(-0.5f, -0.5f, -0.5f));
    instance->GetSurface(0)->SetVertexPosition(0, 7, 7, 7);
    EXPECT_EQ(source->GetSurface(0)->GetVertexPosition(0), Vec3(7, 7, 7));

    instance->Release();
    EXPECT_EQ(source->GetSurface(0)->GetRefCount(), 1);
    copy->Release();
    source->Release();
}

TEST_F(ModelTest, MaterialsReachEverySurface) {
    Material* material = Material::Create();
    Model* parent = Model::Box();
    Model* child = Model::Box(parent);
    parent->SetMaterial(material, true);
    EXPECT_EQ(parent->GetSurface(0)->GetMaterial(), material);
    EXPECT_EQ(child->GetSurface(0)->GetMaterial(), material);
    EXPECT_EQ(child->GetMaterial(), material);
    EXPECT_EQ(material->GetRefCount(), 5);  // ours, two models, two surfaces
    parent->Release();  // the child dies with its parent's reference
    EXPECT_EQ(material->GetRefCount(), 1);
    material->Release();
}

TEST_F(ModelTest, CollapseMergesChildrenByMaterial) {
    Material* material = Material::Create();
    Model* root = Model::Create();
    root->SetPosition(0, 1, 0);
    for (float x : {-2.0f, 2.0f}) {
        Model* child = Model::Box(root);
        child->SetMaterial(material);
        child->SetPosition(x, 1, 0, true);
    }
    root->Collapse(nullptr);
    EXPECT_EQ(root->CountChildren(), 0);
    ASSERT_EQ(root->CountSurfaces(), 1);
    Surface* merged = root->GetSurface(0);
    EXPECT_EQ(merged->GetMaterial(), material);
    EXPECT_EQ(merged->CountVertices(), 48);
    EXPECT_EQ(merged->CountTriangles(), 24);
    // Carried into the root's space, newest child first: its corner at x = 1.5, y = -0.5.
    EXPECT_NEAR(merged->GetVertexPosition(0).x, 1.5f, 1e-5f);
    EXPECT_NEAR(merged->GetVertexPosition(0).y, -0.5f, 1e-5f);
    root->Release();
    material->Release();
}

// Collapsing into itself is collapsing into no target: its own surfaces stay as they were.
TEST_F(ModelTest, CollapseIntoItselfKeepsItsOwnSurfaces) {
    for (bool self : {false, true}) {
        Material* material = Material::Create();
        Model* root = Model::Box();
        root->SetMaterial(material);
        Model* child = Model::Box(root);
        child->SetMaterial(material);
        child->SetPosition(3, 0, 0);
        root->Collapse(self ? root : nullptr);
        EXPECT_EQ(root->CountChildren(), 0) << self;
        ASSERT_EQ(root->CountSurfaces(), 1) << self;
        EXPECT_EQ(root->GetSurface(0)->CountTriangles(), 24) << self;
        EXPECT_NEAR(root->GetAABB(Entity::LocalAABB).max.x, 3.5f, 1e-5f) << self;
        root->Release();
        material->Release();
    }
}

// A model scaled to nothing, or flat along an axis, still has its subtree's geometry in its own
// space: collapsed into itself, its children's triangles keep their places.
TEST_F(ModelTest, CollapseIntoAModelScaledToNothingKeepsTheGeometry) {
    Vec3 scales[] = {Vec3(0, 0, 0), Vec3(0, 1, 1), Vec3(1, 1, 0)};
    for (Vec3& scale : scales) {
        SCOPED_TRACE(scale.ToString());
        Model* root = Model::Create();
        root->SetPosition(0, 1, 0);
        Model* child = Model::Box(root);
        child->SetPosition(3, 0, 0);
        Model::Box(child)->SetPosition(0, 2, 0);
        root->SetScale(scale);
        root->Collapse(nullptr);
        root->SetScale(1);
        ASSERT_EQ(root->CountSurfaces(), 1);
        Surface* merged = root->GetSurface(0);
        ASSERT_EQ(merged->CountTriangles(), 24);
        const AABB box = merged->GetAABB();
        EXPECT_NEAR(box.min.x, 2.5f, 1e-5f);
        EXPECT_NEAR(box.max.x, 3.5f, 1e-5f);
        EXPECT_NEAR(box.min.y, -0.5f, 1e-5f);
        EXPECT_NEAR(box.max.y, 2.5f, 1e-5f);
        root->Release();
    }
}

// A child flattened along one axis or two merges as the flat geometry it stands as: a normal,
// tangent or binormal that its scale turns to nothing comes out as no vector, not as NaN.
TEST_F(ModelTest, CollapsingAChildScaledFlatGivesNoNaNVectors) {
    for (Vec3 scale : {Vec3(0, 1, 1), Vec3(1, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 0)}) {
        SCOPED_TRACE(scale.ToString());
        Model* root = Model::Create();
        Model* child = Model::Box(root);
        child->SetPosition(3, 0, 0);
        child->SetScale(scale);
        root->Collapse(nullptr);
        ASSERT_EQ(root->CountSurfaces(), 1);
        Surface* merged = root->GetSurface(0);
        ASSERT_EQ(merged->CountVertices(), 24);
        for (int i = 0; i < merged->CountVertices(); ++i) {
            EXPECT_TRUE(merged->GetVertexNormal(i).IsFinite()) << i;
            EXPECT_TRUE(merged->GetVertexTangent(i).IsFinite()) << i;
            EXPECT_TRUE(merged->GetVertexBinormal(i).IsFinite()) << i;
        }
        root->Release();
    }
}

// Collapsing deletes every child, so a target below the collapsing entity would be deleted
// while the rest of the subtree was still being merged into it.
TEST_F(ModelTest, CollapseIntoADescendantIsRefused) {
    for (int depth : {1, 2}) {
        for (bool model : {true, false}) {
            Entity* root = model ? static_cast<Entity*>(Model::Box()) : Pivot::Create();
            Model* child = Model::Box(root);
            Model* grandchild = Model::Box(child);
            Model::Box(root)->SetPosition(3, 0, 0);
            Model* target = depth == 1 ? child : grandchild;
            ASSERT_EQ(test::ErrorOf([&] { root->Collapse(target); }),
                      "Cannot collapse an entity into its own descendant.")
                << depth << model;
            EXPECT_EQ(root->CountChildren(), 2);
            EXPECT_EQ(child->CountChildren(), 1);
            for (Model* m : {child, grandchild}) EXPECT_EQ(m->GetSurface(0)->CountTriangles(), 12);
            if (model) {
                EXPECT_EQ(static_cast<Model*>(root)->GetSurface(0)->CountTriangles(), 12);
            }
            root->Release();
        }
    }
}

// A hierarchy merged into a model apart from it: the target's boxes take in what it was
// given, or a world pick and the camera's culling went by the empty box it had before.
TEST_F(ModelTest, CollapseIntoAnotherModelWidensItsBounds) {
    for (bool model : {true, false}) {
        SCOPED_TRACE(model ? "model root" : "pivot root");
        World* world = World::Create();
        Entity* root = model ? static_cast<Entity*>(Model::Create()) : Pivot::Create();
        for (float x : {-10.0f, 10.0f}) Model::Box(root)->SetPosition(x, 0, 0);
        Model* target = Model::Create();
        target->SetPosition(0, 0, 5);
        // Filed in the octree by its empty box first.
        world->FlushOctreeUpdates();
        root->Collapse(target);
        EXPECT_EQ(root->CountChildren(), 0);
        ASSERT_EQ(target->CountSurfaces(), 1);
        const AABB local = target->GetAABB(Entity::LocalAABB);
        EXPECT_NEAR(local.min.x, -10.5f, 1e-5f);
        EXPECT_NEAR(local.max.x, 10.5f, 1e-5f);
        EXPECT_NEAR(local.min.z, -5.5f, 1e-5f);
        const AABB global = target->GetAABB(Entity::GlobalAABB);
        EXPECT_LE(global.min.x, -10.5f);
        EXPECT_GE(global.max.x, 10.5f);
        PickInfo pick;
        EXPECT_TRUE(world->Pick(Vec3(10, 5, 0), Vec3(10, -5, 0), pick, 0, true));
        EXPECT_EQ(pick.entity, target);
        root->Release();
        target->Release();
        world->Release();
    }
}

TEST_F(ModelTest, RotatingSurfacesRefitsTheBoundsOfEverySurface) {
    World* world = World::Create();
    Model* model = Model::Box();
    model->ScaleSurfaces(4, 1, 1);
    Mat4 up;
    up.t = Vec4(0, 3, 0, 1);
    model->GetSurface(0)->Add(model->AddSurface(), up);
    model->SetPosition(10, 0, 0);
    world->FlushOctreeUpdates();
    PickInfo pick;
    EXPECT_FALSE(world->Pick(Vec3(10, 9, 1.5f), Vec3(10, -9, 1.5f), pick, 0, true));

    model->RotateSurfaces(0, 90, 0);
    for (int s = 0; s < 2; ++s) {
        const AABB box = model->GetSurface(s)->GetAABB();
        EXPECT_NEAR(box.min.z, -2, 1e-5f);
        EXPECT_NEAR(box.max.x, 0.5f, 1e-5f);
    }
    const AABB local = model->GetAABB(Entity::LocalAABB);
    EXPECT_NEAR(local.min.x, -0.5f, 1e-5f);
    EXPECT_NEAR(local.max.z, 2, 1e-5f);
    EXPECT_NEAR(local.min.y, -0.5f, 1e-5f);
    EXPECT_NEAR(local.max.y, 3.5f, 1e-5f);
    const AABB global = model->GetAABB(Entity::GlobalAABB);
    EXPECT_LE(global.min.z, -2);
    EXPECT_GE(global.max.z, 2);
    EXPECT_GE(global.max.y, 3.5f);
    EXPECT_NEAR(global.center.x, 10, 1e-5f);
    EXPECT_NEAR(global.center.z, 0, 1e-5f);
    // The octree holds the model by its new box, so picks find the turned geometry.
    EXPECT_TRUE(world->Pick(Vec3(10, 9, 1.5f), Vec3(10, -9, 1.5f), pick, 0, true));
    EXPECT_EQ(pick.entity, model);
    EXPECT_NEAR(pick.position.y, 3.5f, 1e-4f);
    model->Release();
    world->Release();
}

TEST_F(ModelTest, FlippingNormalsReachesEverySurfaceOnce) {
    Model* model = Model::Box();
    model->GetSurface(0)->Add(model->AddSurface(), Mat4());
    Model* instance = static_cast<Model*>(model->Instance(false));
    std::vector<Vec3> before;
    for (int s = 0; s < 2; ++s) before.push_back(model->GetSurface(s)->GetVertexNormal(0));
    const int corner = model->GetSurface(1)->GetTriangleVertex(0, 0);
    model->FlipNormals();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(model->GetSurface(s)->GetVertexNormal(0), -before[s]);
        EXPECT_EQ(model->GetSurface(s)->GetTriangleVertex(0, 2), corner);
        EXPECT_EQ(instance->GetSurface(s)->GetVertexNormal(0), -before[s]);
    }
    instance->Release();
    model->Release();
}

TEST_F(ModelTest, SurfaceIndexAndEmptyBoxes) {
    Model* model = Model::Create();
    EXPECT_ENGINE_ERROR(model->GetSurface(-1), "Surface index out of range.");
    EXPECT_ENGINE_ERROR(model->GetSurface(0), "Surface index out of range.");
    model->UpdateAABB(Entity::LocalAABB);
    EXPECT_EQ(model->GetAABB(Entity::LocalAABB).max, model->GetAABB(Entity::LocalAABB).min);
    model->Release();
}

TEST_F(ModelTest, ClosestPickIsInWorldSpace) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    Model* box = Model::Box(2);
    box->SetPosition(10, 0, 0);
    PickInfo pick;
    EXPECT_TRUE(box->Pick(Vec3(10, 5, 0), Vec3(10, -5, 0), pick, 0, true));
    EXPECT_EQ(pick.entity, box);
    EXPECT_EQ(pick.surface, box->GetSurface(0));
    EXPECT_NEAR(pick.position.x, 10, 1e-4f);
    EXPECT_NEAR(pick.position.y, 1, 1e-3f);
    EXPECT_NEAR(pick.normal.y, 1, 1e-4f);
    PickInfo miss;
    EXPECT_FALSE(box->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), miss, 0, true));
    box->Release();
}

// Two flat quads of one model, the lower one first in the list, each under its own material.
// A closest pick from above finds the upper quad whatever the list order; a first-hit pick takes
// the first surface it meets; a scene pick (collision type -1) passes by surfaces that cast no
// shadow and by models of another pick class.
TEST_F(ModelTest, PicksChooseAmongSurfaces) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    Model* model = Model::Create();
    model->SetPosition(10, 0, 0);
    Material* materials[2] = {Material::Create(), Material::Create()};
    for (float y : {-1.0f, 1.0f}) {
        Surface* s = model->AddSurface();
        s->AddVertex(-1, y, -1, 0, 1, 0);
        s->AddVertex(-1, y, 1, 0, 1, 0);
        s->AddVertex(1, y, 1, 0, 1, 0);
        s->AddVertex(1, y, -1, 0, 1, 0);
        s->AddTriangle(0, 1, 2);
        s->AddTriangle(0, 2, 3);
        s->SetMaterial(materials[model->CountSurfaces() - 1]);
    }
    model->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    const Vec3 above(10.2f, 5, 0.3f), below(10.2f, -5, 0.3f);
    const struct {
        const char* name;
        bool closest, uppercasts;
        int pickclass, collisiontype;
        int surface;  // -1: no hit
    } cases[] = {
        {"closest", true, true, 1, 0, 1},
        {"first met", false, true, 1, 0, 0},
        {"scene pick, upper casts", true, true, 1, -1, 1},
        {"scene pick, upper casts no shadow", true, false, 1, -1, 0},
        {"other pick, upper casts no shadow", true, false, 1, 0, 1},
        {"scene pick of another pick class", true, true, 0, -1, -1},
        {"other pick of another pick class", true, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        materials[1]->SetShadowMode(c.uppercasts);
        model->pickclass = c.pickclass;
        PickInfo pick;
        const bool hit = model->Pick(above, below, pick, 0, c.closest, false, c.collisiontype);
        ASSERT_EQ(hit, c.surface >= 0);
        if (!hit) {
            EXPECT_EQ(pick.entity, nullptr);
            continue;
        }
        EXPECT_EQ(pick.entity, model);
        EXPECT_EQ(pick.surface, model->GetSurface(c.surface));
        EXPECT_NEAR(pick.position.x, 10.2f, 1e-4f);
        EXPECT_NEAR(pick.position.y, c.surface == 1 ? 1 : -1, 1e-3f);
        EXPECT_NEAR(pick.position.z, 0.3f, 1e-4f);
        EXPECT_NEAR(std::fabs(pick.normal.y), 1, 1e-4f);
    }
    model->Release();
    for (Material* material : materials) material->Release();
}

// A pick result holds no references: a script reading it once the model is gone must not be
// handed its freed surface.
TEST_F(ModelTest, PickResultsForgetTheSurfaceOfAModelThatIsGone) {
    Model* box = Model::Box(2);
    PickInfo pick;
    ASSERT_TRUE(box->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), pick, 0, true));
    ASSERT_NE(pick.surface, nullptr);
    box->Release();
    EXPECT_EQ(pick.entity, nullptr);
    EXPECT_EQ(pick.surface, nullptr);
}

// A pick tells the normal of the face as it stands in the world: square to it however the entity
// or its parent is scaled unevenly, and facing out of a mirrored one.
TEST_F(ModelTest, PickNormalsAreSquareToTheFacesAsScaled) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    Pivot* parent = Pivot::Create();
    const struct {
        const char* name;
        std::function<Entity*()> make;
    } kinds[] = {{"model", [] { return Model::Box(2); }},
                 {"brush", [] { return Brush::Box(2, 2, 2); }}};
    // A box turned a quarter round about z: from above, the segment meets its face whose outward
    // normal is (1, 1, 0) before the scale; under the parent's flattening to a quarter that face
    // slopes by a quarter, and its normal is (1, 4, 0), mirrored or not.
    const Vec3 scales[] = {{1, 1, 1}, {1, 0.25f, 1}, {-1, 0.25f, 1}};
    for (const auto& kind : kinds) {
        for (const Vec3& scale : scales) {
            SCOPED_TRACE(::testing::Message()
                         << kind.name << " under " << scale.x << " " << scale.y << " " << scale.z);
            parent->SetScale(scale);
            Entity* box = kind.make();
            box->SetParent(parent, false);
            box->SetRotation(0, 0, scale.x < 0 ? 45 : -45);
            for (bool closest : {false, true}) {
                PickInfo pick;
                ASSERT_TRUE(box->Pick(Vec3(0.3f, 5, 0), Vec3(0.3f, -5, 0), pick, 0, closest));
                const Vec3 want = Vec3(1, 1 / scale.y, 0).Normalize();
                EXPECT_NEAR(pick.normal.x, want.x, 1e-4f) << closest;
                EXPECT_NEAR(pick.normal.y, want.y, 1e-4f) << closest;
                EXPECT_NEAR(pick.normal.z, 0, 1e-4f) << closest;
            }
            box->Release();
        }
    }
    parent->Release();
}

// A swept pick carries its hit to world space whether or not it asked for the closest one: never
// the pick's earlier position nor a normal made from nothing.
TEST_F(ModelTest, SweptPickFillsItsHitWithOrWithoutClosest) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    Model* box = Model::Box(2);
    box->SetPosition(10, 0, 0);
    for (bool closest : {true, false}) {
        PickInfo pick;
        pick.position = Vec3(77, 0, 0);
        ASSERT_TRUE(box->Pick(Vec3(10, 5, 0), Vec3(10, -5, 0), pick, 0.5f, closest)) << closest;
        EXPECT_EQ(pick.entity, box) << closest;
        EXPECT_NEAR(pick.position.x, 10, 1e-3f) << closest;
        EXPECT_NEAR(pick.position.y, 1.5f, 2e-3f) << closest;
        // The library's sweep against the mesh converges on the normal only roughly.
        EXPECT_NEAR(pick.normal.x, 0, 0.05f) << closest;
        EXPECT_NEAR(pick.normal.y, 1, 0.01f) << closest;
    }
    box->Release();
}
