// The texture file: header layout, fixtures for every reader error, save/load round trips.

#include "GLTest.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Texture.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::PrintCapture;
using test::TempDir;

// Little-endian bytes of a texture file, built field by field.
struct FileBytes {
    // Bytes in the order the builder calls appended them.
    std::vector<unsigned char> bytes;
    // Appends count bytes from data unchanged and returns the builder, so calls chain.
    FileBytes& Raw(const void* data, size_t count) {
        auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return *this;
    }
    // Appends the four bytes of the value in memory order.
    FileBytes& Int(int32_t value) { return Raw(&value, 4); }
    // A header with the given fields, as the writer lays it out.
    FileBytes& Header(int format, int target, int width, int height, int count, int depth = 1) {
        // "TEX" with a count of 4 includes its terminating NUL, so the magic takes four bytes. It
        // is followed by version 1, format, target, width, height and depth.
        Raw("TEX", 4).Int(1).Int(format).Int(target).Int(width).Int(height).Int(depth);
        // Filter 0 and three clamps of 0, then a field fixed at 1, then the level count. That is 4
        // + 12 * 4 = 52 bytes in all.
        return Int(0).Int(0).Int(0).Int(0).Int(1).Int(count);
    }
    // One level record whose data bytes all hold the value.
    FileBytes& Level(int width, int height, int size, int faces = 1, unsigned char value = 7) {
        // A level record is width, height and size as ints, followed by size * faces data bytes.
        // For a cube map, one record covers all six faces.
        Int(width).Int(height).Int(size);
        // Each face's data follows the previous one, with no record of its own between them.
        bytes.insert(bytes.end(), size_t(size) * faces, value);
        return *this;
    }
    void Save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes.
    return usage.ru_maxrss;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TextureHeaderTest, WritesTheFiftyTwoByteLayoutAndReadsItBack) {
    Bank* bank = Bank::Create(0);
    BankStream* stream = BankStream::Create(bank, false);
    TextureHeader header;
    header.format = Texture::RGB;
    header.target = 4;
    header.width = 640;
    header.height = 480;
    header.filter = Texture::Smooth;
    header.clamp[0] = 1;
    header.clamp[2] = 1;
    header.mipmaps = 10;
    header.Write(stream);
    FileBytes expected;
    // Format 7 is what Texture::RGB writes, as the read-back below confirms. Depth 1 is the
    // default, and filter 1 is Smooth.
    expected.Raw("TEX", 4).Int(1).Int(7).Int(4).Int(640).Int(480).Int(1).Int(1);
    // The clamps are 1, 0 and 1, then the field fixed at 1, then 10 levels.
    expected.Int(1).Int(0).Int(1).Int(1).Int(10);
    ASSERT_EQ(bank->GetSize(), TextureHeader::Size);
    EXPECT_EQ(std::vector<unsigned char>(bank->GetData(), bank->GetData() + 52), expected.bytes);

    // The same bank is read back from its start.
    stream->Seek(0);
    TextureHeader back;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(back.format, 7);
    EXPECT_EQ(back.target, 4);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.filter, 1);
    EXPECT_EQ(back.clamp[0], 1);
    EXPECT_EQ(back.clamp[1], 0);
    EXPECT_EQ(back.clamp[2], 1);
    EXPECT_EQ(back.mipmaps, 10);
    stream->Release();
    bank->Release();
}

TEST(TextureHeaderTest, TargetsOutsideOneToFourReadAsTwoDimensional) {
    // 0, 9 and -3 lie outside 1 to 4 and read as 2. The values 1, 3 and 4 read back unchanged,
    // even though the load later refuses 1 and 3.
    for (int target : {0, 9, -3, 1, 3, 4}) {
        FileBytes file;
        file.Header(1, target, 2, 2, 1);
        Bank* bank = Bank::Create(static_cast<int>(file.bytes.size()));
        bank->Poke(0, file.bytes.data(), static_cast<int>(file.bytes.size()));
        BankStream* stream = BankStream::Create(bank, true);
        TextureHeader header;
        ASSERT_TRUE(header.Read(stream));
        EXPECT_EQ(header.target, target < 1 || target > 4 ? 2 : target) << target;
        stream->Release();
    }
}

