/*
 * Exercises the render targets made by Buffer::Create: their colour and depth textures, clears,
 * read-back, attachment changes, which target stays current, drawing into cube-map faces,
 * lifetimes and reference counts, ending in a seeded random run checked against a model. Each test
 * works on the driver and the window context from the GLTest fixture, and usually holds its
 * targets in a BufferPtr so the test's reference goes at scope end. Drawing into a target goes
 * through the context that Context::GetCurrent returns while that target is enabled. Tests that
 * switch targets enable `context` again afterwards, so the window is current for the steps that
 * follow.
 */
#include "DataDir.h"
#include "GLTest.h"

#include "core/FileSystem.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace engine {
namespace {

using BufferTest = test::GLTest;

// Every target is 40 x 24 unless a case says otherwise; the two sides differ, so a width read
// where a height belongs shows up.
constexpr int W = 40;
constexpr int H = 24;

// Targets are reference counted, so the deleter releases instead of deleting; the buffer ends once
// its last reference goes.
struct BufferDeleter {
    void operator()(Buffer* buffer) const { buffer->Release(); }
};
using BufferPtr = std::unique_ptr<Buffer, BufferDeleter>;

// Sizes the vector from the buffer's own width and height, at one float per pixel, and hands it
// over as bytes for the depth component; the cast to size_t comes before the multiply.
std::vector<float> Depths(Buffer* buffer) {
    std::vector<float> depths(static_cast<size_t>(buffer->GetWidth()) * buffer->GetHeight());
    buffer->GetPixels(reinterpret_cast<unsigned char*>(depths.data()), Buffer::DepthComponent);
    return depths;
}

// One colour texture plus depth. The colour is cleared red through the driver, then GL is used
// directly to paint a green band, so the test can see how GL's rows map to the rows read back.
TEST_F(BufferTest, ColourAndDepthClearedAndReadBottomRowFirst) {
    BufferPtr buffer(Buffer::Create(W, H, 1, true, 0));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), W);
    EXPECT_EQ(buffer->GetHeight(), H);
    EXPECT_EQ(buffer->CountColorTextures(), 1);
    ASSERT_NE(buffer->GetDepthTexture(), nullptr);
    EXPECT_EQ(buffer->GetClassName(), "Buffer");

    // Making a target leaves the background context current; the context comes back through
    // its Enable, and stays current around a clear of another target.
    EXPECT_NE(Buffer::GetCurrent(), context);
    context->Enable();
    // The driver's colour is the one the next Clear fills with, as the red read-back below shows.
    driver->SetColor(1, 0, 0, 1);
    buffer->Clear(Buffer::ClearColor | Buffer::ClearDepth);
    EXPECT_EQ(Buffer::GetCurrent(), context);

    // A green band over GL's first rows: the first rows the buffer reads back.
    buffer->Enable();
    // The scissor limits glClear to GL rows 0 to 3 over the full width; it is switched off right
    // after so later clears reach the whole target.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, W, 4);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    auto pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent);
    test::SaveFrame("buffer-clear", W, H, pixels);
    // Row 0 and row 3 fall inside the band and row 4 is the first row outside it, so pixel (3,4)
    // being red confirms that the band sits at the start of the read-back.
    EXPECT_EQ(test::PixelAt(pixels, W, 3, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, W, 3, 3), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, W, 3, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(test::PixelAt(pixels, W, W - 1, H - 1), (std::vector<int>{255, 0, 0, 255}));

    // ClearDepth filled every depth value with 1.0; ASSERT stops at the first value that differs
    // instead of reporting all 960.
    for (float depth : Depths(buffer.get())) ASSERT_EQ(depth, 1.0f);
}

// A clear reaches every colour texture of a target, not only the first, and drawing afterwards
// still goes to the first alone.
TEST_F(BufferTest, ClearReachesEveryColourTexture) {
    test::InDataDir datadir;
    // Four colour textures; emptying slot 2 leaves a gap, and the clear must still reach slot 3
    // beyond it.
    BufferPtr buffer(Buffer::Create(W, H, 4, true, 0));
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->SetColor(nullptr, 2, 0));
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blank{0, 0, 0, 0};
    driver->SetColor(1, 0, 0, 1);
    buffer->Clear(Buffer::ClearColor);
    for (int index : {0, 1, 3}) {
        SCOPED_TRACE("colour texture " + std::to_string(index));
        auto pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent + index);
        EXPECT_EQ(test::PixelAt(pixels, W, 0, 0), red);
        EXPECT_EQ(test::PixelAt(pixels, W, W - 1, H - 1), red);
    }
    // With the colour at transparent black, a depth-only clear leaves the red colour textures
    // untouched, so slot 1 is still red after the green rectangle below.
    driver->SetColor(0, 0, 0, 0);
    buffer->Clear(Buffer::ClearDepth);
    buffer->Enable();
    // The drawing colour is that of the context current with the target.
    Context* current = Context::GetCurrent();
    current->SetColor(0, 1, 0, 1);
    current->DrawRect(0, 0, W, H);
    // Reset to white so the green does not carry into later draws by this context.
    current->SetColor(1, 1, 1, 1);
    EXPECT_EQ(test::PixelAt(test::ReadPixels(buffer.get(), Buffer::ColorComponent), W, 2, 2),
              green);
    EXPECT_EQ(test::PixelAt(test::ReadPixels(buffer.get(), Buffer::ColorComponent + 1), W, 2, 2),
              red);
    // This clear runs with the transparent black set above, so slot 3 turns blank although nothing
    // was drawn into it.
    buffer->Clear(Buffer::ClearColor);
    EXPECT_EQ(test::PixelAt(test::ReadPixels(buffer.get(), Buffer::ColorComponent + 3), W, 2, 2),
              blank);
    context->Enable();
    EXPECT_NO_THROW(GraphicsDriver::CheckGLError());
}

