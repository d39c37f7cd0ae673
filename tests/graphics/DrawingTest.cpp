#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DataDir.h"
#include "GLTest.h"
#include "core/Bank.h"
#include "core/FileSystem.h"
#include "graphics/Buffer.h"
#include "graphics/Character.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

namespace engine {
namespace {

constexpr int W = test::GLTest::Width;
constexpr int H = test::GLTest::Height;

// A read-back frame, indexed the way 2D drawing counts: (0, 0) is the top-left pixel.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    bool Lit(int x, int y) const {
        const unsigned char* p = At(x, y);
        return p[0] > 127 || p[1] > 127 || p[2] > 127;
    }
};

enum class Target { Context, Buffer };

std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
    return info.param == Target::Context ? "Context" : "Buffer";
}

// Every 2D test runs on a window's context and on a framebuffer of the same size.
class DrawingTest : public test::GLTest, public ::testing::WithParamInterface<Target> {
protected:
    void SetUp() override {
        test::GLTest::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == Target::Buffer) {
            framebuffer = Buffer::Create(W, H, 1, false, 0);
            if (!framebuffer) GTEST_SKIP() << "the driver makes no framebuffer render targets";
            framebuffer->Enable();
        }
        Reset2D();
        Clear(0, 0, 0);
    }

    void TearDown() override {
        Reset2D();
        if (framebuffer) framebuffer->Release();
        if (context) context->Enable();
    }

    void Reset2D() {
        if (!context) return;
        context->SetTranslation(0, 0);
        context->SetRotation(0);
        context->SetScale(1, 1);
        context->SetBlendMode(Blend::Solid);
        Color(1, 1, 1, 1);
    }

    Buffer* Current() { return framebuffer ? framebuffer : static_cast<Buffer*>(context); }

    // Shaders take the drawing colour of the current context, which for a framebuffer is the
    // driver's background context.
    void Color(float r, float g, float b, float a = 1) {
        Context::GetCurrent()->SetColor(r, g, b, a);
    }

    void Clear(float r, float g, float b, float a = 1) {
        if (framebuffer) {
            driver->SetColor(r, g, b, a);
            framebuffer->Clear(Buffer::ClearColor);
            driver->SetColor(0, 0, 0, 0);
        } else {
            context->SetColor(r, g, b, a);
            context->Clear(Buffer::ClearColor);
            context->SetColor(1, 1, 1, 1);
        }
    }

    Frame Read(const std::string& name = "") {
        Frame frame{W, H, test::ReadPixels(Current(), Buffer::ColorComponent)};
        if (!name.empty()) {
            std::string full = name + (framebuffer ? "-buffer" : "-context");
            test::SaveFrame(full, W, H, frame.rgba);
        }
        return frame;
    }

    // Every pixel whose centre lies at least half a pixel inside the region is lit, every one
    // at least half a pixel outside it is dark; the pixels on its edges may go either way.
    void ExpectRegion(const Frame& frame, const std::function<float(float, float)>& distance) {
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                float d = distance(x + 0.5f, y + 0.5f);
                if (d <= -0.5f) {
                    ASSERT_TRUE(frame.Lit(x, y)) << "pixel (" << x << ", " << y << ") dark";
                } else if (d >= 0.5f) {
                    ASSERT_FALSE(frame.Lit(x, y)) << "pixel (" << x << ", " << y << ") lit";
                }
            }
        }
    }

    // Signed distance to the axis-aligned box of pixels x0..x1, y0..y1 (inclusive).
    static std::function<float(float, float)> Box(int x0, int y0, int x1, int y1) {
        return [=](float px, float py) {
            float dx = std::max(x0 - px, px - (x1 + 1));
            float dy = std::max(y0 - py, py - (y1 + 1));
            return std::max(dx, dy);
        };
    }

    // Drawn with added light at 0.6: the expected pixels once (153), no others.
    static void ExpectLitOnce(const Frame& frame, const std::vector<bool>& expected) {
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                ASSERT_EQ(frame.At(x, y)[0], expected[y * W + x] ? 153 : 0) << x << ", " << y;
            }
        }
    }

    int CountLit(const Frame& frame) {
        int count = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) count += frame.Lit(x, y);
        }
        return count;
    }

    test::InDataDir datadir;
    Buffer* framebuffer = nullptr;
};

