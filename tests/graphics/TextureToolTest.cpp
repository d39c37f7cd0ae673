// The texture tool writes files the engine reads back as they were drawn; the demonstration's
// textures load whole.

#include "ChildProcess.h"
#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "graphics/Texture.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::TempDir;

// The fixture gives each test a temporary folder for input and output files.
class TextureToolTest : public test::GLTest {
protected:
    // Runs the tool from the build folder; its exit status.
    static int Run(const std::string& arguments) {
        // The tool path is relative, so this only works with the build folder as the current
        // directory. The tool's stderr goes to /dev/null, and callers only compare the raw status
        // with zero.
        return std::system(("tools/maketexture " + arguments + " 2>/dev/null").c_str());
    }
    TempDir dir;
};

TEST_F(TextureToolTest, WritesAnImageAsATextureFile) {
    std::string image = dir.File("image.ppm");
    {
        std::ofstream out(image, std::ios::binary);
        // This is a binary PPM: the magic, a comment line the tool has to skip, a size of 2 by 2
        // and a maximum of 255.
        out << "P6\n# two by two\n2 2\n255\n";
        const unsigned char rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
        out.write(reinterpret_cast<const char*>(rgb), 12);
    }
    std::string output = FileSystem::RealPath(dir.File("image.tex"));
    // The flags ask for RGBA output, a mip chain and clamping on y only.
    ASSERT_EQ(Run("-rgba -mipmaps -clampy " + image + " " + output), 0);
    Texture* texture = Texture::Load(output, Asset::Unmanaged);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), Texture::RGBA);
    EXPECT_EQ(texture->CountMipmaps(), 2);
    // A chain in the file does not make the loaded filter Smooth.
    EXPECT_EQ(texture->GetFilter(), Texture::Pixel);
    EXPECT_FALSE(texture->GetClampMode(0));
    EXPECT_TRUE(texture->GetClampMode(1));
    std::vector<unsigned char> pixels(16);
    texture->GetPixels(pixels.data());
    // Each RGB pixel gains an alpha of 255.
    EXPECT_EQ(pixels, (std::vector<unsigned char>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                                  10, 20, 30, 255}));
    std::vector<unsigned char> smallest(4);
    texture->GetPixels(smallest.data(), 1);
    // The 1x1 level averages the four pixels, rounding to the nearest value: red 265 / 4 = 66.25
    // gives 66, green 275 / 4 = 68.75 gives 69, blue 285 / 4 = 71.25 gives 71.
    EXPECT_EQ(smallest, (std::vector<unsigned char>{66, 69, 71, 255}));
    texture->Release();
}

TEST_F(TextureToolTest, RefusesWhatItCannotRead) {
    std::string image = dir.File("bad.ppm");
    // A header for the text form P3, with no samples after it, must make the tool exit nonzero.
    std::ofstream(image, std::ios::binary) << "P3\n2 2\n255\n";
    EXPECT_NE(Run(image + " " + dir.File("bad.tex")), 0);
    std::string odd = dir.File("odd.ppm");
    {
        std::ofstream out(odd, std::ios::binary);
        out << "P6\n3 2\n255\n" << std::string(18, 'x');
    }
    // With -mipmaps the 3 by 2 image is refused, even though its 18 bytes match 3 * 2 RGB pixels.
    EXPECT_NE(Run("-mipmaps " + odd + " " + dir.File("odd.tex")), 0);
    // An input given with no output path is refused as well.
    EXPECT_NE(Run(odd), 0);
}

TEST_F(TextureToolTest, AHeaderAloneIsRefusedWithoutTheBlockItClaims) {
    // A few bytes of header claim a gigabyte of pixels that the file does not hold.
    std::string image = dir.File("claim.pam");
    // 16384 * 16384 * 4 bytes is 1073741824, yet only 64 bytes follow the header.
    std::ofstream(image, std::ios::binary)
        << "P7\nWIDTH 16384\nHEIGHT 16384\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" << std::string(64, 'x');
    // Run as a child process so that its exit code and peak memory can be measured.
    test::ChildProcess tool("tools/maketexture", {image, dir.File("claim.tex")}, ".");
    EXPECT_EQ(tool.Wait(60000), 1);
    // Peak memory must stay under 256 MiB, a quarter of the claimed block, so the tool may not
    // allocate that block before checking the file.
    EXPECT_LT(tool.peakkilobytes, 256L * 1024);
    // The failed run leaves no output file.
    EXPECT_FALSE(FileSystem::GetFileType(dir.File("claim.tex")));
}

TEST_F(TextureToolTest, TheDemonstrationTexturesLoadWithTheirWholeChain) {
    for (const char* name : {"tile2", "stone2"}) {
        std::string path = test::DataDir() + "/Materials/" + name + ".tex";
        Texture* texture = Texture::Load(path, Asset::Unmanaged);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->GetWidth(), 64);
        // A width of 64 gives 6 + 1 = 7 levels.
        EXPECT_EQ(texture->CountMipmaps(), 7);
        EXPECT_EQ(texture->GetFilter(), Texture::Smooth);
        // Level 0 is 64 * 64 * 4 = 16384 bytes, in rows of 256.
        std::vector<unsigned char> pixels(size_t(texture->GetMipmapSize(0)));
        texture->GetPixels(pixels.data());
        // Top row first for a look at it.
        std::vector<unsigned char> flipped(pixels.size());
        for (int y = 0; y < 64; ++y) {
            // Row 63 - y of the texture, which is stored bottom row first, becomes row y of the
            // saved image.
            std::copy_n(pixels.begin() + (63 - y) * 256, 256, flipped.begin() + y * 256);
        }
        test::SaveFrame(std::string("demo-") + name, 64, 64, flipped);
        texture->Release();
    }
}

}  // namespace
}  // namespace engine