// Raw GL writes 0.25 into the depth texture. Writes have to be unmasked for that, and the mask and
// clear depth are put back afterwards, so Buffer::Clear then meets the state that Enable left.
TEST_F(BufferTest, DepthClearsAlthoughEnableMasksDepthWrites) {
    BufferPtr buffer(Buffer::Create(W, H, 1, true, 0));
    ASSERT_NE(buffer, nullptr);
    buffer->Enable();
    glDepthMask(GL_TRUE);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    glDepthMask(GL_FALSE);
    EXPECT_NEAR(Depths(buffer.get())[0], 0.25f, 1e-6f);

    // The clear must write 1.0 despite the mask, and must hand the mask back as it found it, still
    // GL_FALSE.
    buffer->Clear(Buffer::ClearDepth);
    EXPECT_EQ(Depths(buffer.get())[5], 1.0f);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
}

// Without any colour set beforehand, a colour clear gives transparent black. Then Clear(0), with
// blue set, names no parts to clear, so the pixel stays transparent black and the window context
// stays current.
TEST_F(BufferTest, ClearZeroClearsNothingAndDefaultColourIsTransparentBlack) {
    BufferPtr buffer(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(buffer, nullptr);
    buffer->Clear(Buffer::ClearColor);
    auto pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent);
    EXPECT_EQ(test::PixelAt(pixels, W, 1, 1), (std::vector<int>{0, 0, 0, 0}));
    driver->SetColor(0, 0, 1, 1);
    context->Enable();
    buffer->Clear(0);
    EXPECT_EQ(Buffer::GetCurrent(), context);
    pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent);
    EXPECT_EQ(test::PixelAt(pixels, W, 1, 1), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(BufferTest, EnableMakesItCurrentWithAFlippedProjection) {
    BufferPtr buffer(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(buffer, nullptr);
    // Making the buffer current through the driver must set the projection and the viewport to the
    // target's size.
    driver->SetBuffer(buffer.get());
    EXPECT_EQ(Buffer::GetCurrent(), buffer.get());
    Mat4 expected;
    // H and 0 are given in this order, which is the flip the test name refers to; the matrices are
    // compared by their string forms.
    expected.MakeOrthographic(0, W, H, 0, -1, 1);
    EXPECT_EQ(driver->projectionmatrix.ToString(), expected.ToString());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    // Disable does nothing for a framebuffer; the context comes back through its Enable.
    buffer->Disable();
    EXPECT_EQ(Buffer::GetCurrent(), buffer.get());
    // A context's Disable hands the current target back to the driver's current context.
    context->Disable();
    EXPECT_NE(Buffer::GetCurrent(), nullptr);
    EXPECT_EQ(Buffer::GetCurrent(), Context::GetCurrent());
    // Putting the window back as current for the rest of the test.
    Context::SetCurrent(context);
    EXPECT_EQ(Buffer::GetCurrent(), context);
}

TEST_F(BufferTest, AttachmentsCountAndKeepAtLeastOne) {
    BufferPtr buffer(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(buffer, nullptr);
    Texture* third = Texture::Create(W, H, Texture::RGBA, 0, 1, 0);
    ASSERT_NE(third, nullptr);
    third->SetFilter(Texture::Smooth);
    // Slot 2 is filled while slot 1 stays empty. The count of 2 is the test's reference plus the
    // target's.
    EXPECT_TRUE(buffer->SetColor(third, 2, 0));
    EXPECT_EQ(third->GetRefCount(), 2);
    // A render target's pixels are read one for one.
    EXPECT_EQ(third->GetFilter(), Texture::Pixel);
    // Colour textures 0 and 2 are set, 1 is empty.
    EXPECT_EQ(buffer->CountColorTextures(), 1);
    EXPECT_EQ(buffer->GetColorTexture(2), third);

    Texture* first = buffer->GetColorTexture(0);
    // Without a depth texture, removing colour 0 would leave no attachment, so it is refused and
    // slot 0 is kept.
    EXPECT_FALSE(buffer->SetColor(nullptr, 0, 0));
    EXPECT_EQ(buffer->GetColorTexture(0), first);
    // Out of the eight slots: refused, nothing touched.
    EXPECT_FALSE(buffer->SetColor(third, 8, 0));
    EXPECT_FALSE(buffer->SetColor(third, -1, 0));
    EXPECT_EQ(third->GetRefCount(), 2);

    // Detaching hands back the target's reference, so the count falls to the test's one, which it
    // releases next.
    EXPECT_TRUE(buffer->SetColor(nullptr, 2, 0));
    EXPECT_EQ(third->GetRefCount(), 1);
    third->Release();

    // With depth the first colour texture may go; the size is then the depth texture's.
    BufferPtr depthonly(Buffer::Create(W, H, 1, true, 0));
    ASSERT_NE(depthonly, nullptr);
    EXPECT_TRUE(depthonly->SetColor(nullptr, 0, 0));
    EXPECT_EQ(depthonly->GetWidth(), W);
    EXPECT_EQ(depthonly->GetHeight(), H);
}

TEST_F(BufferTest, RefusedAttachmentKeepsThePreviousOne) {
    BufferPtr buffer(Buffer::Create(W, H, 1, true, 0));
    ASSERT_NE(buffer, nullptr);
    // A depth texture cannot be drawn to as a colour: the target would be incomplete.
    Texture* depth = Texture::Create(W, H, Texture::Depth, 0, 1, 0);
    ASSERT_NE(depth, nullptr);
    Texture* first = buffer->GetColorTexture(0);
    // A refused texture gets no reference: its count stays 1, and the old colour texture still
    // takes the cyan clear below.
    EXPECT_FALSE(buffer->SetColor(depth, 0, 0));
    EXPECT_EQ(buffer->GetColorTexture(0), first);
    EXPECT_EQ(depth->GetRefCount(), 1);
    driver->SetColor(0, 1, 1, 1);
    buffer->Clear(Buffer::ClearColor);
    auto pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent);
    EXPECT_EQ(test::PixelAt(pixels, W, 0, 0), (std::vector<int>{0, 255, 255, 255}));

    Texture* colour = Texture::Create(W, H, Texture::RGBA, 0, 1, 0);
    Texture* olddepth = buffer->GetDepthTexture();
    // The same rule applies the other way round: a colour-format texture is refused as depth,
    // while a depth texture is taken and gets the target's reference (count 2).
    EXPECT_FALSE(buffer->SetDepth(colour, 0));
    EXPECT_EQ(buffer->GetDepthTexture(), olddepth);
    EXPECT_EQ(colour->GetRefCount(), 1);
    EXPECT_TRUE(buffer->SetDepth(depth, 0));
    EXPECT_EQ(buffer->GetDepthTexture(), depth);
    EXPECT_EQ(depth->GetRefCount(), 2);
    colour->Release();
    depth->Release();
}

// A target's size is that of its attachments, and a read-back fills that size: a texture of
// another size than the ones it would sit beside is refused, the only one may be swapped freely.
TEST_F(BufferTest, AttachmentsOfAnotherSizeAreRefused) {
    // Each case offers one texture to one slot of a new target and states whether it is taken.
    // Only "the only attachment" changes the target's size: with no depth texture, slot 0 taking
    // an 80 x 24 texture makes the width 80. Every other case keeps 40.
    const struct {
        const char* name;
        bool depth;  // the target has a depth texture
        int index;   // the colour slot given, or -1 for the depth texture
        int width, height;
        bool taken;
    } cases[] = {
        {"larger colour beside depth", true, 0, 2 * W, 2 * H, false},
        {"narrower colour beside depth", true, 0, W / 2, H, false},
        {"second colour of another size", false, 1, W, 2 * H, false},
        {"smaller depth", true, -1, W / 2, H / 2, false},
        {"same size", true, 1, W, H, true},
        {"the only attachment", false, 0, 2 * W, H, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BufferPtr buffer(Buffer::Create(W, H, 1, c.depth, 0));
        ASSERT_NE(buffer, nullptr);
        // A negative index means the depth slot, so the case gets a depth-format texture; any
        // other index gets RGBA.
        Texture* texture = Texture::Create(c.width, c.height,
                                           c.index < 0 ? Texture::Depth : Texture::RGBA, 0, 1, 0);
        ASSERT_NE(texture, nullptr);
        Texture* old = c.index < 0 ? buffer->GetDepthTexture() : buffer->GetColorTexture(c.index);
        bool taken =
            c.index < 0 ? buffer->SetDepth(texture, 0) : buffer->SetColor(texture, c.index, 0);
        EXPECT_EQ(taken, c.taken);
        Texture* now = c.index < 0 ? buffer->GetDepthTexture() : buffer->GetColorTexture(c.index);
        EXPECT_EQ(now, c.taken ? texture : old);
        EXPECT_EQ(texture->GetRefCount(), c.taken ? 2 : 1);
        int w = buffer->GetWidth(), h = buffer->GetHeight();
        EXPECT_EQ(w, c.taken && c.index == 0 && !c.depth ? c.width : W);
        // Every attachment reads back into the target's own size, and no further.
        for (int component = Buffer::DepthComponent; component <= Buffer::ColorComponent + 1;
             ++component) {
            std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4 + 64, 0xcd);
            buffer->GetPixels(pixels.data(), component);
            for (size_t i = static_cast<size_t>(w) * h * 4; i < pixels.size(); ++i) {
                ASSERT_EQ(pixels[i], 0xcd) << "component " << component << " wrote past the target";
            }
        }
        texture->Release();
    }
}

// A colour and a depth cube map with faces W x W, for targets that draw into one face.
class CubeTargetTest : public BufferTest {
protected:
    void SetUp() override {
        BufferTest::SetUp();
        cube = MakeCube(Texture::RGBA);
        cubedepth = MakeCube(Texture::Depth);
        ASSERT_NE(cube, nullptr);
        ASSERT_NE(cubedepth, nullptr);
    }
    void TearDown() override {
        if (cube) cube->Release();
        if (cubedepth) cubedepth->Release();
        BufferTest::TearDown();
    }
    // The target is set to Cubemap before Initialize, so it is Initialize that builds the six W x
    // W faces; when it fails, the half-made texture is released and null is returned.
    Texture* MakeCube(int format) {
        Texture* texture = driver->CreateTexture();
        texture->target = Texture::Cubemap;
        if (texture->Initialize(W, W, format, 0, 1, 0)) return texture;
        texture->Release();
        return nullptr;
    }
    Texture* cube = nullptr;
    Texture* cubedepth = nullptr;
};

// A cube map has six faces to draw into; a face beyond them names no attachment at all and is
// refused like any other attachment that does not fit, leaving the target as it was.
TEST_F(CubeTargetTest, CubeFacesOutsideTheSixAreRefused) {
    const struct {
        int face;
        bool taken;
    } cases[] = {{0, true}, {5, true}, {6, false}, {-1, false}, {1000, false}};
    for (const auto& c : cases) {
        for (bool depth : {false, true}) {
            SCOPED_TRACE("face " + std::to_string(c.face) + (depth ? " depth" : " colour"));
            BufferPtr buffer(Buffer::Create(W, W, 1, true, 0));
            ASSERT_NE(buffer, nullptr);
            // The window is made current before the change, so the check below can show that the
            // change leaves it current.
            context->Enable();
            Texture* texture = depth ? cubedepth : cube;
            Texture* old = depth ? buffer->GetDepthTexture() : buffer->GetColorTexture(0);
            bool taken = false;
            ASSERT_NO_THROW(taken = depth ? buffer->SetDepth(texture, c.face)
                                          : buffer->SetColor(texture, 0, c.face));
            EXPECT_EQ(taken, c.taken);
            EXPECT_EQ(depth ? buffer->GetDepthTexture() : buffer->GetColorTexture(0),
                      c.taken ? texture : old);
            // The cube's count is the fixture's one plus the target's when it is taken; each
            // target is released at the end of its pass, so every pass starts from 1.
            EXPECT_EQ(texture->GetRefCount(), c.taken ? 2 : 1);
            EXPECT_EQ(Buffer::GetCurrent(), context);
            EXPECT_NO_THROW(GraphicsDriver::CheckGLError());
        }
    }
}

// A refused attachment puts back the cube face the target showed, whichever face the refused
// texture was offered for.
TEST_F(CubeTargetTest, RefusedAttachmentKeepsTheCubeFaceItHad) {
    // Each of the wrong kind for the slot it is offered to.
    Texture* depthformat = Texture::Create(W, W, Texture::Depth, 0, 1, 0);
    Texture* colourformat = Texture::Create(W, W, Texture::RGBA, 0, 1, 0);
    ASSERT_NE(depthformat, nullptr);
    ASSERT_NE(colourformat, nullptr);
    // Face 5 is a real face and 99 is not; in both cases the refusal comes from the texture's
    // format. After it, GL must still show face 2, the face attached at the start.
    for (bool depth : {false, true}) {
        for (int face : {5, 99}) {
            SCOPED_TRACE(std::string(depth ? "depth" : "colour") + ", face " +
                         std::to_string(face));
            BufferPtr buffer(Buffer::Create(W, W, 1, true, 0));
            ASSERT_NE(buffer, nullptr);
            ASSERT_TRUE(depth ? buffer->SetDepth(cubedepth, 2) : buffer->SetColor(cube, 0, 2));
            context->Enable();
            bool taken = true;
            ASSERT_NO_THROW(taken = depth ? buffer->SetDepth(colourformat, face)
                                          : buffer->SetColor(depthformat, 0, face));
            EXPECT_FALSE(taken);
            EXPECT_EQ(depth ? buffer->GetDepthTexture() : buffer->GetColorTexture(0),
                      depth ? cubedepth : cube);
            EXPECT_NO_THROW(GraphicsDriver::CheckGLError());
            // The buffer is made current so the attachment query below reads its framebuffer, and
            // the window comes back once the query is done.
            buffer->Enable();
            GLint shown = 0;
            glGetFramebufferAttachmentParameteriv(
                GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &shown);
            EXPECT_EQ(shown, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2);
            context->Enable();
        }
    }
    depthformat->Release();
    colourformat->Release();
}

// A target drawing into one face of a cube map reads back that face, colour and depth alike;
// the faces it does not draw into keep what they held.
TEST_F(CubeTargetTest, ReadBackIsTheFaceTheTargetDrawsInto) {
    // Faces are W x W, so a colour face holds count RGBA pixels of value 80 and a depth face holds
    // count floats of 0.0.
    const size_t count = static_cast<size_t>(W) * W;
    const std::vector<unsigned char> grey(count * 4, 80);
    const std::vector<float> nearest(count, 0.0f);
    driver->SetColor(1, 0, 0, 1);
    for (int face : {0, 2, 5}) {
        SCOPED_TRACE("face " + std::to_string(face));
        // All six faces are refilled on every pass, because the previous pass cleared one of them.
        for (int f = 0; f < 6; ++f) {
            cube->SetPixels(grey.data(), 0, 0, f);
            cubedepth->SetPixels(nearest.data(), 0, 0, f);
        }
        BufferPtr buffer(Buffer::Create(W, W, 1, true, 0));
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->SetColor(cube, 0, face));
        ASSERT_TRUE(buffer->SetDepth(cubedepth, face));
        // Clear with no argument cleared colour and depth both, as the red pixel and the 1.0 depth
        // show.
        buffer->Clear();
        context->Enable();
        EXPECT_EQ(test::PixelAt(test::ReadPixels(buffer.get()), W, W / 2, W / 2),
                  (std::vector<int>{255, 0, 0, 255}));
        std::vector<float> depths = Depths(buffer.get());
        EXPECT_EQ(depths[count / 2], 1.0f);
        // Another face, read from the cube itself, is untouched.
        const int other = (face + 1) % 6;
        std::vector<unsigned char> pixels(count * 4);
        cube->GetPixels(pixels.data(), 0, 0, other);
        EXPECT_EQ(pixels, grey);
        cubedepth->GetPixels(depths.data(), 0, 0, other);
        EXPECT_EQ(depths, nearest);
    }
    // Puts the colour back to transparent black, the colour that clears give when none has been
    // set.
    driver->SetColor(0, 0, 0, 0);
    EXPECT_NO_THROW(GraphicsDriver::CheckGLError());
}

// A window cleared blue and a camera that clears whatever target is current red: a frame
// rendered shows which target was current.
class CurrentTargetTest : public BufferTest {
protected:
    // The camera's clear colour is red. The window is cleared blue first, so red can only come
    // from a rendered frame.
    void SetUp() override {
        BufferTest::SetUp();
        world = World::Create();
        Camera* camera = driver->CreateCamera(nullptr);
        ASSERT_NE(camera, nullptr);
        camera->SetClearColor(1, 0, 0, 1);
        context->SetColor(0, 0, 1, 1);
        context->Clear();
    }

    // The window is made current before the world is released.
    void TearDown() override {
        context->Enable();
        world->Release();
    }

    test::InDataDir datadir;
    World* world = nullptr;
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, blank{0, 0, 0, 0};
};

// Attachments are set in the background context: the target current before stays current, and
// the frame rendered next goes to it, not into the buffer whose attachment changed.
TEST_F(CurrentTargetTest, ChangingAnAttachmentKeepsTheCurrentTarget) {
    struct Case {
        const char* name;
        bool windowcurrent;
        int format;  // of the texture given
        bool depth;  // given as the depth texture
        bool taken;
    };
    const Case cases[] = {
        {"colour, window current", true, Texture::RGBA, false, true},
        {"depth, window current", true, Texture::Depth, true, true},
        {"refused colour, window current", true, Texture::Depth, false, false},
        {"colour, buffer current", false, Texture::RGBA, false, true},
        {"depth, buffer current", false, Texture::Depth, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferPtr buffer(Buffer::Create(W, H, 1, true, 0));
        ASSERT_NE(buffer, nullptr);
        Texture* texture = Texture::Create(W, H, c.format, 0, 1, 0);
        ASSERT_NE(texture, nullptr);
        // On each pass the window is cleared blue; the buffer clear uses the driver's colour,
        // which the blank expectation below shows is transparent black.
        context->Enable();
        context->Clear();
        buffer->Clear();
        // The window context is itself a Buffer, so either one can be the target enabled here.
        Buffer* current = c.windowcurrent ? static_cast<Buffer*>(context) : buffer.get();
        current->Enable();
        EXPECT_EQ(c.depth ? buffer->SetDepth(texture, 0) : buffer->SetColor(texture, 0, 0),
                  c.taken);
        EXPECT_EQ(Buffer::GetCurrent(), current);
        // The frame goes to whichever target was current. With the window current the window turns
        // red and the buffer stays blank; with the buffer current the buffer turns red and the
        // window stays blue.
        world->Render();
        EXPECT_EQ(test::PixelAt(test::ReadPixels(context), Width, 5, 5),
                  c.windowcurrent ? red : blue);
        auto pixels = test::ReadPixels(buffer.get(), Buffer::ColorComponent);
        EXPECT_EQ(test::PixelAt(pixels, W, 5, 5), c.windowcurrent ? blank : red);
        texture->Release();
    }
}

TEST_F(BufferTest, DestructionReleasesItsTextures) {
    // Two colour textures plus depth. An extra reference is taken on colour 1, so releasing the
    // buffer frees only colour 0 and the depth texture (two textures) and leaves colour 1 at a
    // count of one.
    Buffer* buffer = Buffer::Create(W, H, 2, true, 0);
    ASSERT_NE(buffer, nullptr);
    Texture* kept = buffer->GetColorTexture(1);
    kept->AddRef();
    int textures = driver->CountTextures();
    buffer->Release();
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(driver->CountTextures(), textures - 2);
    kept->Release();
}

// A target let go of goes in the background context; the target that was current stays so, and
// the frame rendered next goes to it rather than to the hidden background window.
TEST_F(CurrentTargetTest, LettingGoOfATargetKeepsTheCurrentOne) {
    for (bool windowcurrent : {true, false}) {
        SCOPED_TRACE(windowcurrent ? "window current" : "buffer current");
        BufferPtr kept(Buffer::Create(W, H, 1, true, 0));
        ASSERT_NE(kept, nullptr);
        // A second target is made and then released while another target is current, to show that
        // the release does not change which target is current.
        Buffer* gone = Buffer::Create(W, H, 1, true, 0);
        ASSERT_NE(gone, nullptr);
        context->Enable();
        context->Clear();
        Buffer* current = windowcurrent ? static_cast<Buffer*>(context) : kept.get();
        current->Enable();
        gone->Release();
        EXPECT_EQ(Buffer::GetCurrent(), current);
        world->Render();
        auto pixels = windowcurrent ? test::ReadPixels(context)
                                    : test::ReadPixels(kept.get(), Buffer::ColorComponent);
        EXPECT_EQ(test::PixelAt(pixels, windowcurrent ? Width : W, 5, 5), red);
    }
}

// A script may let go of the driver it got from GraphicsDriver.GetCurrent while a render target
// it made lives: the target keeps the driver, clears and reads back, and the driver goes with it.
TEST_F(BufferTest, ATargetKeepsItsDriverWhenItsOwnerLetsGo) {
    // With the current driver cleared, GetCurrent hands back a different driver. The target made
    // next takes a reference on it.
    GraphicsDriver::SetCurrent(nullptr);
    GraphicsDriver* other = GraphicsDriver::GetCurrent();
    ASSERT_NE(other, nullptr);
    Buffer* target = Buffer::Create(W, H, 1, true, 0);
    ASSERT_NE(target, nullptr);
    // The target's reference is left.
    ASSERT_EQ(other->Release(), 1);
    other->SetColor(0, 1, 0, 1);
    // ErrorOf returns the text of any error raised by the call, so an empty string means the clear
    // worked on the driver that only the target holds.
    EXPECT_EQ(test::ErrorOf([&] { target->Clear(Buffer::ClearColor); }), "");
    EXPECT_EQ(test::PixelAt(test::ReadPixels(target, Buffer::ColorComponent), W, 5, 5),
              (std::vector<int>{0, 255, 0, 255}));
    // The fixture's driver is restored before the target and the other driver go, and the window
    // then has to clear red as usual.
    GraphicsDriver::SetCurrent(driver);
    target->Release();
    context->SetColor(1, 0, 0, 1);
    EXPECT_EQ(test::ErrorOf([&] { context->Clear(Buffer::ClearColor); }), "");
    EXPECT_EQ(test::PixelAt(test::ReadPixels(context), Width, 5, 5),
              (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(BufferTest, TooManyColourTexturesMakeNothing) {
    int textures = driver->CountTextures();
    // One colour texture more than the device allows gives no target, and leaves no textures
    // behind from the attempt.
    EXPECT_EQ(Buffer::Create(W, H, driver->GetMaxColorAttachments() + 1, true, 0), nullptr);
    EXPECT_EQ(driver->CountTextures(), textures);
}

TEST_F(BufferTest, TargetWithoutAttachmentsIsIncomplete) {
    test::PrintCapture capture;
    // With neither colour nor depth there is nothing to attach, and the failure is reported as
    // printed text that the capture catches.
    EXPECT_EQ(Buffer::Create(W, H, 0, false, 0), nullptr);
    EXPECT_TRUE(capture.Contains("Framebuffer incomplete"));
}

TEST_F(BufferTest, ReadsOnlyTheRequestedTexture) {
    BufferPtr buffer(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(buffer, nullptr);
    // Every pixel starts at 9. The target has no depth and only one colour texture, so none of the
    // components read here may write anything.
    std::vector<unsigned char> pixels(W * H * 4, 9);
    buffer->GetPixels(pixels.data(), Buffer::DepthComponent);
    buffer->GetPixels(pixels.data(), 3);
    buffer->GetPixels(pixels.data(), 10);
    buffer->GetPixels(pixels.data(), 0);
    EXPECT_EQ(pixels, std::vector<unsigned char>(W * H * 4, 9));
    // The component past the eighth colour texture is no texture, not the depth one.
    BufferPtr withdepth(Buffer::Create(W, H, 1, true, 0));
    ASSERT_NE(withdepth, nullptr);
    // One past the eight colour slots; with a depth texture present it must still read nothing.
    withdepth->GetPixels(pixels.data(), Buffer::ColorComponent + 8);
    EXPECT_EQ(pixels, std::vector<unsigned char>(W * H * 4, 9));
}

// Programs are shared between the window's context and the background one that draws into
// buffers; a colour set in one must still reach the program when the other draws.
TEST_F(BufferTest, DrawingColourReachesBuffersAfterTheWindowDrew) {
    test::InDataDir datadir;
    struct Case {
        const char* name;
        std::function<void(Context*)> draw;
    };
    const Case cases[] = {
        {"line", [](Context* target) { target->DrawLine(2, 5, 30, 5); }},
        {"point", [](Context* target) { target->Plot(2, 5); }},
        {"rectangle", [](Context* target) { target->DrawRect(2, 5, 8, 4); }},
    };
    // Each primitive is first drawn in red into one buffer, then in white in the window, then in
    // white into a new buffer. If the red colour stayed in the shared program, the final read
    // would show red at (2,5), the start point of every primitive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferPtr red(Buffer::Create(W, H, 1, false, 0));
        ASSERT_NE(red, nullptr);
        red->Enable();
        Context::GetCurrent()->SetColor(1, 0, 0, 1);
        c.draw(Context::GetCurrent());

        context->Enable();
        context->SetColor(1, 1, 1, 1);
        c.draw(context);

        BufferPtr white(Buffer::Create(W, H, 1, false, 0));
        ASSERT_NE(white, nullptr);
        white->Enable();
        Context::GetCurrent()->SetColor(1, 1, 1, 1);
        c.draw(Context::GetCurrent());
        auto pixels = test::ReadPixels(white.get(), Buffer::ColorComponent);
        test::SaveFrame(std::string("buffer-after-window-") + c.name, W, H, pixels);
        EXPECT_EQ(test::PixelAt(pixels, W, 2, 5), (std::vector<int>{255, 255, 255, 255}));
        context->Enable();
    }
}

TEST_F(BufferTest, UserUniformsReachBuffersAfterTheWindowSetThem) {
    test::InDataDir datadir;
    // Copies the stock primitive shader and renames its colour uniform to tint, both where it is
    // used and where it is declared (23 is the length of that declaration), so the colour can only
    // come from the value the test sets.
    std::string source = FileSystem::LoadText("./Shaders/Drawing/DrawPrimitive.shader");
    const std::string colour = "gl_FragColor = drawcolor;";
    const size_t at = source.find(colour);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, colour.size(), "gl_FragColor = tint;");
    source.replace(source.find("uniform vec4 drawcolor;"), 23, "uniform vec4 tint;");
    test::TempDir dir;
    Shader* tint = Shader::Load(dir.Write("tint.shader", source));
    ASSERT_NE(tint, nullptr);

    BufferPtr red(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(red, nullptr);
    red->Enable();
    Context::GetCurrent()->SetShader(tint);
    // Follows the same red, then window, then white order as the test above, but sets a user
    // uniform directly on the shader.
    tint->SetVec4("tint", Vec4(1, 0, 0, 1));
    Context::GetCurrent()->DrawLine(2, 5, 30, 5);

    context->Enable();
    tint->SetVec4("tint", Vec4(1, 1, 1, 1));
    context->DrawLine(2, 5, 30, 5);

    BufferPtr white(Buffer::Create(W, H, 1, false, 0));
    ASSERT_NE(white, nullptr);
    white->Enable();
    tint->SetVec4("tint", Vec4(1, 1, 1, 1));
    Context::GetCurrent()->DrawLine(2, 5, 30, 5);
    auto pixels = test::ReadPixels(white.get(), Buffer::ColorComponent);
    EXPECT_EQ(test::PixelAt(pixels, W, 2, 5), (std::vector<int>{255, 255, 255, 255}));
    // The background context's shader is cleared before the test lets go of its reference to tint.
    Context::GetCurrent()->SetShader(nullptr);
    context->Enable();
    tint->Release();
}

// A seeded run of textures made, filled, copied and released, and targets whose attachments are
// swapped, cleared and released while current, held after every step against a plain model of
// each texture's level pixels, each target's attachments and every reference count.
TEST_F(BufferTest, RandomTexturesAndTargetsKeepPixelsAttachmentsAndCounts) {
    // The model of one texture. Levels hold the expected bytes of each mipmap level, and bpp is
    // the byte count per pixel that the model uses to fill a cleared level.
    struct Tex {
        Texture* texture;
        int format, w, h, bpp;
        std::vector<std::vector<unsigned char>> levels;  // empty level: content undefined
    };
    // The model of one target. The colours array is indexed by slot, with null for an empty slot.
    struct Target {
        Buffer* buffer;
        std::array<Texture*, Buffer::MaxColorTextures> colours{};
        Texture* depth = nullptr;
    };
    // The driver's texture memory at the start must come back once every seed has released all it
    // made.
    const int64_t memory = driver->texturememory;
    const int formats[] = {Texture::RGBA, Texture::RGB, Texture::Alpha, Texture::Intensity,
                           Texture::Depth};
    int compared = 0, swapped = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // pick(n) gives 0 to n-1 from the seeded generator, and any returns a reference to a
        // random element of a vector or array.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto any = [&](auto& items) -> auto& {
            return items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
        };
        std::vector<Tex> textures;  // the test's own reference to each
        std::vector<Target> targets;
        std::map<Texture*, int> refs;  // every live texture and its expected count
        // What each unit holds. Uploads and reads borrow unit 0 and give it back to what it held.
        std::array<Texture*, Texture::MaxUnits> bound{};
        for (int u = 0; u < Texture::MaxUnits; ++u)
            bound[static_cast<size_t>(u)] = Texture::GetBound(u);
        auto borrow = [&](Texture* t) {
            if (!bound[0]) bound[0] = t;
        };
        auto model = [&](Texture* t) -> Tex* {
            for (Tex& tex : textures)
                if (tex.texture == t) return &tex;
            return nullptr;
        };
        // Drops one expected reference. At zero the texture is gone, so it leaves the count map
        // and every unit that held it is set to empty.
        auto forget = [&](Texture* t) {
            if (!t || --refs[t] > 0) return;
            refs.erase(t);
            std::replace(bound.begin(), bound.end(), t, static_cast<Texture*>(nullptr));
        };
        auto sizeOf = [](Texture* t) { return std::pair(t->GetWidth(0), t->GetHeight(0)); };
        // After every step: no GL error, every reference count as expected, every unit holding
        // what the model says, and each target's count, slots, depth texture and size as expected.
        // The size comes from the depth texture when there is one, otherwise from colour 0.
        auto check = [&](int step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            for (auto& [t, count] : refs) ASSERT_EQ(t->GetRefCount(), count);
            for (int u = 0; u < Texture::MaxUnits; ++u)
                ASSERT_EQ(Texture::GetBound(u), bound[static_cast<size_t>(u)]) << "unit " << u;
            for (Target& target : targets) {
                int counted = 0;
                while (counted < Buffer::MaxColorTextures && target.colours[counted]) ++counted;
                ASSERT_EQ(target.buffer->CountColorTextures(), counted);
                for (int i = 0; i < Buffer::MaxColorTextures; ++i)
                    ASSERT_EQ(target.buffer->GetColorTexture(i), target.colours[i]);
                ASSERT_EQ(target.buffer->GetDepthTexture(), target.depth);
                Texture* sizer = target.depth ? target.depth : target.colours[0];
                ASSERT_NE(sizer, nullptr);
                ASSERT_EQ(target.buffer->GetWidth(), sizer->GetWidth(0));
                ASSERT_EQ(target.buffer->GetHeight(), sizer->GetHeight(0));
            }
        };
        for (int step = 0; step < 1500; ++step) {
            // Picks one of 14 operations. An operation whose target condition fails (5 to 9 and 11
            // with no target, or 5 with four targets) drops through to the last branch, which
            // enables the window.
            int op = pick(14);
            if (op == 0 || textures.size() < 2) {
                int format = formats[pick(5)];
                int w = 1 + pick(40), h = 1 + pick(40);
                // Half the time the texture is square with sides of 8, 16 or 32; otherwise each
                // side runs from 1 to 40.
                if (pick(2)) w = h = 8 << pick(3);
                bool mips = format != Texture::Depth && pick(2);
                Texture* t = Texture::Create(w, h, format, mips ? Texture::Mipmaps : 0);
                ASSERT_NE(t, nullptr);
                // Depth counts as 4 bytes a pixel, one float per pixel, the same size Depths reads
                // into.
                int bpp = format == Texture::RGBA || format == Texture::Depth ? 4
                          : format == Texture::RGB                            ? 3
                                                                              : 1;
                textures.push_back({t, format, w, h, bpp, {}});
                textures.back().levels.resize(static_cast<size_t>(t->CountMipmaps()));
                refs[t] = 1;
                bound[0] = t;
            } else if (op <= 2) {
                Tex& tex = any(textures);
                // Depth textures are never filled with random bytes; continue also skips the check
                // for this step.
                if (tex.format == Texture::Depth) continue;
                int level = pick(static_cast<int>(tex.levels.size()));
                std::vector<unsigned char> data(
                    static_cast<size_t>(tex.texture->GetMipmapSize(level)));
                for (auto& b : data) b = static_cast<unsigned char>(random());
                tex.texture->SetPixels(data.data(), level);
                borrow(tex.texture);
                tex.levels[static_cast<size_t>(level)] = data;
            } else if (op == 3) {
                Tex& tex = any(textures);
                // The copy starts with the same modelled levels as its source, its own count of
                // one, and a place on unit 0.
                Texture* copy = static_cast<Texture*>(tex.texture->Copy());
                ASSERT_NE(copy, nullptr);
                textures.push_back(tex);
                textures.back().texture = copy;
                refs[copy] = 1;
                bound[0] = copy;
            } else if (op == 4) {
                size_t i = static_cast<size_t>(pick(static_cast<int>(textures.size())));
                Texture* t = textures[i].texture;
                textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(i));
                // Releases the test's reference. A texture that a target still holds stays alive,
                // and forget brings its count down to the target's one.
                t->Release();
                forget(t);
            } else if (op == 5 && targets.size() < 4) {
                int w = 1 + pick(40), h = 1 + pick(40);
                int colours = pick(3);
                // Depth is forced when there are no colour textures, since a target with no
                // attachments cannot be made.
                bool depth = colours == 0 || pick(2);
                Buffer* buffer = Buffer::Create(w, h, colours, depth, 0);
                ASSERT_NE(buffer, nullptr);
                Target target{buffer};
                for (int i = 0; i < colours; ++i) {
                    target.colours[static_cast<size_t>(i)] = buffer->GetColorTexture(i);
                    // A target's fresh textures carry only the target's reference; the last one
                    // made ends up on unit 0.
                    refs[buffer->GetColorTexture(i)] = 1;
                    bound[0] = buffer->GetColorTexture(i);
                }
                target.depth = buffer->GetDepthTexture();
                if (target.depth) {
                    refs[target.depth] = 1;
                    bound[0] = target.depth;
                }
                targets.push_back(target);
            } else if ((op == 6 || op == 7) && !targets.empty()) {
                Target& target = any(targets);
                // One offer in four is null, which removes whatever the slot holds.
                Texture* t = pick(4) == 0 ? nullptr : any(textures).texture;
                // A texture must match every attachment it does not replace.
                auto fits = [&](Texture* replaced) {
                    auto same = [&](Texture* other) {
                        return !t || !other || other == replaced || sizeOf(t) == sizeOf(other);
                    };
                    return std::all_of(target.colours.begin(), target.colours.end(), same) &&
                           same(target.depth);
                };
                Texture** slot;
                bool result;
                bool sized;
                if (op == 6) {
                    // The index runs from -1 to 8, so both ends fall outside the eight slots;
                    // those offers must fail and change nothing.
                    int index = pick(10) - 1;
                    result = target.buffer->SetColor(t, index, 0);
                    if (index < 0 || index >= Buffer::MaxColorTextures) {
                        ASSERT_FALSE(result);
                        continue;
                    }
                    // Removing colour 0 from a target without depth would leave it with no
                    // attachment.
                    if (index == 0 && !t && !target.depth) {
                        ASSERT_FALSE(result);
                    }
                    slot = &target.colours[static_cast<size_t>(index)];
                    sized = fits(*slot);
                    // An RGBA texture of the target's size always attaches as colour.
                    if (t && sized && t->GetFormat() == Texture::RGBA) {
                        ASSERT_TRUE(result);
                    }
                } else {
                    result = target.buffer->SetDepth(t, 0);
                    // Likewise, removing depth when there is no colour 0.
                    if (!t && !target.colours[0]) {
                        ASSERT_FALSE(result);
                    }
                    slot = &target.depth;
                    sized = fits(*slot);
                    if (t && sized && t->GetFormat() == Texture::Depth) {
                        ASSERT_TRUE(result);
                    }
                }
                if (!sized) {
                    ASSERT_FALSE(result);
                }
                if (result) {
                    ++swapped;
                    // The new reference is counted before the old one is forgotten, so putting the
                    // same texture back into its own slot never takes its count to zero.
                    if (t) ++refs[t];
                    forget(*slot);
                    *slot = t;
                }
            } else if (op == 8 && !targets.empty()) {
                size_t i = static_cast<size_t>(pick(static_cast<int>(targets.size())));
                Target target = targets[i];
                targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(i));
                // Half the time the target is current when released. The current target must then
                // move elsewhere, and forget drops the target's reference on each of its textures.
                if (pick(2)) target.buffer->Enable();
                target.buffer->Release();
                ASSERT_NE(Buffer::GetCurrent(), target.buffer);
                for (Texture* t : target.colours) forget(t);
                forget(target.depth);
            } else if (op == 9 && !targets.empty()) {
                Target& target = any(targets);
                if (pick(2)) target.buffer->Enable();
                if (pick(2)) context->Enable();
                Buffer* current = Buffer::GetCurrent();
                // Red and green are each 0 or 1, and blue is always 1. For r=1, g=0 the pixel is
                // {255,0,255,255}, and an RGB texture takes its first three bytes.
                float r = static_cast<float>(pick(2)), g = static_cast<float>(pick(2));
                driver->SetColor(r, g, 1, 1);
                target.buffer->Clear(Buffer::ClearColor | Buffer::ClearDepth);
                ASSERT_EQ(Buffer::GetCurrent(), current);
                // A depth texture's level 0 becomes w*h floats of 1.0, kept as bytes to match the
                // read-back.
                if (Tex* tex = target.depth ? model(target.depth) : nullptr) {
                    std::vector<float> far(static_cast<size_t>(tex->w * tex->h), 1.0f);
                    auto* bytes = reinterpret_cast<const unsigned char*>(far.data());
                    tex->levels[0].assign(bytes, bytes + far.size() * sizeof(float));
                }
                // Only the draw buffer, colour 0, is cleared.
                if (Tex* tex = target.colours[0] ? model(target.colours[0]) : nullptr) {
                    const unsigned char pixel[] = {static_cast<unsigned char>(r * 255),
                                                   static_cast<unsigned char>(g * 255), 255, 255};
                    // The level is emptied first, so for Alpha and Intensity it stays empty, which
                    // means undefined. Only level 0 changes; higher mip levels keep their model.
                    tex->levels[0].clear();
                    // What a one-channel texture keeps of a colour is the device's choice.
                    bool rgb = tex->format == Texture::RGBA || tex->format == Texture::RGB;
                    for (int p = 0; rgb && p < tex->w * tex->h; ++p)
                        tex->levels[0].insert(tex->levels[0].end(), pixel, pixel + tex->bpp);
                }
            } else if (op == 10) {
                Tex& tex = any(textures);
                // Every level with defined content is read back and compared byte for byte; the
                // read borrows unit 0.
                for (size_t level = 0; level < tex.levels.size(); ++level) {
                    if (tex.levels[level].empty()) continue;
                    std::vector<unsigned char> back(tex.levels[level].size());
                    tex.texture->GetPixels(back.data(), static_cast<int>(level));
                    borrow(tex.texture);
                    ++compared;
                    ASSERT_EQ(back, tex.levels[level])
                        << "level " << level << " " << tex.w << "x" << tex.h << " format "
                        << tex.format << " step " << step;
                }
            } else if (op == 11 && !targets.empty()) {
                // A component names one attachment; any other reads nothing.
                Target& target = any(targets);
                // The component runs from -1 to 10. The ternary maps it to the attachment it
                // names, or to null for anything else.
                int component = pick(12) - 1;
                Texture* t = component == Buffer::DepthComponent ? target.depth
                             : component >= Buffer::ColorComponent &&
                                     component < Buffer::ColorComponent + Buffer::MaxColorTextures
                                 ? target.colours[static_cast<size_t>(component - 2)]
                                 : nullptr;
                // Sides never exceed 40, so 40*40*4 bytes covers any level 0 at up to 4 bytes a
                // pixel. The 0xA5 bytes after the named attachment's level 0 size, or after byte 0
                // when nothing is named, must stay as they were.
                std::vector<unsigned char> back(40 * 40 * 4 + 16, 0xA5);
                target.buffer->GetPixels(back.data(), component);
                if (t) borrow(t);
                size_t bytes = t ? static_cast<size_t>(t->GetMipmapSize(0)) : 0;
                ASSERT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(bytes),
                                        back.end(), [](unsigned char b) { return b == 0xA5; }));
                Tex* tex = t ? model(t) : nullptr;
                if (tex && !tex->levels[0].empty()) {
                    ++compared;
                    back.resize(bytes);
                    ASSERT_EQ(back, tex->levels[0]);
                }
            } else if (op == 12) {
                // Binding to a random unit changes only the model of that unit.
                int unit = pick(Texture::MaxUnits);
                Texture* t = any(textures).texture;
                t->Bind(unit);
                bound[static_cast<size_t>(unit)] = t;
            } else {
                context->Enable();
            }
            check(step);
        }
        // Releases this seed's targets and the test's own references, leaving nothing for the
        // memory check at the end.
        for (Target& target : targets) target.buffer->Release();
        for (Tex& tex : textures) tex.texture->Release();
        context->Enable();
    }
    EXPECT_EQ(driver->texturememory, memory);
    // The run must have reached the checks it is for.
    EXPECT_GT(compared, 100);
    EXPECT_GT(swapped, 50);
}

}  // namespace
}  // namespace engine