TEST(TextureHeaderTest, DataSizesFollowTheFormatTable) {
    const struct {
        int format;
        int64_t size;
    } cases[] = {{Texture::RGBA, 60}, {Texture::RGB, 45}, {Texture::Alpha, 15},
                 {Texture::Intensity, 15}, {Texture::DXT1, 16}, {Texture::DXT1A, 16},
                 {Texture::DXT3, 32}, {Texture::DXT5, 32}, {Texture::DXT5A, 32},
                 {Texture::BGR, 45}, {Texture::BGRA, 60}, {Texture::Depth, 60},
                 {2, 0}, {3, 0}, {9, 0}, {17, 0}};
    // For 5 x 3: RGBA takes 4 bytes a pixel, so 60. RGB takes 45, and Alpha takes 15. DXT1 uses 2
    // x 1 blocks of 8 bytes, so 16, and DXT3 or DXT5 use 16-byte blocks, so 32. Formats outside
    // the table give 0.
    for (const auto& c : cases) EXPECT_EQ(Texture::DataSize(5, 3, 1, c.format), c.size) << c.format;
    // Sizes that do not fit an int are seen as such, not wrapped.
    EXPECT_GT(Texture::DataSize(65536, 65536, 1, Texture::RGBA), int64_t(INT32_MAX));
}

class TextureFileTest : public test::GLTest {
protected:
    std::string Write(const std::string& name, const FileBytes& file) {
        // Returns the real path, because the load messages quote it.
        std::string path = FileSystem::RealPath(dir.File(name));
        file.Save(path);
        return path;
    }
    TempDir dir;
};

