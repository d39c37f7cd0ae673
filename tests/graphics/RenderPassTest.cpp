// A camera's frame drawn through the OpenGL 2 back end into a 1024 x 768 window: models in
// batches, the sorted pass, the hooks around the batch pass, a convex hull's surfaces, the
// camera's grid and boxes, and the frames saved to look at.

#include "DataDir.h"
#include "GLTest.h"
#include "SyntheticInput.h"
#include "TestSupport.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Hook.h"
#include "core/String.h"
#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/OcclusionQuery.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/Uniform.h"
#include "graphics/Window.h"
#include "graphics/opengl2/OpenGL2Camera.h"
#include "graphics/opengl2/OpenGL2OcclusionQuery.h"
#include "graphics/opengl2/OpenGL2Shader.h"
#include "math/Transform.h"
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"
#include "platform/GLContext.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"
#include "scene/Sprite.h"
#include "scene/World.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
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

    // A wide white slab facing the camera, 15 units before it.
    Model* MakeSlab() {
        Model* slab = MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
        slab->SetScale(20, 20, 1);
        return slab;
    }

    // A directional light shining straight onto the slab.
    DirectionalLight* MakeSun(float r, float g, float b) {
        DirectionalLight* sun = DirectionalLight::Create();
        sun->AlignToVector(Vec3(0, 0, 1));
        sun->SetColor(r, g, b, 1);
        return sun;
    }

    // A wide slab facing the camera at the origin, a red point light 1.5 before it whose reach
    // of 5 ends on the slab, and the camera under a pivot; returns the pivot.
    Pivot* SlabLitRedSeenFromARig() {
        Model* slab = MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
        slab->SetScale(20, 20, 1);
        PointLight* light = PointLight::Create();
        light->SetPosition(0, 0, -1.5f);
        light->SetRange(5);
        light->SetColor(1, 0, 0, 1);
        Pivot* rig = Pivot::Create();
        camera->SetParent(rig, false);
        return rig;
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

// A second graphics driver, started as a script starts one after putting the first aside, with
// a window of its own and a camera of its own that clears to green and looks at the origin.
struct OtherDriver {
    GraphicsDriver* driver = nullptr;
    Window* window = nullptr;
    Context* context = nullptr;
    Camera* camera = nullptr;

    static OtherDriver Start() {
        OtherDriver other;
        GraphicsDriver::SetCurrent(nullptr);
        other.driver = GraphicsDriver::GetCurrent();
        if (!other.driver) return other;
        other.window = Window::Create("other", 0, 0, test::GLTest::Width, test::GLTest::Height, 0);
        other.context = other.window ? Context::Create(other.window, 0) : nullptr;
        if (!other.context) return other;
        other.camera = other.driver->CreateCamera(nullptr);
        other.camera->SetPosition(0, 2, -15);
        other.camera->AlignToVector(Vec3(0, -2, 15));
        other.camera->clearcolor = Vec4(0, 1, 0, 1);
        return other;
    }
    // The pixel at the middle of the window.
    std::vector<int> Middle() const {
        const int w = test::GLTest::Width;
        return test::PixelAt(test::ReadPixels(context), w, w / 2, test::GLTest::Height / 2);
    }
    // Lets go of what the other driver made and puts the first one back.
    void End(GraphicsDriver* first) {
        if (camera) camera->Release();
        if (window) window->Release();
        GraphicsDriver::SetCurrent(first);
        if (driver && driver != first) driver->Release();
    }
};

const std::vector<int> Green = {0, 255, 0, 255};

// The model shader loaded under the first driver, and then the other driver started.
OtherDriver StartAfterLoading(Shader*& old) {
    old = Shader::Load("Shaders/Model/diffuse.shader");
    return OtherDriver::Start();
}

// A script may put the graphics driver aside and start another. Each camera then draws only
// through its own driver, and only surfaces made under it: the other driver's buffers and shaders
// do not exist in its GL contexts, where drawing them raised a GL error that ended the program.
TEST_F(RenderPassTest, ACameraDrawsOnlyWhatWasMadeUnderItsOwnDriver) {
    MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    camera->AlignToVector(Vec3(0, -2, 15));
    // Both cameras look at the box; the new one, made under the new driver, renders first.
    OtherDriver other = OtherDriver::Start();
    ASSERT_NE(other.camera, nullptr);
    ASSERT_NE(other.driver, driver);
    EXPECT_EQ(test::ErrorOf([&] { world->Render(); }), "");
    EXPECT_EQ(other.Middle(), Green);
    EXPECT_EQ(other.camera->instancesdrawn, 0);
    EXPECT_EQ(camera->instancesdrawn, 0);
    other.End(driver);
    // Under its own driver again the world draws as before.
    bigcontext->Enable();
    std::vector<unsigned char> frame = RenderFrame("render-own-driver-again");
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {64, 64, 64}, 3, "centre");
    EXPECT_EQ(camera->instancesdrawn, 1);
}

// A material kept from before a script started another graphics driver has its shaders in the
// old driver's GL contexts only: a surface of the new driver given it draws nothing, where it
// raised a GL error that ended the program, and draws again without it.
TEST_F(RenderPassTest, ASurfaceWithAMaterialOfAnotherDriverDrawsNothing) {
    Material* old = MakeMaterial(Vec4(1, 1, 1, 1));
    OtherDriver other = OtherDriver::Start();
    ASSERT_NE(other.camera, nullptr);
    ASSERT_NE(other.driver, driver);
    Model* box = Model::Box(2);
    box->GetSurface(0)->SetMaterial(old);
    EXPECT_EQ(test::ErrorOf([&] { world->Render(); }), "");
    EXPECT_EQ(other.Middle(), Green);
    EXPECT_EQ(other.camera->instancesdrawn, 0);
    box->GetSurface(0)->SetMaterial(nullptr);
    world->Render();
    EXPECT_NE(other.Middle(), Green);
    EXPECT_EQ(other.camera->instancesdrawn, 1);
    box->Release();
    other.End(driver);
    bigcontext->Enable();
}

// A material made under the new driver may still be given a shader kept from the old one, whose
// program does not exist in the new driver's GL contexts: using it raised a GL error that ended
// the program. The surface is drawn in the material's colour with the default shader instead.
TEST_F(RenderPassTest, AShaderOfAnotherDriverGivesWayToTheDefaultShader) {
    Shader* old = nullptr;
    OtherDriver other = StartAfterLoading(old);
    ASSERT_TRUE(old && other.camera && other.driver != driver);
    Material* material = Material::Create();
    material->SetShader(old);
    material->SetColor(1, 0, 0, 1);
    Model* box = Model::Box(2);
    box->GetSurface(0)->SetMaterial(material);
    EXPECT_EQ(test::ErrorOf([&] { world->Render(); }), "");
    EXPECT_EQ(other.Middle(), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(other.camera->instancesdrawn, 1);
    box->Release();
    material->Release();
    other.End(driver);
    old->Release();
    bigcontext->Enable();
}

// So may a context: the shader is no shader there, and 2D drawing goes on with its own.
TEST_F(RenderPassTest, AContextGivenAShaderOfAnotherDriverDrawsWithItsOwn) {
    Shader* old = nullptr;
    OtherDriver other = StartAfterLoading(old);
    ASSERT_TRUE(old && other.context && other.driver != driver);
    EXPECT_EQ(test::ErrorOf([&] { other.context->SetShader(old); }), "");
    EXPECT_EQ(Shader::GetCurrent(), nullptr);
    other.context->SetColor(1, 0, 0, 1);
    EXPECT_EQ(test::ErrorOf([&] {
                  other.context->DrawRect(0, 0, test::GLTest::Width, test::GLTest::Height);
              }),
              "");
    EXPECT_EQ(other.Middle(), (std::vector<int>{255, 0, 0, 255}));
    other.End(driver);
    old->Release();
    bigcontext->Enable();
}

TEST_F(RenderPassTest, DrawAndColourModesChangeHowTheBatchesShow) {
    const std::vector<int> clear = {51, 102, 153};
    Model* box = MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 6);
    box->SetColor(1, 0, 0, 1, 2);
    camera->SetPosition(0, 0, -15);
    struct Case {
        const char* name;
        int drawmode;
        int colormode;
        bool filled;
        std::vector<int> face;
    };
    // Under the ambient light of 0.25 alone.
    const Case cases[] = {
        {"filled", 4, 1, true, {64, 64, 64}},
        {"lines", 2, 1, false, clear},
        {"points", 1, 1, false, clear},
        {"filled in the third colour", 4, 2, true, {64, 0, 0}},
        {"lines in the third colour", 2, 2, false, clear},
    };
    for (const Case& c : cases) {
        camera->SetDrawMode(c.drawmode);
        camera->SetColorMode(c.colormode);
        const std::vector<unsigned char> frame = RenderFrame(std::string("render-mode-") + c.name);
        // A point of the front face off its diagonal and its edges.
        const Vec3 at = camera->Project(Vec3(1.5f, 0.75f, -3));
        ExpectNear(Pixel(frame, static_cast<int>(at.x), static_cast<int>(at.y)), c.face, 3, c.name);
        int shown = 0;
        for (int y = 0; y < FrameHeight; ++y) {
            for (int x = 0; x < FrameWidth; ++x) {
                std::vector<int> pixel = Pixel(frame, x, y);
                pixel.resize(3);
                if (pixel != clear) ++shown;
            }
        }
        // The box's front face alone covers about 150 x 150 pixels.
        if (c.filled) {
            EXPECT_GT(shown, 20000) << c.name;
        } else {
            EXPECT_GT(shown, 0) << c.name;
            EXPECT_LT(shown, 5000) << c.name;
        }
        GLint polygonmode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygonmode);
        EXPECT_EQ(polygonmode[0], GL_FILL) << c.name;
        EXPECT_EQ(polygonmode[1], GL_FILL) << c.name;
    }
}

TEST_F(RenderPassTest, TheWorldCountsWhatEveryCameraDrew) {
    MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    Camera* second = driver->CreateCamera(nullptr);
    ASSERT_NE(second, nullptr);
    second->SetPosition(0, 2, -15);
    for (int frame = 0; frame < 2; ++frame) {
        world->Render();
        EXPECT_GE(camera->polygonsdrawn, 12);
        EXPECT_EQ(world->polygons, camera->polygonsdrawn + second->polygonsdrawn) << frame;
        EXPECT_EQ(world->batches, 2) << frame;
    }
    second->Hide();
    world->Render();
    EXPECT_EQ(world->polygons, camera->polygonsdrawn);
    EXPECT_EQ(world->batches, 1);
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
    // Both instances share one surface, so one batch draws them, and counts both.
    EXPECT_EQ(camera->batchesdrawn, 1);
    EXPECT_EQ(camera->instancesdrawn, 2);
    EXPECT_EQ(camera->polygonsdrawn, 2 * left->GetSurface(0)->CountTriangles());
    // Seen from (0, 2, -15): x = 3 lies 3/15 of the half width to the right.
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "left");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {0, 128, 0}, 3, "right");
}

TEST_F(RenderPassTest, ASurfaceWhoseShaderFailedToBuildDrawsWithTheDefaultShader) {
    MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 0, 0, 1)));
    Shader* broken = Shader::Create();
    broken->SetSource("#version 120\nvoid main() { gl_Position = undeclared; }", Shader::Vertex);
    EXPECT_FALSE(broken->Compile(Shader::Vertex));
    Material* material = MakeMaterial(Vec4(0, 1, 0, 1));
    material->SetShader(broken);
    broken->Release();
    // Twice the red box's size, so that a copy of it drawn in the red box's place would show.
    MakeBox(Vec3(3, 2, 0), material, 4);
    std::vector<unsigned char> frame = RenderFrame("render-failed-shader");
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    const int beside = static_cast<int>(FrameWidth / 2 * 0.75f * 4.5f / 15);
    // The default shader draws the material's colour unlit.
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {0, 255, 0}, 3, "own place");
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "red box");
    ExpectNear(Pixel(frame, FrameWidth / 2 - beside, FrameHeight / 2), {51, 102, 153}, 1,
               "beside the red box");
}

// With the default shader missing too, a surface whose shader failed is no copy of the surface
// drawn before it: that one's program, matrix and colours stayed in use for it.
TEST_F(RenderPassTest, ASurfaceWithNoShaderAtAllIsNoCopyOfTheOneBefore) {
    MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 0, 0, 1)));
    Shader* broken = Shader::Create();
    Material* material = MakeMaterial(Vec4(0, 1, 0, 1));
    material->SetShader(broken);
    broken->Release();
    MakeBox(Vec3(3, 2, 0), material, 4);
    // Where no default shader can be read.
    Shader* kept = std::exchange(driver->defaultshader, nullptr);
    test::TempDir elsewhere;
    const std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(elsewhere.Path()));
    std::vector<unsigned char> frame = RenderFrame("render-no-shader-at-all");
    FileSystem::ChangeDir(previous);
    driver->defaultshader = kept;
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "red box");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {51, 102, 153}, 1,
               "own place");
}

TEST_F(RenderPassTest, LightsAddToTheAmbientLight) {
    // A wide slab facing the camera, lit by the ambient light alone at first.
    Model* slab = MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    slab->SetScale(20, 20, 1);
    const int x = FrameWidth / 2, y = FrameHeight / 2;
    std::vector<unsigned char> ambient = RenderFrame("render-light-ambient");
    ExpectNear(Pixel(ambient, x, y), {64, 64, 64}, 3, "ambient");

    // A red point light just in front of the slab's face brightens the middle in red.
    PointLight* red = PointLight::Create();
    red->SetPosition(0, 2, -1.5f);
    red->SetRange(5);
    red->SetColor(1, 0, 0, 1);
    std::vector<unsigned char> one = RenderFrame("render-light-one");
    std::vector<int> lit = Pixel(one, x, y);
    EXPECT_GT(lit[0], 150);
    EXPECT_NEAR(lit[1], 64, 3);
    EXPECT_NEAR(lit[2], 64, 3);

    // A second, blue light adds its own share; the red one stays.
    PointLight* blue = PointLight::Create();
    blue->SetPosition(0, 2, -1.5f);
    blue->SetRange(5);
    blue->SetColor(0, 0, 1, 1);
    std::vector<unsigned char> two = RenderFrame("render-light-two");
    std::vector<int> both = Pixel(two, x, y);
    EXPECT_NEAR(both[0], lit[0], 3);
    EXPECT_NEAR(both[1], 64, 3);
    EXPECT_GT(both[2], 150);
    // Beyond the lights' range the slab keeps the ambient light alone.
    ExpectNear(Pixel(two, 270, y), {64, 64, 64}, 3, "out of range");
}

TEST_F(RenderPassTest, HiddenLightsLightNothing) {
    // A red light shining on a slab: hiding the light, or the pivot it hangs from, leaves the
    // slab in the ambient light alone, though the slab keeps its list of lights.
    MakeSlab();
    const int x = FrameWidth / 2, y = FrameHeight / 2;
    for (bool directional : {true, false}) {
        SCOPED_TRACE(directional);
        Pivot* holder = Pivot::Create();
        Light* light = nullptr;
        if (directional) {
            light = DirectionalLight::Create(holder);
            light->AlignToVector(Vec3(0, 0, 1));
        } else {
            light = PointLight::Create(holder);
            light->SetPosition(0, 2, -1.5f);
            light->SetRange(5);
        }
        light->SetColor(1, 0, 0, 1);
        const std::string name = directional ? "render-hidden-sun" : "render-hidden-lamp";
        EXPECT_GT(Pixel(RenderFrame(name + "-shown"), x, y)[0], 150);
        for (Entity* hidden : {static_cast<Entity*>(light), static_cast<Entity*>(holder)}) {
            hidden->Hide();
            ExpectNear(Pixel(RenderFrame(name + "-hidden"), x, y), {64, 64, 64}, 3,
                       hidden == light ? "light hidden" : "pivot hidden");
            hidden->Show();
        }
        holder->Release();
    }
}

TEST_F(RenderPassTest, TheFirstFourShownDirectionalLightsOfTheWorldsListLight) {
    // The world lists its directional lights newest first. A green and a red one, then three
    // black ones: the red one is the fourth and lights, the green one is the fifth and does not,
    // until one of those before it is hidden.
    MakeSlab();
    std::vector<DirectionalLight*> suns;
    for (const Vec3& color :
         {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0)}) {
        suns.push_back(MakeSun(color.x, color.y, color.z));
    }
    const int x = FrameWidth / 2, y = FrameHeight / 2;
    std::vector<int> four = Pixel(RenderFrame("render-suns-four"), x, y);
    EXPECT_GT(four[0], 150);
    EXPECT_NEAR(four[1], 64, 3);
    suns.back()->Hide();
    std::vector<int> fifth = Pixel(RenderFrame("render-suns-fifth"), x, y);
    EXPECT_GT(fifth[0], 150);
    EXPECT_GT(fifth[1], 150);
}

