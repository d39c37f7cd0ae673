#include "DataDir.h"
#include "GLTest.h"
#include "SyntheticInput.h"

#include "core/FileSystem.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/Window.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "platform/GLContext.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace {

using ContextTest = test::GLTest;

TEST_F(ContextTest, ClearsToItsDrawingColourAndReadsTopRowFirst) {
    context->SetColor(1, 0, 0, 1);
    context->Clear(Buffer::ClearColor | Buffer::ClearDepth);
    // A green band over the top rows: window y 0 is the top edge, GL y 0 the bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, Height - 8, Width, 8);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    auto pixels = test::ReadPixels(context, Buffer::ColorComponent);
    test::SaveFrame("context-clear", Width, Height, pixels);
    EXPECT_EQ(test::PixelAt(pixels, Width, 5, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, Width, 5, 7), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, Width, 5, 8), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, Width, Width - 1, Height - 1),
              (std::vector<int>{255, 0, 0, 255}));
    context->Sync(false);
}

TEST_F(ContextTest, ClearModesPickColourAndDepth) {
    // Depth to 0 through GL, so that a clear of the depth must put it back at the far plane.
    auto neardepth = [] {
        glDepthMask(GL_TRUE);
        glClearDepth(0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        glDepthMask(GL_FALSE);
    };
    auto expect = [](const std::vector<int>& depth, const std::vector<int>& colour) {
        EXPECT_EQ(test::PixelAt(test::ReadPixels(context, Buffer::DepthComponent), Width, 3, 3),
                  depth);
        EXPECT_EQ(test::PixelAt(test::ReadPixels(context, Buffer::ColorComponent), Width, 3, 3),
                  colour);
    };
    const std::vector<int> far = {255, 255, 255, 255};
    context->SetColor(0, 0, 1, 1);
    context->Clear(Buffer::ClearColor);
    neardepth();
    context->SetColor(1, 1, 0, 1);
    context->Clear(Buffer::ClearDepth);
    expect(far, {0, 0, 255, 255});
    // Depth writes stay as Enable left them.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);

    // Mode 0 touches nothing; mode 3 clears both.
    context->SetColor(1, 0, 1, 1);
    neardepth();
    const std::vector<int> near =
        test::PixelAt(test::ReadPixels(context, Buffer::DepthComponent), Width, 3, 3);
    ASSERT_NE(near, far);
    context->Clear(0);
    expect(near, {0, 0, 255, 255});
    context->Clear(Buffer::ClearColor | Buffer::ClearDepth);
    expect(far, {255, 0, 255, 255});
}

TEST_F(ContextTest, ReadBackIgnoresARowLengthLeftBehind) {
    context->SetColor(0, 1, 1, 1);
    context->Clear(Buffer::ClearColor);
    glPixelStorei(GL_PACK_ROW_LENGTH, Width * 4);
    // One guard byte past the image shows whether the read wrote beyond it.
    std::vector<unsigned char> pixels(Width * Height * 4 + 1, 7);
    context->GetPixels(pixels.data(), Buffer::ColorComponent);
    EXPECT_EQ(pixels.back(), 7);
    pixels.pop_back();
    EXPECT_EQ(test::PixelAt(pixels, Width, Width - 1, Height - 1),
              (std::vector<int>{0, 255, 255, 255}));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

TEST_F(ContextTest, OtherComponentsLeaveTheDestinationAlone) {
    std::vector<unsigned char> pixels(Width * Height * 4, 9);
    context->GetPixels(pixels.data(), 3);
    context->GetPixels(pixels.data(), 0);
    EXPECT_EQ(pixels, std::vector<unsigned char>(Width * Height * 4, 9));
}

TEST_F(ContextTest, ReadsItsOwnWindowWhileAnotherTargetIsCurrent) {
    Window* other = Window::Create("other", 0, 0, 32, 32, 0);
    ASSERT_NE(other, nullptr);
    Context* othercontext = Context::Create(other, 0);
    ASSERT_NE(othercontext, nullptr);
    othercontext->SetColor(0, 0, 1, 1);
    othercontext->Clear(Buffer::ClearColor);
    Buffer* buffer = Buffer::Create(16, 16, 1, false, 0);
    ASSERT_NE(buffer, nullptr);
    driver->SetColor(0, 1, 0, 1);
    buffer->Clear(Buffer::ClearColor);
    driver->SetColor(0, 0, 0, 0);
    context->SetColor(1, 0, 0, 1);
    context->Clear(Buffer::ClearColor);
    for (Buffer* current : {static_cast<Buffer*>(othercontext), buffer}) {
        SCOPED_TRACE(current->GetClassName());
        current->Enable();
        const std::uint64_t gl = GLContext::CurrentIdentity();
        auto pixels = test::ReadPixels(context, Buffer::ColorComponent);
        EXPECT_EQ(test::PixelAt(pixels, Width, 5, 5), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(test::PixelAt(pixels, Width, Width - 1, Height - 1),
                  (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(Buffer::GetCurrent(), current);
        EXPECT_EQ(GLContext::CurrentIdentity(), gl);
    }
    buffer->Release();
    other->Release();
    context->Enable();
}

TEST_F(ContextTest, KnowsItsWindowAndSize) {
    EXPECT_EQ(context->GetWindow(), window);
    EXPECT_EQ(window->GetContext(), context);
    EXPECT_EQ(context->GetWidth(), Width);
    EXPECT_EQ(context->GetHeight(), Height);
    EXPECT_EQ(context->GetColorTexture(0), nullptr);
    EXPECT_EQ(context->GetDepthTexture(), nullptr);
    EXPECT_EQ(context->GetClassName(), "Context");
    EXPECT_EQ(context->Debug(), "{window=" + Object::GetAddress(window) + "}");
    EXPECT_EQ(Context::GetCurrent(), context);
    EXPECT_EQ(Buffer::GetCurrent(), context);
}

TEST_F(ContextTest, CompatibilityProfile) {
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_FALSE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // Fixed-function state the renderer relies on is there.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glAlphaFunc(GL_GREATER, 0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ContextTest, RefusesTextureAttachments) {
    EXPECT_ENGINE_ERROR(context->SetColor(nullptr, 0, 0),
                        "Can't call SetColor() for a graphics context");
    EXPECT_ENGINE_ERROR(context->SetDepth(nullptr, 0),
                        "Can't call SetDepth() for a graphics context");
}

TEST_F(ContextTest, OneContextPerWindow) {
    EXPECT_ENGINE_ERROR(Context::Create(window, 0), "Window already has a context.");
}

TEST_F(ContextTest, DestroyingTheWindowDestroysItsContext) {
    Window* other = Window::Create("other", 0, 0, 32, 32, 0);
    ASSERT_NE(other, nullptr);
    Context* made = Context::Create(other, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Context::GetCurrent(), made);
    other->Release();
    EXPECT_NE(Context::GetCurrent(), made);
    EXPECT_NE(Buffer::GetCurrent(), made);
    context->Enable();
    EXPECT_EQ(Context::GetCurrent(), context);
}

// A window made by someone else and wrapped gets a context the engine draws into.
TEST_F(ContextTest, WrappedWindowTakesAContext) {
    SDL_Window* native = nullptr;
    Window* wrapped = test::WrapNewNativeWindow(24, 16, native);
    ASSERT_NE(wrapped, nullptr);
    Context* made = Context::Create(wrapped, 0);
    ASSERT_NE(made, nullptr);
    made->SetColor(0, 0, 1, 1);
    made->Clear(Buffer::ClearColor);
    EXPECT_EQ(test::PixelAt(test::ReadPixels(made), 24, 3, 3), (std::vector<int>{0, 0, 255, 255}));
    wrapped->Release();
    EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(native)), native);
    SDL_DestroyWindow(native);
    context->Enable();
}

// A script may release the driver it got from GraphicsDriver.GetCurrent while windows live.
TEST_F(ContextTest, ContextsKeepTheirDriverWhenItsOwnerLetsGo) {
    Window* other = Window::Create("other", 0, 0, 32, 24, 0);
    ASSERT_NE(other, nullptr);
    Context* made = Context::Create(other, 0);
    ASSERT_NE(made, nullptr);
    {
        test::PrintCapture printed;
        driver->Release();
        // Still the current driver: no other one starts.
        EXPECT_NE(GraphicsDriver::GetCurrent(), nullptr);
        EXPECT_EQ(printed.Lines(), std::vector<std::string>{});
    }
    made->SetColor(1, 0, 0, 1);
    EXPECT_EQ(test::ErrorOf([&] { made->Clear(Buffer::ClearColor); }), "");
    EXPECT_EQ(test::PixelAt(test::ReadPixels(made), 32, 5, 5), (std::vector<int>{255, 0, 0, 255}));
    other->Release();
    EXPECT_EQ(test::ErrorOf([&] { context->Enable(); }), "");
    EXPECT_EQ(Context::GetCurrent(), context);
}

// A frame is presented whatever target was enabled since it was drawn, and the target stays.
TEST_F(ContextTest, SyncPresentsWhileAnotherTargetIsCurrent) {
    Window* other = Window::Create("other", 0, 0, 32, 32, 0);
    ASSERT_NE(other, nullptr);
    Context* othercontext = Context::Create(other, 0);
    ASSERT_NE(othercontext, nullptr);
    Buffer* buffer = Buffer::Create(16, 16, 1, false, 0);
    ASSERT_NE(buffer, nullptr);
    for (Buffer* current : {buffer, static_cast<Buffer*>(othercontext)}) {
        SCOPED_TRACE(current->GetClassName());
        context->Enable();
        context->Clear();
        current->Enable();
        const std::uint64_t gl = GLContext::CurrentIdentity();
        SDL_ClearError();
        context->Sync(false);
        // The system refuses to present a window whose context is not current, and says so.
        EXPECT_EQ(std::string(SDL_GetError()).find("not been made current"), std::string::npos)
            << SDL_GetError();
        EXPECT_EQ(Buffer::GetCurrent(), current);
        EXPECT_EQ(GLContext::CurrentIdentity(), gl);
    }
    buffer->Release();
    other->Release();
    context->Enable();
}

TEST_F(ContextTest, MultisampleRequestsFollowTheProbe) {
    auto* backend = static_cast<OpenGL2GraphicsDriver*>(driver);
    int max = driver->GetMaxSamples();
    // Counts that are no allowed count ask for no multisampling; so does every count on a
    // device that has no multisampled format.
    const struct { int asked, max; } none[] = {{3, max}, {1, max}, {0, max}, {8, 1}, {64, 1}};
    for (const auto& c : none) {
        backend->maxsamples = c.max;
        Window* other = Window::Create("msaa", 0, 0, 32, 32, 0);
        Context* made = other ? Context::Create(other, c.asked) : nullptr;
        EXPECT_NE(made, nullptr) << c.asked << " of " << c.max;
        const int samples = made ? GraphicsDriver::GetGLInteger(GL_SAMPLES) : 0;
        EXPECT_EQ(samples, 0) << c.asked << " of " << c.max;
        if (other) other->Release();
    }
    backend->maxsamples = max;
    EXPECT_EQ(test::GLTest::driver, driver);
    if (max >= 2) {
        Window* other = Window::Create("msaa", 0, 0, 32, 32, 0);
        Context* made = Context::Create(other, 64);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(GraphicsDriver::GetGLInteger(GL_SAMPLES), max);
        made->SetMultisampleMode(true);
        EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
        other->Release();
    }
    // The switch needs no multisampled context; GL starts with it on.
    context->SetMultisampleMode(false);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
    context->SetMultisampleMode(true);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    context->Enable();
}

// A user shader linked while a buffer is current and released in a window's context, the
// window then destroyed: the device must go on drawing in the buffer and in the next window.
// Each context keeps its own compiled form of a program, and a program deleted in one context
// while another held such a form used to bring the device down at a later draw.
TEST_F(ContextTest, ReleasedUserShadersLeaveTheNextWindowDrawing) {
    test::InDataDir datadir;
    test::TempDir dir;
    const std::string path =
        dir.Write("user.shader", FileSystem::LoadText("./Shaders/Drawing/DrawImage.shader"));
    const unsigned char white[4] = {255, 255, 255, 255};
    Texture* image = Texture::Create(1, 1);
    ASSERT_NE(image, nullptr);
    image->SetPixels(white);
    auto drawn = [image](Buffer* target) {
        Context::GetCurrent()->SetColor(1, 1, 1, 1);
        Context::GetCurrent()->DrawImage(image, 4, 4, 8, 8);
        std::vector<unsigned char> pixels = test::ReadPixels(target, Buffer::ColorComponent);
        return test::PixelAt(pixels, target->GetWidth(), 6, 6);
    };
    const std::vector<int> lit = {255, 255, 255, 255};

    // Whether the window draws with the shader before it is released there.
    for (bool usedinwindow : {false, true}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::to_string(usedinwindow) + " " + std::to_string(round));
            Buffer* buffer = Buffer::Create(16, 16, 1, false, 0);
            ASSERT_NE(buffer, nullptr);
            Window* first = Window::Create("first", 0, 0, 32, 32, 0);
            ASSERT_NE(first, nullptr);
            Context* made = Context::Create(first, 0);
            ASSERT_NE(made, nullptr);

            buffer->Enable();
            Shader* user = Shader::Load(path);
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(drawn(buffer), lit);
            if (usedinwindow) Context::GetCurrent()->SetShader(user);
            made->Enable();
            if (usedinwindow) {
                made->SetShader(user);
                EXPECT_EQ(drawn(made), lit);
            }
            made->SetShader(nullptr);
            user->Release();
            first->Release();

            Window* next = Window::Create("next", 0, 0, 32, 32, 0);
            ASSERT_NE(next, nullptr);
            Context* drawing = Context::Create(next, 0);
            ASSERT_NE(drawing, nullptr);
            buffer->Enable();
            EXPECT_EQ(drawn(buffer), lit);
            drawing->Enable();
            EXPECT_EQ(drawn(drawing), lit);
            buffer->Release();
            next->Release();
        }
    }
    image->Release();
    context->Enable();
}

// A window made larger while its context is the current target: 2D drawing still counts from
// the window's top left corner and reaches its whole new area, without the context being enabled
// again.
TEST_F(ContextTest, TwoDDrawingFollowsTheWindowWhenItIsResized) {
    test::InDataDir datadir;
    Window* resized = Window::Create("resized", 0, 0, Width, Height, Window::Resizable);
    ASSERT_NE(resized, nullptr);
    Context* target = Context::Create(resized, 0);
    ASSERT_NE(target, nullptr);
    const int w = 100, h = 80;
    resized->SetLayout(0, 0, w, h);
    test::PushSizeChanged(resized, w, h);
    resized->ProcessEvents();
    ASSERT_EQ(target->GetWidth(), w);
    // The frame before, presented at the old size.
    target->Sync(false);
    target->SetColor(0, 0, 1, 1);
    target->Clear();
    target->SetColor(1, 0, 0, 1);
    target->DrawRect(0, 0, 10, 10);
    target->DrawRect(w - 10, h - 10, 10, 10);
    std::vector<unsigned char> pixels = test::ReadPixels(target);
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(test::PixelAt(pixels, w, 5, 5), red) << "top left";
    EXPECT_EQ(test::PixelAt(pixels, w, w - 5, h - 5), red) << "bottom right";
    EXPECT_EQ(test::PixelAt(pixels, w, 5, 37), blue) << "where the old top edge lies";
    resized->Release();
    context->Enable();
}

}  // namespace
}  // namespace engine
