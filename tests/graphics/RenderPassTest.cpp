// A camera's frame drawn through the OpenGL 2 back end into a 1024 x 768 window: models in
// batches, the sorted pass, the hooks around the batch pass, and the frames saved to look at.

#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "core/Hook.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/Window.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int FrameWidth = 1024;
constexpr int FrameHeight = 768;

class RenderPassTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!bigwindow) {
            bigwindow = Window::Create("render", 0, 0, FrameWidth, FrameHeight, 0);
            ASSERT_NE(bigwindow, nullptr);
            bigcontext = Context::Create(bigwindow, 0);
            ASSERT_NE(bigcontext, nullptr);
        }
        bigcontext->Enable();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        ASSERT_NE(camera, nullptr);
        camera->SetPosition(0, 2, -15);
        camera->clearcolor = Vec4(0.2f, 0.4f, 0.6f, 1);
    }

    void TearDown() override {
        for (Material* material : materials) material->Release();
        materials.clear();
        world->Release();
    }

    // A lit material with a white texture, in the colour given, optionally sorted and blended.
    Material* MakeMaterial(const Vec4& color, bool sorted = false) {
        Material* material = Material::Create();
        Shader* shader = Shader::Load("Shaders/Model/diffuse.shader");
        EXPECT_NE(shader, nullptr);
        material->SetShader(shader);
        if (shader) shader->Release();
        Texture* texture = Texture::Create(1, 1);
        const unsigned char white[4] = {255, 255, 255, 255};
        texture->SetPixels(white);
        material->SetTexture(texture);
        texture->Release();
        material->SetColor(color);
        if (sorted) {
            material->SetSortMode(true);
            material->SetBlendMode(Blend::Alpha);
        }
        materials.push_back(material);
        return material;
    }

    Model* MakeBox(const Vec3& position, Material* material, float size = 1) {
        Model* box = Model::Box(size);
        box->SetPosition(position);
        box->GetSurface(0)->SetMaterial(material);
        return box;
    }

    std::vector<unsigned char> RenderFrame(const std::string& name) {
        world->Render();
        std::vector<unsigned char> pixels = test::ReadPixels(bigcontext);
        test::SaveFrame(name, FrameWidth, FrameHeight, pixels);
        return pixels;
    }

    std::vector<int> Pixel(const std::vector<unsigned char>& pixels, int x, int y) {
        return test::PixelAt(pixels, FrameWidth, x, y);
    }

    test::InDataDir indata;
    static Window* bigwindow;
    static Context* bigcontext;
    World* world = nullptr;
    Camera* camera = nullptr;
    std::vector<Material*> materials;
};

Window* RenderPassTest::bigwindow = nullptr;
Context* RenderPassTest::bigcontext = nullptr;

void ExpectNear(const std::vector<int>& pixel, const std::vector<int>& expected, int tolerance,
                const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], tolerance) << what << " channel " << c;
}

TEST_F(RenderPassTest, UnitBoxCoversTheCentreAndLeavesTheTopAtTheClearColour) {
    MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    // Looking at the origin: the box is in the middle of the frame.
    camera->AlignToVector(Vec3(0, -2, 15));
    std::vector<unsigned char> frame = RenderFrame("render-unit-box");
    // White under the world's ambient light of 0.25 alone.
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {64, 64, 64}, 3, "centre");
    for (int x : {0, 300, FrameWidth / 2, FrameWidth - 1}) {
        ExpectNear(Pixel(frame, x, 0), {51, 102, 153}, 1, "top row");
        ExpectNear(Pixel(frame, x, 5), {51, 102, 153}, 1, "top rows");
    }
    // A unit box 15 units away spans about 50 of the 768 rows.
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2 + 40), {51, 102, 153}, 1, "below");
    EXPECT_GE(camera->polygonsdrawn, 12);
    EXPECT_EQ(camera->batchesdrawn, 1);
    EXPECT_EQ(camera->instancesdrawn, 1);
    EXPECT_TRUE(camera->batches.empty());
    // The pass leaves the 2D state behind.
    EXPECT_EQ(Shader::GetCurrent(), nullptr);
    EXPECT_EQ(driver->renderingcamera, nullptr);
    Mat4 ortho;
    ortho.MakeOrthographic(0, FrameWidth, 0, FrameHeight, -1, 1);
    EXPECT_EQ(driver->projectionmatrix, ortho);
}

TEST_F(RenderPassTest, InstancesOfOneSurfaceCarryTheirOwnColours) {
    Material* material = MakeMaterial(Vec4(1, 1, 1, 1));
    Model* left = MakeBox(Vec3(-3, 2, 0), material, 2);
    Model* right = static_cast<Model*>(left->Instance(false));
    right->SetPosition(3, 2, 0);
    left->SetColor(1, 0, 0, 1);
    right->SetColor(0, 1, 0, 1);
    right->SetIntensity(2);
    std::vector<unsigned char> frame = RenderFrame("render-instance-colours");
    // Both instances share one surface, so one batch draws them.
    EXPECT_EQ(camera->batchesdrawn, 1);
    EXPECT_EQ(camera->instancesdrawn, 2);
    // Seen from (0, 2, -15): x = 3 lies 3/15 of the half width to the right.
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "left");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {0, 128, 0}, 3, "right");
}

}  // namespace
}  // namespace engine