TEST_F(RenderPassTest, ADirectionalLightShinesInItsColourWhateverItsIntensity) {
    // A quarter-red sun of intensity 3 straight onto a slab adds a quarter of red to the
    // ambient quarter.
    MakeSlab();
    MakeSun(0.25f, 0, 0)->SetIntensity(3);
    const std::vector<unsigned char> frame = RenderFrame("render-sun-intensity");
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {128, 64, 64}, 3, "lit");
}

TEST_F(RenderPassTest, AModelsOwnLightsComeAfterTheDirectionalOnes) {
    // A green sun and a red point light on one slab: each adds its own colour.
    MakeSlab();
    MakeSun(0, 1, 0);
    PointLight* lamp = PointLight::Create();
    lamp->SetPosition(0, 2, -1.5f);
    lamp->SetRange(5);
    lamp->SetColor(1, 0, 0, 1);
    const std::vector<int> lit =
        Pixel(RenderFrame("render-sun-and-lamp"), FrameWidth / 2, FrameHeight / 2);
    EXPECT_GT(lit[0], 150);
    EXPECT_GT(lit[1], 150);
    EXPECT_NEAR(lit[2], 64, 3);
}

// A material whose fragments show what the batch sent in its light uniforms: the expression
// given, over a vertex stage that places the instance as the model shaders do.
Material* LightProbe(const std::string& shown) {
    Shader* shader = Shader::Create();
    shader->SetSource(
        "#version 120\nuniform mat4 projectioncameramatrix;\nuniform mat4 entitymatrix;\n"
        "attribute vec3 vertex_position;\nvoid main() { mat4 m = entitymatrix;\n"
        "m[0][3] = 0.0; m[1][3] = 0.0; m[2][3] = 0.0; m[3][3] = 1.0;\n"
        "gl_Position = projectioncameramatrix * (m * vec4(vertex_position, 1.0)); }",
        Shader::Vertex);
    // The batch lights a shader only when it has the light positions; each array is read to its
    // last entry, so that the program keeps all four.
    const std::string fragment =
        "#version 120\nuniform vec2 lightingconeanglescos[4];\n"
        "uniform vec4 lightposition[4];\nuniform vec4 lightcolor[4];\n"
        "uniform float lightrange[4];\nuniform vec3 lightdirection[4];\n"
        "uniform vec4 lightspecular[4];\n"
        "void main() { vec4 shown = " +
        shown + ";\n" +
        "if (lightposition[3].w + lightcolor[3].w + lightingconeanglescos[3].x + lightrange[3] +\n"
        "    lightdirection[3].x + lightspecular[3].w < -1e30)\n"
        "  shown = vec4(0.5);\n"
        "gl_FragColor = shown; }";
    shader->SetSource(fragment, Shader::Pixel);
    EXPECT_TRUE(shader->Compile(Shader::Vertex) && shader->Compile(Shader::Pixel) &&
                shader->Link());
    Material* material = Material::Create();
    material->SetShader(shader);
    shader->Release();
    return material;
}

PointLight* Lamp(const Vec3& position, const Vec4& color) {
    PointLight* lamp = PointLight::Create();
    lamp->SetPosition(position);
    lamp->SetRange(5);
    lamp->SetColor(color);
    return lamp;
}

TEST_F(RenderPassTest, LightsAndModelsSeenAtAnyDistanceStayLitAsEitherMoves) {
    // A red point light before a slab, one of the two seen at any distance: the slab is lit
    // from the first frame on, after the light moves and after the slab moves.
    for (bool lightfar : {true, false}) {
        SCOPED_TRACE(lightfar ? "light seen at any distance" : "slab seen at any distance");
        world->Release();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 2, -15);
        PointLight* light = Lamp(Vec3(0, 2, -1.5f), Vec4(1, 0, 0, 1));
        Model* slab = MakeSlab();
        (lightfar ? static_cast<Entity*>(light) : slab)->SetViewRange(4);
        const std::function<void()> steps[] = {[] {}, [&] { light->SetPosition(0, 2, -1.6f); },
                                               [&] { slab->SetPosition(0, 2, 0.1f); }};
        for (size_t step = 0; step < std::size(steps); ++step) {
            steps[step]();
            const std::vector<int> lit =
                Pixel(RenderFrame("render-any-distance"), FrameWidth / 2, FrameHeight / 2);
            EXPECT_GT(lit[0], 150) << "step " << step;
            EXPECT_NEAR(lit[1], 64, 3) << "step " << step;
        }
    }
}

// The light entries a batch sends, read off a slab that shows one of them.
TEST_F(RenderPassTest, BatchesSendEachLightsConeAndColourInItsEntry) {
    const Vec4 colour(0.25f, 0.125f, 0.0625f, 0.4f);
    const struct {
        const char* name;
        std::function<void()> light;
        const char* shown;
        std::vector<int> expected;
    } cases[] = {
        // A point light's cone angles are 0 and 90 degrees.
        {"point light cone",
         [] { Lamp(Vec3(0, 2, -1.5f), Vec4(1, 1, 1, 1)); },
         "vec4(lightingconeanglescos[0], 0.0, 1.0)",
         {255, 0, 0, 255}},
        {"spot light cone",
         [] {
             SpotLight* spot = SpotLight::Create();
             spot->SetPosition(0, 2, -3);
             spot->AlignToVector(Vec3(0, 0, 1));
             spot->SetRange(10);
             spot->SetConeAngles(45, 35);
         },
         "vec4(lightingconeanglescos[0], 0.0, 1.0)",
         {180, 209, 0, 255}},
        // A light of the entity's own sends its colour times its intensity, alpha too; a
        // directional light sends its colour as it is.
        {"point light intensity",
         [&] { Lamp(Vec3(0, 2, -1.5f), colour)->SetIntensity(2); },
         "lightcolor[0]",
         {128, 64, 32, 204}},
        {"directional light intensity",
         [&] {
             DirectionalLight* sun = MakeSun(0, 0, 0);
             sun->SetColor(colour);
             sun->SetIntensity(2);
         },
         "lightcolor[0]",
         {64, 32, 16, 102}},
        // Three directional lights leave one entry for the nearest of the slab's own.
        {"three directional lights",
         [&] {
             for (int n = 0; n < 3; ++n) MakeSun(0, 0, 1);
             Lamp(Vec3(0, 2, -3), Vec4(0, 1, 0, 1));
             Lamp(Vec3(0, 2, -1.5f), Vec4(1, 0, 0, 1));
         },
         "lightcolor[3] + vec4(lightcolor[2].rgb, 0.0) * 0.5",
         {255, 0, 128, 255}},
        {"point light range",
         [] { Lamp(Vec3(0, 2, -1.5f), Vec4(1, 1, 1, 1)); },
         "vec4(lightrange[0] / 10.0, 0.0, 0.0, 1.0)",
         {128, 0, 0, 255}},
        // The camera looks down z unturned, so its space has the world's axes.
        {"directional light direction",
         [&] { MakeSun(1, 1, 1)->AlignToVector(Vec3(1, 0, 0)); },
         "vec4(lightdirection[0] * 0.5 + 0.5, 1.0)",
         {255, 128, 128, 255}},
        // The specular colour is scaled by its intensity, its alpha only for the entity's own.
        {"point light specular",
         [&] {
             PointLight* lamp = Lamp(Vec3(0, 2, -1.5f), Vec4(1, 1, 1, 1));
             lamp->SetColor(colour, Color::Specular);
             lamp->SetIntensity(2, Color::Specular);
         },
         "lightspecular[0]",
         {128, 64, 32, 204}},
        {"directional light specular",
         [&] {
             DirectionalLight* sun = MakeSun(1, 1, 1);
             sun->SetColor(colour, Color::Specular);
             sun->SetIntensity(2, Color::Specular);
         },
         "lightspecular[0]",
         {128, 64, 32, 102}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->Release();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 2, -15);
        Model* slab = MakeBox(Vec3(0, 2, 0), LightProbe(c.shown));
        materials.push_back(slab->GetSurface(0)->GetMaterial());
        slab->SetScale(20, 20, 1);
        c.light();
        const std::vector<int> shown =
            Pixel(RenderFrame("render-light-probe"), FrameWidth / 2, FrameHeight / 2);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(shown[k], c.expected[k], 1) << "channel " << k;
    }
}

// The entity whose instance a batch draws first; the hook below puts it there.
Entity*& FirstInstance() {
    static Entity* first = nullptr;
    return first;
}

void PutFirstInstanceFirst(Camera* camera) {
    for (Batch* batch : camera->batches) {
        for (int n = 1; n < batch->count; ++n) {
            if (batch->entities[n] != FirstInstance()) continue;
            std::swap(batch->entities[0], batch->entities[n]);
            std::swap(batch->instances[0], batch->instances[n]);
        }
    }
}

// Puts the batch of the first instance's entity first.
void PutFirstBatchFirst(Camera* camera) {
    std::vector<Batch*>& batches = camera->batches;
    for (size_t n = 1; n < batches.size(); ++n) {
        if (batches[n]->count > 0 && batches[n]->entities[0] == FirstInstance()) {
            std::swap(batches[0], batches[n]);
        }
    }
}

// Every entry is sent with every instance: one without lights of its own drawn after one with
// two still has their entries, and drawn first it has none.
TEST_F(RenderPassTest, AnInstanceWithoutLightsKeepsTheEntriesOfTheOneBeforeIt) {
    Model* lit = MakeBox(Vec3(-4, 2, 0), LightProbe("lightcolor[1]"), 2);
    materials.push_back(lit->GetSurface(0)->GetMaterial());
    Model* unlit = static_cast<Model*>(lit->Instance(false));
    unlit->SetPosition(4, 2, 0);
    for (const auto& [position, color] : {std::pair{Vec3(-4, 2, -1.2f), Vec4(1, 0, 0, 1)},
                                          std::pair{Vec3(-4, 2, -1.8f), Vec4(0, 1, 0, 1)}}) {
        Lamp(position, color)->SetRange(2);
    }
    camera->clearcolor = Vec4(0, 0, 0, 1);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&PutFirstInstanceFirst));
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 4 / 15);
    const struct {
        Entity* first;
        std::vector<int> unlit;
    } cases[] = {{lit, {0, 255, 0, 255}}, {unlit, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        FirstInstance() = c.first;
        const std::vector<unsigned char> frame = RenderFrame("render-light-entries-kept");
        EXPECT_EQ(camera->batchesdrawn, 1);
        EXPECT_EQ(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2),
                  (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), c.unlit)
            << (c.first == lit);
    }
    FirstInstance() = nullptr;
}

// Outside the lit render mode a batch leaves the light entries as they were, and still places
// each instance.
TEST_F(RenderPassTest, ACameraThatDoesNotLightLeavesTheLightEntriesAlone) {
    Material* probe = LightProbe("lightcolor[0]");
    materials.push_back(probe);
    probe->alwaysuseshader = true;
    MakeBox(Vec3(0, 2, 0), probe)->SetScale(20, 20, 1);
    Lamp(Vec3(0, 2, -1.5f), Vec4(1, 0, 0, 1));
    const float kept[16] = {0.8f, 0.6f, 0.4f, 1, 0.8f, 0.6f, 0.4f, 1,
                            0.8f, 0.6f, 0.4f, 1, 0.8f, 0.6f, 0.4f, 1};
    for (int mode : {0, 1, 2, 3}) {
        ASSERT_TRUE(probe->GetShader()->SetVec4("lightcolor", kept, 4));
        camera->rendermode = mode;
        const std::vector<int> shown =
            Pixel(RenderFrame("render-light-mode"), FrameWidth / 2, FrameHeight / 2);
        EXPECT_EQ(shown, mode == 3 ? (std::vector<int>{255, 0, 0, 255})
                                   : (std::vector<int>{204, 153, 102, 255}))
            << mode;
    }
}

// Instances of one surface are drawn one by one with the surface enabled once: added light
// shows each draw, and the arrays are enabled as often for three instances as for one.
int attributeenables = 0;
PFNGLENABLEVERTEXATTRIBARRAYPROC realenableattribute = nullptr;
void GLAPIENTRY CountAttributeEnable(GLuint index) {
    ++attributeenables;
    realenableattribute(index);
}

TEST_F(RenderPassTest, InstancesOfOneSurfaceAreDrawnEachBetweenOneEnableAndDisable) {
    Material* material = MakeMaterial(Vec4(1, 1, 1, 1));
    material->SetBlendMode(Blend::Light);
    Model* box = MakeBox(Vec3(0, 2, 0), material, 4);
    camera->clearcolor = Vec4(0, 0, 0, 1);
    realenableattribute = glEnableVertexAttribArray;
    glEnableVertexAttribArray = CountAttributeEnable;
    std::vector<int> enables;
    std::vector<int> shown;
    for (int instances : {1, 3}) {
        // Two more instances in the same place for the second frame.
        if (instances == 3) {
            box->Instance(false);
            box->Instance(false);
        }
        attributeenables = 0;
        shown.push_back(
            Pixel(RenderFrame("render-instances-added"), FrameWidth / 2, FrameHeight / 2)[0]);
        enables.push_back(attributeenables);
        EXPECT_EQ(camera->batchesdrawn, 1);
        EXPECT_EQ(camera->instancesdrawn, instances);
    }
    glEnableVertexAttribArray = realenableattribute;
    EXPECT_NEAR(shown[0], 64, 2);
    EXPECT_NEAR(shown[1], 192, 3);
    EXPECT_EQ(enables[1], enables[0]);
}

// Surfaces whose material draws nothing: draw mode 0, or the blend mode of hidden surfaces.
TEST_F(RenderPassTest, MaterialsOfDrawModeZeroOrBlendModeFiveDrawNothing) {
    const std::function<void(Material*)> settings[] = {
        [](Material* m) { m->drawmode = 0; },
        [](Material* m) { m->SetBlendMode(5); },
    };
    for (const auto& set : settings) {
        Material* material = MakeMaterial(Vec4(1, 1, 1, 1));
        set(material);
        Model* slab = MakeBox(Vec3(0, 2, 0), material);
        slab->SetScale(20, 20, 1);
        const std::vector<unsigned char> frame = RenderFrame("render-drawn-nothing");
        ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {51, 102, 153}, 1, "centre");
        EXPECT_EQ(camera->polygonsdrawn, 0);
        // Drawn on its own, the batch leaves no array enabled.
        Batch* batch = slab->GetSurface(0)->batch;
        batch->DrawOne(camera, slab->GetMatrix(true), Vec4(1, 1, 1, 1), slab);
        for (GLuint index = 0; index < 8; ++index) {
            GLint enabled = GL_TRUE;
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, GL_FALSE) << index;
        }
        slab->Release();
    }
}

// A material's draw mode stays in force after its batch: a later batch whose material leaves
// the mode as it finds it draws in lines too, until the pass fills again.
TEST_F(RenderPassTest, ALinesMaterialLeavesLaterBatchesInLines) {
    Material* lines = MakeMaterial(Vec4(1, 1, 1, 1));
    lines->drawmode = 2;
    Model* front = MakeBox(Vec3(-3, 2, -2), lines, 1);
    Model* slab = MakeSlab();
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&PutFirstBatchFirst));
    const int x = FrameWidth / 2 + 150, y = FrameHeight / 2 + 37;
    for (Entity* first : {static_cast<Entity*>(slab), static_cast<Entity*>(front)}) {
        FirstInstance() = first;
        const std::vector<unsigned char> frame = RenderFrame("render-lines-left-on");
        if (first == front) {
            ExpectNear(Pixel(frame, x, y), {51, 102, 153}, 1, "slab after the lines");
        } else {
            ExpectNear(Pixel(frame, x, y), {64, 64, 64}, 3, "slab before the lines");
        }
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], GL_FILL);
    }
    FirstInstance() = nullptr;
}