TEST_P(DrawingTest, BuiltInShadersTakeTheContract) {
    struct Case {
        int slot;
        std::vector<const char*> uniforms;
    };
    const Case cases[] = {
        {ShaderSlot::DrawPrimitive, {"drawmatrix", "position", "offset", "drawcolor"}},
        {ShaderSlot::DrawImage, {"drawmatrix", "position", "texcoords", "texture0", "drawcolor"}},
        {ShaderSlot::DrawImageCubemap, {"drawmatrix", "position", "texcoords", "texture0"}},
        {ShaderSlot::DrawText, {"drawmatrix", "position", "texcoords", "texture0", "drawcolor"}},
        {ShaderSlot::DrawLCDText, {"drawmatrix", "position", "texcoords", "texture0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShaderSlot::Path(c.slot));
        test::PrintCapture capture;
        Shader* shader = driver->LoadBuiltinShader(c.slot);
        ASSERT_NE(shader, nullptr);
        for (const char* name : c.uniforms) EXPECT_NE(shader->GetUniform(name), nullptr) << name;
        EXPECT_NE(shader->GetUniform("projectionmatrix"), nullptr);
        for (const std::string& line : capture.Lines())
            EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    }
}

TEST_P(DrawingTest, ReleasedShadersComeBackOnTheNextDraw) {
    context->DrawRect(2, 2, 3, 3, 0);
    driver->ReleaseShaders();
    EXPECT_EQ(driver->shaders[ShaderSlot::DrawPrimitive], nullptr);
    test::PrintCapture capture;
    context->DrawRect(10, 2, 3, 3, 0);
    EXPECT_NE(driver->shaders[ShaderSlot::DrawPrimitive], nullptr);
    EXPECT_EQ(CountLit(Read()), 18);
}

TEST_P(DrawingTest, NullTexturesAndFontsStopInAnAssertion) {
    EXPECT_ENGINE_ERROR(context->DrawImage(nullptr, 0, 0), "Assert failed.");
    EXPECT_ENGINE_ERROR(context->DrawImage(nullptr, 0, 0, 4, 4), "Assert failed.");
    EXPECT_ENGINE_ERROR(context->SetFont(nullptr), "Assert failed.");
}

TEST_P(DrawingTest, FilledRectangleCoversItsPixels) {
    context->DrawRect(10, 8, 6, 4, 0);
    Frame frame = Read("rect");
    ExpectRegion(frame, Box(10, 8, 15, 11));
    EXPECT_EQ(CountLit(frame), 24);
    EXPECT_TRUE(frame.Lit(10, 8));
    EXPECT_TRUE(frame.Lit(15, 11));
}

TEST_P(DrawingTest, NegativeSizesCountFromTheOtherEdge) {
    context->DrawRect(10, 10, -4, 5, 0);
    Frame negative = Read();
    ExpectRegion(negative, Box(6, 10, 9, 14));
    Clear(0, 0, 0);
    context->DrawRect(6, 10, 4, 5, 0);
    EXPECT_EQ(Read().rgba, negative.rgba);

    Clear(0, 0, 0);
    context->DrawRect(20, 20, 5, -3, 0);
    ExpectRegion(Read(), Box(20, 17, 24, 19));
}

TEST_P(DrawingTest, EmptyRectanglesDrawNothing) {
    context->DrawRect(10, 10, 0, 5, 0);
    context->DrawRect(10, 10, 5, 0, 1);
    EXPECT_EQ(CountLit(Read()), 0);
}

TEST_P(DrawingTest, OutlineTouchesEveryEdgePixelOnce) {
    // Added light shows a pixel drawn twice as twice as bright.
    context->SetBlendMode(Blend::Light);
    Color(0.6f, 0.6f, 0.6f);
    context->DrawRect(0, 0, 4, 3, 1);
    context->DrawRect(20, 10, 8, 6, 1);
    context->DrawRect(40, 20, 3, 2, 1);
    Frame frame = Read("outline");
    auto onoutline = [](int x, int y, int x0, int y0, int w, int h) {
        bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        bool edge = x == x0 || x == x0 + w - 1 || y == y0 || y == y0 + h - 1;
        return inside && edge;
    };
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            bool expected = onoutline(x, y, 0, 0, 4, 3) || onoutline(x, y, 20, 10, 8, 6) ||
                            onoutline(x, y, 40, 20, 3, 2);
            ASSERT_EQ(frame.At(x, y)[0], expected ? 153 : 0) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST_P(DrawingTest, OutlineWithNegativeSizeStaysAnOutline) {
    context->DrawRect(28, 16, -8, -6, 1);
    Frame frame = Read();
    EXPECT_TRUE(frame.Lit(20, 10));
    EXPECT_TRUE(frame.Lit(27, 15));
    EXPECT_TRUE(frame.Lit(20, 15));
    EXPECT_FALSE(frame.Lit(23, 13));
    EXPECT_EQ(CountLit(frame), 2 * 8 + 2 * 4);
}

TEST_P(DrawingTest, ThinRectanglesKeepEveryPixel) {
    // Filled or outlined alike: a rectangle one pixel wide or high has no inside.
    for (int style : {0, 1}) {
        SCOPED_TRACE("style " + std::to_string(style));
        Clear(0, 0, 0);
        context->DrawRect(5, 5, 1, 1, style);
        context->DrawRect(10, 5, 1, 6, style);
        context->DrawRect(20, 5, 7, 1, style);
        Frame frame = Read();
        EXPECT_TRUE(frame.Lit(5, 5));
        for (int y = 5; y <= 10; y++) EXPECT_TRUE(frame.Lit(10, y)) << y;
        for (int x = 20; x <= 26; x++) EXPECT_TRUE(frame.Lit(x, 5)) << x;
        EXPECT_EQ(CountLit(frame), 1 + 6 + 7);
    }
}

TEST_P(DrawingTest, LinesLeaveOutTheirLastPixelUnlessAsked) {
    context->DrawLine(5, 5, 15, 5, false);
    context->DrawLine(5, 10, 15, 10, true);
    context->DrawLine(30, 5, 30, 15, false);
    context->DrawLine(40, 40, 40, 40, false);
    Frame frame = Read("lines");
    for (int x = 5; x < 15; x++) EXPECT_TRUE(frame.Lit(x, 5)) << x;
    EXPECT_FALSE(frame.Lit(15, 5));
    for (int x = 5; x <= 15; x++) EXPECT_TRUE(frame.Lit(x, 10)) << x;
    for (int y = 5; y < 15; y++) EXPECT_TRUE(frame.Lit(30, y)) << y;
    EXPECT_FALSE(frame.Lit(30, 15));
    EXPECT_TRUE(frame.Lit(40, 40));
    EXPECT_EQ(CountLit(frame), 10 + 11 + 10 + 1);
}

TEST_P(DrawingTest, LinesLightTheirFirstPixelInEveryDirection) {
    context->DrawLine(3, 0, 3, 2, false);
    context->DrawLine(8, 2, 8, 0, false);
    context->DrawLine(13, 0, 16, 0, false);
    context->DrawLine(22, 0, 19, 0, false);
    Frame frame = Read();
    EXPECT_TRUE(frame.Lit(3, 0) && frame.Lit(3, 1) && !frame.Lit(3, 2));
    EXPECT_TRUE(frame.Lit(8, 2) && frame.Lit(8, 1) && !frame.Lit(8, 0));
    EXPECT_TRUE(frame.Lit(13, 0) && frame.Lit(15, 0) && !frame.Lit(16, 0));
    EXPECT_TRUE(frame.Lit(22, 0) && frame.Lit(20, 0) && !frame.Lit(19, 0));
    EXPECT_EQ(CountLit(frame), 10);
}

// Off the pixel grid the ends round to the nearest pixel, and a line still lights its first
// pixel and not its last whichever way it runs, so that an outline meets at its corners.
TEST_P(DrawingTest, OutlinesOffThePixelGridTouchEveryEdgePixelOnce) {
    for (float f : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(f);
        Clear(0, 0, 0);
        context->SetBlendMode(Blend::Light);
        Color(0.6f, 0.6f, 0.6f);
        context->DrawRect(5 + f, 5 + f, 10, 7, 1);
        Frame frame = Read("outline-off-grid");
        const int x0 = static_cast<int>(std::floor(5 + f + 0.49f));
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                bool inside = x >= x0 && x < x0 + 10 && y >= x0 && y < x0 + 7;
                bool edge = x == x0 || x == x0 + 9 || y == x0 || y == x0 + 6;
                ASSERT_EQ(frame.At(x, y)[0], inside && edge ? 153 : 0) << x << ", " << y;
            }
        }
    }
}

TEST_P(DrawingTest, DiagonalLineRunsFromCornerToCorner) {
    context->DrawLine(2, 2, 12, 12, true);
    Frame frame = Read();
    for (int i = 2; i <= 12; i++) EXPECT_TRUE(frame.Lit(i, i)) << i;
    EXPECT_EQ(CountLit(frame), 11);
}

TEST_P(DrawingTest, PlotLightsOnePixel) {
    context->Plot(0, 0);
    context->Plot(W - 1, H - 1);
    context->Plot(17, 9);
    Frame frame = Read();
    EXPECT_TRUE(frame.Lit(0, 0));
    EXPECT_TRUE(frame.Lit(W - 1, H - 1));
    EXPECT_TRUE(frame.Lit(17, 9));
    EXPECT_EQ(CountLit(frame), 3);
}

TEST_P(DrawingTest, RotationTurnsAroundThePrimitivesOrigin) {
    context->SetRotation(90);
    context->DrawRect(32, 24, 16, 8, 0);
    Frame frame = Read("rotated");
    // Where the turn of the Euler angles (0, 0, 90) takes the corners.
    Mat4 m;
    m.MakeTransform(Vec3(0, 0, 0), Quat(Vec3(0, 0, 90)), Vec3(1, 1, 1));
    auto place = [&](float x, float y) {
        return Vec3(m.i.x * x + m.j.x * y + 32, m.i.y * x + m.j.y * y + 24, 0);
    };
    Vec3 a = place(0, 0), c = place(16, 8);
    int x0 = static_cast<int>(std::lround(std::min(a.x, c.x)));
    int x1 = static_cast<int>(std::lround(std::max(a.x, c.x))) - 1;
    int y0 = static_cast<int>(std::lround(std::min(a.y, c.y)));
    int y1 = static_cast<int>(std::lround(std::max(a.y, c.y))) - 1;
    EXPECT_EQ(x1 - x0 + 1, 8);
    EXPECT_EQ(y1 - y0 + 1, 16);
    // The origin stays a corner of the turned rectangle.
    EXPECT_TRUE((x0 == 32 || x1 == 31) && (y0 == 24 || y1 == 23));
    ExpectRegion(frame, Box(x0, y0, x1, y1));
}

// Outlines and rectangles one pixel wide are drawn as lines; under a turn or a mirror every line
// still starts at the rectangle's origin's image, so each pixel of the shape the transform makes
// of the rectangle's pixels is drawn once, and nothing else.
TEST_P(DrawingTest, TurnedAndMirroredOutlinesKeepTheirShape) {
    struct Case {
        float angle, sx, sy;
    };
    const Case cases[] = {{90, 1, 1}, {180, 1, 1}, {270, 1, 1}, {0, -1, 1},
                          {0, 1, -1}, {0, -1, -1}, {90, -1, 1}, {270, 1, -1}};
    struct Shape {
        int x, y, w, h;
    };
    const Shape shapes[] = {{32, 24, 9, 6}, {10, 10, 1, 6}, {54, 30, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + " scale " + std::to_string(c.sx) + ", " +
                     std::to_string(c.sy));
        Reset2D();
        Clear(0, 0, 0);
        context->SetRotation(c.angle);
        context->SetScale(c.sx, c.sy);
        context->SetBlendMode(Blend::Light);
        Color(0.6f, 0.6f, 0.6f);
        for (const Shape& r : shapes) context->DrawRect(r.x, r.y, r.w, r.h, 1);
        Frame frame = Read("turned-outline");
        Mat4 m;
        m.MakeTransform(Vec3(0, 0, 0), Quat(Vec3(0, 0, c.angle)), Vec3(c.sx, c.sy, 1));
        std::vector<bool> expected(W * H, false);
        for (const Shape& r : shapes) {
            for (int j = 0; j < r.h; j++) {
                for (int i = 0; i < r.w; i++) {
                    if (i != 0 && i != r.w - 1 && j != 0 && j != r.h - 1) continue;
                    long px = std::lround(r.x + m.i.x * i + m.j.x * j);
                    long py = std::lround(r.y + m.i.y * i + m.j.y * j);
                    ASSERT_TRUE(px >= 0 && px < W && py >= 0 && py < H);
                    expected[py * W + px] = true;
                }
            }
        }
        ExpectLitOnce(frame, expected);
    }
}

// The last pixel of a line asked for it is the end the line reaches, scaled or off the grid.
TEST_P(DrawingTest, LastPixelsLandOnTheEndOfTheLine) {
    context->SetBlendMode(Blend::Light);
    Color(0.6f, 0.6f, 0.6f);
    context->DrawLine(5.5f, 40, 15.5f, 40, true);
    context->DrawRect(20.5f, 30, 1, 6, 0);
    context->SetScale(2, 2);
    context->DrawRect(2, 5, 8, 1, 0);
    Frame frame = Read("last-pixel");
    std::vector<bool> expected(W * H, false);
    for (int x = 5; x <= 15; x++) expected[40 * W + x] = true;
    for (int y = 30; y <= 35; y++) expected[y * W + 20] = true;
    for (int x = 2; x <= 16; x++) expected[5 * W + x] = true;
    ExpectLitOnce(frame, expected);
}

TEST_P(DrawingTest, ScaleAndTranslationMoveEverything) {
    context->SetTranslation(10, 5);
    context->SetScale(2, 3);
    context->DrawRect(4, 4, 5, 4, 0);
    Frame frame = Read("scaled");
    // Scaled about the primitive's origin (4, 4), which the translation moves to (14, 9).
    ExpectRegion(frame, Box(14, 9, 23, 20));
}

Texture* MakeTexture(int w, int h, const std::function<std::vector<int>(int, int)>& texel) {
    Texture* texture = Texture::Create(w, h, Texture::RGBA);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            for (int c : texel(x, y)) pixels.push_back(static_cast<unsigned char>(c));
        }
    }
    texture->SetPixels(pixels.data(), 0, 0, 0);
    return texture;
}

