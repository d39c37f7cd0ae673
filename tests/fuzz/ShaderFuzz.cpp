// The shader file reader: every input is loaded as a shader file, compiled and released.
#include "FuzzSupport.h"

#include "core/Asset.h"
#include "graphics/Shader.h"

using namespace engine;

ENGINE_FUZZ_NEEDS_GRAPHICS;

ENGINE_FUZZ_SEEDS(seeds) {
    for (const char* name : {"solid", "textured", "wireframe", "grid", "OcclusionQuery", "Model/diffuse",
                             "Dynamic/default", "Drawing/DrawImage", "Drawing/DrawText", "Drawing/DrawPrimitive"}) {
        std::string file = name;
        // Slashes become dashes so each seed's name stays flat, while its source path keeps them:
        // "Model/diffuse" gives "Model-diffuse.shader", copied from
        // "Shaders/Model/diffuse.shader".
        for (char& c : file) c = c == '/' ? '-' : c;
        seeds.AddDataFile(file + ".shader", std::string("Shaders/") + name + ".shader");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::WriteInput(data, size, "input.shader");
    // Input the reader refuses gives no shader; only a loaded one is released.
    if (Shader* shader = Shader::Load(path, Asset::Unmanaged)) shader->Release();
    return 0;
}