TEST_F(RenderPassTest, ASpotLightLightsOnlyWithinItsWiderConeAngle) {
    // A slab facing a red spot light 2.5 before it that shines straight at it.
    Model* slab = MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    slab->SetScale(20, 20, 1);
    SpotLight* spot = SpotLight::Create();
    spot->SetPosition(0, 2, -3);
    spot->AlignToVector(Vec3(0, 0, 1));
    spot->SetColor(1, 0, 0, 1);
    // Points on the slab about 33 and 58 degrees off the beam.
    const int y = FrameHeight / 2;
    const int x33 = FrameWidth / 2 + 40, x58 = FrameWidth / 2 + 100;
    const struct {
        float outer, inner;
        bool lit33;
    } cases[] = {
        // As made; a hard edge; no width at all; the wider angle given second.
        {45, 35, true}, {30, 30, false}, {0, 0, false}, {35, 45, true}, {20, 25, false},
    };
    for (const auto& c : cases) {
        spot->SetConeAngles(c.outer, c.inner);
        const std::string name =
            "render-spot-" + std::to_string(int(c.outer)) + "-" + std::to_string(int(c.inner));
        const std::vector<unsigned char> frame = RenderFrame(name);
        const int red33 = Pixel(frame, x33, y)[0];
        if (c.lit33) {
            EXPECT_GT(red33, 150) << name;
        } else {
            EXPECT_NEAR(red33, 64, 3) << name;
        }
        EXPECT_NEAR(Pixel(frame, x58, y)[0], 64, 3) << name;
    }
}

TEST_F(RenderPassTest, ACameraScaledWithItsParentSeesTheLightsReachAsFarAsBefore) {
    // A slab facing the camera with a point light before it, its reach ending on the slab.
    Pivot* rig = SlabLitRedSeenFromARig();
    const Vec3 eye(0, 0, -8);
    camera->SetPosition(eye, true);
    const std::vector<unsigned char> plain = RenderFrame("render-camera-scale-plain");
    // The light fades across the frame's middle.
    const int y = FrameHeight / 2;
    const int xs[] = {FrameWidth / 2, FrameWidth / 2 + 100, FrameWidth / 2 + 200,
                      FrameWidth / 2 + 300};
    EXPECT_GT(Pixel(plain, xs[0], y)[0], 150);
    EXPECT_NEAR(Pixel(plain, xs[3], y)[0], 64, 3);
    const struct {
        const char* name;
        Vec3 scale;
    } cases[] = {{"halved", {0.5f, 0.5f, 0.5f}}, {"doubled", {2, 2, 2}}, {"mirrored", {-1, 1, 1}}};
    for (const auto& c : cases) {
        rig->SetScale(c.scale);
        camera->SetPosition(eye, true);
        const std::vector<unsigned char> scaled =
            RenderFrame(std::string("render-camera-scale-") + c.name);
        for (int x : xs) {
            // A mirrored camera shows the same slab the other way round.
            const int seen = c.scale.x < 0 ? FrameWidth - 1 - x : x;
            ExpectNear(Pixel(scaled, seen, y), Pixel(plain, x, y), 3,
                       std::string(c.name) + " at " + std::to_string(x));
        }
    }
}

TEST_F(RenderPassTest, ACameraStretchedWithItsParentSeesTheSamePointsLit) {
    // Points of the slab about 3 from the light's foot, across, up and aslant.
    Pivot* rig = SlabLitRedSeenFromARig();
    const Vec3 points[] = {{3, 0, -0.5f}, {0, 3, -0.5f}, {2, 2, -0.5f}};
    auto reds = [&](const Vec3& scale) {
        rig->SetScale(scale);
        camera->SetPosition(Vec3(0, 0, -8), true);
        const std::vector<unsigned char> frame = RenderFrame("render-camera-stretched");
        std::vector<int> seen;
        for (const Vec3& point : points) {
            const Vec3 at = camera->Project(point);
            seen.push_back(Pixel(frame, static_cast<int>(at.x), static_cast<int>(at.y))[0]);
        }
        return seen;
    };
    const std::vector<int> plain = reds(Vec3(1, 1, 1));
    EXPECT_GT(plain[0], 80) << "lit, though not fully";
    for (const Vec3& scale : {Vec3(1, 2, 1), Vec3(2, 1, 1), Vec3(1, 1, 1.5f), Vec3(0.5f, 1, 1)}) {
        const std::vector<int> stretched = reds(scale);
        for (size_t n = 0; n < plain.size(); ++n) {
            EXPECT_NEAR(stretched[n], plain[n], 3)
                << "scale " << scale.x << " " << scale.y << " " << scale.z << ", point " << n;
        }
    }
}

TEST_F(RenderPassTest, ACameraScaledWithItsParentDrawsWhatLiesWithinItsScaledFarRange) {
    // A wall whose face lies 10 before the origin, and a camera reaching 100 in its own space.
    MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 20);
    Pivot* rig = Pivot::Create();
    camera->SetParent(rig, false);
    camera->SetRange(0.1f, 100);
    const std::vector<int> clear = {51, 102, 153, 255};
    for (float scale : {1.0f, 2.0f, 4.0f, 0.5f}) {
        rig->SetScale(scale, scale, scale);
        camera->SetRotation(0, 0, 0, true);
        // The view is drawn through the scale: the wall at 80 of the camera's units is in view,
        // at 120 beyond it.
        for (float depth : {80.0f, 120.0f}) {
            camera->SetPosition(0, 0, -10 - depth * scale, true);
            const std::vector<unsigned char> frame = RenderFrame("render-scaled-far-range");
            const bool drawn = Pixel(frame, FrameWidth / 2, FrameHeight / 2) != clear;
            EXPECT_EQ(drawn, depth < 100) << "scale " << scale << ", depth " << depth;
        }
    }
}

// The model shader with its define test spelled so that the engine makes no light variants of
// it: every pixel runs the loop over all four light entries.
Shader* GeneralModelShader() {
    Shader* loaded = Shader::Load("Shaders/Model/diffuse.shader");
    if (!loaded) return nullptr;
    Shader* general = Shader::Create();
    for (int stage : {Shader::Vertex, Shader::Pixel}) {
        general->SetSource(String::Replace(loaded->GetSource(stage), "#ifndef LIGHTS", "#if !defined(LIGHTS)"),
                           stage);
    }
    loaded->Release();
    if (!general->Compile(Shader::Vertex) || !general->Compile(Shader::Pixel) || !general->Link()) {
        general->Release();
        return nullptr;
    }
    return general;
}

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int differing = 0;
    for (size_t at = 0; at + 3 < a.size(); at += 4) {
        for (size_t c = at; c < at + 3; ++c) {
            if (std::abs(int(a[c]) - int(b[c])) > 1) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

TEST_F(RenderPassTest, LightVariantsDrawWhatTheGeneralShaderDraws) {
    Shader* general = GeneralModelShader();
    ASSERT_NE(general, nullptr);
    Material* material = MakeMaterial(Vec4(1, 1, 1, 1));
    Shader* specialised = material->GetShader();
    specialised->AddRef();
    Model* slab = MakeBox(Vec3(0, 2, 2), material);
    slab->SetScale(20, 20, 1);
    // Two instances of one surface, one near the lights and one out of their reach, so that
    // one batch draw moves from one light count to another.
    Model* near = MakeBox(Vec3(-1, 2, 0), material, 1.5f);
    Model* far = static_cast<Model*>(near->Instance(false));
    far->SetPosition(6, 4, 0);

    auto compare = [&](const std::string& name) {
        material->SetShader(specialised);
        std::vector<unsigned char> variants = RenderFrame("render-variants-" + name);
        material->SetShader(general);
        std::vector<unsigned char> reference = RenderFrame("render-general-" + name);
        material->SetShader(specialised);
        EXPECT_EQ(DifferingPixels(variants, reference), 0) << name;
        return variants;
    };
    std::vector<unsigned char> none = compare("none");
    ExpectNear(Pixel(none, FrameWidth / 2, FrameHeight / 2 - 100), {64, 64, 64}, 3, "ambient alone");

    PointLight* red = PointLight::Create();
    red->SetPosition(0, 2, -1.5f);
    red->SetRange(5);
    red->SetColor(1, 0, 0, 1);
    std::vector<unsigned char> one = compare("one");
    EXPECT_GT(Pixel(one, FrameWidth / 2, FrameHeight / 2 - 60)[0], 100) << "the red light shows";

    // Several: a dim directional light for the whole batch, a second point light and a spot,
    // and then one more than the four entries hold.
    DirectionalLight* sun = DirectionalLight::Create();
    sun->AlignToVector(Vec3(0.3f, -0.5f, 1));
    sun->SetColor(0.2f, 0.2f, 0.1f, 1);
    PointLight* blue = PointLight::Create();
    blue->SetPosition(-2, 3, -1);
    blue->SetRange(6);
    blue->SetColor(0, 0, 1, 1);
    SpotLight* spot = SpotLight::Create();
    spot->SetPosition(1, 1, -3);
    spot->AlignToVector(Vec3(0, 0, 1));
    spot->SetRange(10);
    spot->SetConeAngles(30, 20);
    spot->SetColor(0, 1, 0, 1);
    compare("several");
    PointLight* extra = PointLight::Create();
    extra->SetPosition(-1, 1, -1);
    extra->SetRange(4);
    extra->SetColor(1, 1, 0, 1);
    compare("more-than-four");

    auto* backend = dynamic_cast<OpenGL2Shader*>(specialised);
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(backend->LightVariant(0), backend);
    EXPECT_NE(backend->LightVariant(4), backend);
    specialised->Release();
    general->Release();
}

TEST_F(RenderPassTest, OnlyShadersThatTestTheLightDefineGetVariants) {
    auto* specialised = dynamic_cast<OpenGL2Shader*>(Shader::Load("Shaders/Model/diffuse.shader"));
    ASSERT_NE(specialised, nullptr);
    OpenGL2Shader* none = specialised->LightVariant(0);
    ASSERT_NE(none, specialised);
    EXPECT_EQ(specialised->LightVariant(0), none) << "kept for the next draw";
    // Without lights the light arrays drop out of the program.
    EXPECT_EQ(none->GetUniform("lightposition"), nullptr);
    EXPECT_NE(none->GetUniform("lighting_ambient"), nullptr);
    OpenGL2Shader* two = specialised->LightVariant(2);
    EXPECT_NE(two, none);
    ASSERT_NE(two->GetUniform("lightposition"), nullptr);
    EXPECT_LE(two->GetUniform("lightposition")->size, 2);
    EXPECT_EQ(specialised->LightVariant(5), specialised) << "no more entries than a draw sends";
    EXPECT_EQ(specialised->GetUniform("lightposition")->size, 4) << "the shader itself keeps all four";
    // A variant drawing in the shader's place takes the shader's values, samplers included.
    EXPECT_TRUE(specialised->SetVec4("materialcolordiffuse", Vec4(1, 0.5f, 0.25f, 1)));
    EXPECT_TRUE(specialised->SetInt("texture0", 3));
    none->Use(specialised);
    EXPECT_EQ(none->GetVec4("materialcolordiffuse"), Vec4(1, 0.5f, 0.25f, 1));
    GLint unit = -1;
    glGetUniformiv(none->program, none->GetUniform("texture0")->location, &unit);
    EXPECT_EQ(unit, 3);
    specialised->SetInt("texture0", 0);
    specialised->Release();

    // Every element of an array goes across, not the first alone.
    Shader* own = Shader::Create();
    own->SetSource(
        "#version 120\nattribute vec3 vertex_position;\nuniform vec4 palette[3];\n"
        "varying vec4 v;\n#ifndef LIGHTS\n#define LIGHTS 4\n#endif\n"
        "void main() { v = palette[0] + palette[1] + palette[2] + vec4(float(LIGHTS));\n"
        "  gl_Position = vec4(vertex_position, 1.0); }",
        Shader::Vertex);
    own->SetSource("#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }",
                   Shader::Pixel);
    ASSERT_TRUE(own->Compile(Shader::Vertex) && own->Compile(Shader::Pixel) && own->Link());
    auto* ownbackend = static_cast<OpenGL2Shader*>(own);
    OpenGL2Shader* variant = ownbackend->LightVariant(1);
    ASSERT_NE(variant, ownbackend);
    const float palette[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(own->SetVec4("palette", palette, 3));
    variant->Use(ownbackend);
    for (int element = 0; element < 3; ++element) {
        const std::string name = "palette[" + std::to_string(element) + "]";
        GLfloat value[4] = {};
        glGetUniformfv(variant->program, glGetUniformLocation(variant->program, name.c_str()),
                       value);
        EXPECT_EQ(std::vector<float>(value, value + 4),
                  std::vector<float>(palette + element * 4, palette + element * 4 + 4))
            << name;
    }
    own->Release();

    auto* general = dynamic_cast<OpenGL2Shader*>(GeneralModelShader());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->LightVariant(0), general);
    general->Release();
}

TEST_F(RenderPassTest, LightVariantsAreBuiltFromTheTextTheShaderWasCompiledFrom) {
    Shader* loaded = Shader::Load("Shaders/Model/diffuse.shader");
    ASSERT_NE(loaded, nullptr);
    Shader* shader = Shader::Create();
    for (int stage : {Shader::Vertex, Shader::Pixel}) shader->SetSource(loaded->GetSource(stage), stage);
    loaded->Release();
    ASSERT_TRUE(shader->Compile(Shader::Vertex) && shader->Compile(Shader::Pixel) && shader->Link());
    Material* material = MakeMaterial(Vec4(1, 1, 1, 1));
    material->SetShader(shader);
    Model* slab = MakeBox(Vec3(0, 2, 0), material);
    slab->SetScale(20, 20, 1);
    const int x = FrameWidth / 2, y = FrameHeight / 2;
    ExpectNear(Pixel(RenderFrame("render-edited-none"), x, y), {64, 64, 64}, 3, "ambient alone");

    // New text, not compiled yet: the program still runs the old one, and so must the variant
    // the next light count calls for.
    const std::string magenta = String::Replace(shader->GetSource(Shader::Pixel),
                                                "gl_FragColor = vec4(color.rgb * light, color.a);",
                                                "gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0);");
    ASSERT_NE(magenta, shader->GetSource(Shader::Pixel));
    shader->SetSource(magenta, Shader::Pixel);
    PointLight* red = PointLight::Create();
    red->SetPosition(0, 2, -1.5f);
    red->SetRange(5);
    red->SetColor(1, 0, 0, 1);
    red->SetIntensity(0.5f);
    // Ambient 0.25 and the light's half at 1 of its range of 5.
    ExpectNear(Pixel(RenderFrame("render-edited-one"), x, y), {166, 64, 64}, 3, "old text, lit");

    ASSERT_TRUE(shader->Compile(Shader::Pixel) && shader->Link());
    ExpectNear(Pixel(RenderFrame("render-edited-compiled"), x, y), {255, 0, 255}, 1, "new text");
    shader->Release();
}

// What the hooks saw of the pass, in order.
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

std::string PassState(Camera* camera) {
    return "batches " + std::to_string(camera->batches.size()) + " sorted " +
           std::to_string(camera->sortedobjects.size()) + " instances " +
           std::to_string(camera->instancesdrawn) + (GraphicsDriver::GetCurrent()->renderingcamera == camera ? " rendering" : " idle");
}

void RecordEntityDraw(Entity*) { Trace().push_back("entity"); }
void RecordCameraDraw(Camera* camera) { Trace().push_back("camera draw: " + PassState(camera)); }
void RecordPostDraw(Camera* camera) { Trace().push_back("post draw: " + PassState(camera)); }

TEST_F(RenderPassTest, HooksRunBetweenTheCollectionAndTheBatchesAndAfterTheSortedPass) {
    Model* opaque = MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    MakeBox(Vec3(0, 0, 3), MakeMaterial(Vec4(1, 1, 1, 0.5f), true));
    opaque->AddHook(Hook::Draw, reinterpret_cast<void*>(&RecordEntityDraw));
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&RecordCameraDraw));
    camera->AddHook(Hook::CameraPostDraw, reinterpret_cast<void*>(&RecordPostDraw));
    Trace().clear();
    world->Render();
    const std::vector<std::string> expected = {
        "entity",
        "camera draw: batches 1 sorted 1 instances 0 rendering",
        "post draw: batches 0 sorted 0 instances 1 rendering",
    };
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(driver->renderingcamera, nullptr);
}

// A second world seen through its own camera into an off-screen target, rendered from inside
// the window camera's pass. Its box is an instance of the window's box, so the two share a batch.
struct NestedView {
    World* world = nullptr;
    Camera* camera = nullptr;
    Buffer* target = nullptr;
};
NestedView nestedview;

void RenderNestedView() {
    if (!nestedview.camera) return;
    nestedview.target->Enable();
    nestedview.camera->Render();
}
void RenderNestedFromEntity(Entity*) { RenderNestedView(); }
void RenderNestedFromCamera(Camera*) { RenderNestedView(); }