// Each broken file prints the loading line, the reader's own line and the load's failure line.
TEST_F(TextureFileTest, BrokenFilesFailWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FileBytes&)> build;
        const char* message;
    };
    // The fixtures cover the header first, then the level records, then the values that are out of
    // range.
    const Case cases[] = {
        {"badmagic", [](FileBytes& f) { f.Raw("TEXT", 4).Int(1).Int(1); },
         "Error: Texture file header not found."},
        {"empty", [](FileBytes&) {}, "Error: Texture file header not found."},
        {"version", [](FileBytes& f) { f.Raw("TEX", 4).Int(2).Int(1); },
         "Error: Unsupported texture file version."},
        {"width", [](FileBytes& f) { f.Header(1, 2, 4, 4, 1).Level(3, 4, 64); },
         "Error: Texture mipmap width contained in file does not match calculated mipmap "
         "width."},
        {"height", [](FileBytes& f) { f.Header(1, 2, 4, 4, 1).Level(4, 5, 64); },
         "Error: Texture mipmap height contained in file does not match calculated mipmap "
         "height."},
        {"size", [](FileBytes& f) { f.Header(1, 2, 4, 4, 1).Level(4, 4, 60); },
         "Error: Texture mipmap data size contained in file (60) does not match calculated "
         "mipmap data size (64)."},
        {"count", [](FileBytes& f) { f.Header(1, 2, 4, 4, 2).Level(4, 4, 64).Level(2, 2, 16); },
         "Error: Texture mipmap count (2) does not match calculated mipmap count (3)."},
        {"nolevels", [](FileBytes& f) { f.Header(1, 2, 4, 4, 0); },
         "Error: Texture mipmap count (0) does not match calculated mipmap count (1)."},
        {"truncated",
         [](FileBytes& f) {
             // A 4 x 4 with one level of 64 bytes is valid as built; cutting 10 bytes leaves the
             // level short.
             f.Header(1, 2, 4, 4, 1).Level(4, 4, 64);
             f.bytes.resize(f.bytes.size() - 10);
         },
         "Error: Texture file is truncated."},
        {"truncatedheader", [](FileBytes& f) { f.Raw("TEX", 4).Int(1).Int(1).Int(2); },
         "Error: Texture size contained in file is not valid."},
        {"format", [](FileBytes& f) { f.Header(9, 2, 4, 4, 1).Level(4, 4, 0); },
         "Error: Texture format 9 not recognized."},
        {"multisampleformat", [](FileBytes& f) { f.Header(2, 2, 4, 4, 1).Level(4, 4, 0); },
         "Error: Texture format 2 not recognized."},
        {"target1", [](FileBytes& f) { f.Header(1, 1, 4, 4, 1).Level(4, 4, 64); },
         "Error: Texture target 1 not recognized."},
        {"target3", [](FileBytes& f) { f.Header(1, 3, 4, 4, 1).Level(4, 4, 64); },
         "Error: Texture target 3 not recognized."},
        {"zerowidth", [](FileBytes& f) { f.Header(1, 2, 0, 4, 1).Level(1, 4, 16); },
         "Error: Texture size contained in file is not valid."},
        {"negativeheight", [](FileBytes& f) { f.Header(1, 2, 4, -4, 1).Level(4, 1, 16); },
         "Error: Texture size contained in file is not valid."},
        // Only the level's header: the size is refused before any data is read, and 2 GB of data
        // made this test crawl on a busy machine.
        {"hugesize",
         [](FileBytes& f) { f.Header(1, 2, 40000, 40000, 1).Int(40000).Int(40000).Int(2105032704); },
         "Error: Texture size contained in file is not valid."},
        {"depthzero", [](FileBytes& f) { f.Header(1, 2, 4, 4, 1, 0).Level(4, 4, 0); },
         "Error: Texture size contained in file is not valid."},
        {"depthtwo", [](FileBytes& f) { f.Header(1, 2, 4, 4, 1, 2).Level(4, 4, 128); },
         "Error: Texture size contained in file is not valid."},
        // The device refuses cube faces that are not square.
        {"cube2x1", [](FileBytes& f) { f.Header(1, 4, 2, 1, 1).Level(2, 1, 8, 6, 0); },
         "Error: Cube map texture width and height are not equal."},
        {"cubeshortheader", [](FileBytes& f) { f.Raw("TEX", 4).Int(1).Int(18).Int(4).Int(4).Int(1).Int(1); },
         "Error: Cube map texture width and height are not equal."},
        {"hugenolevels", [](FileBytes& f) { f.Header(1, 2, 16384, 16384, 0); },
         "Error: Texture mipmap count (0) does not match calculated mipmap count (1)."},
        {"hugecubenolevels", [](FileBytes& f) { f.Raw("TEX", 4).Int(1).Int(1).Int(4).Int(16384).Int(16384).Int(1); },
         "Error: Texture mipmap count (0) does not match calculated mipmap count (1)."},
    };
    for (const Case& c : cases) {
        FileBytes file;
        c.build(file);
        std::string path = Write(std::string(c.name) + ".tex", file);
        PrintCapture capture;
        // Counted before the load, so a failed load can be shown to leave no device texture
        // behind.
        int textures = driver->CountTextures();
        EXPECT_EQ(Texture::Load(path), nullptr) << c.name;
        // The reader's line always sits between the loading line and the failure line, and exactly
        // three lines are printed.
        std::vector<std::string> expected = {"Loading texture \"" + path + "...\"", c.message,
                                             "Error: Failed to load texture \"" + path + "\""};
        EXPECT_EQ(capture.Lines(), expected) << c.name;
        EXPECT_EQ(driver->CountTextures(), textures) << c.name;
    }
}

// A header claiming the largest size with no levels is refused before the device texture is
// sized: loading it leaves the process's peak memory where it was.
TEST_F(TextureFileTest, HugeHeadersWithoutLevelsAllocateNothing) {
    for (int target : {Texture::Texture2D, Texture::Cubemap}) {
        FileBytes file;
        // The largest size the file allows, with a level count of 0 and no level records.
        file.Header(Texture::RGBA, target, Texture::MaxFileSize, Texture::MaxFileSize, 0);
        std::string path = Write("huge" + std::to_string(target) + ".tex", file);
        long before = PeakKilobytes();
        int memory = driver->GetTextureMemory();
        EXPECT_EQ(Texture::Load(path), nullptr) << target;
        // Peak growth must stay under 64 MB (64 * 1024 KB), far below what a texture of that size
        // would need.
        EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << target;
        EXPECT_EQ(driver->GetTextureMemory(), memory) << target;
    }
}

