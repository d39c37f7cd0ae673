// Any bytes in a ".ser" file load a model or fail the load; nothing else may happen. Needs a
// display for the graphics driver (run under scripts/with-display.sh).

#include "FuzzSupport.h"
#include "core/Asset.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "scene/Camera.h"
#include "scene/Pivot.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace engine;

namespace {

// A model's file as the engine saves it.
fuzz::Bytes Saved(Model* model) {
    const std::string path = fuzz::TempFolder() + "/seed.ser";
    fuzz::Bytes bytes = model->Save(path) ? fuzz::ReadFile(path) : fuzz::Bytes{};
    std::remove(path.c_str());
    model->Release();
    return bytes;
}

}  // namespace

// Without seeds the input has to find the object stream's layout from nothing: models with
// surfaces (with and without colours), a child pivot, a camera and a model below a model.
ENGINE_FUZZ_SEEDS(seeds) {
    for (bool colours : {false, true}) {
        Model* model = Model::Create();
        model->SetPosition(1, 2, 3);
        for (int n = 0; n < 2; ++n) {
            Surface* surface = model->AddSurface();
            for (const Vec3& corner : {Vec3(0, 0, 0), Vec3(n + 1.0f, 0, 0), Vec3(0, 1, 0)}) {
                surface->AddVertex(corner, Vec3(0, 0, -1), Vec2(corner.x, corner.y));
            }
            if (colours) surface->SetVertexColor(1, 1, 0, 0, 0.5f);
            surface->AddTriangle(0, 1, 2);
        }
        Pivot::Create(model)->SetScale(2, 1, 3);
        Camera::Create(Model::Create(model))->SetPosition(0, 4, 0);
        seeds.Add(colours ? "colours.ser" : "plain.ser", Saved(model));
    }
    seeds.Add("empty.ser", Saved(Model::Create()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    // The reader takes "ser" files by path: one file of this process's own, rewritten each run.
    static const std::string path = "/tmp/serialised-fuzz-" + std::to_string(getpid()) + ".ser";
    if (!driver) return 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (Model* model = Model::Load(path, Asset::Unmanaged)) model->Release();
    return 0;
}