// A render started inside a pass draws all it sees and leaves the pass it interrupted as it
// found it: that pass's batches, the rendering camera, the matrices and the target.
TEST_F(RenderPassTest, ARenderInsideAPassLeavesThatPassAsItFoundIt) {
    Buffer* target = Buffer::Create(256, 192, 1, true, 0);
    if (!target) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    bigcontext->Enable();
    Model* red = MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    red->SetColor(1, 0, 0, 1);
    // A surface of its own, which only the window camera draws.
    Model* blue = MakeBox(Vec3(0, 5, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    blue->SetColor(0, 0, 1, 1);
    World* outer = World::GetCurrent();
    nestedview.world = World::Create();
    nestedview.camera = driver->CreateCamera(nullptr);
    nestedview.camera->SetPosition(0, 2, -15);
    nestedview.camera->clearcolor = Vec4(0, 0, 0, 1);
    nestedview.target = target;
    Model* green = static_cast<Model*>(red->Instance(false));
    green->SetPosition(3, 2, 0);
    green->SetColor(0, 1, 0, 1);
    World::SetCurrent(outer);
    struct Case {
        const char* name;
        Object* owner;
        int id;
        void* hook;
    };
    for (Case c : {Case{"draw", red, Hook::Draw, reinterpret_cast<void*>(&RenderNestedFromEntity)},
                   Case{"camera-draw", camera, Hook::CameraDraw,
                        reinterpret_cast<void*>(&RenderNestedFromCamera)},
                   Case{"post-draw", camera, Hook::CameraPostDraw,
                        reinterpret_cast<void*>(&RenderNestedFromCamera)}}) {
        SCOPED_TRACE(c.name);
        c.owner->AddHook(c.id, c.hook);
        std::vector<unsigned char> frame = RenderFrame(std::string("nested-outer-") + c.name);
        c.owner->RemoveHook(c.id, c.hook);
        const std::vector<unsigned char> inner = test::ReadPixels(target, Buffer::ColorComponent);
        test::SaveFrame(std::string("nested-inner-") + c.name, 256, 192, inner);
        const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
        const int up = static_cast<int>(FrameHeight / 2 * 3.0f / 15);
        ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "red");
        ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2 - up), {0, 0, 64}, 3, "blue");
        // The other world's box is not the window's.
        ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {51, 102, 153}, 1,
                   "no green");
        const int inneroffset = static_cast<int>(128 * 0.75f * 3 / 15);
        ExpectNear(test::PixelAt(inner, 256, 128 + inneroffset, 96), {0, 64, 0}, 3, "green");
        ExpectNear(test::PixelAt(inner, 256, 128 - inneroffset, 96), {0, 0, 0}, 1, "no red");
        EXPECT_EQ(camera->instancesdrawn, 2);
        EXPECT_EQ(nestedview.camera->instancesdrawn, 1);
        EXPECT_EQ(driver->renderingcamera, nullptr);
        EXPECT_EQ(Buffer::GetCurrent(), bigcontext);
    }
    nestedview.world->Release();
    nestedview = NestedView();
    target->Release();
    bigcontext->Enable();
}

void FailInThePass(Camera*) { Debug::Error("Pass failed."); }

bool boxgone = false;
void NoteBoxGone(Object*) { boxgone = true; }

// An engine error raised halfway through a pass reaches the application, which may go on: the
// camera renders the next frame, and nothing of the broken one is held or drawn.
TEST_F(RenderPassTest, AnEngineErrorInsideAPassLeavesTheCameraReadyForTheNextFrame) {
    Model* red = MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    red->SetColor(1, 0, 0, 1);
    Model* drawn = MakeBox(Vec3(0, 5, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    drawn->AddHook(Hook::Delete, reinterpret_cast<void*>(&NoteBoxGone));
    boxgone = false;
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&FailInThePass));
    EXPECT_ENGINE_ERROR(world->Render(), "Pass failed.");
    camera->RemoveHook(Hook::CameraDraw, reinterpret_cast<void*>(&FailInThePass));
    EXPECT_EQ(driver->renderingcamera, nullptr);
    EXPECT_TRUE(camera->batches.empty());
    // The broken pass holds none of what it drew.
    drawn->Release();
    EXPECT_TRUE(boxgone);
    red->SetPosition(3, 2, 0);
    test::PrintCapture print;
    std::vector<unsigned char> frame = RenderFrame("failed-pass-after");
    EXPECT_FALSE(print.Contains("Error:"));
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {51, 102, 153}, 1, "left");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {64, 0, 0}, 3, "right");
    EXPECT_EQ(camera->instancesdrawn, 1);
}

void RenderTheCameraItself(Camera* camera) { camera->Render(); }

// The camera's lists, matrices and frustum are its pass's own, so it cannot start a second pass
// of itself inside the first.
TEST_F(RenderPassTest, ACameraRenderedInsideItsOwnPassIsRefused) {
    Model* red = MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    red->SetColor(1, 0, 0, 1);
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&RenderTheCameraItself));
    {
        test::PrintCapture print;
        std::vector<unsigned char> frame = RenderFrame("nested-self");
        EXPECT_TRUE(print.Contains("Error: A camera cannot render inside its own render."));
        ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "red");
    }
    camera->RemoveHook(Hook::CameraDraw, reinterpret_cast<void*>(&RenderTheCameraItself));
    EXPECT_EQ(camera->instancesdrawn, 1);
    EXPECT_EQ(driver->renderingcamera, nullptr);
    // Nothing of that frame is left over for the next.
    red->SetPosition(3, 2, 0);
    std::vector<unsigned char> frame = RenderFrame("nested-self-after");
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {51, 102, 153}, 1, "left");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {64, 0, 0}, 3, "right");
}

// The window a draw hook lets go of while its context is being drawn into.
Window* drawnwindow = nullptr;

void LetGoOfTheWindow() {
    if (!drawnwindow) return;
    Window* window = drawnwindow;
    drawnwindow = nullptr;
    window->Release();
}
void LetGoFromEntity(Entity*) { LetGoOfTheWindow(); }
void LetGoFromCamera(Camera*) { LetGoOfTheWindow(); }

// A hook (or a script) may release the window a camera is drawing into: the context goes with
// it, and the rest of the pass must not read it.
TEST_F(RenderPassTest, AWindowReleasedWhileItsContextIsDrawnInto) {
    Model* box = MakeBox(Vec3(0, 0, 0), MakeMaterial(Vec4(1, 1, 1, 1)));
    struct Case {
        Object* owner;
        int id;
        void* hook;
    };
    for (Case c : {Case{box, Hook::Draw, reinterpret_cast<void*>(&LetGoFromEntity)},
                   Case{camera, Hook::CameraDraw, reinterpret_cast<void*>(&LetGoFromCamera)},
                   Case{camera, Hook::CameraPostDraw, reinterpret_cast<void*>(&LetGoFromCamera)}}) {
        SCOPED_TRACE(c.id);
        Window* window = Window::Create("drawn", 0, 0, 32, 32, 0);
        ASSERT_NE(window, nullptr);
        Context* context = Context::Create(window, 0);
        ASSERT_NE(context, nullptr);
        drawnwindow = window;
        c.owner->AddHook(c.id, c.hook);
        world->Render();
        c.owner->RemoveHook(c.id, c.hook);
        EXPECT_EQ(drawnwindow, nullptr);
        EXPECT_NE(Context::GetCurrent(), context);
    }
    bigcontext->Enable();
    RenderFrame("window-released-while-drawn");
}

// What a draw hook does to another render target in the middle of a pass.
std::function<void()> elsewhere;
void WorkElsewhere(Camera*) {
    if (elsewhere) elsewhere();
}

// Clearing another window or a render target from inside a pass, letting go of a target or
// changing its attachments makes the pass's target current again with the pass's own state: the
// near box still hides the far one behind it.
TEST_F(RenderPassTest, WorkOnAnotherTargetInsideAPassLeavesThePassDrawing) {
    Buffer* target = Buffer::Create(16, 16, 1, true, 0);
    if (!target) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    Window* other = Window::Create("other", 0, 0, 32, 32, 0);
    ASSERT_NE(other, nullptr);
    Context* othercontext = Context::Create(other, 0);
    ASSERT_NE(othercontext, nullptr);
    Buffer* spare = nullptr;
    Texture* attachment = Texture::Create(16, 16);
    bigcontext->Enable();
    Model* nearbox = MakeBox(Vec3(0, 2, -5), MakeMaterial(Vec4(1, 1, 1, 1)), 2);
    nearbox->SetColor(1, 0, 0, 1);
    Model* farbox = MakeBox(Vec3(0, 2, 5), MakeMaterial(Vec4(1, 1, 1, 1)), 8);
    farbox->SetColor(0, 1, 0, 1);
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"window cleared", [&] { othercontext->Clear(); }},
        {"target cleared", [&] { target->Clear(); }},
        {"target released", [&] { std::exchange(spare, nullptr)->Release(); }},
        {"attachment changed", [&] { EXPECT_TRUE(target->SetColor(attachment, 1, 0)); }},
    };
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&WorkElsewhere));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spare = Buffer::Create(8, 8, 1, true, 0);
        ASSERT_NE(spare, nullptr);
        bigcontext->Enable();
        elsewhere = c.work;
        std::vector<unsigned char> frame = RenderFrame(std::string("elsewhere-") + c.name);
        elsewhere = nullptr;
        EXPECT_EQ(Buffer::GetCurrent(), bigcontext);
        ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {64, 0, 0}, 3, "near box");
        if (spare) spare->Release();
    }
    camera->RemoveHook(Hook::CameraDraw, reinterpret_cast<void*>(&WorkElsewhere));
    attachment->Release();
    target->Release();
    other->Release();
    bigcontext->Enable();
}

// An entity that records the order of its sorted-pass draws.
class SortedProbe : public Entity {
public:
    explicit SortedProbe(int id) : id(id) {}
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
    void Draw(Camera*, bool recursive, bool sorted) override {
        Trace().push_back(std::to_string(id) + (sorted ? " sorted" : "") + (recursive ? " recursive" : ""));
    }
    int id;
};

// A square of side 4 facing the camera, centred on (x, 2, 0), in world coordinates.
Surface* DebugSquare(float x, Material* material) {
    Surface* surface = Surface::Create();
    for (const auto& [dx, dy] : {std::pair{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}}) {
        surface->AddVertex(x + dx, 2 + dy, 0, 0, 0, -1);
    }
    // Both windings, so that neither side is culled.
    surface->AddTriangle(0, 1, 2);
    surface->AddTriangle(0, 2, 3);
    surface->AddTriangle(2, 1, 0);
    surface->AddTriangle(3, 2, 0);
    if (material) surface->SetMaterial(material);
    return surface;
}

TEST_F(RenderPassTest, NavigationDebugModeDrawsEveryTileSurfaceInItsMaterialColour) {
    NavMesh* mesh = world->navmesh;
    ASSERT_NE(mesh, nullptr);
    // The first tile holds a green square, the next one a square without a material, which
    // takes the colour used last; every other tile is empty.
    mesh->GetTile(0, 0)->GetDebugSurfaces().push_back(DebugSquare(-4, MakeMaterial(Vec4(0, 1, 0, 1))));
    mesh->GetTile(0, 1)->GetDebugSurfaces().push_back(DebugSquare(4, nullptr));
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 4 / 15);

    std::vector<unsigned char> off = RenderFrame("render-navmesh-off");
    ExpectNear(Pixel(off, FrameWidth / 2 - offset, FrameHeight / 2), {51, 102, 153}, 1, "off, left");
    ExpectNear(Pixel(off, FrameWidth / 2 + offset, FrameHeight / 2), {51, 102, 153}, 1, "off, right");

    camera->SetDebugNavigationMode(true);
    std::vector<unsigned char> on = RenderFrame("render-navmesh-on");
    EXPECT_EQ(camera->instancesdrawn, 2);
    for (int x : {FrameWidth / 2 - offset, FrameWidth / 2 + offset}) {
        std::vector<int> pixel = Pixel(on, x, FrameHeight / 2);
        EXPECT_EQ(pixel[0], 0) << x;
        EXPECT_GT(pixel[1], 20) << x;
        EXPECT_EQ(pixel[2], 0) << x;
    }
    ExpectNear(Pixel(on, FrameWidth / 2, FrameHeight / 2), {51, 102, 153}, 1, "between");
}

// What a camera's hooks find of the pass's projection.
struct SeenProjection {
    Mat4 projection;
    GLint frontface = 0;
    GLfloat depthrange[2] = {0, 0};
    GLint polygonmode[2] = {0, 0};
};

SeenProjection& Seen() {
    static SeenProjection seen;
    return seen;
}

void ReadProjection(Camera*) {
    Seen().projection = GraphicsDriver::GetCurrent()->projectionmatrix;
    glGetIntegerv(GL_FRONT_FACE, &Seen().frontface);
    glGetFloatv(GL_DEPTH_RANGE, Seen().depthrange);
}

void ReadPolygonMode(Camera*) { glGetIntegerv(GL_POLYGON_MODE, Seen().polygonmode); }

// The projection of each kind of camera and target: a window's rows run down and its front
// faces are clockwise, an off-screen buffer's are neither; the depth range runs far to near in
// perspective and near to far in orthographic views. Points and lines of the draw mode end
// with the batches.
TEST_F(RenderPassTest, ProjectionsFollowTheCameraAndTheTarget) {
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&ReadProjection));
    camera->AddHook(Hook::CameraPostDraw, reinterpret_cast<void*>(&ReadPolygonMode));
    camera->SetDrawMode(2);
    Buffer* large = Buffer::Create(FrameWidth, FrameHeight, 1, true, 0);
    Buffer* small = Buffer::Create(800, 600, 1, true, 0);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    Mat4 perspective;
    perspective.MakeFrustum(-0.1f * FrameWidth / FrameHeight, 0.1f * FrameWidth / FrameHeight,
                            -0.1f, 0.1f, 0.1f, 1000);
    Mat4 orthographic;
    orthographic.MakeOrthographic(-200, 200, -150, 150, -0.1f, -1000);
    const struct {
        const char* name;
        Buffer* target;
        int mode;
        float zoom;
        Mat4 projection;
        float mirrory;
        GLint frontface;
        float depthrange[2];
        float aspect;
    } cases[] = {
        {"perspective in a window", bigcontext, 1, 1, perspective, -1, GL_CW, {1, 0.1f}, 4.0f / 3},
        {"perspective in a buffer", large, 1, 1, perspective, 1, GL_CCW, {1, 0.1f}, 4.0f / 3},
        {"orthographic in a buffer", small, 2, 2, orthographic, 1, GL_CCW, {0.1f, 1}, 4.0f / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetProjectionMode(c.mode);
        camera->SetZoom(c.zoom);
        c.target->Enable();
        Seen() = SeenProjection();
        world->Render();
        Mat4 mirror;
        mirror.j.y = c.mirrory;
        mirror.k.z = -1;
        Mat4 expected = c.projection;
        expected *= mirror;
        float got[16], want[16];
        Seen().projection.Get(got);
        expected.Get(want);
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(got[e], want[e], 1e-5f * std::max(1.0f, std::fabs(want[e]))) << e;
        EXPECT_EQ(Seen().frontface, c.frontface);
        EXPECT_NEAR(Seen().depthrange[0], c.depthrange[0], 1e-6f);
        EXPECT_NEAR(Seen().depthrange[1], c.depthrange[1], 1e-6f);
        EXPECT_FLOAT_EQ(camera->aspect, c.aspect);
        EXPECT_EQ(Seen().polygonmode[0], GL_FILL);
        EXPECT_EQ(Seen().polygonmode[1], GL_FILL);
    }
    bigcontext->Enable();
    large->Release();
    small->Release();
}

TEST_F(RenderPassTest, SortedObjectsAreDrawnFarthestFirstAndEqualDistancesInQueueOrder) {
    const struct {
        std::vector<float> distances;
        std::vector<std::string> order;
    } cases[] = {
        {{5, 10}, {"1 sorted", "0 sorted"}},
        {{5, 10, 5, 7}, {"1 sorted", "3 sorted", "0 sorted", "2 sorted"}},
        {{3, 3, 3}, {"0 sorted", "1 sorted", "2 sorted"}},
    };
    for (const auto& c : cases) {
        std::vector<SortedProbe*> probes;
        for (std::size_t n = 0; n < c.distances.size(); ++n) {
            probes.push_back(new SortedProbe(static_cast<int>(n)));
            camera->sortedobjects.push_back({probes.back(), nullptr, c.distances[n]});
        }
        Trace().clear();
        camera->DrawSortedObjects();
        EXPECT_EQ(Trace(), c.order);
        EXPECT_TRUE(camera->sortedobjects.empty());
        for (SortedProbe* probe : probes) probe->Destroy();
    }
}