std::vector<int> Checker(int x, int y) {
    return {x * 60 + 15, y * 60 + 15, (x + y) % 2 ? 255 : 0, 255};
}

std::vector<int> Pixel(const Frame& frame, int x, int y) {
    const unsigned char* p = frame.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST_P(DrawingTest, ImageAtItsOwnSizeCopiesTexels) {
    // Square or not, the image takes the texture's own width and height; smoothed or not, a
    // pixel centre on a texel centre takes that texel alone.
    for (const auto& [w, h, filter] :
         {std::tuple{4, 4, Texture::Pixel}, std::tuple{4, 2, Texture::Pixel},
          std::tuple{2, 4, Texture::Pixel}, std::tuple{4, 4, Texture::Smooth}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        SCOPED_TRACE(filter);
        Clear(0, 0, 0);
        Texture* texture = MakeTexture(w, h, Checker);
        texture->SetFilter(filter);
        context->DrawImage(texture, 10, 6);
        Frame frame = Read("image-" + size);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) EXPECT_EQ(Pixel(frame, 10 + x, 6 + y), Checker(x, y));
        }
        EXPECT_FALSE(frame.Lit(9, 6));
        EXPECT_FALSE(frame.Lit(10 + w, 6));
        EXPECT_FALSE(frame.Lit(10, 6 + h));
        EXPECT_FALSE(frame.Lit(10, 5));
        texture->Release();
    }
}

