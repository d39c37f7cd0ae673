/*
 * Checks the OpenGL2 driver's start-up on a working device, then static helpers that need no
 * context: version-text parsing, GL error names and built-in shader paths. The first test builds a
 * driver directly, checks the lines Initialize prints against the versions it parsed, and reads
 * back the limits and state the driver found, then deletes it.
 */
#include "GLTest.h"
#include "TestSupport.h"

#include "graphics/GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(DriverStartupTest, PrintsItsLinesAndProbesSamples) {
    test::PrintCapture capture;
    auto* driver = new OpenGL2GraphicsDriver;
    // Initialize prints the captured lines and must succeed on the test device.
    ASSERT_TRUE(driver->Initialize());
    const auto& lines = capture.Lines();
    // Four lines on a supported device: no warning line follows the GLSL one.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Initializing OpenGL2 graphics driver...");
    EXPECT_EQ(lines[1], "Initializing OpenGL...");
    // The printed version is the parsed number, so a device reporting "3.3.0" prints "OpenGL
    // version 330".
    EXPECT_EQ(lines[2], "OpenGL version " + std::to_string(driver->GetGLVersion()));
    EXPECT_EQ(lines[3], "GLSL version " + std::to_string(driver->GetGLSLVersion()));
    EXPECT_GE(driver->GetGLVersion(), 210);
    EXPECT_GE(driver->GetGLSLVersion(), 120);

    EXPECT_EQ(driver->GetName(), "OpenGL2");
    EXPECT_TRUE(driver->IsSupported());
    EXPECT_TRUE(driver->IsAvailable());
    // Initialize makes the new driver current.
    EXPECT_EQ(GraphicsDriver::GetCurrent(), driver);
    // The background context is current once start-up is done.
    ASSERT_NE(driver->backgroundcontext, nullptr);
    // backgroundcontext is cast to Context* so it can be compared with currentcontext.
    EXPECT_EQ(driver->currentcontext, reinterpret_cast<Context*>(driver->backgroundcontext));
    int samples = driver->GetMaxSamples();
    // Only powers of two from 1 to 32 are accepted.
    EXPECT_TRUE(samples == 1 || samples == 2 || samples == 4 || samples == 8 || samples == 16 ||
                samples == 32)
        << samples;
    EXPECT_TRUE(driver->HasExtension("GL_ARB_occlusion_query"));
    EXPECT_TRUE(driver->occlusionqueries);
    // An empty name never counts as a present extension.
    EXPECT_FALSE(driver->HasExtension(""));
    EXPECT_GE(driver->GetMaxColorAttachments(), 1);
    EXPECT_GE(driver->GetMaxTextureUnits(), 8);
    // A fresh driver holds no textures and reserves none, with a limit of 0.
    EXPECT_EQ(driver->CountTextures(), 0);
    EXPECT_EQ(driver->ReservedCount(), 0);
    EXPECT_EQ(driver->ReservedLimit(), 0);

    // Deleted directly, as it was made with new.
    delete driver;
}

TEST(DriverStartupTest, ParsesVersionTexts) {
    struct Case {
        const char* text;
        int version;
    };
    // Leading spaces and trailing vendor words are skipped; "2.1.2" gives 212, "4.60" gives the
    // same 460 as "4.6.0", and an empty text gives 0.
    const Case cases[] = {
        {"2.1", 210},  {"2.1.2 NVIDIA 310.00", 212}, {"3.3.0", 330},
        {"4.6.0 Vendor words", 460}, {"1.4", 140}, {"1.20 Vendor", 120},
        {"4.60", 460}, {"1.10", 110}, {"  4.5 (Compatibility Profile) Mesa 22.3.6 ", 450},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenGL2GraphicsDriver::ParseVersion(c.text), c.version) << c.text;
    }
}

TEST(DriverStartupTest, NamesGLErrors) {
    // Code 0 gives an empty name.
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0), "");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0500), "GL_INVALID_ENUM");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0501), "GL_INVALID_VALUE");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0502), "GL_INVALID_OPERATION");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0503), "GL_STACK_OVERFLOW");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0504), "GL_STACK_UNDERFLOW");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0505), "GL_OUT_OF_MEMORY");
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0506), "GL_INVALID_FRAMEBUFFER_OPERATION_EXT");
    // Codes with no name print in decimal: 0x0507 is 1287.
    EXPECT_EQ(GraphicsDriver::GetGLErrorString(0x0507), "Unknown OpenGL Error: 1287");
}

TEST(DriverStartupTest, ShaderSlotPaths) {
    EXPECT_STREQ(ShaderSlot::Path(ShaderSlot::DrawText), "./Shaders/Drawing/DrawText.shader");
    EXPECT_STREQ(ShaderSlot::Path(ShaderSlot::OcclusionQuery), "./Shaders/OcclusionQuery.shader");
    EXPECT_STREQ(ShaderSlot::Path(ShaderSlot::Grid), "Shaders/grid.shader");
    // Slots 0 and 14 lie outside the table and give an empty path.
    EXPECT_STREQ(ShaderSlot::Path(0), "");
    EXPECT_STREQ(ShaderSlot::Path(14), "");
}

}  // namespace
}  // namespace engine