TEST_F(RenderPassTest, SortedSurfacesBlendOverWhatLiesBehindThem) {
    // Half-transparent red in front of half-transparent green, both over the centre.
    Model* nearer = MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 0, 0, 0.5f), true), 2);
    Model* farther = MakeBox(Vec3(0, 2, 6), MakeMaterial(Vec4(0, 1, 0, 0.5f), true), 4);
    // A second sorted surface on the near model still queues it once.
    Surface* extra = nearer->GetSurface(0)->Copy();
    nearer->surfaces.push_back(extra);
    nearer->Draw(camera, false, false);
    EXPECT_EQ(camera->sortedobjects.size(), 1u);
    EXPECT_TRUE(camera->batches.empty());
    camera->sortedobjects.clear();
    nearer->surfaces.pop_back();
    extra->Release();

    camera->clearcolor = Vec4(0, 0, 0, 1);
    std::vector<unsigned char> frame = RenderFrame("render-sorted");
    // Green drawn first, then red over it: both show. The other way round, the red box's depth
    // would have hidden the green one.
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {32, 16, 0}, 2, "both");
    ExpectNear(Pixel(frame, FrameWidth / 2 - 34, FrameHeight / 2), {0, 32, 0}, 2, "green alone");
    EXPECT_EQ(camera->batchesdrawn, 0);
    (void)farther;
}

// A model queued once for its sorted surfaces draws each of them in the sorted pass.
TEST_F(RenderPassTest, EverySortedSurfaceOfAModelIsDrawnInTheSortedPass) {
    Model* model = MakeBox(Vec3(-3, 2, 0), MakeMaterial(Vec4(1, 0, 0, 1), true), 2);
    Surface* second = model->GetSurface(0)->Copy();
    Mat4 aside;
    aside.t = Vec4(6, 0, 0, 1);
    second->Transform(aside);
    second->SetMaterial(MakeMaterial(Vec4(0, 1, 0, 1), true));
    model->surfaces.push_back(second);
    std::vector<unsigned char> frame = RenderFrame("render-sorted-surfaces");
    EXPECT_EQ(camera->batchesdrawn, 0);
    EXPECT_TRUE(camera->sortedobjects.empty());
    const int offset = static_cast<int>(FrameWidth / 2 * 0.75f * 3 / 15);
    ExpectNear(Pixel(frame, FrameWidth / 2 - offset, FrameHeight / 2), {64, 0, 0}, 3, "first");
    ExpectNear(Pixel(frame, FrameWidth / 2 + offset, FrameHeight / 2), {0, 64, 0}, 3, "second");
}

// One triangle over the origin in the plane z = 0, its front face towards -z, in plain red.
TEST_F(RenderPassTest, MirroredModelsAndCamerasDrawTheFacesTurnedTowardsThem) {
    Material* red = Material::Create();
    red->SetColor(Vec4(1, 0, 0, 1));
    materials.push_back(red);
    Model* triangle = Model::Create();
    Surface* surface = triangle->AddSurface();
    surface->AddVertex(Vec3(-1, -1, 0), Vec3(0, 0, -1));
    surface->AddVertex(Vec3(-1, 1, 0), Vec3(0, 0, -1));
    surface->AddVertex(Vec3(1, 0, 0), Vec3(0, 0, -1));
    surface->AddTriangle(0, 1, 2);
    surface->SetMaterial(red);
    triangle->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    Pivot* rig = Pivot::Create();
    camera->SetParent(rig, false);
    camera->SetPosition(0, 0, -5);
    camera->clearcolor = Vec4(0, 0, 0, 1);
    Buffer* buffer = Buffer::Create(Width, Height, 1, true, 0);
    struct Case {
        const char* name;
        Vec3 modelscale;
        Vec3 camerascale;
        bool seen;
    } cases[] = {
        {"plain", {1, 1, 1}, {1, 1, 1}, true},
        // Mirrored across x the front still faces the camera; across z it faces away.
        {"model mirrored in x", {-1, 1, 1}, {1, 1, 1}, true},
        {"model mirrored in z", {1, 1, -1}, {1, 1, 1}, false},
        {"model turned inside out", {-1, -1, -1}, {1, 1, 1}, false},
        // A mirrored camera sees the same side of what stands before it.
        {"camera mirrored in x", {1, 1, 1}, {-1, 1, 1}, true},
        {"both mirrored", {-1, 1, 1}, {1, -1, 1}, true},
        {"both mirrored, model in z", {1, 1, -1}, {-1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        triangle->SetScale(c.modelscale);
        rig->SetScale(c.camerascale);
        for (Buffer* target : {static_cast<Buffer*>(bigcontext), buffer}) {
            target->Enable();
            world->Render();
            std::vector<unsigned char> pixels = test::ReadPixels(target);
            const int w = target->GetWidth(), h = target->GetHeight();
            EXPECT_EQ(test::PixelAt(pixels, w, w / 2, h / 2)[0] > 128, c.seen)
                << c.name << (target == buffer ? ", buffer" : ", window");
        }
    }
    bigcontext->Enable();
    buffer->Release();

    // Instances of the one surface, drawn by one batch, each keep their own winding.
    rig->SetScale(1, 1, 1);
    triangle->SetScale(-1, 1, 1);
    triangle->SetPosition(-3, 0, 0);
    Entity* plain = triangle->Instance(false);
    plain->SetScale(1, 1, 1);
    plain->SetPosition(0, 0, 0);
    Entity* mirrored = triangle->Instance(false);
    mirrored->SetScale(-1, 1, 1);
    mirrored->SetPosition(3, 0, 0);
    // A brush sends only the faces before the eye.
    Brush* block = Brush::Box(1, 1, 1);
    block->SetScale(-1, 1, 1);
    block->SetPosition(0, 2.5f, 0);
    const std::vector<unsigned char> frame = RenderFrame("render-mirrored-instances");
    for (float x : {-3.0f, 0.0f, 3.0f}) {
        const Vec3 at = camera->Project(Vec3(x, 0, 0));
        EXPECT_GT(Pixel(frame, static_cast<int>(at.x), static_cast<int>(at.y))[0], 128) << x;
    }
    const Vec3 at = camera->Project(Vec3(0, 2.5f, 0));
    const std::vector<int> black = {0, 0, 0, 255};
    EXPECT_NE(Pixel(frame, static_cast<int>(at.x), static_cast<int>(at.y)), black) << "brush";
}

TEST_F(RenderPassTest, UnevenlyScaledAndShearedInstancesAreShadedByTheSurfaceTheyShow) {
    // A slope facing up and towards the camera, seen from both sides, with its normals.
    Model* slope = Model::Create();
    Surface* surface = slope->AddSurface();
    const Vec3 normal = Vec3(0, 1, -1).Normalize();
    for (const Vec3& corner : {Vec3(-1, -1, -1), Vec3(1, -1, -1), Vec3(1, 1, 1), Vec3(-1, 1, 1)}) {
        surface->AddVertex(corner, normal);
    }
    for (int corner : {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0}) surface->AddIndice(corner);
    surface->SetMaterial(MakeMaterial(Vec4(1, 1, 1, 1)));
    surface->UpdateAABB();
    slope->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    slope->Hide();
    camera->SetPosition(0, 0, -6);
    // Straight down, at half strength, over the ambient light of 0.25.
    DirectionalLight* sun = DirectionalLight::Create();
    sun->AlignToVector(Vec3(0, -1, 0));
    sun->SetColor(0.5f, 0.5f, 0.5f, 1);
    struct Case {
        const char* name;
        Vec3 scale;
        Vec3 parentscale;
        float roll;
    } cases[] = {
        {"plain", {1, 1, 1}, {1, 1, 1}, 0},
        {"flattened", {1, 0.25f, 1}, {1, 1, 1}, 0},
        {"stretched up", {1, 4, 1}, {1, 1, 1}, 0},
        {"stretched in depth", {1, 1, 4}, {1, 1, 1}, 0},
        {"flattened and mirrored", {-1, 0.25f, 1}, {1, 1, 1}, 0},
        {"turned under a flattened parent", {1, 1, 1}, {1, 0.3f, 1}, 40},
    };
    // All instances of the one surface, drawn by one batch.
    std::vector<Entity*> shown;
    float x = -7.5f;
    for (const Case& c : cases) {
        Pivot* parent = Pivot::Create();
        parent->SetPosition(x, 0, 0);
        parent->SetScale(c.parentscale);
        Entity* instance = slope->Instance(false);
        instance->SetParent(parent, false);
        instance->SetRotation(0, 0, c.roll);
        instance->SetScale(c.scale);
        instance->Show();
        shown.push_back(instance);
        x += 2.5f;
    }
    for (int mode : {3, 1}) {
        camera->rendermode = mode;
        const std::vector<unsigned char> frame =
            RenderFrame(mode == 3 ? "render-uneven-lit" : "render-uneven-solid");
        EXPECT_EQ(camera->batchesdrawn, 1);
        for (size_t n = 0; n < shown.size(); ++n) {
            // The normal of the surface as drawn, from its corners.
            const Mat4 m = shown[n]->GetMatrix(true);
            const Vec3 a = Transform::Point(Vec3(-1, -1, -1), m, Mat4());
            const Vec3 b = Transform::Point(Vec3(1, -1, -1), m, Mat4());
            const Vec3 c = Transform::Point(Vec3(-1, 1, 1), m, Mat4());
            Vec3 drawn = (b - a).Cross(c - a).Normalize();
            if (drawn.z > 0) drawn = drawn * -1;
            const float shade = mode == 3 ? 0.25f + 0.5f * std::max(drawn.y, 0.0f)
                                          : 0.6f + 0.4f * std::abs(drawn.y);
            const int expected = static_cast<int>(shade * 255 + 0.5f);
            const Vec3 at = camera->Project(shown[n]->GetPosition(true));
            ExpectNear(Pixel(frame, static_cast<int>(at.x), static_cast<int>(at.y)),
                       {expected, expected, expected}, 3,
                       std::string(cases[n].name) + (mode == 3 ? ", lit" : ", solid"));
        }
    }
}

// The queries a test wants issued in the next pass, queued after the opaque collection.
std::vector<OcclusionQuery*>& QueriesToQueue() {
    static std::vector<OcclusionQuery*> queries;
    return queries;
}

void QueueQueries(Camera* camera) {
    for (OcclusionQuery* query : QueriesToQueue()) camera->queriestoissue.push_back(query);
}

// Waits for the device, then polls the query as the culling walk does.
int Settle(OcclusionQuery* query) {
    glFinish();
    return query->Update();
}

// A model holding a copy of a convex hull's surface, drawn with the material given.
Model* ShowHullSurface(Surface* source, Material* material) {
    Model* model = Model::Create();
    Surface* surface = model->AddSurface();
    source->CopyTo(surface);
    surface->SetMaterial(material);
    surface->UpdateAABB();
    model->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    return model;
}

// After a camera's pass, 2D drawing counts from the top-left corner of the target the pass drew
// into, and culls as on that target: a window's context, or an off-screen buffer whose rows are
// kept bottom-up.
class PassAnd2DTest : public test::GLTest {};

TEST_F(PassAnd2DTest, TwoDDrawingAfterAPassCountsFromTheTargetsTopLeft) {
    test::InDataDir indata;
    World* world = World::Create();
    driver->CreateCamera(nullptr);
    Buffer* buffer = Buffer::Create(Width, Height, 1, true, 0);
    if (!buffer) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    struct Case {
        const char* name;
        Buffer* target;
        GLint frontface;
    };
    for (const Case& c : {Case{"context", context, GL_CW}, Case{"buffer", buffer, GL_CCW}}) {
        SCOPED_TRACE(c.name);
        c.target->Enable();
        world->Render();
        GLint frontface = 0;
        glGetIntegerv(GL_FRONT_FACE, &frontface);
        EXPECT_EQ(frontface, c.frontface);
        // The drawing colour is the current context's, the driver's own one for a buffer.
        Context::GetCurrent()->SetColor(1, 0, 0, 1);
        context->DrawRect(0, 0, 10, 10, 0);
        Context::GetCurrent()->SetColor(1, 1, 1, 1);
        const std::vector<unsigned char> pixels = test::ReadPixels(c.target, Buffer::ColorComponent);
        test::SaveFrame(std::string("pass-then-2d-") + c.name, Width, Height, pixels);
        EXPECT_EQ(test::PixelAt(pixels, Width, 2, 2), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(test::PixelAt(pixels, Width, 2, Height - 3)[0], 0);
    }
    context->Enable();
    buffer->Release();
    world->Release();
}

// A window made larger by a hook at the end of a pass: 2D drawing after the pass counts from the
// window's top left corner and reaches its whole new area.
Window*& HookResizedWindow() {
    static Window* window = nullptr;
    return window;
}
constexpr int HookWidth = 100, HookHeight = 80;
void ResizeWindowFromHook(Camera*) {
    Window* window = HookResizedWindow();
    window->SetLayout(0, 0, HookWidth, HookHeight);
    test::PushSizeChanged(window, HookWidth, HookHeight);
    window->ProcessEvents();
}

TEST_F(PassAnd2DTest, TwoDDrawingAfterAPassFollowsAWindowResizedInsideIt) {
    test::InDataDir indata;
    Window* resized = Window::Create("resized", 0, 0, Width, Height, Window::Resizable);
    ASSERT_NE(resized, nullptr);
    HookResizedWindow() = resized;
    Context* target = Context::Create(resized, 0);
    ASSERT_NE(target, nullptr);
    World* world = World::Create();
    Camera* camera = driver->CreateCamera(nullptr);
    camera->AddHook(Hook::CameraPostDraw, reinterpret_cast<void*>(&ResizeWindowFromHook));
    // The frame before, presented at the old size.
    target->Sync(false);
    world->Render();
    ASSERT_EQ(target->GetWidth(), HookWidth);
    target->Sync(false);
    target->SetColor(0, 0, 1, 1);
    target->Clear();
    target->SetColor(1, 0, 0, 1);
    target->DrawRect(0, 0, 10, 10);
    target->DrawRect(HookWidth - 10, HookHeight - 10, 10, 10);
    const std::vector<unsigned char> pixels = test::ReadPixels(target);
    test::SaveFrame("pass-resized-then-2d", HookWidth, HookHeight, pixels);
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(test::PixelAt(pixels, HookWidth, 5, 5), red) << "top left";
    EXPECT_EQ(test::PixelAt(pixels, HookWidth, 12, 12), blue) << "beside the top left square";
    EXPECT_EQ(test::PixelAt(pixels, HookWidth, HookWidth - 5, HookHeight - 5), red)
        << "bottom right";
    world->Release();
    resized->Release();
    HookResizedWindow() = nullptr;
    context->Enable();
}

// Hooks of a pass that work on another render target: clearing it, or drawing into it and
// coming back, enables the pass's target again with the state 2D drawing expects.
Buffer*& OtherTarget() {
    static Buffer* target = nullptr;
    return target;
}
void ClearOtherTarget() { OtherTarget()->Clear(Buffer::ClearColor | Buffer::ClearDepth); }
void ClearOtherFromEntity(Entity*) { ClearOtherTarget(); }
void ClearOtherFromCamera(Camera*) { ClearOtherTarget(); }
void DrawIntoOtherAndBack(Camera*) {
    Context* window = Context::GetCurrent();
    OtherTarget()->Enable();
    window->DrawRect(0, 0, 4, 4, 0);
    Context::SetCurrent(window);
}

// A world seen from 5 before the origin over a clear colour, with plain materials, and another
// render target for the hooks.
class OtherTargetHookTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        OtherTarget() = Buffer::Create(16, 8, 1, true, 0);
        if (!OtherTarget()) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    }
    void TearDown() override {
        for (Material* material : materials) material->Release();
        materials.clear();
        if (OtherTarget()) OtherTarget()->Release();
        OtherTarget() = nullptr;
        context->Enable();
    }
    World* MakeWorld(Camera*& camera, const Vec4& clear) {
        context->Enable();
        World* world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 0, -5);
        camera->clearcolor = clear;
        return world;
    }
    Material* Plain(float r, float g, float b) {
        Material* material = Material::Create();
        material->SetColor(r, g, b, 1);
        materials.push_back(material);
        return material;
    }
    // The centre pixel of the world's frame in the window.
    std::vector<int> Centre(World* world, const std::string& name) {
        world->Render();
        EXPECT_EQ(Buffer::GetCurrent(), context);
        const std::vector<unsigned char> pixels = test::ReadPixels(context);
        test::SaveFrame(name, Width, Height, pixels);
        return test::PixelAt(pixels, Width, Width / 2, Height / 2);
    }
    test::InDataDir indata;
    std::vector<Material*> materials;
};

