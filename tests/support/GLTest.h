#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
class Buffer;
class Context;
class GraphicsDriver;
class Window;
}  // namespace engine

namespace engine::test {

// Gives each test of a suite the graphics driver and a small window with its context, made once
// per process and current when the test starts. GL errors raise Debug::Error as usual, which
// throws here and fails the test.
class GLTest : public ::testing::Test {
public:
    static constexpr int Width = 64;
    static constexpr int Height = 48;

protected:
    void SetUp() override;

    static GraphicsDriver* driver;
    static Window* window;
    static Context* context;
};

// Reads a render target's pixels: w x h x 4 bytes of the component (see Buffer::GetPixels).
std::vector<unsigned char> ReadPixels(Buffer* target, int component = 2);

// The RGBA bytes of pixel (x, y) of a read-back image w pixels wide.
std::vector<int> PixelAt(const std::vector<unsigned char>& pixels, int w, int x, int y);

// Writes w x h RGBA pixels, top row first, as a PNG file. False when the file cannot be written.
bool SavePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba);

// Saves a frame under ENGINE_FRAME_DIR (or the temporary folder) to look at; returns the path.
std::string SaveFrame(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba);

}  // namespace engine::test
