/*
 * Tests a sprite: the unit quad a new one holds, how its drawn matrix faces the camera in
 * perspective and orthographic projection, and how size, angle and colour shape that matrix. They
 * also cover what copies, instances and children keep. The fixture places a turned camera away
 * from the origin, and its helper captures the matrix one draw produces. Tests then compare that
 * matrix's rows, read as axes, against directions worked out from the camera and the sprite's
 * position.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "../math/MathExpect.h"

#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Material.h"
#include "math/Transform.h"
#include "scene/Pivot.h"
#include "scene/Sprite.h"

#include <cmath>

using namespace engine;
using namespace engine::test;

namespace {

// Keeps the matrix of every instance drawn at once.
class MatrixBatch : public Batch {
public:
    // Only the first instance is kept. Drawn then checks that exactly one matrix came through per
    // sprite draw.
    void Draw(Camera*) override { drawn.push_back(instances[0]); }
    std::vector<Mat4> drawn;
};

// Drops w so a row can be compared as an axis; in a drawn matrix, w carries the colour, as the
// colour check below reads it.
Vec3 Axis(const Vec4& row) { return Vec3(row.x, row.y, row.z); }

class SpriteTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        camera = new TestCamera("cam");
        // Off the origin and turned, the camera makes a sprite that faced a fixed world axis fail
        // the facing checks.
        camera->SetPosition(1, 2, -10);
        camera->SetRotation(10, 20, 0);
    }

    // The quad's matrix as the sprite draws it for the camera.
    Mat4 Drawn(Sprite* sprite) {
        MatrixBatch batch;
        // The sprite's own batch is saved and put back after the draw, so the local recording
        // batch is not left on the surface once this returns.
        Batch* own = sprite->surface->batch;
        sprite->surface->batch = &batch;
        sprite->Draw(camera, false, false);
        sprite->surface->batch = own;
        EXPECT_EQ(batch.drawn.size(), 1u);
        // An identity fallback lets the test go on after the count check fails, instead of
        // indexing an empty vector.
        return batch.drawn.empty() ? Mat4() : batch.drawn[0];
    }

    TestCamera* camera = nullptr;
};

TEST_F(SpriteTest, NewSpriteIsAUnitQuad) {
    Sprite* sprite = Sprite::Create();
    EXPECT_EQ(sprite->GetClassName(), "Sprite");
    EXPECT_EQ(sprite->GetClass(), 0);
    EXPECT_EQ(sprite->renderablecount, 1);
    ASSERT_NE(sprite->surface, nullptr);
    EXPECT_EQ(sprite->surface->CountVertices(), 4);
    EXPECT_EQ(sprite->surface->CountTriangles(), 2);
    // Seen from the front, where x runs to the viewer's left, the texture upright and unmirrored.
    const struct {
        Vec3 position;
        Vec2 uv;
    } corners[] = {{Vec3(-0.5f, -0.5f, 0), Vec2(1, 1)},
                   {Vec3(0.5f, -0.5f, 0), Vec2(0, 1)},
                   {Vec3(0.5f, 0.5f, 0), Vec2(0, 0)},
                   {Vec3(-0.5f, 0.5f, 0), Vec2(1, 0)}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(Near(sprite->surface->GetVertexPosition(v), corners[v].position)) << v;
        EXPECT_TRUE(Near(sprite->surface->GetVertexNormal(v), Vec3(0, 0, 1))) << v;
        EXPECT_FLOAT_EQ(sprite->surface->GetVertexTexCoords(v).x, corners[v].uv.x) << v;
        EXPECT_FLOAT_EQ(sprite->surface->GetVertexTexCoords(v).y, corners[v].uv.y) << v;
    }
    // Both triangles share vertices 0 and 2, the quad's diagonal.
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sprite->surface->GetTriangleVertex(t, c), triangles[t][c]) << t << " " << c;
    }
    EXPECT_FLOAT_EQ(sprite->GetSize().x, 1);
    EXPECT_FLOAT_EQ(sprite->GetSize().y, 1);
}

TEST_F(SpriteTest, PerspectiveSpritesFaceTheCameraPosition) {
    for (Vec3 position : {Vec3(0, 0, 0), Vec3(5, -3, 8), Vec3(-7, 4, 2)}) {
        Sprite* sprite = Sprite::Create();
        sprite->SetPosition(position);
        Mat4 m = Drawn(sprite);
        // Perspective facing is per position: the z row, normalised, must point from the sprite's
        // own position to the camera's world position. The x and y rows stay unit length at size
        // 1.
        Vec3 toward = (camera->GetPosition(true) - position).Normalize();
        EXPECT_TRUE(Near(Axis(m.k).Normalize(), toward));
        EXPECT_TRUE(Near(m.GetTranslation(), position));
        EXPECT_NEAR(Axis(m.i).Length(), 1, 1e-5f);
        EXPECT_NEAR(Axis(m.j).Length(), 1, 1e-5f);
    }
}

TEST_F(SpriteTest, OrthographicSpritesFaceOutOfTheScreen) {
    camera->SetProjectionMode(Camera::Orthographic);
    // In orthographic mode all three positions must get the same facing: the camera's global z
    // row, negated.
    Vec3 out = Axis(camera->GetMatrix(true).k) * -1.0f;
    for (Vec3 position : {Vec3(0, 0, 0), Vec3(5, -3, 8), Vec3(-7, 4, 2)}) {
        Sprite* sprite = Sprite::Create();
        sprite->SetPosition(position);
        EXPECT_TRUE(Near(Axis(Drawn(sprite).k), out.Normalize()));
    }
}

TEST_F(SpriteTest, SizeAndAngleShapeTheQuad) {
    Sprite* sprite = Sprite::Create();
    sprite->SetPosition(0, 0, 10);
    Mat4 plain = Drawn(sprite);
    sprite->SetSize(2, 1);
    Mat4 wide = Drawn(sprite);
    // SetSize(2, 1) doubles the x row only, and leaves y as it was.
    EXPECT_TRUE(Near(Axis(wide.i), Axis(plain.i) * 2.0f));
    EXPECT_TRUE(Near(Axis(wide.j), Axis(plain.j)));
    sprite->SetSize(1, 1);
    sprite->SetAngle(90);
    Mat4 turned = Drawn(sprite);
    // A quarter turn about the line to the camera: x goes where y was.
    EXPECT_TRUE(Near(Axis(turned.k), Axis(plain.k)));
    // At angle 90 the new x row is the old y row and the new y row is the old x row negated, while
    // z stays on the camera line.
    EXPECT_TRUE(Near(Axis(turned.i), Axis(plain.j)));
    EXPECT_TRUE(Near(Axis(turned.j), Axis(plain.i) * -1.0f));
    // The quad is drawn in the sprite's diffuse colour.
    sprite->SetColor(0.2f, 0.4f, 0.6f, 0.8f);
    const Mat4 coloured = Drawn(sprite);
    // The w parts of rows i, j, k and t hold red, green, blue and alpha in that order.
    EXPECT_TRUE(Near(Vec4(coloured.i.w, coloured.j.w, coloured.k.w, coloured.t.w),
                     Vec4(0.2f, 0.4f, 0.6f, 0.8f)));
}

TEST_F(SpriteTest, CopiesKeepSizeAngleAndMaterial) {
    Sprite* sprite = Sprite::Create();
    sprite->SetSize(3, 4);
    sprite->SetAngle(30);
    // Blended: a sprite drawn with it waits for the sorted pass.
    Material* glass = Material::Create();
    glass->SetSortMode(true);
    sprite->SetMaterial(glass);
    // The test drops its own reference; the checks below still expect the sprite and its surface
    // to point at this material.
    glass->Release();
    // Nothing of a sprite is shared: an instance must look like a copy.
    for (bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copy" : "instance");
        // Copy and Instance face the same checks, since neither may share the surface.
        auto* made = static_cast<Sprite*>(copying ? sprite->Copy(false) : sprite->Instance(false));
        EXPECT_FLOAT_EQ(made->GetSize().x, 3);
        EXPECT_FLOAT_EQ(made->GetSize().y, 4);
        EXPECT_FLOAT_EQ(made->angle, 30);
        EXPECT_NE(made->surface, sprite->surface);
        EXPECT_EQ(made->GetMaterial(), glass);
        EXPECT_EQ(made->surface->GetMaterial(), glass);
        // Cleared on both sides, so the single sorted entry can only come from this draw.
        camera->sortedobjects.clear();
        made->Draw(camera, false, false);
        ASSERT_EQ(camera->sortedobjects.size(), 1u);
        EXPECT_EQ(camera->sortedobjects[0].entity, made);
        camera->sortedobjects.clear();
        made->Release();
    }
}

// A sprite made under a parent sits at the parent's origin, and sorts by where it stands.
TEST_F(SpriteTest, ChildSpritesSitAtTheParentsOriginAndSortFromThere) {
    Pivot* parent = Pivot::Create();
    parent->SetPosition(3, 4, 5);
    Sprite* sprite = Sprite::Create(parent);
    EXPECT_TRUE(Near(sprite->GetPosition(false), Vec3(0, 0, 0)));
    EXPECT_TRUE(Near(sprite->GetPosition(true), Vec3(3, 4, 5)));
    Material* glass = Material::Create();
    glass->SetSortMode(true);
    sprite->SetMaterial(glass);
    glass->Release();
    camera->sortedobjects.clear();
    sprite->Draw(camera, false, false);
    ASSERT_EQ(camera->sortedobjects.size(), 1u);
    // The sort distance is measured from the camera to the sprite's world position, the parent's
    // origin here, not from its local zero.
    EXPECT_NEAR(camera->sortedobjects[0].distance,
                (camera->GetPosition(true) - Vec3(3, 4, 5)).Length(), 1e-4f);
    camera->sortedobjects.clear();
}

TEST_F(SpriteTest, RecursiveCopiesTakeTheChildren) {
    Sprite* sprite = Sprite::Create();
    sprite->SetPosition(1, 2, 3);
    Sprite* child = Sprite::Create(sprite);
    child->SetSize(5, 5);
    // A recursive copy carries the child and its size, and also keeps the world position.
    Entity* deep = sprite->Copy(true);
    ASSERT_EQ(deep->CountChildren(), 1);
    EXPECT_FLOAT_EQ(static_cast<Sprite*>(deep->GetChild(0))->GetSize().x, 5);
    EXPECT_TRUE(Near(deep->GetPosition(true), Vec3(1, 2, 3)));
    // Without recursion, a copy has no children, while a recursive instance has the one child.
    EXPECT_EQ(sprite->Copy(false)->CountChildren(), 0);
    EXPECT_EQ(sprite->Instance(true)->CountChildren(), 1);
}

}  // namespace