// Whatever a hook did to another target, the box in front hides the one behind it, whichever of
// the two is drawn first.
TEST_F(OtherTargetHookTest, HooksThatUseAnotherTargetLeaveThePassItsDepth) {
    struct Case {
        const char* name;
        bool oncamera;
        int id;
        void* hook;
    };
    const Case cases[] = {
        {"clear in an entity's draw", false, Hook::Draw,
         reinterpret_cast<void*>(&ClearOtherFromEntity)},
        {"clear in the camera's draw", true, Hook::CameraDraw,
         reinterpret_cast<void*>(&ClearOtherFromCamera)},
        {"draw elsewhere and come back", true, Hook::CameraDraw,
         reinterpret_cast<void*>(&DrawIntoOtherAndBack)},
    };
    for (const Case& c : cases) {
        for (bool frontfirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (frontfirst ? ", front box made first" : ", back box made first"));
            Camera* camera = nullptr;
            World* world = MakeWorld(camera, Vec4(0, 0, 1, 1));
            Model* back = nullptr;
            for (int made = 0; made < 2; ++made) {
                if ((made == 0) == frontfirst) {
                    Model* front = Model::Box(1);
                    front->SetPosition(0, 0, -1);
                    front->GetSurface(0)->SetMaterial(Plain(0, 1, 0));
                } else {
                    back = Model::Box(2);
                    back->SetPosition(0, 0, 1);
                    back->GetSurface(0)->SetMaterial(Plain(1, 0, 0));
                }
            }
            (c.oncamera ? static_cast<Object*>(camera) : back)->AddHook(c.id, c.hook);
            const std::string name = std::string("hook-other-target-") +
                                     (frontfirst ? "front-" : "back-") +
                                     String::Replace(c.name, " ", "-");
            EXPECT_EQ(Centre(world, name), (std::vector<int>{0, 255, 0, 255}));
            world->Release();
        }
    }
}

// A sprite is drawn in the walk, at once: one drawn after its parent's draw cleared another
// target still hides the wall behind it.
TEST_F(OtherTargetHookTest, ASpriteDrawnAfterItsParentsHookKeepsItsDepth) {
    Camera* camera = nullptr;
    World* world = MakeWorld(camera, Vec4(0, 0, 0, 1));
    // The parent draws first, hidden behind its sprite.
    Model* parent = Model::Box(0.2f);
    parent->SetPosition(0, 0, -0.5f);
    parent->GetSurface(0)->SetMaterial(Plain(0, 0, 1));
    parent->AddHook(Hook::Draw, reinterpret_cast<void*>(&ClearOtherFromEntity));
    Sprite* sprite = Sprite::Create(parent);
    sprite->SetMaterial(Plain(0, 1, 0));
    sprite->SetPosition(0, 0, -1, true);
    Model* wall = Model::Box(6, 6, 0.5f);
    wall->SetPosition(0, 0, 2);
    wall->GetSurface(0)->SetMaterial(Plain(0, 0, 1));
    EXPECT_EQ(Centre(world, "hook-other-target-sprite"), (std::vector<int>{0, 255, 0, 255}));
    world->Release();
}

// A box of a plain, half transparent red filling the middle of the frame, over a blue clear
// colour, and the Alpha blend mode that DrawStats leaves set.
class BlendAcrossAPassTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
        Camera* camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 0, -5);
        camera->clearcolor = Vec4(0, 0, 1, 1);
        material = Material::Create();
        material->SetColor(1, 0, 0, 0.5f);
        Model::Box(2)->GetSurface(0)->SetMaterial(material);
        context->SetBlendMode(Blend::Alpha);
    }
    void TearDown() override {
        context->Enable();
        context->SetBlendMode(Blend::Solid);
        material->Release();
        world->Release();
    }
    test::InDataDir indata;
    World* world = nullptr;
    Material* material = nullptr;
};

// The blend mode 2D drawing left behind stays out of the pass: the opaque box covers the clear
// colour in the first frame as in every later one.
TEST_F(BlendAcrossAPassTest, ABlendModeLeftBy2DDrawingBlendsNoOpaqueSurface) {
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        world->Render();
        const std::vector<unsigned char> pixels = test::ReadPixels(context);
        test::SaveFrame("pass-after-2d-blend-" + std::to_string(frame), Width, Height, pixels);
        EXPECT_EQ(test::PixelAt(pixels, Width, Width / 2, Height / 2), (std::vector<int>{255, 0, 0, 128}));
    }
}

// The pass gives 2D drawing back the blending it found: text and shapes drawn after it with the
// Alpha mode blend over the frame instead of covering it with their whole rectangles.
TEST_F(BlendAcrossAPassTest, TwoDDrawingAfterAPassBlendsAsBeforeIt) {
    Buffer* buffer = Buffer::Create(Width, Height, 1, true, 0);
    if (!buffer) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    for (Buffer* target : {static_cast<Buffer*>(context), buffer}) {
        const std::string name = target == context ? "context" : "buffer";
        SCOPED_TRACE(name);
        target->Enable();
        context->SetBlendMode(Blend::Alpha);
        world->Render();
        Context::GetCurrent()->SetColor(1, 1, 1, 0.5f);
        context->DrawRect(0, 0, 8, 8, 0);
        Context::GetCurrent()->SetColor(1, 1, 1, 1);
        const std::vector<unsigned char> pixels = test::ReadPixels(target);
        test::SaveFrame("2d-blend-after-pass-" + name, Width, Height, pixels);
        const std::vector<int> pixel = test::PixelAt(pixels, Width, 3, 3);
        EXPECT_NEAR(pixel[0], 128, 1);
        EXPECT_NEAR(pixel[1], 128, 1);
        EXPECT_EQ(pixel[2], 255);
    }
    buffer->Release();
}

// A blue wall behind the middle of the frame, and a half transparent red material that sorts,
// for what is drawn in front of the wall. Seen through the red, the wall shows.
class InFrontOfAWallTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 0, -5);
        camera->clearcolor = Vec4(0, 0, 0, 1);
        blue = Material::Create();
        blue->SetColor(0, 0, 1, 1);
        Model* wall = Model::Box(6, 6, 0.5f);
        wall->SetPosition(0, 0, 2);
        wall->GetSurface(0)->SetMaterial(blue);
        glass = Material::Create();
        glass->SetColor(1, 0, 0, 0.5f);
        glass->SetSortMode(true);
        glass->SetBlendMode(Blend::Alpha);
    }
    void TearDown() override {
        blue->Release();
        glass->Release();
        world->Release();
    }
    void ExpectTheWallThroughTheGlass(const std::string& name) {
        world->Render();
        EXPECT_TRUE(camera->sortedobjects.empty());
        const std::vector<unsigned char> pixels = test::ReadPixels(context);
        test::SaveFrame(name, Width, Height, pixels);
        const std::vector<int> pixel = test::PixelAt(pixels, Width, Width / 2, Height / 2);
        EXPECT_NEAR(pixel[0], 128, 1);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_NEAR(pixel[2], 127, 1);
    }
    test::InDataDir indata;
    World* world = nullptr;
    Camera* camera = nullptr;
    Material* blue = nullptr;
    Material* glass = nullptr;
};

// A sprite whose material sorts is drawn in the sorted pass: drawn in the walk, before any batch,
// it blended with the clear colour and then hid the wall with its depth, or, writing no depth,
// was painted over by the wall.
TEST_F(InFrontOfAWallTest, ABlendedSpriteShowsTheWallBehindIt) {
    Sprite::Create()->SetMaterial(glass);
    for (bool depthmask : {true, false}) {
        SCOPED_TRACE(depthmask ? "depth writes" : "no depth writes");
        glass->SetDepthMaskMode(depthmask);
        ExpectTheWallThroughTheGlass(std::string("sprite-over-wall-") + (depthmask ? "depth" : "nodepth"));
    }
}

// Brush faces whose material sorts wait for the sorted pass likewise: drawn face by face in the
// walk, a glass brush hid the wall behind it.
TEST_F(InFrontOfAWallTest, ABlendedBrushFaceShowsTheWallBehindIt) {
    Brush::Box(1.5f, 1.5f, 0.2f)->SetMaterial(glass);
    ExpectTheWallThroughTheGlass("brush-over-wall");
}

// Two opaque panes straight ahead of a camera, a small red one in front of a large blue one.
class CameraDepthTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        red = Material::Create();
        red->SetColor(1, 0, 0, 1);
        blue = Material::Create();
        blue->SetColor(0, 0, 1, 1);
    }
    void TearDown() override {
        red->Release();
        blue->Release();
    }
    void MakePane(bool nearer) {
        Model* pane = Model::Box(nearer ? 2.0f : 4.0f, nearer ? 2.0f : 4.0f, 0.1f);
        pane->SetPosition(0, 0, nearer ? 8 : 12);
        pane->GetSurface(0)->SetMaterial(nearer ? red : blue);
    }
    test::InDataDir indata;
    Material* red = nullptr;
    Material* blue = nullptr;
};

// The library clamps a camera's depth range to 0..1: with a near range of 1 or more both ends
// came out at 1, every surface at one depth, and the pane drawn last covered the other.
TEST_F(CameraDepthTest, TheNearerPaneShowsWhateverTheNearRange) {
    for (int projection : {Camera::Perspective, Camera::Orthographic}) {
        for (float nearrange : {0.1f, 1.0f, 5.0f}) {
            // Either pane may be drawn first.
            for (bool nearerfirst : {true, false}) {
                SCOPED_TRACE("projection " + std::to_string(projection) + ", near range " +
                             std::to_string(nearrange) +
                             (nearerfirst ? ", nearer made first" : ""));
                World* world = World::Create();
                Camera* camera = driver->CreateCamera(nullptr);
                camera->clearcolor = Vec4(0, 0, 0, 1);
                camera->SetProjectionMode(projection);
                camera->SetZoom(10);
                camera->SetRange(nearrange, 100);
                MakePane(nearerfirst);
                MakePane(!nearerfirst);
                world->Render();
                const std::vector<unsigned char> pixels = test::ReadPixels(context);
                EXPECT_EQ(test::PixelAt(pixels, Width, Width / 2, Height / 2),
                          (std::vector<int>{255, 0, 0, 255}));
                world->Release();
            }
        }
    }
}

// A wedge hull's surfaces seen from above its slope, lit from the side.
class HullDrawTest : public RenderPassTest {
protected:
    void SetUp() override {
        RenderPassTest::SetUp();
        camera->SetPosition(2.5f, 3, -4);
        camera->AlignToVector(Vec3(-2.5f, -3, 4));
        DirectionalLight::Create()->AlignToVector(Vec3(-1, -2, 1.5f));
        hull = ConvexHull::Wedge(4, 2, 4);
        hull->graphicsdriver = driver;
        hull->BuildSurfaces(Mat4());
    }
    void TearDown() override {
        hull->Release();
        RenderPassTest::TearDown();
    }
    ConvexHull* hull = nullptr;
};

TEST_F(HullDrawTest, SolidSurfaceShowsTheTextureAcrossItsFaces) {
    Material* stone = Material::Load("Materials/stone2.mat");
    ASSERT_NE(stone, nullptr);
    materials.push_back(stone);
    ShowHullSurface(hull->solidsurface, stone);
    std::vector<unsigned char> frame = RenderFrame("hull-solid");
    // The wedge covers this middle block, and the texture gives it many shades.
    std::set<int> shades;
    for (int y = 368; y < 496; y += 2) {
        for (int x = 400; x < 544; x += 2) {
            std::vector<int> p = Pixel(frame, x, y);
            EXPECT_NE(p, (std::vector<int>{51, 102, 153, 255})) << x << ", " << y;
            shades.insert(p[0] * 65536 + p[1] * 256 + p[2]);
        }
    }
    EXPECT_GT(shades.size(), 50u);
    ExpectNear(Pixel(frame, 4, 4), {51, 102, 153}, 1, "corner");
}

TEST_F(HullDrawTest, WireSurfaceDrawsTheEdgesOnly) {
    ShowHullSurface(hull->wiresurface, MakeMaterial(Vec4(1, 1, 1, 1)));
    std::vector<unsigned char> frame = RenderFrame("hull-wire");
    // Lines cover only a sliver of the frame.
    int lit = 0;
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            if (Pixel(frame, x, y) != std::vector<int>{51, 102, 153, 255}) ++lit;
        }
    }
    EXPECT_GT(lit, 400);
    EXPECT_LT(lit, FrameWidth * FrameHeight / 20);
}

AABB Box(const Vec3& centre, float size) {
    AABB box;
    box.min = centre - Vec3(size / 2, size / 2, size / 2);
    box.max = centre + Vec3(size / 2, size / 2, size / 2);
    box.Update();
    return box;
}

class OcclusionTest : public RenderPassTest {
protected:
    void SetUp() override {
        RenderPassTest::SetUp();
        QueriesToQueue().clear();
        camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&QueueQueries));
    }
    void TearDown() override {
        for (OcclusionQuery* query : QueriesToQueue()) query->Release();
        QueriesToQueue().clear();
        RenderPassTest::TearDown();
    }
    // Renders frames until the first results are in use, each showing the white wall at the
    // centre.
    void ExpectTheWallInEveryFrame(const std::string& what) {
        for (int frame = 0; frame < 4; ++frame) {
            world->Render();
            glFinish();
            const std::vector<unsigned char> pixels = test::ReadPixels(bigcontext);
            ExpectNear(Pixel(pixels, FrameWidth / 2, FrameHeight / 2), {64, 64, 64}, 3,
                       what + " frame " + std::to_string(frame));
        }
    }
    OcclusionQuery* Query(const AABB& box) {
        OcclusionQuery* query = driver->CreateOcclusionQuery();
        EXPECT_NE(query, nullptr);
        query->bounds = box;
        QueriesToQueue().push_back(query);
        return query;
    }
};

TEST_F(OcclusionTest, QueryStatesNeverWaitForTheDevice) {
    OcclusionQuery* query = driver->CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetSamples(), 100);
    EXPECT_EQ(query->Update(), 0);
    query->Begin();
    EXPECT_EQ(query->Update(), 1);
    query->End();
    int state = query->Update();
    EXPECT_TRUE(state == 2 || state == 3) << state;
    // Nothing was drawn between Begin and End.
    EXPECT_EQ(Settle(query), 3);
    EXPECT_EQ(query->GetSamples(), 0);
    // A result once read is not asked for again.
    static int polls;
    polls = 0;
    static PFNGLGETQUERYOBJECTIVPROC real;
    real = glGetQueryObjectiv;
    glGetQueryObjectiv = [](GLuint id, GLenum name, GLint* value) {
        ++polls;
        real(id, name, value);
    };
    EXPECT_EQ(query->Update(), 3);
    glGetQueryObjectiv = real;
    EXPECT_EQ(polls, 0);
    query->Reset();
    EXPECT_EQ(query->GetSamples(), 1000);
    EXPECT_EQ(query->Update(), 0);
    query->Release();
    // A device without the extension gets no queries.
    const bool had = driver->occlusionqueries;
    driver->occlusionqueries = false;
    EXPECT_EQ(driver->CreateOcclusionQuery(), nullptr);
    driver->occlusionqueries = had;
}

// Query objects are not shared between contexts: a query issued in one and let go of while
// another is current must still free its name in the first, which may be the render targets'
// context that lasts the whole run.
TEST_F(OcclusionTest, AQueryLetGoOfInAnotherContextFreesItsNameWhereItWasIssued) {
    Buffer* target = Buffer::Create(16, 16, 1, true, 0);
    ASSERT_NE(target, nullptr);
    auto inwindow = [] { bigcontext->Enable(); };
    auto intarget = [target] { target->Enable(); };
    const std::pair<std::function<void()>, std::function<void()>> cases[] = {
        {intarget, inwindow},
        {inwindow, intarget},
    };
    for (const auto& [issue, release] : cases) {
        issue();
        auto* query = dynamic_cast<OpenGL2OcclusionQuery*>(driver->CreateOcclusionQuery());
        ASSERT_NE(query, nullptr);
        query->Begin();
        query->End();
        const GLuint name = query->issued.second;
        ASSERT_EQ(glIsQuery(name), GL_TRUE);
        release();
        query->Release();
        issue();
        EXPECT_EQ(glIsQuery(name), GL_FALSE);
    }
    bigcontext->Enable();
    target->Release();
}

TEST_F(OcclusionTest, BoxesBehindAnOccluderPassNoSamplesAndBoxesInFrontDo) {
    MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)))->SetScale(20, 20, 1);
    OcclusionQuery* front = Query(Box(Vec3(0, 2, -5), 1));
    OcclusionQuery* behind = Query(Box(Vec3(0, 2, 5), 1));
    RenderFrame("render-occluder");
    EXPECT_EQ(camera->queriesdrawn, 2);
    EXPECT_TRUE(camera->queriestoissue.empty());
    EXPECT_EQ(Settle(front), 3);
    EXPECT_EQ(Settle(behind), 3);
    EXPECT_GT(front->GetSamples(), 100);
    EXPECT_EQ(behind->GetSamples(), 0);
    // The boxes leave no colour behind: the frame is the wall's.
    std::vector<unsigned char> frame = test::ReadPixels(bigcontext);
    ExpectNear(Pixel(frame, FrameWidth / 2, FrameHeight / 2), {64, 64, 64}, 3, "wall");
}

