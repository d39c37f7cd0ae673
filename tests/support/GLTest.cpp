/*
 * Supports the graphics tests. The fixture's driver, window and context are made by the first test
 * that needs them and then shared by every later test in the process. The helpers read a render
 * target back, pick one pixel out of it, and write RGBA pixels as a PNG file with zlib.
 */
#include "GLTest.h"

#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Window.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace engine::test {

GraphicsDriver* GLTest::driver = nullptr;
Window* GLTest::window = nullptr;
Context* GLTest::context = nullptr;

void GLTest::SetUp() {
    // Queried only while no driver has been found; the pointers are static, so every later test
    // reuses the same objects.
    if (!driver) driver = GraphicsDriver::GetCurrent();
    ASSERT_NE(driver, nullptr) << "no OpenGL 2.1 device";
    GraphicsDriver::SetCurrent(driver);
    if (!window) {
        window = Window::Create("test", 0, 0, Width, Height, 0);
        ASSERT_NE(window, nullptr);
        context = Context::Create(window, 0);
        ASSERT_NE(context, nullptr);
    }
    // Reset on each test, so colours set by the previous test do not carry into this one.
    driver->SetColor(0, 0, 0, 0);
    context->SetColor(1, 1, 1, 1);
    context->Enable();
    // No shader left current by an earlier test, as in a fresh process: 2D drawing takes its
    // built-in shaders only when none is.
    driver->SetShader(nullptr);
}

std::vector<unsigned char> ReadPixels(Buffer* target, int component) {
    // The width is cast to size_t before multiplying, so the byte count does not overflow int; 64
    // x 48 gives 12288 bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(target->GetWidth()) *
                                      target->GetHeight() * 4);
    target->GetPixels(pixels.data(), component);
    return pixels;
}

std::vector<int> PixelAt(const std::vector<unsigned char>& pixels, int w, int x, int y) {
    // Four bytes per pixel in rows of w pixels: with w 64, pixel (2, 1) starts at (1 * 64 + 2) * 4
    // = 264.
    size_t at = (static_cast<size_t>(y) * w + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

namespace {

void PutBig32(std::vector<unsigned char>& out, uint32_t value) {
    // Most significant byte first, as PNG stores its integers.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xff);
}

void PutChunk(std::vector<unsigned char>& out, const char* type,
              const std::vector<unsigned char>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so it starts at the offset taken
    // after the length was written.
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool SavePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
    // Rejects a buffer too small for w x h pixels; any bytes past that are ignored.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * h * 4) return false;
    // Each row starts with filter type 0.
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(w * 4 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        auto row = rgba.begin() + static_cast<ptrdiff_t>(y) * w * 4;
        raw.insert(raw.end(), row, row + w * 4);
    }
    // compressBound leaves room for the worst case; compress then sets size to the bytes it used,
    // and its zlib stream is what an IDAT chunk holds.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        return false;
    }
    packed.resize(size);

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    PutBig32(header, static_cast<uint32_t>(w));
    PutBig32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The file counts as saved only when every byte was written and the close succeeded.
    return std::fclose(out) == 0 && written;
}

std::string SaveFrame(const std::string& name, int w, int h,
                      const std::vector<unsigned char>& rgba) {
    const char* folder = std::getenv("ENGINE_FRAME_DIR");
    std::filesystem::path dir = folder ? folder : std::filesystem::temp_directory_path();
    std::string path = (dir / (name + ".png")).string();
    // An empty string tells the caller that the frame was not saved.
    return SavePng(path, w, h, rgba) ? path : "";
}

}  // namespace engine::test
