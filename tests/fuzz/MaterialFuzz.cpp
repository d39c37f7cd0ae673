// The material file reader: every input is loaded as a material file and released. The
// textures and shaders it names come from the engine's data folder.
#include "FuzzSupport.h"

#include "core/Asset.h"
#include "graphics/Material.h"

using namespace engine;

ENGINE_FUZZ_NEEDS_GRAPHICS;

ENGINE_FUZZ_SEEDS(seeds) {
    seeds.Add("stone.mat", std::string("shader=Shaders/Model/diffuse.shader\r\ntexture0=Materials/stone2.tex\r\n"));
    seeds.Add("every-key.mat",
              std::string("shader=\"Shaders/solid.shader\"\ntexture0=Materials/tile2.tex\ntexture3=./missing.tex\n"
                          "drawmode=2\nalwaysuseshader=1\ntexturemode=1\nalphamask=0\ndepthmask=1\nblendmode=3\n"
                          "castshadows=0\nzsort=1\nlightingmode=2\ndepthtest=1\ncullbackfaces=0\n"
                          "diffuse=1,0.5,0.25,1\nspecular=0.1,0.2,0.3,0.4\ncaulk=0\n"
                          "user:scale=2\nuser:offset=1,2\nuser:tint=1,1,0\nuser:plane=0,1,0,5\n"));
    seeds.Add("comment.mat", std::string("// a note\n\ntexture31=Materials/stone2.tex\ndiffuse = 0.5, 0.5, 0.5, 1\n"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::WriteInput(data, size, "input.mat");
    if (Material* material = Material::Load(path, Asset::Unmanaged)) material->Release();
    return 0;
}