TEST_F(OcclusionTest, EveryFaceOfAQueryBoxCanPass) {
    OcclusionQuery* query = Query(Box(Vec3(0, 0, 0), 1));
    const Vec3 sides[] = {{6, 0, 0}, {-6, 0, 0}, {0, 6, 0}, {0, -6, 0}, {0, 0, 6}, {0, 0, -6},
                          {4, 4, -4}, {-4, -4, 4}};
    for (const Vec3& eye : sides) {
        camera->SetPosition(eye);
        camera->AlignToVector(eye * -1.0f);
        world->Render();
        ASSERT_EQ(Settle(query), 3);
        EXPECT_GT(query->GetSamples(), 100) << eye.x << " " << eye.y << " " << eye.z;
    }
}

TEST_F(OcclusionTest, AMissingShaderSkipsThePassAndRestoresTheState) {
    Shader*& slot = driver->shaders[ShaderSlot::OcclusionQuery];
    if (slot) slot->Release();
    slot = nullptr;
    OcclusionQuery* query = Query(Box(Vec3(0, 2, -5), 1));
    test::TempDir empty;
    const std::string data = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(empty.Path()));
    {
        test::PrintCapture print;
        world->Render();
    }
    FileSystem::ChangeDir(data);
    EXPECT_EQ(camera->queriesdrawn, 0);
    EXPECT_TRUE(camera->queriestoissue.empty());
    EXPECT_EQ(query->Update(), 0);
    GLboolean color[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, color);
    EXPECT_TRUE(color[0] && color[1] && color[2] && color[3]);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(OcclusionTest, HiddenOctreeNodesAreCulledInLaterFrames) {
    MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)))->SetScale(60, 60, 1);
    MakeBox(Vec3(20, 2, 40), MakeMaterial(Vec4(1, 0, 0, 1)));
    camera->SetOcclusionCullingMode(true);
    std::vector<int> drawn;
    for (int frame = 0; frame < 4; ++frame) {
        world->Render();
        glFinish();
        drawn.push_back(camera->instancesdrawn);
    }
    // Both are drawn until the first results arrive; then the box behind the wall is not.
    EXPECT_EQ(drawn.front(), 2);
    EXPECT_EQ(drawn.back(), 1);
    EXPECT_GT(camera->queriesdrawn, 0);
    // The boxes were pulled towards the eye, so a face lying on a surface still passes.
    GLfloat factor = 0, units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, -1.0f);
    EXPECT_EQ(units, -1.0f);
    // A pass with nothing queued counts none, whatever the last one drew, and still leaves the
    // colour and depth writes on and the offset set and switched off.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glPolygonOffset(0, 0);
    camera->DrawOcclusionQueries();
    EXPECT_EQ(camera->queriesdrawn, 0);
    GLboolean colour[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    for (GLboolean written : colour) EXPECT_EQ(written, GL_TRUE);
    GLboolean depth = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_EQ(depth, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, -1.0f);
    EXPECT_EQ(units, -1.0f);
}

TEST_F(OcclusionTest, QueriesFollowTheCameraFromATargetIntoTheWindow) {
    // A target draws in a context of its own, where the window's query objects do not exist.
    MakeBox(Vec3(0, 2, 0), MakeMaterial(Vec4(1, 1, 1, 1)))->SetScale(60, 60, 1);
    MakeBox(Vec3(20, 2, 40), MakeMaterial(Vec4(1, 0, 0, 1)));
    camera->SetOcclusionCullingMode(true);
    Buffer* target = Buffer::Create(64, 48, 1, true, 0);
    ASSERT_NE(target, nullptr);
    target->Enable();
    world->Render();
    glFinish();
    bigcontext->Enable();
    for (int frame = 0; frame < 4; ++frame) {
        world->Render();
        glFinish();
    }
    // The box behind the wall is culled by the window's own results.
    EXPECT_EQ(camera->instancesdrawn, 1);
    target->Release();
}

// The system may make a context where a released one was. Queries issued in the old one must
// not take the new one for it: their names there are nobody's, or another query's, and reading
// one that is nobody's raised GL_INVALID_OPERATION.
TEST_F(OcclusionTest, AContextMadeWhereAReleasedOneWasDoesNotInheritItsQueries) {
    Model* box = MakeBox(Vec3(0, 2, -5), MakeMaterial(Vec4(1, 0, 0, 1)));
    box->SetOcclusionCullingMode(true);
    Window* window = Window::Create("remade", 0, 0, 64, 48, 0);
    ASSERT_NE(window, nullptr);
    std::set<std::uint64_t> identities;
    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        Context* made = Context::Create(window, 0);
        ASSERT_NE(made, nullptr);
        identities.insert(GLContext::CurrentIdentity());
        // The second frame leaves the box's query waiting for its result.
        world->Render();
        world->Render();
        made->Release();
    }
    window->Release();
    EXPECT_EQ(identities.size(), static_cast<size_t>(rounds));
    bigcontext->Enable();
    for (int frame = 0; frame < 3; ++frame) {
        world->Render();
        glFinish();
    }
    const std::vector<unsigned char> pixels = test::ReadPixels(bigcontext);
    ExpectNear(Pixel(pixels, FrameWidth / 2, FrameHeight / 2), {64, 0, 0}, 3, "box");
}

// A narrow camera just outside a query box: the near plane cuts away the box's face before it,
// and what the box holds hides the rest. The box must not be taken as hidden, or what it holds
// would show only every other frame.
TEST_F(OcclusionTest, ABoxCutByTheNearPlaneKeepsWhatItHoldsInView) {
    struct Case {
        const char* what;
        Vec3 at;
        Vec3 scale;
        Vec3 eye;
        bool entityqueries;
        float camerascale;
    };
    // The first wall sits in a node whose near face, at z = 0, lies 0.05 before the camera; the
    // second wall's own box, a cube about its bounding sphere, does. A camera scaled with its
    // parent has its near plane as much farther off.
    const Case cases[] = {
        {"octree node", {4, -1, 4.1f}, {4, 4, 0.1f}, {4, -1, -0.05f}, false, 1},
        {"entity", {0, 0, 0}, {2, 2, 2}, {0, 0, -1.78f}, true, 1},
        {"octree node, camera scaled", {4, -1, 4.1f}, {4, 4, 0.1f}, {4, -1, -0.5f}, false, 10},
        {"entity, camera scaled", {0, 0, 0}, {2, 2, 2}, {0, 0, -2.3f}, true, 10},
    };
    Pivot* rig = Pivot::Create();
    camera->SetParent(rig, false);
    for (const Case& c : cases) {
        Model* wall = MakeBox(c.at, MakeMaterial(Vec4(1, 1, 1, 1)));
        wall->SetScale(c.scale);
        wall->SetOcclusionCullingMode(c.entityqueries);
        camera->SetOcclusionCullingMode(!c.entityqueries);
        camera->SetZoom(8);
        rig->SetScale(c.camerascale, c.camerascale, c.camerascale);
        camera->SetPosition(c.eye, true);
        ExpectTheWallInEveryFrame(c.what);
        wall->Release();
    }
}

// An orthographic near plane is as wide as the view, but it cuts only what reaches in front of
// it: a box deep in the view behind a wall is culled once its result is in, and a node box the
// plane does cut keeps what it holds in view.
TEST_F(OcclusionTest, AnOrthographicViewCullsWhatLiesBehindAWallAndKeepsWhatItsNearPlaneCuts) {
    struct Case {
        const char* what;
        Vec3 wallat;
        Vec3 wallscale;
        Vec3 eye;
        bool entityqueries;
        int drawn;
    };
    const Case cases[] = {
        {"own query", {0, 2, 0}, {60, 60, 1}, {0, 2, -15}, true, 1},
        {"node queries", {0, 2, 0}, {60, 60, 1}, {0, 2, -15}, false, 1},
        {"node cut by the near plane", {4, -1, 4.1f}, {4, 4, 0.1f}, {4, -1, -0.05f}, false, 2},
    };
    camera->SetProjectionMode(Camera::Orthographic);
    camera->SetZoom(20);
    for (const Case& c : cases) {
        Model* wall = MakeBox(c.wallat, MakeMaterial(Vec4(1, 1, 1, 1)));
        wall->SetScale(c.wallscale);
        // Behind the first two walls; beside the small third one, and in view.
        Model* hidden = MakeBox(Vec3(c.wallat.x + 5, c.wallat.y, c.wallat.z + 5),
                                MakeMaterial(Vec4(1, 0, 0, 1)));
        hidden->SetOcclusionCullingMode(c.entityqueries);
        camera->SetOcclusionCullingMode(!c.entityqueries);
        camera->SetPosition(c.eye, true);
        ExpectTheWallInEveryFrame(c.what);
        test::SaveFrame(std::string("orthographic-occlusion-") + c.what, FrameWidth, FrameHeight,
                        test::ReadPixels(bigcontext));
        EXPECT_EQ(camera->instancesdrawn, c.drawn) << c.what;
        wall->Release();
        hidden->Release();
    }
}

// A sprite's box is the point at its centre, which a query box never finds in view: such an
// entity is not tested, and stays drawn.
TEST_F(OcclusionTest, AnEntityWhoseBoxIsAPointIsNeverOccluded) {
    Sprite* sprite = Sprite::Create();
    sprite->SetMaterial(MakeMaterial(Vec4(1, 0, 0, 1)));
    sprite->SetSize(4, 4);
    sprite->SetPosition(Vec3(0, 2, -10));
    sprite->SetOcclusionCullingMode(true);
    // Later frames see the first query results.
    for (int n = 0; n < 4; ++n) {
        world->Render();
        glFinish();
    }
    const std::vector<unsigned char> frame = test::ReadPixels(bigcontext);
    // The clear colour is bluish; the lit red quad has no blue.
    int covered = 0;
    for (size_t at = 0; at < frame.size(); at += 4) {
        if (frame[at + 2] < 50) ++covered;
    }
    EXPECT_GT(covered, 1000);
    sprite->Release();
}

// A sprite faces whichever camera draws it, from any side, and shows its texture as an image
// drawn in 2D does: the first texel at the top left, on a window and on a render target.
TEST_F(RenderPassTest, SpritesShowTheirTextureUnmirrored) {
    Material* material = Material::Create();
    materials.push_back(material);
    Shader* shader = Shader::Load("Shaders/textured.shader");
    ASSERT_NE(shader, nullptr);
    material->SetShader(shader);
    shader->Release();
    Texture* texture = Texture::Create(2, 2);
    const unsigned char texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
    texture->SetPixels(texels);
    texture->SetFilter(Texture::Pixel);
    material->SetTexture(texture);
    texture->Release();
    Sprite* sprite = Sprite::Create();
    sprite->SetMaterial(material);
    sprite->SetSize(4, 4);
    sprite->SetPosition(Vec3(1, 2, 3));
    const struct {
        const char* name;
        int mode;
        float yaw;
        bool target;
    } cases[] = {{"perspective", Camera::Perspective, 0, false},
                 {"orthographic", Camera::Orthographic, 0, false},
                 {"perspective from the side", Camera::Perspective, 90, false},
                 {"perspective from behind", Camera::Perspective, 180, false},
                 {"orthographic from the other side", Camera::Orthographic, -90, false},
                 {"perspective on a target", Camera::Perspective, 0, true},
                 {"orthographic on a target", Camera::Orthographic, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetProjectionMode(c.mode);
        camera->SetZoom(c.mode == Camera::Orthographic ? 50 : 1);
        camera->SetRotation(0, c.yaw, 0);
        const Vec4 forward = camera->GetMatrix(true).k;
        camera->SetPosition(Vec3(1 - 10 * forward.x, 2, 3 - 10 * forward.z));
        Buffer* target = c.target ? Buffer::Create(FrameWidth, FrameHeight, 1, true, 0) : nullptr;
        if (c.target) {
            ASSERT_NE(target, nullptr);
            target->Enable();
        }
        world->Render();
        const std::vector<unsigned char> frame =
            test::ReadPixels(target ? target : static_cast<Buffer*>(bigcontext));
        test::SaveFrame("sprite-texture", FrameWidth, FrameHeight, frame);
        if (target) {
            target->Release();
            bigcontext->Enable();
        }
        const Vec3 centre = camera->Project(Vec3(1, 2, 3));
        const int x = static_cast<int>(centre.x), y = static_cast<int>(centre.y);
        EXPECT_EQ(Pixel(frame, x - 20, y - 20), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(Pixel(frame, x + 20, y - 20), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(Pixel(frame, x - 20, y + 20), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(Pixel(frame, x + 20, y + 20), (std::vector<int>{255, 255, 255, 255}));
    }
    sprite->Release();
}

// The camera's own aids over a black frame: the grid and the boxes of DrawBox.
class CameraAidTest : public RenderPassTest {
protected:
    void SetUp() override {
        RenderPassTest::SetUp();
        camera->clearcolor = Vec4(0, 0, 0, 1);
    }

    // The brightest red within a pixel of (x, y): a line on a pixel edge may fall either side.
    int LineAt(const std::vector<unsigned char>& frame, int x, int y) {
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                brightest = std::max(brightest, Pixel(frame, x + dx, y + dy)[0]);
            }
        }
        return brightest;
    }

    static constexpr int Grey = 102;  // the major line colour, 0.4
    static constexpr int Cx = FrameWidth / 2;
    static constexpr int Cy = FrameHeight / 2;
};

// The marker pass of an orthographic editor view leaves no shader current, as every pass does:
// an image drawn after the camera rendered shows its texels, not the markers' flat colour.
TEST_F(CameraAidTest, AnEditorViewLeavesNoShaderFor2DDrawing) {
    camera->SetProjectionMode(Camera::Orthographic);
    camera->SetZoom(10);
    camera->editorview = true;
    camera->Render();
    EXPECT_EQ(Shader::GetCurrent(), nullptr);
    Texture* texture = Texture::Create(2, 1);
    const unsigned char texels[8] = {0, 255, 0, 255, 0, 0, 255, 255};
    texture->SetPixels(texels);
    bigcontext->DrawImage(texture, 0, 0, 8, 8);
    texture->Release();
    const std::vector<unsigned char> frame = test::ReadPixels(bigcontext);
    test::SaveFrame("image-after-editor-view", FrameWidth, FrameHeight, frame);
    EXPECT_EQ(Pixel(frame, 1, 4), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(frame, 6, 4), (std::vector<int>{0, 0, 255, 255}));
}

// The fixed-function projection and modelview matrices as the camera's hooks find them.
std::vector<float>& SeenMatrices() {
    static std::vector<float> seen(32);
    return seen;
}

void ReadFixedFunctionMatrices(Camera*) {
    glGetFloatv(GL_PROJECTION_MATRIX, SeenMatrices().data());
    glGetFloatv(GL_MODELVIEW_MATRIX, SeenMatrices().data() + 16);
}

TEST_F(CameraAidTest, FixedFunctionMatricesAreTheStoredProjectionAndTheView) {
    // A stored projection other than the identity shows that it is loaded entry by entry.
    camera->projectionmatrix.MakeOrthographic(-4, 4, -3, 3, 1, 50);
    camera->SetPosition(3, 4, -12);
    camera->SetRotation(20, 30, 10);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&ReadFixedFunctionMatrices));
    world->Render();
    std::vector<float> expected(32);
    camera->projectionmatrix.Get(expected.data());
    camera->GetMatrix(true).Inverse().Get(expected.data() + 16);
    for (int e = 0; e < 32; ++e) {
        EXPECT_NEAR(SeenMatrices()[e], expected[e], 1e-5f)
            << (e < 16 ? "projection " : "modelview ") << e % 16;
    }
}

struct OrthographicGridCase {
    const char* name;
    float z;  // the camera at (0, 0, z) looks along +z at the world origin
    float zoom;
    int count;   // the grid count, of cells of 1 unit
    int bounds;  // pixels from the centre to the world-bounds lines; 0 when off the frame
    int cell;    // pixels between block lines; 0 when no blocks are drawn
    int line;    // the red of the block lines 1 to 3 and 15 cells from the centre
};

constexpr int Minor = 77;  // the minor line colour, 0.3

