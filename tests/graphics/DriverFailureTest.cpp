/*
 * Runs driver start-up under device conditions that make it fail or limit it, each case in its own
 * child process through gtest death tests, so the environment is changed before any GL context
 * exists. Each case function returns an exit code, and EXPECT_EXIT passes only on 0. Expect writes
 * each failed check to stderr so the child's output names it. OldDevice and NoDisplay compare the
 * lines printed during a failed start and check that no window outlives it. NoBlockCompression
 * checks that compressed textures are refused while uncompressed ones are still made.
 */
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "graphics/Buffer.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Texture.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace engine {
namespace {

// Each case runs in a fresh child process, so the device settings it changes through the
// environment are in force when its first context is made.
class DriverFailureTest : public ::testing::Test {
protected:
    // The threadsafe style re-executes the test binary for each death test instead of forking, so
    // the child starts without the parent's SDL or GL state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// If SDL video was never started, no window can exist; otherwise window IDs 1 to 99 are probed and
// the first one still alive is reported, so IDs of 100 or more go unchecked.
bool NoWindowLeft() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    for (Uint32 id = 1; id < 100; ++id) {
        if (SDL_GetWindowFromID(id)) {
            std::fprintf(stderr, "window %u left\n", id);
            return false;
        }
    }
    return true;
}

// Returns the condition so checks chain with &=, and prints the label of a failed one for the
// child's stderr.
bool Expect(bool condition, const char* what) {
    if (!condition) std::fprintf(stderr, "failed: %s\n", what);
    return condition;
}

int OldDevice() {
    // Set before the first GetCurrent, this makes Mesa report GL 2.0, below the 210 that the
    // warning line names.
    setenv("MESA_GL_VERSION_OVERRIDE", "2.0", 1);
    test::PrintCapture capture;
    bool ok = Expect(GraphicsDriver::GetCurrent() == nullptr, "no driver");
    ok &= Expect(NoWindowLeft(), "first try released its windows");
    // Every later call tries again, and fails again without leaving anything behind.
    ok &= Expect(GraphicsDriver::GetCurrent() == nullptr, "no driver on retry");
    ok &= Expect(NoWindowLeft(), "retry released its windows");
    const std::vector<std::string> once = {
        "Initializing OpenGL2 graphics driver...", "Initializing OpenGL...",
        "OpenGL version 200"};
    const auto& lines = capture.Lines();
    // Two tries of five lines each: the three start-up lines, the GLSL line and the warning.
    ok &= Expect(lines.size() == 10, "ten lines");
    // The loop runs only while ok holds, so a capture without ten lines is never indexed.
    for (size_t i = 0; ok && i < 2; ++i) {
        size_t at = i * 5;
        ok &= Expect(lines[at] == once[0] && lines[at + 1] == once[1] && lines[at + 2] == once[2],
                     "start-up lines");
        // rfind at position 0 is a prefix test; the GLSL number depends on the device and is not
        // compared.
        ok &= Expect(lines[at + 3].rfind("GLSL version ", 0) == 0, "GLSL line");
        ok &= Expect(lines[at + 4] == "Warning: OpenGL 210 or GLSL 120 are not supported.",
                     "warning line");
    }
    return ok ? 0 : 1;
}

int NoDisplay() {
    // With both display variables gone and SDL forced onto X11, there is no window system to
    // connect to.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    test::PrintCapture capture;
    bool ok = Expect(GraphicsDriver::GetCurrent() == nullptr, "no driver");
    // Start-up stops before "Initializing OpenGL...", so only the driver's first line is printed.
    ok &= Expect(capture.Lines() == std::vector<std::string>{
                                        "Initializing OpenGL2 graphics driver..."},
                 "only the first line");
    // Render targets need a driver; the next try prints its first line again.
    ok &= Expect(Buffer::Create(16, 16, 1, true, 0) == nullptr, "no buffer");
    // The last line comes after the retry's first line, and says no driver could be made.
    ok &= Expect(capture.Lines().back() == "No graphics driver!!!", "no-driver line");
    return ok ? 0 : 1;
}

// A device without block compression: compressed textures are refused like any other format the
// device has no form for, and every other texture is made as before.
int NoBlockCompression() {
    // The leading minus removes the s3tc extension from the list Mesa reports.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc", 1);
    auto* driver = dynamic_cast<OpenGL2GraphicsDriver*>(GraphicsDriver::GetCurrent());
    if (!Expect(driver != nullptr, "driver")) return 1;
    bool ok = Expect(!driver->HasExtension("GL_EXT_texture_compression_s3tc"), "no extension");
    test::TempDir dir;
    // One 4 x 4 level of DXT5: a header, then width, height, size and the block.
    std::string bytes("TEX\0", 4);
    for (int32_t value : {1, int32_t(Texture::DXT5), 2, 4, 4, 1, 0, 0, 0, 0, 1, 1, 4, 4, 16}) {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    bytes.append(16, '\7');
    // RealPath gives the same path text that Load prints, so the expected lines below can be built
    // from it.
    const std::string path = FileSystem::RealPath(dir.Write("packed.tex", bytes));
    // An exception from any texture call or the GL check fails the child with its message instead
    // of ending it some other way.
    try {
        for (int format :
             {Texture::DXT1, Texture::DXT1A, Texture::DXT3, Texture::DXT5, Texture::DXT5A}) {
            // Each compressed format must come back null; anything made anyway is released.
            Texture* texture = Texture::Create(16, 16, format, Texture::Mipmaps, 1, 0);
            ok &= Expect(texture == nullptr, "compressed format refused");
            if (texture) texture->Release();
        }
        // Capture starts here so only Load's lines are compared.
        test::PrintCapture capture;
        Texture* loaded = Texture::Load(path);
        ok &= Expect(loaded == nullptr, "compressed file refused");
        ok &= Expect(capture.Lines() ==
                         std::vector<std::string>{"Loading texture \"" + path + "...\"",
                                                  "Error: Failed to intialize texture.",
                                                  "Error: Failed to load texture \"" + path + "\""},
                     "device refusal and load failure lines");
        if (loaded) loaded->Release();
        Texture* plain = Texture::Create(16, 16, Texture::RGBA, Texture::Mipmaps, 1, 0);
        ok &= Expect(plain != nullptr, "uncompressed texture made");
        if (plain) plain->Release();
        // Reports a GL error the refused creations left behind; if it throws, the catch fails the
        // child.
        GraphicsDriver::CheckGLError();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return ok ? 0 : 1;
}

TEST_F(DriverFailureTest, OldDeviceFailsWithTheWarningAndLeavesNothing) {
    // The child runs the case and exits with its result; the empty pattern accepts any stderr.
    EXPECT_EXIT(std::exit(OldDevice()), ::testing::ExitedWithCode(0), "");
}

TEST_F(DriverFailureTest, NoWindowSystemFailsQuietly) {
    EXPECT_EXIT(std::exit(NoDisplay()), ::testing::ExitedWithCode(0), "");
}

TEST_F(DriverFailureTest, WithoutBlockCompressionCompressedTexturesAreRefused) {
    EXPECT_EXIT(std::exit(NoBlockCompression()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine
