/*
 * Exercises driver state on the GLTest fixture's driver, window and context: clear colour,
 * projection, scissor, blend modes, vendor detection, GL error checks and what releasing shaders
 * lets go. Later tests make more drivers by calling SetCurrent(nullptr) and then GetCurrent, and
 * switch between them. They check that each driver draws with its own shaders and contexts and
 * that a released driver takes its assets along. Each test that switches drivers makes the
 * fixture's driver current again before it ends.
 */
#include "DataDir.h"
#include "GLTest.h"
#include "core/Asset.h"

#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Window.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "math/Mat4.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using DriverStateTest = test::GLTest;

TEST_F(DriverStateTest, ClearColourKeepsAlphaForThreeComponents) {
    EXPECT_EQ(driver->GetColor().ToString(), Vec4(0, 0, 0, 0).ToString());
    driver->SetColor(0.25f, 0.5f, 0.75f, 0.5f);
    // The three-component form keeps the alpha of 0.5 set just before.
    driver->SetColor(1, 0, 1);
    Vec4 colour = driver->GetColor();
    EXPECT_EQ(colour.x, 1);
    EXPECT_EQ(colour.y, 0);
    EXPECT_EQ(colour.z, 1);
    EXPECT_EQ(colour.w, 0.5f);
}

TEST_F(DriverStateTest, ContextProjectionPutsTheOriginTopLeft) {
    Mat4 expected;
    // The context's projection equals an orthographic matrix spanning the window's Width and
    // Height.
    expected.MakeOrthographic(0, Width, 0, Height, -1, 1);
    EXPECT_EQ(driver->projectionmatrix.ToString(), expected.ToString());
}