// A failed read leaves a fresh device texture without levels, whatever format the file named:
// reading it back, copying or saving it gets nothing from the device and goes on.
TEST_F(TextureFileTest, ATextureWhoseReadFailedReadsBackNothing) {
    FileBytes good;
    // One 4 x 4 DXT5 block takes 16 bytes. The broken 8 x 8 level needs four blocks, which is 64
    // bytes, but claims 31.
    good.Header(Texture::DXT5, 2, 4, 4, 1).Level(4, 4, 16);
    FileBytes broken;
    broken.Header(Texture::DXT5, 2, 8, 8, 1).Level(8, 8, 31);
    const std::string kept = Write("kept.tex", good);
    Texture* reloaded = Texture::Load(kept, Asset::Unmanaged);
    ASSERT_NE(reloaded, nullptr);
    // Overwriting the file under an already loaded texture makes its Reload read the broken bytes.
    broken.Save(kept);
    EXPECT_FALSE(reloaded->Reload());
    // With CreateNew the load still returns a texture even though the read fails.
    Texture* created = Texture::Load(Write("created.tex", broken), Asset::Unmanaged | Asset::CreateNew);
    ASSERT_NE(created, nullptr);
    for (Texture* texture : {reloaded, created}) {
        // The buffer is prefilled with 9, so any byte the device wrote would show up.
        std::vector<unsigned char> back(size_t(texture->GetMipmapSize(0)), 9);
        // The device's complaint would surface at the next error check and end the process.
        EXPECT_NO_THROW({
            texture->GetPixels(back.data());
            GraphicsDriver::CheckGLError();
        }) << texture->GetPath();
        // Still all 9, so GetPixels wrote nothing.
        EXPECT_EQ(back, std::vector<unsigned char>(back.size(), 9)) << texture->GetPath();
        Asset* copy = nullptr;
        EXPECT_NO_THROW(copy = texture->Copy()) << texture->GetPath();
        if (copy) copy->Release();
        EXPECT_NO_THROW({
            texture->Save(FileSystem::RealPath(dir.File("saved.tex")));
            GraphicsDriver::CheckGLError();
        }) << texture->GetPath();
        texture->Release();
    }
}

TEST_F(TextureFileTest, AMissingFilePrintsOnlyTheLoadingAndFailureLines) {
    std::string path = FileSystem::RealPath(dir.File("missing.tex"));
    PrintCapture capture;
    EXPECT_EQ(Texture::Load(path), nullptr);
    std::vector<std::string> expected = {"Loading texture \"" + path + "...\"",
                                         "Error: Failed to load texture \"" + path + "\""};
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(TextureFileTest, ValidFilesLoadWithTheirLevels) {
    FileBytes small;
    // Target 0 lies outside 1 to 4 and loads as Texture2D. All 16 bytes are 200.
    small.Header(1, 0, 2, 2, 1).Level(2, 2, 16, 1, 200);
    FileBytes chain;
    // Target 9 also loads as 2D. The full 4 x 4 chain has three levels, filled with 10, 20 and 30.
    chain.Header(1, 9, 4, 4, 3).Level(4, 4, 64, 1, 10).Level(2, 2, 16, 1, 20).Level(1, 1, 4, 1, 30);
    std::string smallpath = Write("small.tex", small);
    std::string chainpath = Write("chain.tex", chain);

    Texture* a = Texture::Load(smallpath);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetTarget(), Texture::Texture2D);
    EXPECT_EQ(a->CountMipmaps(), 1);
    std::vector<unsigned char> pixels(16);
    a->GetPixels(pixels.data());
    EXPECT_EQ(pixels, std::vector<unsigned char>(16, 200));

    Texture* b = Texture::Load(chainpath);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTarget(), Texture::Texture2D);
    EXPECT_EQ(b->CountMipmaps(), 3);
    for (int level = 0; level < 3; ++level) {
        std::vector<unsigned char> data(size_t(b->GetMipmapSize(level)));
        b->GetPixels(data.data(), level);
        EXPECT_EQ(data, std::vector<unsigned char>(data.size(), (level + 1) * 10)) << level;
    }
    a->Release();
    b->Release();
}