TEST_P(DrawingTest, ImageStretchesAndTakesZeroSizesFromTheTexture) {
    Texture* texture = MakeTexture(4, 4, Checker);
    context->DrawImage(texture, 0, 0, 8, 8);
    // 0.5 truncates to 0, which means the texture's width.
    context->DrawImage(texture, 20, 0, 0.5f, 12);
    Frame frame = Read("image-stretched");
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) EXPECT_EQ(Pixel(frame, x, y), Checker(x / 2, y / 2));
    }
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 4; x++) EXPECT_EQ(Pixel(frame, 20 + x, y), Checker(x, y / 3));
    }
    EXPECT_FALSE(frame.Lit(24, 0));
    texture->Release();
}

// A smoothed image drawn larger than its texture, stretched, scaled, mirrored or turned, blends
// neighbouring texels inside it but nothing from its opposite edge: each corner pixel shows the
// corner texel alone.
TEST_P(DrawingTest, SmoothedImagesBlendNothingFromTheOppositeEdge) {
    const std::vector<int> texels[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    Texture* texture = MakeTexture(2, 2, [&](int x, int y) { return texels[y * 2 + x]; });
    texture->SetFilter(Texture::Smooth);
    const struct {
        float size, angle, sx, sy;
    } cases[] = {{8, 0, 1, 1},  {0, 0, 4, 4},  {0, 0, -4, 4},
                 {0, 0, 3, -5}, {0, 90, 4, 4}, {0, 270, -3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " angle " << c.angle << " scale "
                                        << c.sx << ", " << c.sy);
        Clear(0, 0, 0);
        context->SetRotation(c.angle);
        context->SetScale(c.sx, c.sy);
        context->DrawImage(texture, 32, 24, c.size, c.size);
        Frame frame = Read("image-smoothed-corners");
        Mat4 m;
        m.MakeTransform(Vec3(0, 0, 0), Quat(Vec3(0, 0, c.angle)), Vec3(c.sx, c.sy, 1));
        const float side = c.size ? c.size : 2;
        // A quarter of an unscaled pixel in from each corner of the image, in the order of the
        // texels: with these scales, within the corner pixel or the one next to it.
        const float in = 0.25f, out = side - 0.25f;
        const float corners[4][2] = {{in, in}, {out, in}, {in, out}, {out, out}};
        for (int k = 0; k < 4; k++) {
            const float lx = corners[k][0], ly = corners[k][1];
            const int px = static_cast<int>(std::floor(32 + m.i.x * lx + m.j.x * ly));
            const int py = static_cast<int>(std::floor(24 + m.i.y * lx + m.j.y * ly));
            const std::vector<int> got = Pixel(frame, px, py);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], texels[k][i], 2) << "corner " << k;
        }
    }
    texture->Release();
}

// Stretched so that pixel centres fall on the boundaries between texels, each row of an image
// still shows a single row of texels and each column a single column, flat or cube map alike.
TEST_P(DrawingTest, StretchedImagesKeepTheirRowsAndColumnsStraight) {
    Texture* flat = MakeTexture(4, 4, Checker);
    Texture* cube = driver->CreateTexture();
    cube->target = Texture::Cubemap;
    ASSERT_TRUE(cube->Initialize(4, 4, Texture::RGBA, 0, 1, 0));
    Texture* face = MakeTexture(4, 4, Checker);
    std::vector<unsigned char> pixels(4 * 4 * 4);
    face->GetPixels(pixels.data());
    face->Release();
    // The shader shows the positive-z face; the others are magenta.
    std::vector<unsigned char> magenta(4 * 4 * 4, 255);
    for (size_t i = 1; i < magenta.size(); i += 4) magenta[i] = 0;
    for (int i = 0; i < 6; i++) cube->SetPixels(i == 4 ? pixels.data() : magenta.data(), 0, 0, i);
    for (Texture* texture : {flat, cube}) {
        for (float size : {6.0f, 10.0f}) {
            for (float at : {10.0f, 10.25f, 10.5f}) {
                SCOPED_TRACE(testing::Message()
                             << (texture == cube ? "cube map " : "image ") << size << " at " << at);
                Clear(0, 0, 0);
                context->DrawImage(texture, at, at, size, size);
                Frame frame = Read("image-stretched-straight");
                // Pixels whose centres lie on the image's edges may go either way; every texel
                // has some red, so the black ones are left out.
                auto drawn = [&](int x, int y) {
                    const unsigned char* p = frame.At(x, y);
                    return p[0] != 0 || p[1] != 0 || p[2] != 0;
                };
                const int middle = static_cast<int>(at + size / 2);
                for (int j = 10; j <= 10 + static_cast<int>(size); j++) {
                    for (int i = 10; i <= 10 + static_cast<int>(size); i++) {
                        // Green counts texel rows along a row, red texel columns down a column.
                        if (drawn(i, j) && drawn(middle, j)) {
                            EXPECT_EQ(frame.At(i, j)[1], frame.At(middle, j)[1]) << i << ", " << j;
                        }
                        if (drawn(j, i) && drawn(j, middle)) {
                            EXPECT_EQ(frame.At(j, i)[0], frame.At(j, middle)[0]) << j << ", " << i;
                        }
                    }
                }
            }
        }
    }
    flat->Release();
    cube->Release();
}

