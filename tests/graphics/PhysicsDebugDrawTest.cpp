// The camera's physics debug mode: an entity's collision shape drawn over the frame in the
// colour of whether its body moved in the latest step.

#include "geometry/Model.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include "../physics/ManualClock.h"
#include "DataDir.h"
#include "GLTest.h"

#include <string>
#include <vector>

namespace engine {
namespace {

// The frame each case draws, and its centre pixel.
const struct {
    const char* name;
    bool debug;
    float mass;
    std::vector<int> centre;
} cases[] = {
    {"physics-debug-off", false, 0, {0, 0, 255, 255}},
    // The debug colour times the grey of the default material; the moved colour has alpha 0.
    {"physics-debug-resting", true, 0, {64, 64, 128, 255}},
    {"physics-debug-moved", true, 1, {128, 64, 0, 0}},
};

class PhysicsDebugDrawTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
        World::SetCurrent(world);
        world->Update();
        camera = driver->CreateCamera(nullptr);
        ASSERT_NE(camera, nullptr);
        camera->SetPosition(0, 0, -2);
        camera->clearcolor = Vec4(0, 0, 1, 1);
        shape = Shape::Box();
        ASSERT_NE(shape, nullptr);
    }

    void TearDown() override {
        world->Release();
        World::SetCurrent(nullptr);
        shape->Release();
    }

    test::ManualClock clock;
    test::InDataDir indata;
    World* world = nullptr;
    Camera* camera = nullptr;
    Shape* shape = nullptr;
};

TEST_F(PhysicsDebugDrawTest, ShapeOfAnEmptyModelShowsOnlyInDebugModeInTheColourOfItsBody) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No surfaces of its own: whatever covers the centre is the debug shape.
        Model* model = Model::Create();
        model->SetShape(shape);
        model->SetMass(c.mass);
        // Turned so that three faces, each of two triangles, face the camera.
        model->SetRotation(30, 40, 0);
        camera->SetDebugPhysicsMode(c.debug);
        // A few steps let a body with mass fall a little; a static one stays where it is.
        for (int n = 0; n < 3; ++n) {
            clock.Step(17);
            world->Update();
        }
        EXPECT_EQ(model->GetBodyMoved(), c.mass > 0);
        world->Render();
        // The box's six faces, two triangles each, and nothing else.
        EXPECT_EQ(camera->polygonsdrawn, c.debug ? 12 : 0);
        std::vector<unsigned char> pixels = test::ReadPixels(context);
        test::SaveFrame(c.name, Width, Height, pixels);
        std::vector<int> centre = test::PixelAt(pixels, Width, Width / 2, Height / 2);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(centre[k], c.centre[k], 2) << "channel " << k;
        // Away from the box, the clear colour.
        EXPECT_EQ(test::PixelAt(pixels, Width, 0, 0), std::vector<int>({0, 0, 255, 255}));
        model->Release();
    }
}

}  // namespace
}  // namespace engine