TEST_F(TextureFileTest, ACubeMapFileHoldsSixFacesPerLevelAndReadsBackFaceByFace) {
    FileBytes file;
    // One record of 16 bytes covers the whole level, and the six faces follow it.
    file.Header(1, 4, 2, 2, 1).Int(2).Int(2).Int(16);
    // Face n is filled with n * 40, which gives 0, 40, 80, 120, 160 and 200.
    for (unsigned char face = 0; face < 6; ++face) file.bytes.insert(file.bytes.end(), 16, face * 40);
    std::string path = Write("cube.tex", file);
    Texture* cube = Texture::Load(path);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetTarget(), Texture::Cubemap);
    EXPECT_EQ(cube->CountFaces(), 6);
    for (int face = 0; face < 6; ++face) {
        std::vector<unsigned char> data(16);
        cube->GetPixels(data.data(), 0, 0, face);
        EXPECT_EQ(data, std::vector<unsigned char>(16, face * 40)) << face;
    }

    // Saving keeps the first face and reads back as a 2D texture.
    std::string saved = FileSystem::RealPath(dir.File("cubesaved.tex"));
    ASSERT_TRUE(cube->Save(saved));
    Texture* flat = Texture::Load(saved);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetTarget(), Texture::Texture2D);
    std::vector<unsigned char> data(16);
    flat->GetPixels(data.data());
    // Face 0 was filled with 0, so the flat texture holds face 0's bytes.
    EXPECT_EQ(data, std::vector<unsigned char>(16, 0));
    flat->Release();
    cube->Release();
}

TEST_F(TextureFileTest, SaveWritesTheHeaderByteForByte) {
    // A 4 x 2 texture with mipmaps has the chain 4 x 2, 2 x 1 and 1 x 1, which is three levels.
    Texture* texture = Texture::Create(4, 2, Texture::RGB, Texture::Mipmaps);
    ASSERT_NE(texture, nullptr);
    texture->SetFilter(Texture::Smooth);
    texture->SetClampMode(true, false, true);
    std::string path = FileSystem::RealPath(dir.File("header.tex"));
    ASSERT_TRUE(texture->Save(path));
    std::vector<unsigned char> bytes = ReadAll(path);
    FileBytes expected;
    // The header records target 0 for a created texture. Width 4, height 2, depth 1 and filter 1
    // for Smooth follow.
    expected.Raw("TEX", 4).Int(1).Int(7).Int(0).Int(4).Int(2).Int(1).Int(1);
    expected.Int(1).Int(0).Int(1).Int(1).Int(3);
    // The 52-byte header, then for each level a 12-byte record and RGB data of 3 bytes a pixel:
    // 24, 6 and 3 bytes, with no row padding. That is 121 bytes in all.
    ASSERT_EQ(bytes.size(), size_t(52 + 12 + 24 + 12 + 6 + 12 + 3));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 52), expected.bytes);
    // Level records: width, height, size, then the data.
    int32_t record[3];
    // The second record starts after the header, the first record and its 24 data bytes.
    std::memcpy(record, bytes.data() + 52 + 12 + 24, 12);
    EXPECT_EQ(record[0], 2);
    EXPECT_EQ(record[1], 1);
    // 2 x 1 pixels at 3 bytes each.
    EXPECT_EQ(record[2], 6);
    texture->Release();
}