// An image one pixel wide or high is a strip of texels like any other, whatever was drawn
// before it: it is no line or point, which take no texture coordinates.
TEST_P(DrawingTest, ImagesOnePixelWideOrHighKeepTheirTexels) {
    const struct {
        const char* name;
        int w, h;      // the texture's size
        float dw, dh;  // the size drawn, 0 for the texture's own
    } cases[] = {
        {"column", 1, 4, 0, 0},
        {"row", 4, 1, 0, 0},
        {"one texel", 1, 1, 0, 0},
        {"column stretched", 1, 4, 1, 8},
        {"row drawn with a negative width", 4, 1, -4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0, 0, 0);
        Texture* texture = MakeTexture(c.w, c.h, Checker);
        // Text and tiles leave texture coordinates of their own behind.
        context->DrawText("Mj", 30, 20);
        Texture* tile = MakeTexture(4, 4, Checker);
        driver->SetScissor(40, 0, 8, 8);
        driver->TileImage(tile);
        driver->SetScissor(0, 0, 0, 0);
        tile->Release();
        float x = c.dw < 0 ? 14 : 10;
        context->DrawImage(texture, x, 5, c.dw, c.dh);
        Frame frame = Read("image-strip");
        int dh = c.dh == 0 ? c.h : static_cast<int>(c.dh);
        for (int y = 0; y < dh; y++) {
            for (int i = 0; i < c.w; i++) {
                EXPECT_EQ(Pixel(frame, 10 + i, 5 + y), Checker(i, y * c.h / dh))
                    << "pixel " << i << ", " << y;
            }
        }
        EXPECT_FALSE(frame.Lit(10 + c.w, 5));
        EXPECT_FALSE(frame.Lit(10, 5 + dh));
        texture->Release();
    }
}

// Off the pixel grid a pixel centre can fall on an image's edge; it takes the edge texel and not
// one wrapped in from the opposite edge.
TEST_P(DrawingTest, ImagesOffThePixelGridShowNoTexelsFromTheOppositeEdge) {
    const float fractions[][2] = {{0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.5f, 0}};
    Texture* texture = MakeTexture(4, 4, Checker);
    for (const auto& [fx, fy] : fractions) {
        for (float size : {0.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << fx << ", " << fy << " size " << size);
            Clear(0, 0, 0);
            context->DrawImage(texture, 10 + fx, 10 + fy, size, size);
            Frame frame = Read("image-off-grid");
            // Checker's red counts texel columns and its green texel rows from 15 up; along a
            // row and down a column of the image neither may fall back.
            for (int axis = 0; axis < 2; axis++) {
                int last = 0;
                for (int i = 9; i < 20; i++) {
                    int x = axis == 0 ? i : 12;
                    int y = axis == 0 ? 12 : i;
                    if (!frame.Lit(x, y)) continue;
                    EXPECT_GE(frame.At(x, y)[axis], last) << "pixel " << x << ", " << y;
                    last = frame.At(x, y)[axis];
                }
                EXPECT_EQ(last, 195) << "axis " << axis;
            }
        }
    }
    texture->Release();
}

// Sizes past the range of an int stretch the image over the rest of the target, as any large
// size does.
TEST_P(DrawingTest, ImagesLargerThanAnIntReachTheEdges) {
    Texture* texture = MakeTexture(1, 1, [](int, int) {
        return std::vector<int>{255, 255, 255, 255};
    });
    const float sizes[] = {3e9f, 1e30f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity()};
    for (float size : sizes) {
        SCOPED_TRACE(testing::Message() << size);
        Clear(0, 0, 0);
        context->DrawImage(texture, 2, 3, size, size);
        Frame frame = Read();
        EXPECT_TRUE(frame.Lit(2, 3));
        EXPECT_TRUE(frame.Lit(W - 1, H - 1));
        EXPECT_FALSE(frame.Lit(1, 3));
        EXPECT_FALSE(frame.Lit(2, 2));
    }
    texture->Release();
}

TEST_P(DrawingTest, TileRepeatsTheTextureOverTheTarget) {
    // Square or not, the texture repeats at its own width and height.
    for (const auto& [w, h] : {std::pair{4, 4}, std::pair{4, 2}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Texture* texture = MakeTexture(w, h, Checker);
        context->SetTranslation(7, 7);
        driver->TileImage(texture);
        Frame frame = Read("tile");
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) ASSERT_EQ(Pixel(frame, x, y), Checker(x % w, y % h));
        }
        texture->Release();
    }
}

TEST_P(DrawingTest, ScissorKeepsThePixelsOfItsBox) {
    // A negative size counts from the other edge, as a rectangle's does.
    const int boxes[][4] = {{10, 4, 6, 3}, {16, 4, -6, 3}, {10, 7, 6, -3}, {16, 7, -6, -3}};
    for (const auto& box : boxes) {
        Clear(0, 0, 0);
        driver->SetScissor(box[0], box[1], box[2], box[3]);
        context->DrawRect(0, 0, W, H, 0);
        driver->SetScissor(0, 0, 0, 0);
        Frame frame = Read("scissor");
        ExpectRegion(frame, Box(10, 4, 15, 6));
        EXPECT_EQ(CountLit(frame), 6 * 3) << box[2] << " x " << box[3];
    }
}