const OrthographicGridCase OrthographicGridCases[] = {
    // 1024 units of world seen at 0.05 pixels a unit: the bounds 25.6 pixels out, no blocks.
    {"inside the world, zoomed out", -10, 0.05f, 10, 25, 0, 0},
    {"outside the world, zoomed out", -600, 0.05f, 10, 25, 0, 0},
    // Cells under 8 pixels are drawn 10 times as large, all in the major colour.
    {"inside the world, major blocks", -10, 1, 10, 0, 10, 102},
    // Cells of 10 pixels, a major line every 10 or 20 of them.
    {"inside the world, minor blocks", -10, 10, 10, 0, 10, Minor},
    {"inside the world, minor blocks of another count", -10, 10, 20, 0, 10, Minor},
    // Eight cells of 1 unit at 1 pixel a unit: just wide enough for major blocks.
    {"inside the world, major blocks just wide enough", -10, 1, 8, 0, 8, 102},
};

TEST_F(CameraAidTest, OrthographicGridShowsTheOriginAxesTheWorldBoundsAndTheBlocks) {
    camera->SetProjectionMode(2);
    camera->SetGridFlag(true);
    int index = 0;
    for (const OrthographicGridCase& c : OrthographicGridCases) {
        SCOPED_TRACE(c.name);
        camera->SetPosition(0, 0, c.z);
        camera->SetZoom(c.zoom);
        camera->SetGrid(1, c.count);
        std::vector<unsigned char> frame =
            RenderFrame("grid-orthographic-" + std::to_string(index++));
        // The white axes cross at the centre and stop at the world's bounds.
        const int reach = c.bounds ? c.bounds - 4 : 300;
        for (int t : {-reach, -reach / 2, reach / 2, reach}) {
            EXPECT_EQ(LineAt(frame, Cx + t, Cy), 255) << "x axis at " << t;
            EXPECT_EQ(LineAt(frame, Cx, Cy + t), 255) << "y axis at " << t;
        }
        if (c.bounds) {
            for (int side : {-1, 1}) {
                const int b = side * c.bounds;
                EXPECT_NEAR(LineAt(frame, Cx + b, Cy + 15), Grey, 2) << "bound x " << b;
                EXPECT_NEAR(LineAt(frame, Cx + 15, Cy + b), Grey, 2) << "bound y " << b;
                EXPECT_EQ(Pixel(frame, Cx + b + side * 10, Cy)[0], 0) << "beyond x " << b;
                EXPECT_EQ(Pixel(frame, Cx, Cy + b + side * 10)[0], 0) << "beyond y " << b;
            }
        }
        for (int k : {-15, -3, -2, -1, 1, 2, 3, 15}) {
            if (!c.cell) continue;
            EXPECT_NEAR(LineAt(frame, Cx + k * c.cell, Cy + c.cell / 2), c.line, 2)
                << "column " << k;
            EXPECT_NEAR(LineAt(frame, Cx + c.cell / 2, Cy + k * c.cell), c.line, 2) << "row " << k;
        }
        // Inside a cell: nothing.
        EXPECT_EQ(Pixel(frame, Cx + 5, Cy + 5)[0], 0);
    }
    // With the camera 200 units to either side, the bounds stay where the world ends: 312 and
    // 712 units from it.
    camera->SetZoom(0.05f);
    camera->SetGrid(1, 10);
    for (int side : {1, -1}) {
        camera->SetPosition(200.0f * side, 0, -10);
        const std::vector<unsigned char> aside = RenderFrame("grid-orthographic-aside");
        EXPECT_NEAR(LineAt(aside, Cx + side * 16, Cy + 15), Grey, 2) << side;
        EXPECT_NEAR(LineAt(aside, Cx - side * 36, Cy + 15), Grey, 2) << side;
        EXPECT_EQ(LineAt(aside, Cx - side * 16, Cy + 15), 0) << side;
    }
}

// The box the hook below draws, solid or in lines.
bool& WireAidBox() {
    static bool wire = false;
    return wire;
}

AABB& AidBox() {
    static AABB box;
    return box;
}

void DrawAidBox(Camera* camera) { camera->DrawBox(AidBox(), WireAidBox()); }

TEST_F(CameraAidTest, DrawBoxIsWhiteSolidAndInLines) {
    camera->SetPosition(0, 0, -10);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&DrawAidBox));
    AidBox() = Box(Vec3(0, 0, 0), 4);
    for (bool wire : {false, true}) {
        SCOPED_TRACE(wire ? "wire" : "solid");
        WireAidBox() = wire;
        std::vector<unsigned char> frame = RenderFrame(wire ? "box-wire" : "box-solid");
        // Seen from 10 units away, the near face's edges lie 2 / 8 of the half height out and
        // the far face's 2 / 12; a solid box covers them all.
        for (int edge : {FrameHeight / 8, FrameHeight / 12}) {
            EXPECT_EQ(LineAt(frame, Cx + edge, Cy), 255) << edge;
            EXPECT_EQ(LineAt(frame, Cx - edge, Cy), 255) << edge;
        }
        const std::vector<int> centre = Pixel(frame, Cx, Cy);
        const int inside = wire ? 0 : 255;
        EXPECT_EQ(centre, (std::vector<int>{inside, inside, inside, 255}));
    }
}

// A box of another size on each axis, away from the origin: the unit cube scaled to the box's
// size and moved to its centre.
TEST_F(CameraAidTest, DrawBoxTakesTheSizeAndCentreOfEachAxis) {
    camera->SetPosition(1, 2, -10);
    camera->AddHook(Hook::CameraDraw, reinterpret_cast<void*>(&DrawAidBox));
    AidBox().min = Vec3(0, 0, 0);
    AidBox().max = Vec3(2, 4, 6);
    AidBox().Update();
    WireAidBox() = false;
    const std::vector<unsigned char> frame = RenderFrame("box-sized");
    const std::vector<int> white = {255, 255, 255, 255}, none = {0, 0, 0, 255};
    // Just inside and just outside the near face's corners and edges.
    for (const Vec3& inside : {Vec3(0.1f, 0.1f, 0), Vec3(1.9f, 3.9f, 0), Vec3(1, 2, 0)}) {
        const Vec3 at = camera->Project(inside);
        EXPECT_EQ(Pixel(frame, int(at.x), int(at.y)), white) << inside.x << ", " << inside.y;
    }
    for (const Vec3& outside :
         {Vec3(-0.2f, 2, 0), Vec3(2.2f, 2, 0), Vec3(1, -0.2f, 0), Vec3(1, 4.2f, 0)}) {
        const Vec3 at = camera->Project(outside);
        EXPECT_EQ(Pixel(frame, int(at.x), int(at.y)), none) << outside.x << ", " << outside.y;
    }
}

// The grid's blocks are kept while the count stays and built again for another count; with the
// grid off the pass leaves the drawing state as it was.
TEST_F(CameraAidTest, GridBlocksLastAsLongAsTheirCount) {
    auto* aided = dynamic_cast<OpenGL2Camera*>(camera);
    ASSERT_NE(aided, nullptr);
    camera->SetGridFlag(true);
    world->Render();
    Surface* const blocks[2] = {aided->gridblocks[0], aided->gridblocks[1]};
    ASSERT_NE(blocks[0], nullptr);
    ASSERT_NE(blocks[1], nullptr);
    camera->SetGrid(2, 10);
    world->Render();
    EXPECT_EQ(aided->gridblocks[0], blocks[0]);
    EXPECT_EQ(aided->gridblocks[1], blocks[1]);
    camera->SetGrid(1, 20);
    EXPECT_EQ(aided->gridblocks[0], nullptr);
    EXPECT_EQ(aided->gridblocks[1], nullptr);
    world->Render();
    for (Surface* block : aided->gridblocks) {
        ASSERT_NE(block, nullptr);
        // Twenty lines each way, of two vertices each.
        EXPECT_EQ(block->CountVertices(), 4 * 20);
    }
    // The minor block starts with the two major lines k = 0; the major block is major through.
    for (int v = 0; v < 4 * 20; ++v) {
        EXPECT_NEAR(aided->gridblocks[0]->GetVertexColor(v).x, v < 4 ? 0.4f : 0.3f, 1e-2f) << v;
        EXPECT_NEAR(aided->gridblocks[1]->GetVertexColor(v).x, 0.4f, 1e-2f) << v;
    }

    camera->SetGridFlag(false);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_CLIP_PLANE0);
    const GLenum switches[] = {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_CLIP_PLANE0};
    camera->DrawGrid();
    for (GLenum state : switches)
        EXPECT_EQ(glIsEnabled(state), state == GL_BLEND || state == GL_CLIP_PLANE0) << state;
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_EQ(GraphicsDriver::GetGLInteger(GL_CURRENT_PROGRAM), 0);
    glDisable(GL_BLEND);
    glDisable(GL_CLIP_PLANE0);
}

TEST_F(CameraAidTest, PerspectiveGridTakesItsBlocksFromTheCamerasHeight) {
    // Looking straight down from 100 units up, 1-unit cells in blocks of 10 reach 200 units
    // round the camera in blocks of 100, so lines lie 10 units apart across the whole view;
    // from higher up the grid is too fine to draw.
    camera->SetRotation(90, 0, 0);
    camera->SetGridFlag(true);
    camera->SetPosition(3, 100, 3);
    const std::vector<unsigned char> frame = RenderFrame("grid-perspective");
    for (float x : {-120.0f, -60.0f, -10.0f, 10.0f, 60.0f, 120.0f}) {
        // On a line x = const, between the lines z = 0 and z = 10; then halfway between lines.
        const Vec3 on = camera->Project(Vec3(x, 0, 5));
        const Vec3 off = camera->Project(Vec3(x + 5, 0, 5));
        ASSERT_GT(on.z, 0);
        EXPECT_GT(LineAt(frame, int(on.x), int(on.y)), 0) << "line at " << x;
        EXPECT_EQ(LineAt(frame, int(off.x), int(off.y)), 0) << "between lines at " << x + 5;
    }
    // From 50 units up the reach is 100, one hundredth of it no more than a cell: lines of the
    // minor block, 1 unit apart, between the major ones.
    camera->SetPosition(3, 50, 3);
    const std::vector<unsigned char> lower = RenderFrame("grid-perspective-lower");
    for (const Vec3& minor : {Vec3(5, 0, 5.5f), Vec3(-3, 0, 2.5f), Vec3(13, 0, -7.5f)}) {
        const Vec3 at = camera->Project(minor);
        EXPECT_GT(LineAt(lower, int(at.x), int(at.y)), 0) << minor.x << ", " << minor.z;
    }
    // Under the ground the reach is 10: cells of 1 unit round the camera, and nothing further.
    camera->SetRotation(-90, 0, 0);
    camera->SetPosition(3, -100, 3);
    const std::vector<unsigned char> below = RenderFrame("grid-perspective-below");
    for (float x : {-4.0f, 5.0f, 14.0f}) {
        const Vec3 near = camera->Project(Vec3(x, 0, 5.5f));
        EXPECT_GT(LineAt(below, int(near.x), int(near.y)), 0) << "cells at " << x;
    }
    for (const Vec3& far : {Vec3(60, 0, 5), Vec3(-60, 0, 5), Vec3(5, 0, 60), Vec3(5, 0, -60)}) {
        const Vec3 at = camera->Project(far);
        EXPECT_EQ(LineAt(below, int(at.x), int(at.y)), 0) << far.x << ", " << far.z;
    }
    camera->SetRotation(90, 0, 0);
    // No grid from 250 units up, where a cell is under 0.02 of the reach over the count.
    for (float height : {260.0f, 600.0f}) {
        camera->SetPosition(3, height, 3);
        const std::vector<unsigned char> high = RenderFrame("grid-perspective-high");
        int lit = 0;
        for (size_t p = 0; p < high.size(); p += 4) lit += high[p] || high[p + 1] || high[p + 2];
        EXPECT_EQ(lit, 0) << height;
    }
}

// Markers of an orthographic editor view: a cross for each entity and a dot for each brush
// vertex, white or, when selected, red, at their screen positions rounded.
TEST_F(CameraAidTest, EditorMarkersAreCrossesAndDotsAtTheirRoundedPositions) {
    camera->SetProjectionMode(Camera::Orthographic);
    camera->SetPosition(0, 0, -10);
    camera->editorview = true;
    camera->entitymarkers[0].push_back(Vec2(100.4f, 100.4f));
    camera->entitymarkers[1].push_back(Vec2(10.6f, 20.2f));
    camera->vertexpoints[0].push_back(Vec2(300.4f, 200.6f));
    camera->vertexpoints[1].push_back(Vec2(400.6f, 200.4f));
    camera->Render();
    const std::vector<unsigned char> frame = test::ReadPixels(bigcontext);
    test::SaveFrame("editor-markers", FrameWidth, FrameHeight, frame);
    const std::vector<int> white = {255, 255, 255, 255}, red = {255, 0, 0, 255},
                           none = {0, 0, 0, 255};
    // The selected cross at (11, 20): lines (9, 18)-(14, 23) and (9, 22)-(14, 17).
    for (const auto& [x, y] : {std::pair{9, 18}, std::pair{10, 19}, std::pair{12, 21},
                               std::pair{13, 22}, std::pair{9, 22}, std::pair{10, 21},
                               std::pair{12, 19}, std::pair{13, 18}, std::pair{11, 20}}) {
        EXPECT_EQ(Pixel(frame, x, y), red) << x << ", " << y;
    }
    for (const auto& [x, y] :
         {std::pair{11, 18}, std::pair{11, 22}, std::pair{9, 20}, std::pair{16, 20}}) {
        EXPECT_EQ(Pixel(frame, x, y), none) << x << ", " << y;
    }
    EXPECT_EQ(Pixel(frame, 100, 100), white);
    EXPECT_EQ(Pixel(frame, 98, 98), white);
    EXPECT_EQ(Pixel(frame, 98, 102), white);
    // Dots on the rounded positions.
    EXPECT_EQ(Pixel(frame, 300, 201), white);
    EXPECT_EQ(Pixel(frame, 401, 200), red);
    EXPECT_EQ(Pixel(frame, 300, 205), none);
    // The lists are used up.
    for (int list : {0, 1}) {
        EXPECT_TRUE(camera->entitymarkers[list].empty());
        EXPECT_TRUE(camera->vertexpoints[list].empty());
    }
    // A perspective editor view draws no markers.
    camera->SetProjectionMode(Camera::Perspective);
    camera->entitymarkers[0].push_back(Vec2(100.4f, 100.4f));
    camera->vertexpoints[0].push_back(Vec2(300.4f, 200.6f));
    camera->Render();
    const std::vector<unsigned char> perspective = test::ReadPixels(bigcontext);
    EXPECT_EQ(Pixel(perspective, 100, 100), none);
    EXPECT_EQ(Pixel(perspective, 300, 201), none);
}

// 0.11-unit cells from 2e7 units out put the block counters past 2^24, where a float stops
// growing by one; 1e30 is past any integer count.
TEST_F(CameraAidTest, GridFarFromTheOriginEnds) {
    camera->SetRotation(90, 0, 0);
    camera->SetGrid(0.11f, 10);
    camera->SetGridFlag(true);
    for (float away : {2e7f, 1e30f}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::to_string(away) + (mode == 1 ? " perspective" : " orthographic"));
            camera->SetPosition(away, 1, 0);
            camera->SetProjectionMode(mode);
            // Orthographic blocks are drawn from 8 pixels a cell.
            camera->SetZoom(mode == 2 ? 100 : 1);
            std::vector<unsigned char> frame = RenderFrame("grid-far");
            int lit = 0;
            for (int y = 0; y < FrameHeight; ++y) {
                for (int x = 0; x < FrameWidth; ++x) lit += Pixel(frame, x, y)[0] > 0;
            }
            // Floats still place blocks 2e7 out; the orthographic view lies outside the world,
            // whose bounds clip its grid away.
            if (mode == 1 && away == 2e7f) {
                EXPECT_GT(lit, FrameWidth);
            }
        }
    }
}

TEST_F(CameraAidTest, GridDrawsIntoATargetAndThenIntoTheWindow) {
    // The grid's shader reads GL's own matrices, which each context keeps for itself; a target
    // draws in a context other than the window's.
    camera->SetGridFlag(true);
    Buffer* target = Buffer::Create(64, 48, 1, true, 0);
    ASSERT_NE(target, nullptr);
    target->Enable();
    world->Render();
    bigcontext->Enable();
    std::vector<unsigned char> frame = RenderFrame("grid-after-target");
    int lit = 0;
    for (int x = 0; x < FrameWidth; ++x) lit += Pixel(frame, x, FrameHeight - 10)[0] > 0;
    EXPECT_GT(lit, 0);
    target->Release();
}

}  // namespace
}  // namespace engine