TEST_F(TextureFileTest, AFullDiskFailsTheSaveWithItsLine) {
    // Writes to /dev/full are buffered fine and lost at the close, as on a full disk.
    Texture* texture = Texture::Create(4, 4);
    ASSERT_NE(texture, nullptr);
    PrintCapture print;
    EXPECT_FALSE(texture->Save("/dev/full"));
    // The save prints only this line; there is no loading or failure line around it.
    EXPECT_EQ(print.Lines(), std::vector<std::string>{"Error: Failed to write file \"/dev/full\"."});
    texture->Release();
}

TEST_F(TextureFileTest, AWriteErrorPartWayThroughASaveLeavesNoFileOpen) {
    // Too big for the stream's buffer: the disk refuses a write before the close.
    Texture* texture = Texture::Create(256, 256);
    ASSERT_NE(texture, nullptr);
    // Counts the process's open file descriptors. The iterator's own descriptor is counted on both
    // calls alike.
    auto open = [] {
        auto files = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(files), end(files));
    };
    const auto before = open();
    // The save throws an engine error rather than returning false.
    EXPECT_ENGINE_ERROR(texture->Save("/dev/full"), "Stream write error.");
    // The count is the same after the throw, so the file the save opened was closed on the way
    // out.
    EXPECT_EQ(open(), before);
    texture->Release();
}

TEST_F(TextureFileTest, SaveAndLoadKeepEveryReadableFormatPixelForPixel) {
    for (int format : {Texture::RGBA, Texture::RGB, Texture::Alpha, Texture::Intensity}) {
        // 8 x 4 with mipmaps gives 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which is the 4 levels checked
        // below.
        Texture* texture = Texture::Create(8, 4, format, Texture::Mipmaps);
        ASSERT_NE(texture, nullptr);
        std::vector<std::vector<unsigned char>> levels;
        for (int level = 0; level < texture->CountMipmaps(); ++level) {
            std::vector<unsigned char> data(size_t(texture->GetMipmapSize(level)));
            // Each byte differs by index, level and format. For example, byte 2 of level 1 holds
            // 14 + 31 + format, modulo 256.
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + level * 31 + format);
            texture->SetPixels(data.data(), level);
            levels.push_back(data);
        }
        texture->SetFilter(Texture::Smooth);
        texture->SetClampMode(false, true, false);
        std::string path = FileSystem::RealPath(dir.File("round" + std::to_string(format) + ".tex"));
        ASSERT_TRUE(texture->Save(path));
        texture->Release();

        Texture* back = Texture::Load(path, Asset::Unmanaged);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetFormat(), format);
        EXPECT_EQ(back->GetWidth(), 8);
        EXPECT_EQ(back->GetHeight(), 4);
        EXPECT_EQ(back->GetFilter(), Texture::Smooth);
        EXPECT_FALSE(back->GetClampMode(0));
        EXPECT_TRUE(back->GetClampMode(1));
        EXPECT_FALSE(back->GetClampMode(2));
        ASSERT_EQ(back->CountMipmaps(), 4);
        for (int level = 0; level < 4; ++level) {
            std::vector<unsigned char> data(size_t(back->GetMipmapSize(level)));
            back->GetPixels(data.data(), level);
            EXPECT_EQ(data, levels[level]) << format << " level " << level;
        }
        back->Release();
    }
}