TEST_P(DrawingTest, ColourAndBlendModes) {
    struct Case {
        int mode;
        std::vector<int> expected;
    };
    // Source (1, 0.5, 0, 0.5) over destination (0.5, 0.5, 1).
    const Case cases[] = {
        {Blend::Solid, {255, 128, 0}}, {Blend::Alpha, {191, 128, 128}},
        {Blend::Shade, {128, 64, 0}},  {Blend::Light, {255, 255, 255}},
        {Blend::Mod2X, {255, 128, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Clear(0.5f, 0.5f, 1);
        context->SetBlendMode(c.mode);
        EXPECT_EQ(context->GetBlendMode(), c.mode);
        Color(1, 0.5f, 0, 0.5f);
        context->DrawRect(4, 4, 8, 8, 0);
        Frame frame = Read();
        for (int k = 0; k < 3; k++) EXPECT_NEAR(frame.At(7, 7)[k], c.expected[k], 2);
        EXPECT_NEAR(frame.At(20, 20)[0], 128, 1);
        context->SetBlendMode(Blend::Solid);
    }
}

TEST_P(DrawingTest, SetColorWithThreeComponentsKeepsAlpha) {
    Context* current = Context::GetCurrent();
    current->SetColor(0.25f, 0.5f, 0.75f, 0.5f);
    current->SetColor(1, 0, 0);
    Vec4 color = current->GetColor();
    EXPECT_EQ(color.x, 1);
    EXPECT_EQ(color.y, 0);
    EXPECT_EQ(color.z, 0);
    EXPECT_EQ(color.w, 0.5f);
}

TEST_P(DrawingTest, UserShaderDrawsEveryPrimitiveAndStaysCurrent) {
    // The primitive shader with a fixed green in place of the drawing colour.
    std::string source = FileSystem::LoadText("./Shaders/Drawing/DrawPrimitive.shader");
    size_t colour = source.find("gl_FragColor = drawcolor;");
    ASSERT_NE(colour, std::string::npos);
    source.replace(colour, 25, "gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);");
    test::TempDir dir;
    Shader* green = Shader::Load(dir.Write("green.shader", source));
    ASSERT_NE(green, nullptr);

    context->SetShader(green);
    EXPECT_EQ(context->GetShader(), green);
    context->DrawRect(2, 2, 4, 4, 0);
    context->DrawRect(10, 2, 4, 4, 1);
    context->DrawLine(20, 2, 30, 2, true);
    context->Plot(40, 2);
    EXPECT_EQ(Shader::GetCurrent(), green);
    // Images and text take it as well, in the places their rectangles have.
    Texture* texture = MakeTexture(3, 2, Checker);
    context->DrawImage(texture, 2, 10);
    EXPECT_EQ(Shader::GetCurrent(), green);
    context->DrawText("l", 20, 10);
    EXPECT_EQ(Shader::GetCurrent(), green);
    context->SetShader(nullptr);
    EXPECT_EQ(Shader::GetCurrent(), nullptr);

    Frame frame = Read("user-shader");
    int lit = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            if (!frame.Lit(x, y)) continue;
            lit++;
            EXPECT_EQ(Pixel(frame, x, y), (std::vector<int>{0, 255, 0, 255}));
        }
    }
    Character* glyph = context->GetFont()->characters.at('l');
    EXPECT_EQ(lit, 16 + 12 + 11 + 1 + 3 * 2 + glyph->width * glyph->height);
    for (int y = 10; y < 12; y++) {
        for (int x = 2; x < 5; x++) EXPECT_TRUE(frame.Lit(x, y)) << x << ", " << y;
    }

    // A tile covers the whole target with it.
    context->SetShader(green);
    driver->TileImage(texture);
    EXPECT_EQ(Shader::GetCurrent(), green);
    context->SetShader(nullptr);
    EXPECT_EQ(CountLit(Read()), W * H);
    texture->Release();
    green->Release();
}

// A user shader set while another target was current, a window or a framebuffer of another size,
// draws where this target puts the rectangle: its projection and size follow the target.
TEST_P(DrawingTest, AUserShaderSetOnAnotherTargetDrawsWhereThisTargetPutsIt) {
    Buffer* other =
        framebuffer ? static_cast<Buffer*>(context) : Buffer::Create(W / 2, H / 3, 1, false, 0);
    if (!other) GTEST_SKIP() << "the driver makes no framebuffer render targets";
    Shader* shader = Shader::Load("./Shaders/Drawing/DrawPrimitive.shader");
    ASSERT_NE(shader, nullptr);
    other->Enable();
    context->SetShader(shader);
    Current()->Enable();
    Color(1, 1, 1, 1);
    context->DrawRect(2, 2, 4, 4, 0);
    context->SetShader(nullptr);
    ExpectRegion(Read("user-shader-from-another-target"), Box(2, 2, 5, 5));
    shader->Release();
    if (other != context) other->Release();
}

class TextTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        font = context->GetFont();
        ASSERT_NE(font, nullptr);
        // Held while tests set other fonts, which releases the driver's reference.
        font->AddRef();
        context->SetBlendMode(Blend::Alpha);
    }
    void TearDown() override {
        if (font) {
            context->SetFont(font);
            font->Release();
        }
        DrawingTest::TearDown();
    }
    Font* font = nullptr;
};

TEST_P(TextTest, DefaultFontIsArialAtTwelvePoints) {
    EXPECT_EQ(font->GetPath(), FileSystem::RealPath("Fonts/Arial.ttf") + "|12|1|0");
    EXPECT_EQ(context->GetFont(), font);
    EXPECT_EQ(driver->currentfont, font);
}