TEST_F(DriverStateTest, ScissorCountsDownFromTheTop) {
    driver->SetScissor(5, 10, 20, 8);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 5);
    // SetScissor counts y from the top and GL from the bottom, so y 10 with height 8 becomes
    // Height - 18.
    EXPECT_EQ(box[1], Height - 10 - 8);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 8);
    // A zero-size box turns the scissor test off.
    driver->SetScissor(0, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(DriverStateTest, BlendModes) {
    struct Case {
        int mode;
        GLint src;
        GLint dst;
    };
    const Case cases[] = {
        {Blend::Alpha, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {Blend::Shade, GL_ZERO, GL_SRC_COLOR},
        {Blend::Light, GL_ONE, GL_ONE},
        {Blend::Mod2X, GL_DST_COLOR, GL_SRC_COLOR},
        // Any other mode switches blending on and keeps the function.
        {7, GL_DST_COLOR, GL_SRC_COLOR},
    };
    for (const Case& c : cases) {
        driver->SetBlendMode(c.mode);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.mode;
        EXPECT_EQ(src, c.src) << c.mode;
        EXPECT_EQ(dst, c.dst) << c.mode;
    }
    // Solid is the only mode that switches blending off.
    driver->SetBlendMode(Blend::Solid);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(DriverStateTest, VendorCodes) {
    EXPECT_EQ(OpenGL2GraphicsDriver::VendorOf("ATI Technologies Inc."), 1);
    EXPECT_EQ(OpenGL2GraphicsDriver::VendorOf("NVIDIA Corporation"), 2);
    EXPECT_EQ(OpenGL2GraphicsDriver::VendorOf("Intel Open Source Technology Center"), 3);
    // Lowercase names still match, and a text naming both vendors gets Intel's code.
    EXPECT_EQ(OpenGL2GraphicsDriver::VendorOf("nvidia and intel"), 3);
    // Unknown vendors get 0.
    EXPECT_EQ(OpenGL2GraphicsDriver::VendorOf("Mesa/X.org"), 0);
    int first = driver->GetVendor();
    EXPECT_EQ(first, OpenGL2GraphicsDriver::VendorOf(
                         reinterpret_cast<const char*>(glGetString(GL_VENDOR))));
    // Repeated calls return the same code.
    EXPECT_EQ(driver->GetVendor(), first);
    EXPECT_EQ(driver->GetRenderer(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

TEST_F(DriverStateTest, GLErrorsStopTheOperation) {
    // 0xdead is not a capability GL knows, so it records GL_INVALID_ENUM.
    glEnable(0xdead);
    EXPECT_ENGINE_ERROR(GraphicsDriver::CheckGLError(), "Error: OpenGL error GL_INVALID_ENUM");
    // The first check consumed the error, so the second finds none.
    EXPECT_NO_THROW(GraphicsDriver::CheckGLError());
}

TEST_F(DriverStateTest, ReleasingShadersGivesUpTheLightingCache) {
    auto* backend = static_cast<OpenGL2GraphicsDriver*>(driver);
    Shader* shader = driver->CreateShader();
    ASSERT_NE(shader, nullptr);
    shader->AddRef();
    // The extra reference stands in for the cache's own; the last slot is set empty, which
    // ReleaseShaders has to pass over.
    backend->lightingshaders[5] = shader;
    backend->lightingshaders[OpenGL2GraphicsDriver::LightingShaderCount - 1] = nullptr;
    driver->ReleaseShaders();
    EXPECT_EQ(backend->lightingshaders[5], nullptr);
    // Create gave 1 and AddRef made 2; emptying the cache drops one, leaving 1.
    EXPECT_EQ(shader->GetRefCount(), 1);
    shader->Release();
}

TEST_F(DriverStateTest, ReleasingShadersReleasesTheCurrentFont) {
    test::InDataDir datadir;
    Font* font = context->GetFont();
    ASSERT_NE(font, nullptr);
    // The extra reference keeps the font alive after the driver lets go; held counts the driver's
    // reference too.
    font->AddRef();
    const int held = font->GetRefCount();
    driver->ReleaseShaders();
    EXPECT_EQ(driver->currentfont, nullptr);
    // ReleaseShaders dropped exactly the driver's one reference.
    EXPECT_EQ(font->GetRefCount(), held - 1);
    font->Release();
}

TEST_F(DriverStateTest, ADriverMadeCurrentAgainDrawsInItsOwnContexts) {
    test::InDataDir datadir;
    // Text and shapes drawn once, so their shaders exist in this driver's contexts only.
    context->DrawText("Hj", 2, 2);
    context->DrawRect(0, 0, 4, 4);
    // GetCurrent after SetCurrent(nullptr) makes a new driver, which must differ from the
    // fixture's.
    GraphicsDriver::SetCurrent(nullptr);
    GraphicsDriver* other = GraphicsDriver::GetCurrent();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, driver);
    // Switching back has to restore this driver's own context and shaders for the draws below.
    GraphicsDriver::SetCurrent(driver);
    context->SetColor(0, 0, 0, 1);
    context->Clear(Buffer::ClearColor);
    context->SetColor(1, 1, 1, 1);
    EXPECT_EQ(test::ErrorOf([&] { context->DrawText("Hj", 2, 2); }), "");
    EXPECT_EQ(test::ErrorOf([&] { context->DrawRect(40, 30, 4, 4); }), "");
    std::vector<unsigned char> pixels = test::ReadPixels(context);
    // Pixel 41, 31 lies inside the 4 x 4 rect at 40, 30 and reads white.
    EXPECT_EQ(test::PixelAt(pixels, Width, 41, 31), (std::vector<int>{255, 255, 255, 255}));
    // Letting go of the other driver leaves this one's context current.
    other->Release();
    EXPECT_EQ(test::ErrorOf([&] { context->DrawRect(0, 0, 4, 4); }), "");
}

// The grey material a driver makes for surfaces without one is the driver's alone: it goes with
// the driver, leaving no asset behind.
TEST_F(DriverStateTest, ADriverLetGoTakesItsDefaultMaterialAlong) {
    test::InDataDir datadir;
    // Asset count before the second driver exists.
    const size_t assets = Asset::GetList().size();
    GraphicsDriver::SetCurrent(nullptr);
    GraphicsDriver* other = GraphicsDriver::GetCurrent();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetDefaultMaterial(), nullptr);
    // Making the other driver and its default material added assets.
    EXPECT_GT(Asset::GetList().size(), assets);
    GraphicsDriver::SetCurrent(driver);
    other->Release();
    // Releasing the other driver brings the count back to where it started.
    EXPECT_EQ(Asset::GetList().size(), assets);
}

// A driver held only by a window's context goes with that window, while another driver is
// current: the GL contexts its going switches through must not leave the current driver's.
TEST_F(DriverStateTest, ADriverGoingWithItsLastWindowLeavesTheCurrentDriverDrawing) {
    test::InDataDir datadir;
    // A new driver made current, with a window whose context has drawn text.
    auto start = [](const char* name, GraphicsDriver*& made, Window*& window) {
        GraphicsDriver::SetCurrent(nullptr);
        made = GraphicsDriver::GetCurrent();
        window = Window::Create(name, 0, 0, 32, 24, 0);
        Context* context = Context::Create(window, 0);
        context->DrawText("Hj", 2, 2);
        return context;
    };
    GraphicsDriver *first = nullptr, *second = nullptr;
    Window *firstwindow = nullptr, *secondwindow = nullptr;
    // The first driver's context also draws shapes, so both text and shape shaders exist in its
    // contexts.
    start("first", first, firstwindow)->DrawRect(0, 0, 4, 4);
    ASSERT_NE(first, nullptr);
    // Drops this test's reference, leaving the first driver held only by its window's context.
    first->Release();
    Context* drawn = start("second", second, secondwindow);
    ASSERT_NE(second, nullptr);
    // Releasing the last window takes the first driver along while the second is current.
    firstwindow->Release();
    drawn->SetColor(1, 1, 1, 1);
    EXPECT_EQ(test::ErrorOf([&] { drawn->DrawRect(1, 1, 4, 4); }), "");
    EXPECT_EQ(test::ErrorOf([&] { drawn->DrawText("Hj", 2, 2); }), "");
    // Pixel 2, 2 lies in the rect drawn at 1, 1 and reads white.
    EXPECT_EQ(test::PixelAt(test::ReadPixels(drawn), 32, 2, 2), (std::vector<int>{255, 255, 255, 255}));
    secondwindow->Release();
    second->Release();
    GraphicsDriver::SetCurrent(driver);
}

// A shader left current on one driver has no program in another's contexts: 2D drawing on the
// other driver, made new or made current again, draws with its own shaders.
TEST_F(DriverStateTest, AShaderLeftCurrentOnAnotherDriverIsNotDrawnWith) {
    test::InDataDir datadir;
    GraphicsDriver::SetCurrent(nullptr);
    GraphicsDriver* other = GraphicsDriver::GetCurrent();
    ASSERT_NE(other, nullptr);
    Window* otherwindow = Window::Create("other", 0, 0, 32, 24, 0);
    Context* drawn = Context::Create(otherwindow, 0);
    // One pass switches back to the existing other driver, the other makes a new driver.
    for (bool madenew : {false, true}) {
        SCOPED_TRACE(madenew ? "driver made new" : "driver made current again");
        GraphicsDriver::SetCurrent(driver);
        // Leaves a built-in shader current on the fixture's driver before switching away.
        driver->SetShader(driver->LoadBuiltinShader(ShaderSlot::DrawPrimitive));
        Window* newwindow = nullptr;
        if (madenew) {
            GraphicsDriver::SetCurrent(nullptr);
            newwindow = Window::Create("new", 0, 0, 32, 24, 0);
            drawn = Context::Create(newwindow, 0);
        } else {
            GraphicsDriver::SetCurrent(other);
        }
        // After the switch no shader may be current, whichever way the driver became current.
        EXPECT_EQ(Shader::GetCurrent(), nullptr);
        drawn->SetColor(0, 0, 0, 1);
        drawn->Clear(Buffer::ClearColor);
        drawn->SetColor(1, 1, 1, 1);
        EXPECT_EQ(test::ErrorOf([&] { drawn->DrawRect(1, 1, 4, 4); }), "");
        EXPECT_EQ(test::PixelAt(test::ReadPixels(drawn), 32, 2, 2),
                  (std::vector<int>{255, 255, 255, 255}));
        if (madenew) {
            // The new driver is released after its window.
            GraphicsDriver* made = GraphicsDriver::GetCurrent();
            newwindow->Release();
            made->Release();
        }
    }
    GraphicsDriver::SetCurrent(driver);
    otherwindow->Release();
    other->Release();
    // Clears the shader the loop left set on the fixture's driver.
    driver->SetShader(nullptr);
}

TEST_F(DriverStateTest, PointerAndTouchPositions) {
    window->SetMousePosition(7, 9);
    Vec3 position = window->GetMousePosition();
    // The position reported matches MouseX and MouseY, with z always 0.
    EXPECT_EQ(position.x, static_cast<float>(window->MouseX()));
    EXPECT_EQ(position.y, static_cast<float>(window->MouseY()));
    EXPECT_EQ(position.z, 0);
    // Touch 0 reads as the origin.
    EXPECT_EQ(window->GetTouchPosition(0).ToString(), Vec2(0, 0).ToString());
}

}  // namespace
}  // namespace engine