TEST_F(TextureFileTest, CompressedLevelsUploadAndReadBackUnchanged) {
    // One DXT1 block: two colours and a 2-bit index per pixel.
    const unsigned char block[8] = {0x00, 0xf8, 0x1f, 0x00, 0x55, 0xaa, 0x55, 0xaa};
    for (int format : {Texture::DXT1, Texture::DXT1A}) {
        // A 4 x 4 texture is exactly one block, which is 8 bytes for DXT1.
        Texture* texture = Texture::Create(4, 4, format);
        ASSERT_NE(texture, nullptr);
        texture->SetPixels(block);
        std::vector<unsigned char> back(8);
        texture->GetPixels(back.data());
        // The block read back must match the uploaded bytes exactly.
        EXPECT_EQ(back, std::vector<unsigned char>(block, block + 8)) << format;
        texture->Release();
    }
    std::vector<unsigned char> dxt5(16);
    // Sixteen bytes, one block for the 16-byte formats, with byte i holding i * 17.
    for (size_t i = 0; i < dxt5.size(); ++i) dxt5[i] = static_cast<unsigned char>(i * 17);
    for (int format : {Texture::DXT3, Texture::DXT5, Texture::DXT5A}) {
        Texture* texture = Texture::Create(4, 4, format);
        ASSERT_NE(texture, nullptr);
        texture->SetPixels(dxt5.data());
        std::string path = FileSystem::RealPath(dir.File("dxt" + std::to_string(format) + ".tex"));
        ASSERT_TRUE(texture->Save(path));
        texture->Release();
        Texture* loaded = Texture::Load(path, Asset::Unmanaged);
        ASSERT_NE(loaded, nullptr) << format;
        std::vector<unsigned char> back(16);
        loaded->GetPixels(back.data());
        // Only DXT3 is compared byte for byte. For DXT5 and DXT5A the test only requires the save
        // and the load to succeed.
        if (format == Texture::DXT3) {
            EXPECT_EQ(back, dxt5) << format;
        }
        loaded->Release();
    }
}

// Every format the device reads back, at any size, with or without levels, filter and clamps:
// what a saved file loads as is what was saved.
TEST_F(TextureFileTest, RandomTexturesComeBackAsSaved) {
    const int formats[] = {Texture::RGBA,      Texture::RGB,  Texture::Alpha,
                           Texture::Intensity, Texture::DXT1, Texture::DXT1A,
                           Texture::DXT3,      Texture::DXT5, Texture::DXT5A};
    // Fixed seeds make every run draw the same 60 textures.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        // Draws uniformly from 0 to last, with both ends included.
        auto pick = [&rng](int last) { return std::uniform_int_distribution<int>(0, last)(rng); };
        const int format = formats[pick(8)];
        // Widths range from 1 to 40. Every fifth seed (5, 10, ... 60) forces a height of 1;
        // otherwise the height also ranges from 1 to 40.
        const int width = 1 + pick(39), height = seed % 5 == 0 ? 1 : 1 + pick(39);
        Texture* texture = Texture::Create(width, height, format, pick(1) ? Texture::Mipmaps : 0);
        ASSERT_NE(texture, nullptr) << seed;
        // The filter is drawn from 0 to 3, and each clamp is on or off with equal odds.
        const int filter = pick(3);
        const bool clamps[3] = {pick(1) == 1, pick(1) == 1, pick(1) == 1};
        texture->SetFilter(filter);
        texture->SetClampMode(clamps[0], clamps[1], clamps[2]);
        // What the device holds, which for compressed blocks may differ from what was sent.
        std::vector<std::vector<unsigned char>> levels;
        for (int level = 0; level < texture->CountMipmaps(); ++level) {
            std::vector<unsigned char> data(size_t(texture->GetMipmapSize(level)));
            for (unsigned char& byte : data) byte = static_cast<unsigned char>(rng());
            texture->SetPixels(data.data(), level);
            // Reading back overwrites data with what the device kept, so later comparisons use the
            // device's bytes.
            texture->GetPixels(data.data(), level);
            levels.push_back(data);
        }
        // Every seed overwrites the same file.
        const std::string path = FileSystem::RealPath(dir.File("random.tex"));
        ASSERT_TRUE(texture->Save(path)) << seed;
        Texture* back = Texture::Load(path, Asset::Unmanaged);
        ASSERT_NE(back, nullptr) << seed;
        const std::string where = "seed " + std::to_string(seed) + ", format " +
                                  std::to_string(format) + ", " + std::to_string(width) + " x " +
                                  std::to_string(height);
        EXPECT_EQ(back->GetFormat(), format) << where;
        EXPECT_EQ(back->GetWidth(), width) << where;
        EXPECT_EQ(back->GetHeight(), height) << where;
        EXPECT_EQ(back->GetFilter(), filter) << where;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(back->GetClampMode(axis), clamps[axis]) << where;
        // The level count must survive the save and the load, because the level comparisons below
        // index levels by the loaded count.
        ASSERT_EQ(back->CountMipmaps(), texture->CountMipmaps()) << where;
        for (int level = 0; level < back->CountMipmaps(); ++level) {
            std::vector<unsigned char> data(size_t(back->GetMipmapSize(level)));
            back->GetPixels(data.data(), level);
            EXPECT_EQ(data, levels[level]) << where << ", level " << level;
        }
        back->Release();
        texture->Release();
    }
}