TEST_P(TextTest, GlyphsLandWithTheirCoverage) {
    context->DrawText("Hj", 3, 4);
    Frame frame = Read("text");
    int mheight = font->GetHeight();
    int pen = 0;
    std::vector<bool> inked(static_cast<size_t>(W) * H, false);
    for (char code : std::string("Hj")) {
        Character* glyph = font->characters.at(code);
        for (int j = 0; j < glyph->height; j++) {
            for (int i = 0; i < glyph->width; i++) {
                int x = 3 + pen + glyph->bearingx + i;
                int y = 4 + mheight - glyph->bearingy + j;
                int coverage = glyph->bitmap->PeekByte(j * glyph->width + i);
                if (coverage == 0) continue;
                inked[static_cast<size_t>(y) * W + x] = true;
                ASSERT_NEAR(frame.At(x, y)[0], coverage, 1) << code << " at " << i << ", " << j;
            }
        }
        pen += glyph->advance;
    }
    // Nothing else is drawn.
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            if (!inked[static_cast<size_t>(y) * W + x]) {
                ASSERT_EQ(frame.At(x, y)[0], 0) << x << ", " << y;
            }
        }
    }
    // The capital's top edge is the text's top edge.
    EXPECT_EQ(font->characters.at('H')->bearingy, mheight);
}

TEST_P(TextTest, SpacingScalesTheAdvances) {
    int advance = font->characters.at('l')->advance;
    context->DrawText("ll", 2, 2, 3);
    Frame spaced = Read();
    Clear(0, 0, 0);
    context->DrawText("l", 2, 2);
    context->DrawText("l", 2.0f + 3 * advance, 2);
    EXPECT_EQ(Read().rgba, spaced.rgba);

    Clear(0, 0, 0);
    context->DrawText("ll", 2, 20, 0);
    Frame zero = Read();
    Clear(0, 0, 0);
    context->DrawText("ll", 2, 20, 1);
    EXPECT_EQ(Read().rgba, zero.rgba);
    // Without a spacing the advances are the font's own.
    Clear(0, 0, 0);
    context->DrawText("ll", 2, 20);
    EXPECT_EQ(Read().rgba, zero.rgba);
}

TEST_P(TextTest, LCDAndPixelFontsDrawTheirGlyphs) {
    for (int style : {Font::Pixel, Font::LCD}) {
        SCOPED_TRACE("style " + std::to_string(style));
        Font* other = Font::Load("Fonts/Arial.ttf", 12, style);
        ASSERT_NE(other, nullptr);
        context->SetFont(other);
        EXPECT_EQ(context->GetFont(), other);
        Clear(0, 0, 0);
        context->DrawText("H", 5, 5);
        Frame frame = Read(style == Font::LCD ? "text-lcd" : "text-pixel");
        Character* glyph = other->characters.at('H');
        // The left stem of the H is solid in either style, within the bitmap's first columns.
        int x = 5 + glyph->bearingx;
        int y = 5 + other->GetHeight() - glyph->bearingy + glyph->height / 2;
        EXPECT_GT(std::max({frame.At(x, y)[0], frame.At(x + 1, y)[0], frame.At(x + 2, y)[0]}), 127);
        EXPECT_FALSE(frame.Lit(x - 1, y));
        EXPECT_FALSE(frame.Lit(x, y - glyph->height / 2 - 1));
        other->Release();
    }
    context->SetFont(font);
}

// Filtered glyph edges off the pixel grid take in the empty texels around the glyphs: text
// keeps its own colour there, so white text on white leaves the target white.
TEST_P(TextTest, TextOffThePixelGridKeepsItsColour) {
    const struct {
        float x, y, scale;
    } cases[] = {{5, 5, 1}, {5.5f, 5.5f, 1}, {5.25f, 5.75f, 1}, {5, 5, 1.5f}, {5.5f, 5.5f, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " x" +
                     std::to_string(c.scale));
        context->SetScale(c.scale, c.scale);
        Clear(1, 1, 1);
        context->DrawText("HjMW", c.x, c.y);
        Frame frame = Read();
        for (size_t byte = 0; byte < frame.rgba.size(); byte += 4) {
            ASSERT_EQ(frame.rgba[byte], 255) << "pixel " << byte / 4;
        }
        // On black the same text shows.
        Clear(0, 0, 0);
        context->DrawText("HjMW", c.x, c.y);
        EXPECT_GT(CountLit(Read()), 20);
    }
}

// Whether the sub-pixel font glyph's texel at column i, row j holds any coverage.
bool Ink(Character* glyph, int i, int j) {
    if (i < 0 || j < 0 || i >= glyph->width || j >= glyph->height) return false;
    for (int k = 0; k < 3; ++k) {
        if (glyph->bitmap->PeekByte((j * glyph->width + i) * 3 + k) < 255) return true;
    }
    return false;
}

// Off the pixel grid a glyph's edge pixels can sample the empty texels around it in the atlas:
// those hold no coverage, so every pixel the text lights samples an inked texel of its glyph.
TEST_P(TextTest, LCDGlyphsOffThePixelGridLightOnlyTheirInk) {
    Font* lcd = Font::Load("Fonts/Arial.ttf", 12, Font::LCD);
    ASSERT_NE(lcd, nullptr);
    context->SetFont(lcd);
    const std::string text = "HTl";
    const struct {
        float x, y;
    } positions[] = {{5, 5}, {5.5f, 5}, {5, 5.5f}, {5.5f, 5.5f}, {5.25f, 5.75f}};
    for (const auto& at : positions) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        Clear(0, 0, 0);
        context->DrawText(text, at.x, at.y);
        Frame frame = Read();
        // Whether the pixel's centre falls on an inked texel, or on the edge of one.
        auto inked = [&](int x, int y) {
            float pen = at.x;
            for (char code : text) {
                Character* glyph = lcd->characters.at(code);
                float u = x + 0.5f - (pen + glyph->bearingx);
                float v = y + 0.5f - (at.y + lcd->GetHeight() - glyph->bearingy);
                pen += glyph->advance;
                for (float du : {-0.01f, 0.01f}) {
                    for (float dv : {-0.01f, 0.01f}) {
                        if (Ink(glyph, static_cast<int>(std::floor(u + du)),
                                static_cast<int>(std::floor(v + dv)))) {
                            return true;
                        }
                    }
                }
            }
            return false;
        };
        int lit = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const unsigned char* p = frame.At(x, y);
                if (!p[0] && !p[1] && !p[2]) continue;
                ++lit;
                ASSERT_TRUE(inked(x, y)) << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(lit, 0);
    }
    context->SetFont(font);
    lcd->Release();
}

