// The texture file reader: every input is loaded as a texture file and released.
#include "FuzzSupport.h"

#include "core/Asset.h"
#include "graphics/Texture.h"

using namespace engine;

ENGINE_FUZZ_NEEDS_GRAPHICS;

namespace {

fuzz::Bytes TextureFile(int format, int target, int width, int height, int levels) {
    fuzz::Writer file;
    // Raw writes four bytes of "TEX": the three letters and the literal's terminating zero.
    file.Raw("TEX", 4).Int(1).Int(format).Int(target).Int(width).Int(height).Int(1);
    file.Int(Texture::Smooth).Int(1).Int(0).Int(0).Int(1).Int(levels);
    // A cubemap carries six faces of data per level, any other target one.
    const int faces = target == Texture::Cubemap ? 6 : 1;
    for (int level = 0; level < levels; ++level) {
        // Each level halves both sides, never below 1: the 8 × 4 chain of four levels runs 8 × 4,
        // 4 × 2, 2 × 1, 1 × 1.
        int w = std::max(1, width >> level), h = std::max(1, height >> level);
        // This is the byte size of one face at this level in the given format; each face of the
        // level repeats it.
        int size = static_cast<int>(Texture::DataSize(w, h, 1, format));
        file.Int(w).Int(h).Int(size);
        // The filler varies with position and level, so neighbouring levels and faces differ.
        for (int n = 0; n < faces * size; ++n) file.Byte(static_cast<unsigned char>(n * 13 + level));
    }
    return file.bytes;
}

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    // One seed is a texture file copied from the data folder; the rest are built here.
    seeds.AddDataFile("stone2.tex", "Materials/stone2.tex");
    seeds.Add("rgba-chain.tex", TextureFile(Texture::RGBA, Texture::Texture2D, 8, 4, 4));
    seeds.Add("rgb-single.tex", TextureFile(Texture::RGB, Texture::Texture2D, 5, 3, 1));
    seeds.Add("alpha-chain.tex", TextureFile(Texture::Alpha, Texture::Texture2D, 4, 4, 3));
    seeds.Add("dxt1.tex", TextureFile(Texture::DXT1, Texture::Texture2D, 8, 8, 4));
    seeds.Add("dxt5.tex", TextureFile(Texture::DXT5, Texture::Texture2D, 4, 4, 1));
    seeds.Add("cube.tex", TextureFile(Texture::RGBA, Texture::Cubemap, 2, 2, 2));
    seeds.Add("bgra-cube.tex", TextureFile(Texture::BGRA, Texture::Cubemap, 4, 4, 1));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::WriteInput(data, size, "input.tex");
    if (Texture* texture = Texture::Load(path, Asset::Unmanaged)) texture->Release();
    return 0;
}
