// Textures on the device: creation rules, level arithmetic, binding table, memory counts.

#include "GLTest.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Texture.h"

#include <GL/glew.h>

#include <vector>

namespace engine {
namespace {

using test::PrintCapture;

// The fixture adds nothing of its own; each test uses the GLTest base and its driver member.
class TextureTest : public test::GLTest {};

// Reads the texture name bound to the given binding on a unit straight from GL, not from the
// engine's table, and always leaves unit 0 active afterwards, whatever unit was active before.
GLint BoundOnUnit(int unit, GLenum binding = GL_TEXTURE_BINDING_2D) {
    GLint name = 0;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(binding, &name);
    glActiveTexture(GL_TEXTURE0);
    return name;
}

// A zero width, a negative height and zero frames (the fifth argument) each make Create return
// null.
TEST_F(TextureTest, CreateRefusesEmptySizesAndFrames) {
    EXPECT_EQ(Texture::Create(0, 64), nullptr);
    EXPECT_EQ(Texture::Create(64, -1), nullptr);
    EXPECT_EQ(Texture::Create(64, 64, 1, 0, 0), nullptr);
}

// Each row gives the format, flags and samples passed to Create with one frame, and whether a
// texture should come back.
TEST_F(TextureTest, InitializeRules) {
    const struct {
        int format, flags, samples;
        bool made;
    } cases[] = {
        {Texture::RGBA, Texture::Mipmaps, 4, false},  // multisampled textures have no chain
        {Texture::RGB, 0, 4, false},                  // nor three channels
        {Texture::RGBA, 0, 4, true},
        {2, 0, 4, false},  // accepted numbers without a device form are refused, not fatal
        {17, 0, 4, false},
        {9, 0, 0, false},
        {Texture::BGR, 0, 0, true},
        {Texture::Depth, 0, 0, true},
        {Texture::DXT5, Texture::Mipmaps, 0, true},
    };
    for (const auto& c : cases) {
        Texture* texture = Texture::Create(16, 16, c.format, c.flags, 1, c.samples);
        EXPECT_EQ(texture != nullptr, c.made) << c.format << " " << c.samples;
        if (texture) texture->Release();
    }
    // The limit is read from the device at run time, so the boundary cases follow the hardware the
    // test runs on.
    int limit = GraphicsDriver::GetGLInteger(GL_MAX_TEXTURE_SIZE);
    EXPECT_EQ(Texture::Create(limit + 1, 4), nullptr);
    EXPECT_EQ(Texture::Create(4, limit + 1), nullptr);
    // The device's own largest size is allowed on either side.
    for (Texture* edge : {Texture::Create(limit, 1), Texture::Create(1, limit)}) {
        EXPECT_NE(edge, nullptr);
        if (edge) edge->Release();
    }
    // The device texture itself refuses no frames, not only Create.
    Texture* texture = driver->CreateTexture();
    // Frames and samples are both zero in this call.
    EXPECT_FALSE(texture->Initialize(16, 16, Texture::RGBA, 0, 0, 0));
    texture->Release();
}

TEST_F(TextureTest, LevelArithmetic) {
    Texture* texture = Texture::Create(640, 480, Texture::RGBA, Texture::Mipmaps);
    ASSERT_NE(texture, nullptr);
    // A chain has floor(log2 of the larger side) plus one levels: 640 gives 9 + 1 = 10.
    EXPECT_EQ(texture->CountMipmaps(), 10);
    EXPECT_EQ(texture->GetWidth(9), 1);
    // Each level halves a side but never goes below 1: 480 >> 9 is 0, and the height is reported
    // as 1.
    EXPECT_EQ(texture->GetHeight(9), 1);
    EXPECT_EQ(texture->GetWidth(1), 320);
    EXPECT_EQ(texture->GetDepth(3), 1);
    texture->Release();
    Texture* wide = Texture::Create(256, 64, Texture::RGB, Texture::Mipmaps);
    // 256 gives 8 + 1 = 9 levels, and at level 7 the height 64 >> 7 would be 0 and is held at 1.
    EXPECT_EQ(wide->CountMipmaps(), 9);
    EXPECT_EQ(wide->GetHeight(7), 1);
    wide->Release();
    // The taller side sets the chain just as the wider one does.
    Texture* tall = Texture::Create(64, 256, Texture::RGB, Texture::Mipmaps);
    EXPECT_EQ(tall->CountMipmaps(), 9);
    // Width 64 >> 6 and height 256 >> 8 each reach 1, at different levels of the same chain.
    EXPECT_EQ(tall->GetWidth(6), 1);
    EXPECT_EQ(tall->GetHeight(8), 1);
    tall->Release();
    Texture* odd = Texture::Create(5, 3, Texture::Alpha);
    // Without the Mipmaps flag only level 0 exists, yet GetWidth still returns a halved size for
    // level 1: 5 >> 1 = 2.
    EXPECT_EQ(odd->CountMipmaps(), 1);
    EXPECT_EQ(odd->GetWidth(1), 2);
    // Level size is width times height times bytes per pixel: 5 * 3 * 1 for the one-byte Alpha
    // format.
    EXPECT_EQ(odd->GetMipmapSize(0), 15);
    odd->Release();
}

TEST_F(TextureTest, AllocationCountsDeviceMemoryUntilRelease) {
    int before = driver->GetTextureMemory();
    Texture* texture = Texture::Create(64, 64, Texture::RGBA, Texture::Mipmaps);
    ASSERT_NE(texture, nullptr);
    // The sum of every RGBA level of a 64-square chain: 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 =
    // 21844 bytes.
    EXPECT_EQ(driver->GetTextureMemory() - before, 21844);
    Texture* cube = driver->CreateTexture();
    // The target is set before Initialize, and the count below shows that storage is then made for
    // six faces.
    cube->target = Texture::Cubemap;
    ASSERT_TRUE(cube->Initialize(8, 8, Texture::RGB, 0, 1, 0));
    // Each RGB face is 8 * 8 * 3 = 192 bytes, counted six times.
    EXPECT_EQ(driver->GetTextureMemory() - before, 21844 + 6 * 192);
    // A reset texture holds no storage any more; a reload counts its levels afresh.
    texture->Reset();
    // Reset takes away the chain's 21844 bytes, and only the cube's faces stay counted.
    EXPECT_EQ(driver->GetTextureMemory() - before, 6 * 192);
    texture->Release();
    cube->Release();
    // After both releases the count is back at its starting value.
    EXPECT_EQ(driver->GetTextureMemory(), before);
}

TEST_F(TextureTest, ACubeMapBeyondTheDeviceLimitGetsNoStorage) {
    int before = driver->GetTextureMemory();
    int limit = GraphicsDriver::GetGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    Texture* cube = driver->CreateTexture();
    cube->target = Texture::Cubemap;
    // The width is twice the cube limit, yet Initialize still reports success; the memory count
    // shows that no storage was taken.
    EXPECT_TRUE(cube->Initialize(limit * 2, 4, Texture::RGBA, 0, 1, 0));
    EXPECT_EQ(driver->GetTextureMemory(), before);
    cube->Release();
}

TEST_F(TextureTest, CountTexturesFollowsCreationAndRelease) {
    // The counts are taken against a baseline, so textures that already exist do not matter.
    int before = driver->CountTextures();
    Texture* a = Texture::Create(4, 4);
    Texture* b = Texture::Create(4, 4);
    Texture* c = Texture::Create(4, 4);
    // Releasing the middle one of three leaves exactly two more than the baseline.
    b->Release();
    EXPECT_EQ(driver->CountTextures(), before + 2);
    a->Release();
    c->Release();
}

TEST_F(TextureTest, BindingKeepsOneTexturePerUnit) {
    Texture* a = Texture::Create(4, 4);
    Texture* b = Texture::Create(4, 4);
    // Bind records the unit on the texture and in the per-unit table that GetBound reads.
    a->Bind(3);
    EXPECT_EQ(a->unit, 3);
    EXPECT_EQ(Texture::GetBound(3), a);
    // A second texture bound to the same unit evicts the first, whose unit goes back to -1.
    b->Bind(3);
    EXPECT_EQ(a->unit, -1);
    EXPECT_EQ(b->unit, 3);
    EXPECT_EQ(Texture::GetBound(3), b);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Bind leaves unit 0 active, so later GL calls that assume the default unit still reach it.
    EXPECT_EQ(active, GL_TEXTURE0);
    b->Release();
    // Releasing a bound texture clears its slot in the table.
    EXPECT_EQ(Texture::GetBound(3), nullptr);
    a->Release();
}

// The minifying and magnifying filters and the two wrap modes of the 2D texture on a unit.
std::vector<GLint> ParametersOnUnit(int unit) {
    // Selects the unit to read its parameters and always restores unit 0 afterwards.
    glActiveTexture(GL_TEXTURE0 + unit);
    std::vector<GLint> values;
    for (GLenum name :
         {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        values.push_back(value);
    }
    glActiveTexture(GL_TEXTURE0);
    return values;
}

TEST_F(TextureTest, BindAppliesFilterAndWrap) {
    Texture* texture = Texture::Create(4, 4, Texture::RGBA, Texture::Mipmaps);
    texture->SetFilter(Texture::Smooth);
    texture->SetClampMode(true, false, true);
    texture->Bind(2);
    // Smooth with a chain gives trilinear minifying and linear magnifying, and SetClampMode(true,
    // false, true) clamps S and repeats T.
    EXPECT_EQ(ParametersOnUnit(2), (std::vector<GLint>{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
                                                       GL_CLAMP_TO_EDGE, GL_REPEAT}));
    GLint value = 0;
    // A bound 2D texture takes a new filter at once, with the nearest-level mipmap rule.
    texture->SetFilter(Texture::Smooth);
    // Unit 2 is selected again before the query, since glGetTexParameteriv reads whichever unit is
    // active.
    glActiveTexture(GL_TEXTURE2);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_NEAREST);
    // Pixel drops both linear filtering and mipmap selection, so minifying becomes GL_NEAREST.
    texture->SetFilter(Texture::Pixel);
    glActiveTexture(GL_TEXTURE2);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    // Unit 0 is a unit like any other.
    texture->Bind(0);
    texture->SetFilter(Texture::Smooth);
    // This query reads unit 0 without selecting it first.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    texture->Release();

    // A multisampled texture is bound with the parameters the device gave it.
    Texture* multisampled = Texture::Create(4, 4, Texture::RGBA, 0, 1, 4);
    ASSERT_NE(multisampled, nullptr);
    multisampled->SetClampMode(true, true, true);
    multisampled->Bind(2);
    EXPECT_EQ(Texture::GetBound(2), multisampled);
    // These are GL's initial parameter values; the clamp set above does not show in them.
    EXPECT_EQ(ParametersOnUnit(2),
              (std::vector<GLint>{GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT}));
    multisampled->Release();
}

TEST_F(TextureTest, UploadsRestoreWhatUnitZeroHeld) {
    Texture* held = Texture::Create(4, 4);
    Texture* other = Texture::Create(4, 4);
    held->Bind(0);
    // GL's own name for unit 0's texture is taken before any upload, so the check compares against
    // raw device state.
    GLint heldname = BoundOnUnit(0);
    std::vector<unsigned char> pixels(64, 9);
    // Uploading to an unbound texture must leave unit 0 holding its earlier texture, both in GL
    // and in the engine's table.
    other->SetPixels(pixels.data());
    EXPECT_EQ(BoundOnUnit(0), heldname);
    EXPECT_EQ(Texture::GetBound(0), held);
    // Uploading to the texture already on unit 0 keeps it recorded there.
    held->SetPixels(pixels.data());
    EXPECT_EQ(Texture::GetBound(0), held);
    other->Release();
    held->Release();
}

TEST_F(TextureTest, ReadingBackBlueFirstFormatsIsMisuse) {
    Texture* texture = Texture::Create(4, 4, Texture::BGR);
    std::vector<unsigned char> pixels(48);
    // Uploading BGR works, but reading it back in that format raises this engine error.
    EXPECT_ENGINE_ERROR(texture->GetPixels(pixels.data()), "Unknown pixel format.");
    texture->Release();
}

TEST_F(TextureTest, ACubeFacePastTheSixIsMisuseAndTouchesNoFace) {
    Texture* cube = driver->CreateTexture();
    cube->target = Texture::Cubemap;
    ASSERT_TRUE(cube->Initialize(2, 2, Texture::RGBA, 0, 1, 0));
    for (int face = 0; face < 6; ++face) {
        // Each face gets its own fill value (1, 11, 21 up to 51), so a write that landed on the
        // wrong face would show in the read-back.
        std::vector<unsigned char> pixels(16, static_cast<unsigned char>(10 * face + 1));
        cube->SetPixels(pixels.data(), 0, 0, face);
    }
    std::vector<unsigned char> other(16, 99);
    // Faces below 0 and from 6 upward are refused with the same message, for both reads and
    // writes.
    for (int face : {-1, 6, 7}) {
        EXPECT_ENGINE_ERROR(cube->SetPixels(other.data(), 0, 0, face), "Texture face out of range.");
        EXPECT_ENGINE_ERROR(cube->GetPixels(other.data(), 0, 0, face), "Texture face out of range.");
    }
    // Faces 0 and 5, the two ends of the valid range, still hold 1 and 51 after the refused calls.
    for (int face : {0, 5}) {
        std::vector<unsigned char> read(16);
        cube->GetPixels(read.data(), 0, 0, face);
        EXPECT_EQ(read, std::vector<unsigned char>(16, static_cast<unsigned char>(10 * face + 1)))
            << face;
    }
    cube->Release();
}

TEST_F(TextureTest, UploadedPixelsReadBackPerFormat) {
    const struct {
        int format;
        int bytes;
    } cases[] = {{Texture::RGBA, 4}, {Texture::RGB, 3}, {Texture::Alpha, 1},
                 {Texture::Intensity, 1}};
    for (const auto& c : cases) {
        Texture* texture = Texture::Create(3, 2, c.format);
        // Six pixels (3 by 2) times the format's bytes per pixel.
        std::vector<unsigned char> pixels(size_t(6 * c.bytes));
        // The values wrap through unsigned char, so each position gets its own byte.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(40 * i + 3);
        texture->SetPixels(pixels.data());
        std::vector<unsigned char> back(pixels.size());
        texture->GetPixels(back.data());
        EXPECT_EQ(back, pixels) << c.format;
        texture->Release();
    }
    // BGR data lands in RGB order on the device.
    Texture* bgr = Texture::Create(1, 1, Texture::BGR);
    const unsigned char blue[3] = {255, 0, 0};
    bgr->SetPixels(blue);
    // With the recorded format switched to RGB, GetPixels reads what the device stored instead of
    // refusing BGR.
    bgr->format = Texture::RGB;
    unsigned char back[3] = {};
    bgr->GetPixels(back);
    EXPECT_EQ(back[0], 0);
    // The blue byte that was given first comes back last.
    EXPECT_EQ(back[2], 255);
    bgr->Release();
    // One byte a pixel either way, but kept apart on the device: read as RGBA, an intensity
    // (luminance) byte comes back as red with full alpha, an alpha byte as the alpha of black.
    const struct {
        int format;
        std::vector<int> rgba;
    } samples[] = {{Texture::Intensity, {200, 0, 0, 255}}, {Texture::Alpha, {0, 0, 0, 200}}};
    for (const auto& c : samples) {
        Texture* texture = Texture::Create(1, 1, c.format);
        const unsigned char value = 200;
        texture->SetPixels(&value);
        // Bind leaves unit 0 active with this texture on it, so the raw glGetTexImage below reads
        // it.
        texture->Bind(0);
        unsigned char rgba[4] = {};
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(std::vector<int>(rgba, rgba + 4), c.rgba) << c.format;
        texture->Release();
    }
}

TEST_F(TextureTest, BuildMipmapsFillsEveryLevelFromTheOneAbove) {
    Texture* texture = Texture::Create(4, 2, Texture::RGBA);
    // 4 * 2 RGBA pixels take 32 bytes.
    Bank* pixels = Bank::Create(32);
    for (int i = 0; i < 8; ++i) {
        // Green is 0 in the first four pixels and 200 in the last four; red counts up by 10 per
        // pixel.
        unsigned char value = static_cast<unsigned char>(i < 4 ? 0 : 200);
        pixels->PokeByte(i * 4, static_cast<unsigned char>(i * 10));
        pixels->PokeByte(i * 4 + 1, value);
        pixels->PokeByte(i * 4 + 2, 50);
        pixels->PokeByte(i * 4 + 3, 255);
    }
    ASSERT_TRUE(texture->BuildMipmaps(pixels));
    // From a width of 4 the chain has 2 + 1 = 3 levels (4x2, 2x1, 1x1), and BuildMipmaps also sets
    // the filter to Smooth.
    EXPECT_EQ(texture->CountMipmaps(), 3);
    EXPECT_EQ(texture->GetFilter(), Texture::Smooth);
    std::vector<unsigned char> level1(8);
    // Level 1 is 2x1, which is 8 bytes of RGBA; its first pixel averages the block made of pixels
    // 0, 1, 4 and 5.
    texture->GetPixels(level1.data(), 1);
    // (0 + 10 + 40 + 50) / 4, (0 + 0 + 200 + 200) / 4.
    EXPECT_EQ(std::vector<unsigned char>(level1.begin(), level1.begin() + 4),
              (std::vector<unsigned char>{25, 100, 50, 255}));
    pixels->Release();
    texture->Release();

    Texture* npot = Texture::Create(6, 4, Texture::RGBA);
    Bank* some = Bank::Create(96);
    // A width of 6 is not a power of two, and BuildMipmaps returns false even with a full 6 * 4 *
    // 4 = 96 byte bank.
    EXPECT_FALSE(npot->BuildMipmaps(some));
    some->Release();
    npot->Release();
}

TEST_F(TextureTest, CopyKeepsPixelsAndFilterButNotClamps) {
    Texture* texture = Texture::Create(2, 2, Texture::RGBA, Texture::Mipmaps);
    std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    texture->SetPixels(pixels.data());
    texture->SetFilter(Texture::Smooth);
    texture->SetClampMode(true, true, true);
    int count = driver->CountTextures();
    auto* copy = static_cast<Texture*>(texture->Copy());
    // Copy makes a new device texture, so the count rises by one.
    EXPECT_EQ(driver->CountTextures(), count + 1);
    EXPECT_EQ(copy->GetFilter(), Texture::Smooth);
    // The clamp set on the source is not carried over, and the copy reports no clamp on S.
    EXPECT_FALSE(copy->GetClampMode(0));
    // A 2x2 texture with Mipmaps has two levels, 2x2 and 1x1, and the copy keeps both.
    EXPECT_EQ(copy->CountMipmaps(), 2);
    std::vector<unsigned char> back(16);
    copy->GetPixels(back.data());
    EXPECT_EQ(back, pixels);
    copy->Release();
    texture->Release();
}

}  // namespace
}  // namespace engine