// A negative scale mirrors text and rectangles about their origin, as a positive one scales them.
TEST_P(TextTest, NegativeScalesMirrorTextAndRectangles) {
    const std::function<void()> draws[] = {[] { Context::GetCurrent()->DrawText("Hj", 32, 24); },
                                           [] { Context::GetCurrent()->DrawRect(32, 24, 10, 6); }};
    struct Scale {
        float x, y;
    };
    for (const auto& draw : draws) {
        Clear(0, 0, 0);
        draw();
        Frame plain = Read();
        ASSERT_GT(CountLit(plain), 40);
        for (const Scale& scale : {Scale{-1, 1}, Scale{1, -1}, Scale{-1, -1}}) {
            SCOPED_TRACE("scale " + std::to_string(scale.x) + ", " + std::to_string(scale.y));
            Clear(0, 0, 0);
            context->SetScale(scale.x, scale.y);
            draw();
            context->SetScale(1, 1);
            Frame mirrored = Read("mirrored");
            // The origin's top-left corner is (32, 24): pixel x mirrors to 63 - x, y to 47 - y.
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    int mx = scale.x < 0 ? 2 * 32 - 1 - x : x;
                    int my = scale.y < 0 ? 2 * 24 - 1 - y : y;
                    ASSERT_NEAR(mirrored.At(mx, my)[0], plain.At(x, y)[0], 2) << x << ", " << y;
                }
            }
        }
    }
}

// Some sizes pack a glyph against the atlas's right edge. A glyph that starts the same shelf at
// the left edge, drawn scaled, samples beyond its own first column: that must not reach round to
// the glyph at the far side.
TEST_P(TextTest, ScaledGlyphsTakeNothingFromTheFarSideOfTheAtlas) {
    bool found = false;
    for (int size = 6; size <= 30 && !found; size++) {
        Font* other = Font::Load("Fonts/Arial.ttf", size);
        ASSERT_NE(other, nullptr);
        Texture* atlas = other->GetTexture();
        const int side = atlas->GetWidth(0);
        std::vector<unsigned char> texels(static_cast<size_t>(side) * side * 4);
        atlas->GetPixels(texels.data(), 0, 0, 0);
        auto alpha = [&](int x, int y) { return texels[(static_cast<size_t>(y) * side + x) * 4 + 3]; };
        for (auto& [first, start] : other->characters) {
            if (found || start->atlasx != 0 || start->width == 0) continue;
            // A row of the shelf where the far glyph's last column is inked and this one's first
            // column, and the row above it, are empty.
            for (int y = start->atlasy + 1; y < start->atlasy + start->height && !found; y++) {
                if (alpha(side - 1, y) < 128 || alpha(0, y) != 0 || alpha(0, y - 1) != 0) continue;
                found = true;
                SCOPED_TRACE("size " + std::to_string(size) + ", glyph " + std::to_string(first));
                // Drawn twice its size, with that row's top at (8, 20).
                float x = 8.0f - 2.0f * static_cast<float>(start->bearingx);
                float top = 20.0f - 2.0f * static_cast<float>(other->GetHeight() - start->bearingy +
                                                              y - start->atlasy);
                // A copy of the font draws from a copy of its atlas, which clamps as well.
                auto* copy = static_cast<Font*>(other->Copy());
                ASSERT_NE(copy, nullptr);
                for (Font* font : {other, copy}) {
                    context->SetScale(2, 2);
                    font->DrawText(std::string(1, static_cast<char>(first)), x, top, 1);
                    context->SetScale(1, 1);
                    Frame frame = Read("atlas-edge");
                    EXPECT_LT(frame.At(8, 20)[0], 8) << (font == copy ? "copy" : "font");
                }
                copy->Release();
            }
        }
        other->Release();
    }
    EXPECT_TRUE(found);
}

TEST_P(TextTest, SetFontKeepsOneReference) {
    Font* other = Font::Load("Fonts/Arial.ttf", 14);
    ASSERT_NE(other, nullptr);
    int before = font->GetRefCount();
    font->AddRef();
    context->SetFont(other);
    EXPECT_EQ(font->GetRefCount(), before);
    EXPECT_EQ(other->GetRefCount(), 2);
    context->SetFont(other);
    EXPECT_EQ(other->GetRefCount(), 2);
    context->SetFont(font);
    EXPECT_EQ(other->GetRefCount(), 1);
    other->Release();
    font->Release();
}

TEST_P(TextTest, FontsAndTexturesOfADriverNoLongerCurrentDrawNothing) {
    Texture* texture = Texture::Create(8, 8);
    ASSERT_NE(texture, nullptr);
    // The drawing shaders are made on the font's and the texture's own driver.
    font->DrawText("Hj", 3, 4, 1);
    texture->Draw(3, 4, 8, 8);
    Clear(0, 0, 0);
    // A script may put the driver aside and start another; its shaders and textures do not
    // exist in the new driver's GL contexts, where drawing them raised a GL error.
    GraphicsDriver::SetCurrent(nullptr);
    GraphicsDriver* other = GraphicsDriver::GetCurrent();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, driver);
    EXPECT_EQ(test::ErrorOf([&] { font->DrawText("Hj", 3, 4, 1); }), "");
    EXPECT_EQ(test::ErrorOf([&] { texture->Draw(3, 4, 8, 8); }), "");
    // Nor does such a font become the new driver's font.
    const int references = font->GetRefCount();
    context->SetFont(font);
    EXPECT_EQ(other->currentfont, nullptr);
    EXPECT_EQ(font->GetRefCount(), references);
    other->Release();
    GraphicsDriver::SetCurrent(driver);
    context->Enable();
    if (framebuffer) framebuffer->Enable();
    // Back on their own driver they draw as before.
    font->DrawText("Hj", 3, 4, 1);
    EXPECT_GT(CountLit(Read()), 0);
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, TextTest, ::testing::Values(Target::Context, Target::Buffer),
                         TargetName);

INSTANTIATE_TEST_SUITE_P(Targets, DrawingTest, ::testing::Values(Target::Context, Target::Buffer),
                         TargetName);

}  // namespace
}  // namespace engine
