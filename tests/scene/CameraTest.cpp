/*
 * Checks the scene camera: its defaults, the zoom and field-of-view relation, projection to and
 * from screen pixels, frustum and view-range culling against brute-force expectations, picking,
 * and the order in which its queued draws are flushed. The CameraTest fixture puts an 800 × 600
 * FakeTarget in place as the current buffer for each test, because Project and UnProject take the
 * screen size from that target. MakeCamera returns a camera whose aspect and frustum match that
 * target. The last tests cover Object::ReadObject building pivots and cameras from a class id, and
 * a pivot's place under a rotated parent.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "../math/MathExpect.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "geometry/ConvexHull.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "math/Transform.h"
#include "scene/Camera.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace engine;
using namespace engine::test;

namespace {

// A render target of a given size with nothing behind it.
class FakeTarget : public Buffer {
public:
    // Only the size matters to the camera; the other overrides do nothing, and the texture setters
    // report failure by returning false.
    FakeTarget(int w, int h) : width(w), height(h) {}
    void GetPixels(unsigned char*, int) override {}
    void Clear(int) override {}
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    bool SetColor(Texture*, int, int) override { return false; }
    bool SetDepth(Texture*, int) override { return false; }
    int width, height;
};

class CameraTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Installed after the base SetUp and cleared in TearDown before the base TearDown, so no
        // test leaves the global buffer pointing at this fixture's target once the fixture is
        // destroyed.
        Buffer::SetCurrent(&target);
    }
    void TearDown() override {
        Buffer::SetCurrent(nullptr);
        SceneTest::TearDown();
    }

    // A camera as the render pass leaves it for an 800 × 600 target.
    Camera* MakeCamera(const Vec3& position, const Vec3& rotation) {
        Camera* camera = Camera::Create();
        camera->SetPosition(position);
        camera->SetRotation(rotation);
        // UpdateFrustum comes last so the frustum is built from the position, rotation and 4:3
        // aspect set above it.
        camera->aspect = 800.0f / 600.0f;
        camera->UpdateFrustum();
        return camera;
    }

    FakeTarget target{800, 600};
};

TEST_F(CameraTest, NewCameraDefaults) {
    Camera* camera = Camera::Create();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClass(), Object::CameraClass);
    EXPECT_EQ(camera->GetClassName(), "Camera");
    // Zoom and FOV are tied by zoom = 1 / tan(fov / 2), so the default zoom of 1 matches the
    // default FOV of 90°.
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1);
    EXPECT_FLOAT_EQ(camera->GetFOV(), 90);
    EXPECT_FLOAT_EQ(camera->GetRange().x, 0.1f);
    EXPECT_FLOAT_EQ(camera->GetRange().y, 1000);
    EXPECT_EQ(camera->GetProjectionMode(), Camera::Perspective);
    Vec4 clear = camera->GetClearColor();
    EXPECT_EQ(std::vector<float>({clear.x, clear.y, clear.z, clear.w}),
              std::vector<float>({0, 0, 0, 0}));
    EXPECT_EQ(camera->clearmode, 3);
    EXPECT_EQ(camera->GetRenderMode(), 3);
    EXPECT_EQ(camera->drawmode, 4);
    EXPECT_FALSE(camera->GetOcclusionCullingMode());
    // The frustum is a convex hull with 8 corners: four on the near plane and four on the far
    // plane.
    EXPECT_EQ(camera->frustum->CountVertices(), 8);
    // A new camera goes to the front of the world's camera list, not the back.
    EXPECT_EQ(world->cameras.front(), camera);
    EXPECT_EQ(camera->GetRefCount(), 1);
}

// Create(parent) keeps the camera at the global origin, so its local position is the negated
// parent offset, (-1, -2, -3).
TEST_F(CameraTest, CreateWithAParentKeepsTheGlobalPlace) {
    Pivot* parent = Pivot::Create();
    parent->SetPosition(1, 2, 3);
    Camera* camera = Camera::Create(parent);
    EXPECT_EQ(camera->GetParent(), parent);
    EXPECT_TRUE(Near(camera->GetPosition(true), Vec3(0, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(camera->GetPosition(false), Vec3(-1, -2, -3), 1e-6f));
}

TEST_F(CameraTest, ZoomAndFieldOfView) {
    Camera* camera = Camera::Create();
    camera->SetFOV(60);
    // 1 / tan(30°) ≈ 1.7320508; projectionscale holds the reciprocal, 0.57735, and SetZoom(2)
    // makes it 0.5.
    EXPECT_NEAR(camera->GetZoom(), 1.7320508f, 1e-5f);
    EXPECT_NEAR(camera->GetFOV(), 60, 1e-4f);
    EXPECT_NEAR(camera->projectionscale, 1 / 1.7320508f, 1e-6f);
    camera->SetZoom(2);
    EXPECT_FLOAT_EQ(camera->projectionscale, 0.5f);
    // No checks: any value is stored.
    camera->SetRange(5, -1);
    EXPECT_FLOAT_EQ(camera->GetRange().y, -1);
}

TEST_F(CameraTest, ProjectsThePointStraightAheadToTheCentre) {
    for (int mode : {Camera::Perspective, Camera::Orthographic}) {
        Camera* camera = MakeCamera(Vec3(1, 2, 3), Vec3(20, 30, 0));
        camera->SetProjectionMode(mode);
        // A point 10 units along the camera's own z axis, converted to world space; in both modes
        // it lands on pixel (400, 300) and keeps 10 as its depth.
        Vec3 ahead = Transform::Point(Vec3(0, 0, 10), camera, nullptr);
        EXPECT_TRUE(Near(camera->Project(ahead), Vec3(400, 300, 10), 1e-3f)) << mode;
        camera->Release();
    }
}

// Screen x grows to the right and screen y grows downward, so world +y maps to a smaller pixel
// row.
TEST_F(CameraTest, ScreenAxesPointRightAndDown) {
    Camera* camera = MakeCamera(Vec3(0, 0, 0), Vec3(0, 0, 0));
    Vec3 right = camera->Project(Vec3(1, 0, 10));
    Vec3 up = camera->Project(Vec3(0, 1, 10));
    EXPECT_GT(right.x, 400);
    EXPECT_LT(up.y, 300);
    // At distance 1 the perspective view is 2 units high.
    EXPECT_TRUE(Near(camera->Project(Vec3(0, 1, 1)), Vec3(400, 0, 1), 1e-3f));
    camera->SetProjectionMode(Camera::Orthographic);
    camera->SetZoom(2);
    // Orthographically, one unit spans zoom pixels: x = 10 gives 400 + 10 × 2 = 420, and y = 5
    // gives 300 − 5 × 2 = 290.
    EXPECT_TRUE(Near(camera->Project(Vec3(10, 5, 7)), Vec3(420, 290, 7), 1e-3f));
}

// Fifty random cameras per mode, with a fixed seed so failures repeat. The tolerance grows with
// depth: at z = 300 it is 2e-3 × 31 = 0.062.
TEST_F(CameraTest, ProjectAndUnProjectRoundTrip) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-20, 20), angle(-180, 180),
        depth(0.5f, 300);
    for (int mode : {Camera::Perspective, Camera::Orthographic}) {
        for (int n = 0; n < 50; ++n) {
            Camera* camera = MakeCamera(Vec3(coordinate(random), coordinate(random),
                                             coordinate(random)),
                                        Vec3(angle(random) / 2, angle(random), angle(random)));
            camera->SetProjectionMode(mode);
            // Each iteration gets a different field of view, from 40° up to 89°.
            camera->SetFOV(40 + n);
            // A point in front of the camera.
            Vec3 local(coordinate(random), coordinate(random), depth(random));
            Vec3 p = Transform::Point(local, camera, nullptr);
            Vec3 back = camera->UnProject(camera->Project(p));
            EXPECT_TRUE(Near(back, p, 2e-3f * (1 + local.z / 10))) << mode << " " << n;
            camera->Release();
        }
    }
}

// Mode 3 is neither Perspective nor Orthographic, so Project returns the point in camera space.
// With the camera at z = 5, (1, 2, 3) becomes (1, 2, -2).
TEST_F(CameraTest, UnknownProjectionModesPassPointsThrough) {
    Camera* camera = MakeCamera(Vec3(0, 0, 5), Vec3(0, 0, 0));
    camera->SetProjectionMode(3);
    EXPECT_TRUE(Near(camera->Project(Vec3(1, 2, 3)), Vec3(1, 2, -2), 1e-6f));
    // (nx, ny, z) of the centre is (0, 0, z).
    EXPECT_TRUE(Near(camera->UnProject(Vec3(400, 300, 4)), Vec3(0, 0, 9), 1e-6f));
}

TEST_F(CameraTest, WithoutARenderTargetProjectionFails) {
    Camera* camera = Camera::Create();
    // Clears the fixture's target, so both calls must fall back to a zero vector and print one
    // error line each.
    Buffer::SetCurrent(nullptr);
    PrintCapture capture;
    EXPECT_TRUE(Near(camera->Project(Vec3(0, 0, 10)), Vec3(0, 0, 0), 0));
    EXPECT_TRUE(Near(camera->UnProject(Vec3(0, 0, 10)), Vec3(0, 0, 0), 0));
    EXPECT_EQ(capture.Lines(), std::vector<std::string>(2, "Error: No current render target."));
}

// Copy carries the clear colour, the clear mode, the range, projectionscale and projectionmatrix.
// The zoom and the projection mode come back as their defaults.
TEST_F(CameraTest, CopyTakesTheSettingsButNotTheZoom) {
    Camera* camera = Camera::Create();
    camera->SetClearColor(0.1f, 0.2f, 0.3f);
    camera->clearmode = 2;
    camera->SetRange(1, 50);
    camera->SetZoom(4);
    camera->SetProjectionMode(Camera::Orthographic);
    camera->projectionmatrix.t.x = 7;
    auto* copy = static_cast<Camera*>(camera->Copy(false));
    ASSERT_NE(copy, camera);
    EXPECT_EQ(copy->GetClass(), Object::CameraClass);
    EXPECT_FLOAT_EQ(copy->GetClearColor().y, 0.2f);
    EXPECT_FLOAT_EQ(copy->GetClearColor().w, 1);
    EXPECT_EQ(copy->clearmode, 2);
    EXPECT_FLOAT_EQ(copy->GetRange().x, 1);
    EXPECT_FLOAT_EQ(copy->GetRange().y, 50);
    // projectionscale keeps 0.25, which came from zoom 4, even though the copy's zoom reads 1.
    EXPECT_FLOAT_EQ(copy->projectionscale, 0.25f);
    EXPECT_FLOAT_EQ(copy->projectionmatrix.t.x, 7);
    EXPECT_FLOAT_EQ(copy->GetZoom(), 1);
    EXPECT_EQ(copy->GetProjectionMode(), Camera::Perspective);
    // Instance keeps the range too, and the new camera also goes to the front of the world's
    // camera list.
    auto* instance = static_cast<Camera*>(camera->Instance(false));
    EXPECT_FLOAT_EQ(instance->GetRange().y, 50);
    EXPECT_EQ(world->cameras.front(), instance);
}

// The mode setters store what they are given unchecked (the back end's camera keeps its mode
// flag as a bool); a copy starts from the defaults, since only the clear, range and projection
// settings are carried over.
TEST_F(CameraTest, ModeSettersStoreAnyValueAndCopiesStartFromTheDefaults) {
    // For each mode: its default, the value passed to the setter, and the value the getter must
    // then return.
    struct Mode {
        const char* name;
        int initial;
        int value;
        int stored;
        std::function<void(Camera*, int)> set;
        std::function<int(Camera*)> get;
    };
    const Mode modes[] = {
        {"render", 3, -7, -7, [](Camera* c, int v) { c->SetRenderMode(v); },
         [](Camera* c) { return c->GetRenderMode(); }},
        {"lightmap", 1, 0, 0, [](Camera* c, int v) { c->SetLightmapMode(v); },
         [](Camera* c) { return c->GetLightmapMode(); }},
        {"face", 1, 12, 12, [](Camera* c, int v) { c->SetFaceMode(v); },
         [](Camera* c) { return c->facemode; }},
        {"colour", 1, 2, 2, [](Camera* c, int v) { c->SetColorMode(v); },
         [](Camera* c) { return c->colormode; }},
        {"draw", 4, 2, 2, [](Camera* c, int v) { c->SetDrawMode(v); },
         [](Camera* c) { return c->drawmode; }},
        {"grid", 0, 1, 1, [](Camera* c, int v) { c->SetGridFlag(v != 0); },
         [](Camera* c) { return int(c->gridmode); }},
        {"flag", 0, 9, 1, [](Camera* c, int v) { c->SetModeFlag(v); },
         [](Camera* c) { return c->modeflag; }},
        {"entity boxes", 0, 1, 1, [](Camera* c, int v) { c->SetDebugEntityBoxesMode(v != 0); },
         [](Camera* c) { return int(c->GetDebugEntityBoxesMode()); }},
        {"physics", 0, 1, 1, [](Camera* c, int v) { c->SetDebugPhysicsMode(v != 0); },
         [](Camera* c) { return int(c->GetDebugPhysicsMode()); }},
        {"navigation", 0, 1, 1, [](Camera* c, int v) { c->SetDebugNavigationMode(v != 0); },
         [](Camera* c) { return int(c->GetDebugNavigationMode()); }},
    };
    Camera* camera = Camera::Create();
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        EXPECT_EQ(mode.get(camera), mode.initial);
        mode.set(camera, mode.value);
        EXPECT_EQ(mode.get(camera), mode.stored);
    }
    auto* copy = static_cast<Camera*>(camera->Copy(false));
    // The original keeps its changed modes, but every mode on the copy reads its default.
    for (const Mode& mode : modes) EXPECT_EQ(mode.get(copy), mode.initial) << mode.name;
}

// Points spread through and around the view: a point entity is drawn exactly when it lies
// inside the view volume and within the far range of the camera (points close to a boundary
// are left out). The camera stands on its own or under a parent that mirrors it.
TEST_F(CameraTest, FrustumCullingAgreesWithBruteForce) {
    // The parent scale is chosen by run / 2 and the mode by run % 2, so each mirroring is tested
    // in both projections.
    const Vec3 parentscales[] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, -1}};
    for (int run = 0; run < 8; ++run) {
        const int mode = run % 2 ? Camera::Orthographic : Camera::Perspective;
        Pivot* parent = Pivot::Create();
        parent->SetScale(parentscales[run / 2]);
        Camera* camera = MakeCamera(Vec3(3, -2, 1), Vec3(10, 35, 5));
        camera->SetParent(parent, false);
        camera->SetProjectionMode(mode);
        camera->SetRange(1, 60);
        // In orthographic mode, zoom 20 gives half-sizes of 400 / 20 = 20 and 300 / 20 = 15 world
        // units.
        camera->SetZoom(mode == Camera::Perspective ? 1.5f : 20);
        camera->UpdateFrustum();
        // The seed depends only on the mode, so the runs with the same mode reuse the same
        // camera-space points under each parent scale.
        std::mt19937 random(5 + mode);
        std::uniform_real_distribution<float> x(-40, 40), z(-5, 70);
        std::set<Entity*> expected;
        std::vector<Entity*> all;
        float s = camera->projectionscale, a = camera->aspect;
        for (int n = 0; n < 400; ++n) {
            Vec3 local(x(random), x(random) * 0.75f, z(random));
            // Perspective half-sizes grow with depth: with zoom 1.5 at z = 30, halfh = 30 / 1.5 =
            // 20 and halfw = 20 × 4/3 ≈ 26.7.
            float halfw = mode == Camera::Perspective ? local.z * a * s : 400 / camera->zoom;
            float halfh = mode == Camera::Perspective ? local.z * s : 300 / camera->zoom;
            // The smallest gap to any boundary: the side planes, the near plane at 1, the far
            // plane at 60 and the 60-unit distance sphere. Points within 0.01 of one are skipped,
            // so rounding cannot decide them.
            float margin = std::min({std::fabs(std::fabs(local.x) - halfw),
                                     std::fabs(std::fabs(local.y) - halfh),
                                     std::fabs(local.z - 1), std::fabs(local.z - 60),
                                     std::fabs(local.Length() - 60)});
            if (margin < 0.01f) continue;
            auto* entity = new TestEntity("point");
            // Marked renderable, with a renderable count, so the world's visibility walk can
            // report it.
            entity->renderable = true;
            entity->AddRenderableCount(1);
            entity->SetPosition(Transform::Point(local, camera, nullptr));
            all.push_back(entity);
            // The view volume, then the distance band of the view range Max.
            if (std::fabs(local.x) < halfw && std::fabs(local.y) < halfh && local.z > 1 &&
                local.z < 60 && local.Length() < 60) {
                expected.insert(entity);
            }
        }
        std::set<Entity*> drawn;
        // The set is passed through the Object* extra argument and cast back inside the callback.
        world->ForEachVisibleEntityDo(
            camera,
            [](Camera*, Entity* entity, Object* extra) {
                reinterpret_cast<std::set<Entity*>*>(extra)->insert(entity);
            },
            reinterpret_cast<Object*>(&drawn));
        // Makes sure enough points fall inside the view for the comparison to mean something.
        EXPECT_GT(expected.size(), 40u) << run;
        EXPECT_EQ(drawn, expected) << run;
        for (Entity* entity : all) {
            // IsCulled on each entity must agree with the visibility walk, point by point.
            EXPECT_EQ(camera->IsCulled(entity), expected.count(entity) == 0) << run;
            entity->Release();
        }
        camera->Release();
        parent->Release();
    }
}

// A far range of any size leaves the sides of the view where they are near the camera: a point
// a tenth inside an edge is kept and one a tenth outside is culled, in both projections.
TEST_F(CameraTest, FarRangesKeepTheSidesOfTheView) {
    // Far ranges up to 1e30; at these scales a far plane could swamp the near corners in float
    // arithmetic.
    const float ranges[] = {1e6f, 1e8f, 1e9f, 1e12f, 1e20f, 1e30f};
    for (int mode : {Camera::Perspective, Camera::Orthographic}) {
        for (float range : ranges) {
            Camera* camera = MakeCamera(Vec3(3, -2, 1), Vec3(10, 35, 5));
            camera->SetProjectionMode(mode);
            // Orthographic zoom 200 gives half-sizes of 400 / 200 = 2 and 300 / 200 = 1.5, which
            // are the constants used below.
            camera->SetZoom(mode == Camera::Perspective ? 1.5f : 200);
            camera->SetRange(0.1f, range);
            camera->UpdateFrustum();
            const float s = camera->projectionscale, a = camera->aspect;
            for (float z : {0.5f, 3.0f, 20.0f}) {
                const float halfw = mode == Camera::Perspective ? z * a * s : 2;
                const float halfh = mode == Camera::Perspective ? z * s : 1.5f;
                // 0.9 puts the point a tenth inside the edge, and 1.1 a tenth outside.
                for (float edge : {0.9f, 1.1f}) {
                    for (const Vec3& local :
                         {Vec3(halfw * edge, 0, z), Vec3(-halfw * edge, 0, z),
                          Vec3(0, halfh * edge, z), Vec3(0, -halfh * edge, z)}) {
                        auto* entity = new TestEntity("point");
                        entity->SetPosition(Transform::Point(local, camera, nullptr));
                        EXPECT_EQ(camera->IsCulled(entity), edge > 1)
                            << mode << " range " << range << " at " << local.x << ", " << local.y
                            << ", " << z;
                        entity->Release();
                    }
                }
            }
            camera->Release();
        }
    }
}

// Away from the world's origin a narrow view, or a short near range, has its near corners a
// few roundings of its position apart: a point a pixel inside an edge of the view is still
// drawn and one a pixel outside it is still culled.
TEST_F(CameraTest, ViewsFarFromTheOriginKeepTheirSides) {
    // A 0.1° field of view, or a near range of 0.001, placed about 500 units from the origin.
    struct Case {
        float fov;
        Vec3 position;
        float nearrange;
    } cases[] = {
        {0.1f, Vec3(500, 20, 500), 1},
        {90, Vec3(500, 20, 500), 0.001f},
    };
    for (const Case& c : cases) {
        Camera* camera = MakeCamera(c.position, Vec3(10, 35, 5));
        camera->SetFOV(c.fov);
        camera->SetRange(c.nearrange, 1000);
        camera->UpdateFrustum();
        for (float depth : {3.0f, 10.0f, 100.0f, 500.0f}) {
            for (float inside : {1.0f, -1.0f}) {
                // With inside = 1 these are pixels 1 and 799 across and 1 and 599 down; with
                // inside = -1 they fall one pixel beyond each edge.
                const Vec3 pixels[4] = {{inside, 300, depth},
                                        {800 - inside, 300, depth},
                                        {400, inside, depth},
                                        {400, 600 - inside, depth}};
                for (const Vec3& pixel : pixels) {
                    auto* entity = new TestEntity("point");
                    // UnProject gives the world point behind that pixel at the given depth.
                    entity->SetPosition(camera->UnProject(pixel));
                    EXPECT_EQ(camera->IsCulled(entity), inside < 0)
                        << "fov " << c.fov << " at " << c.position.x << ", near " << c.nearrange
                        << ": pixel " << pixel.x << ", " << pixel.y << " at depth " << depth;
                    entity->Release();
                }
            }
        }
        camera->Release();
    }
}

TEST_F(CameraTest, ViewRangesCullByDistance) {
    Camera* camera = MakeCamera(Vec3(0, 0, 0), Vec3(0, 0, 0));
    camera->SetRange(0.1f, 100);
    camera->UpdateFrustum();
    // Everything here lies inside the view volume; only the distance decides.
    struct Case {
        int viewrange;
        Vec3 position;
        bool culled;
    } cases[] = {
        {Entity::NearViewRange, Vec3(0, 0, 49), false},
        {Entity::NearViewRange, Vec3(0, 0, 51), true},
        {Entity::MediumViewRange, Vec3(0, 0, 60), false},
        {Entity::MediumViewRange, Vec3(0, 30, 250), true},
        {Entity::FarViewRange, Vec3(0, 0, 99), false},
        // The far range reaches along the view axis only; off the axis Max culls by distance.
        {Entity::MaxViewRange, Vec3(50, 0, 85), false},
        {Entity::MaxViewRange, Vec3(60, 0, 85), true},
        {Entity::AnyViewRange, Vec3(60, 0, 85), false},
    };
    for (const Case& c : cases) {
        auto* entity = new TestEntity("ranged");
        entity->SetViewRange(c.viewrange);
        entity->SetPosition(c.position);
        EXPECT_EQ(camera->IsCulled(entity), c.culled) << c.viewrange << " at " << c.position.z;
        entity->Release();
    }
    // With view range Max the box's radius widens the band.
    auto* wide = new TestEntity("wide");
    wide->pickmode = Entity::SpherePick;
    wide->pickradius = 3;
    wide->UpdateAABB(Entity::LocalAABB);
    wide->SetPosition(60, 0, 85);
    EXPECT_FALSE(camera->IsCulled(wide));
    // The other ranges measure to the box's centre alone.
    wide->SetViewRange(Entity::NearViewRange);
    wide->SetPosition(0, 0, 51);
    EXPECT_TRUE(camera->IsCulled(wide));
    wide->Release();
}

TEST_F(CameraTest, SphereOutsideAPlaneIsCulledBeforeTheBoxTest) {
    Camera* camera = MakeCamera(Vec3(0, 0, 0), Vec3(0, 0, 0));
    auto* entity = new TestEntity("behind");
    entity->pickmode = Entity::SpherePick;
    entity->pickradius = 1;
    entity->UpdateAABB(Entity::LocalAABB);
    entity->SetPosition(0, 0, -5);
    EXPECT_TRUE(camera->IsCulled(entity));
    entity->SetPosition(0, 0, 0.5f);
    EXPECT_FALSE(camera->IsCulled(entity));
    entity->Release();
}

// Objects are drawn in decreasing order of their third field. The two entries with 7 keep their
// listed order, tieA before tieB, and the list is emptied afterwards.
TEST_F(CameraTest, SortedObjectsDrawFarthestFirst) {
    auto* camera = new TestCamera("cam");
    std::vector<TestEntity*> entities;
    for (const char* name : {"five", "ten", "tieA", "tieB"}) {
        entities.push_back(new TestEntity(name));
        entities.back()->AddHook(Hook::DrawEach, HookOf(RecordDrawEach));
    }
    camera->sortedobjects = {{entities[0], nullptr, 5},
                             {entities[2], nullptr, 7},
                             {entities[1], nullptr, 10},
                             {entities[3], nullptr, 7}};
    Trace().clear();
    camera->DrawSortedObjects();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"ten:DrawEach cam", "tieA:DrawEach cam",
                                                 "tieB:DrawEach cam", "five:DrawEach cam"}));
    EXPECT_TRUE(camera->sortedobjects.empty());
}

// A batch that records what it draws.
class RecordingBatch : public Batch {
public:
    void Draw(Camera*) override { draws.push_back(count); }
    std::vector<int> draws;
};

// A batch joins camera->batches on its first instance only, in first-use order. DrawBatches draws
// each batch once with its count, resets the count, clears the list and adds to the camera's
// totals: 3 + 1 = 4 instances in 2 batches.
TEST_F(CameraTest, BatchesJoinTheCameraOnceAndAreDrawnAndEmptied) {
    auto* camera = new TestCamera("cam");
    RecordingBatch a, b;
    Mat4 m;
    a.AddInstance(camera, m, Vec4(1, 0.5f, 0.25f, 0.75f), nullptr);
    a.AddInstance(camera, m, Vec4(1), nullptr);
    b.AddInstance(camera, m, Vec4(1), nullptr);
    a.AddInstance(camera, m, Vec4(1), nullptr);
    EXPECT_EQ(camera->batches, (std::vector<Batch*>{&a, &b}));
    // The instance colour goes into the w components: green 0.5 in row j and alpha 0.75 in row t.
    EXPECT_FLOAT_EQ(a.instances[0].j.w, 0.5f);
    EXPECT_FLOAT_EQ(a.instances[0].t.w, 0.75f);
    camera->DrawBatches();
    EXPECT_EQ(a.draws, std::vector<int>{3});
    EXPECT_EQ(b.draws, std::vector<int>{1});
    EXPECT_EQ(a.count, 0);
    EXPECT_TRUE(camera->batches.empty());
    EXPECT_EQ(camera->instancesdrawn, 4);
    EXPECT_EQ(camera->batchesdrawn, 2);
    // A one-off draw registers nothing.
    a.DrawOne(camera, m, Vec4(1), nullptr);
    EXPECT_EQ(a.draws, (std::vector<int>{3, 1}));
    EXPECT_TRUE(camera->batches.empty());
    EXPECT_EQ(a.count, 0);
    // A second flush in the same pass (the navigation overlay's) adds to the figures.
    b.AddInstance(camera, m, Vec4(1), nullptr);
    camera->DrawBatches();
    EXPECT_EQ(camera->instancesdrawn, 5);
    EXPECT_EQ(camera->batchesdrawn, 3);
}

// Each queued query is drawn with one box, and the queue is emptied.
TEST_F(CameraTest, OcclusionQueriesAreIssuedAroundTheirBoxes) {
    auto* camera = new TestCamera("cam");
    FakeQuery q0, q1;
    camera->queriestoissue = {&q0, &q1};
    camera->DrawOcclusionQueries();
    EXPECT_EQ(camera->boxes, 2);
    EXPECT_EQ(camera->queriesdrawn, 2);
    EXPECT_TRUE(camera->queriestoissue.empty());
}

TEST_F(CameraTest, PickAtTheCentreCastsAlongTheViewAxis) {
    // The camera stands at (0, 1, -10) and looks along +z, so the centre ray runs along x = 0, y =
    // 1.
    Camera* camera = MakeCamera(Vec3(0, 1, -10), Vec3(0, 0, 0));
    auto* ahead = new TestEntity("ahead");
    ahead->pickmode = Entity::SpherePick;
    ahead->pickradius = 0.5f;
    ahead->SetPosition(0, 1, 20);
    auto* aside = new TestEntity("aside");
    aside->pickmode = Entity::SpherePick;
    aside->pickradius = 0.5f;
    aside->SetPosition(5, 1, 10);
    PickInfo pick;
    ASSERT_TRUE(camera->Pick(400, 300, pick, 0, true));
    EXPECT_EQ(pick.entity, ahead);
    // The ray meets the radius-0.5 sphere centred at z = 20 on its near side, at z = 19.5; aside,
    // at x = 5, is off the ray.
    EXPECT_TRUE(Near(pick.position, Vec3(0, 1, 19.5f), 1e-3f));
    // Nearer than the near range nothing is hit either.
    auto* close = new TestEntity("close");
    close->pickmode = Entity::SpherePick;
    close->pickradius = 0.5f;
    close->SetPosition(0, 1, 0);
    // close lies 10 units ahead, inside the near range of 15, so the ray passes it and still
    // reaches ahead, 30 units away.
    camera->SetRange(15, 1000);
    PickInfo beyond;
    ASSERT_TRUE(camera->Pick(400, 300, beyond, 0, true));
    EXPECT_EQ(beyond.entity, ahead);
    close->Release();
    // Beyond the far range nothing is hit.
    camera->SetRange(0.1f, 20);
    PickInfo none;
    EXPECT_FALSE(camera->Pick(400, 300, none, 0, true));
    ahead->Release();
    aside->Release();
}

// With a far range near the largest float, the far end of a pick off the view axis is past
// what a float holds; the pick still finds what lies along its ray, at every edge of the view.
TEST_F(CameraTest, PicksReachEveryEdgeWithTheLargestFarRange) {
    const float ranges[] = {2e38f, std::numeric_limits<float>::max()};
    // Edge midpoints, two corners and the centre of the 800 × 600 screen.
    const int pixels[][2] = {{799, 300}, {0, 300}, {400, 0},  {400, 599},
                             {799, 599}, {0, 0},   {400, 300}};
    for (int mode : {Camera::Perspective, Camera::Orthographic}) {
        Camera* camera = MakeCamera(Vec3(3, -2, 1), Vec3(10, 35, 5));
        camera->SetProjectionMode(mode);
        auto* target = new TestEntity("target");
        target->pickmode = Entity::SpherePick;
        target->pickradius = 0.01f;
        for (float range : ranges) {
            camera->SetRange(0.1f, range);
            for (const auto& pixel : pixels) {
                SCOPED_TRACE(testing::Message()
                             << mode << ", " << range << " at " << pixel[0] << ", " << pixel[1]);
                // A 0.01-radius target placed at depth 10 behind the pixel, so the pick's ray must
                // pass through it.
                target->SetPosition(camera->UnProject(Vec3(float(pixel[0]), float(pixel[1]), 10)));
                PickInfo pick;
                ASSERT_TRUE(camera->Pick(pixel[0], pixel[1], pick, 0, true));
                EXPECT_EQ(pick.entity, target);
            }
        }
        target->Release();
        camera->Release();
    }
}

TEST_F(CameraTest, ReadObjectMakesPivotsAndCameras) {
    struct Case {
        int id;
        int classid;
    } cases[] = {{1, Object::PivotClass}, {3, Object::CameraClass}};
    for (const Case& c : cases) {
        Bank* bank = Bank::Create(0);
        BankStream* stream = BankStream::Create(bank, true);
        stream->WriteInt(c.id);
        // Rewinds so ReadObject reads the id just written: 1 makes a pivot and 3 a camera.
        stream->Seek(0);
        Object* object = Object::ReadObject(stream);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClass(), c.classid);
        object->Release();
        delete stream;
    }
    Bank* bank = Bank::Create(0);
    BankStream* stream = BankStream::Create(bank, true);
    stream->WriteInt(7);
    stream->Seek(0);
    // Any other id is reported as an engine error that includes the id.
    EXPECT_ENGINE_ERROR(Object::ReadObject(stream), "Invalid class id 7");
    delete stream;
}

TEST_F(CameraTest, PivotSitsAtItsParentsOrigin) {
    Pivot* parent = Pivot::Create();
    parent->SetPosition(4, 5, 6);
    parent->SetRotation(0, 90, 0);
    Pivot* pivot = Pivot::Create(parent);
    EXPECT_EQ(pivot->GetClass(), Object::PivotClass);
    EXPECT_EQ(pivot->GetClassName(), "Pivot");
    // A pivot created under a parent sits at the parent's origin, (0, 0, 0) locally. Its global
    // position is the parent's (4, 5, 6), whatever the parent's rotation.
    EXPECT_TRUE(Near(pivot->GetPosition(false), Vec3(0, 0, 0), 0));
    EXPECT_TRUE(Near(pivot->GetPosition(true), Vec3(4, 5, 6), 1e-5f));
    // Passes if the pivot is either waiting to join the octree or attached to a parent.
    EXPECT_TRUE(pivot->pendingoctree.member || pivot->parent);
}

}  // namespace