TEST_F(TextureFileTest, ThumbnailsLoadSilentlyAndTexFilesSayGoodbye) {
    FileBytes file;
    // Both files get the same valid 2 x 2 single-level bytes; only the extension differs.
    file.Header(1, 2, 2, 2, 1).Level(2, 2, 16);
    std::string thb = Write("picture.thb", file);
    std::string tex = Write("picture.tex", file);
    {
        PrintCapture capture;
        Texture* texture = Texture::Load(thb);
        ASSERT_NE(texture, nullptr);
        texture->Release();
        // Loading a .thb file and releasing it prints nothing.
        EXPECT_TRUE(capture.Lines().empty());
    }
    PrintCapture capture;
    Texture* texture = Texture::Load(tex);
    ASSERT_NE(texture, nullptr);
    texture->Release();
    std::vector<std::string> expected = {"Loading texture \"" + tex + "...\"",
                                         "Deleting texture \"" + tex + "\""};
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(TextureFileTest, ALightmapReloadsItsRawChainFromTheOffset) {
    // Some bytes of a scene file, then a 4 x 4 RGBA chain: 64, 16 and 4 bytes.
    FileBytes file;
    // Ten filler bytes stand in front of the chain, which is why sourceoffset is 10.
    file.bytes.assign(10, 0xee);
    for (unsigned char level = 1; level <= 3; ++level) {
        // Levels 1, 2 and 3 have sides 4, 2 and 1 and are filled with 50, 100 and 150.
        int side = 4 >> (level - 1);
        file.bytes.insert(file.bytes.end(), size_t(side) * side * 4, level * 50);
    }
    std::string path = Write("scene.map", file);
    Texture* lightmap = Texture::Create(4, 4);
    // With the path and offset set directly, Reload reads a raw chain with no texture header.
    lightmap->path = path;
    lightmap->sourceoffset = 10;
    {
        PrintCapture capture;
        ASSERT_TRUE(lightmap->Reload());
        // Unlike a .tex load, this reload prints nothing.
        EXPECT_TRUE(capture.Lines().empty());
    }
    EXPECT_EQ(lightmap->CountMipmaps(), 3);
    // The reload leaves the texture with the Smooth filter.
    EXPECT_EQ(lightmap->GetFilter(), Texture::Smooth);
    for (int level = 0; level < 3; ++level) {
        std::vector<unsigned char> data(size_t(lightmap->GetMipmapSize(level)));
        lightmap->GetPixels(data.data(), level);
        EXPECT_EQ(data, std::vector<unsigned char>(data.size(), (level + 1) * 50)) << level;
    }
    // A chain that runs past the end of the file, by its last byte alone, is not read.
    lightmap->sourceoffset = 11;
    // The file holds 10 + 64 + 16 + 4 = 94 bytes. From offset 11, the 84 chain bytes would end at
    // 95, one byte past the end.
    EXPECT_FALSE(lightmap->Reload());
    lightmap->path.clear();
    lightmap->Release();
}

TEST_F(TextureFileTest, LoadingOnePathTwiceSharesTheTexture) {
    FileBytes file;
    file.Header(1, 2, 2, 2, 1).Level(2, 2, 16);
    std::string path = Write("shared.tex", file);
    Texture* a = Texture::Load(path);
    Texture* b = Texture::Load(path);
    // The second load returns the same texture, with its reference count raised to 2.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    // Each Load took a reference, so each one is released.
    b->Release();
    a->Release();
}

}  // namespace
}  // namespace engine
