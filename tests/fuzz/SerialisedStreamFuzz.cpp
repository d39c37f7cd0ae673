// Any bytes in a ".ser" file load a model or fail the load; nothing else may happen. Needs a
// display for the graphics driver (run under scripts/with-display.sh).
#include "core/Asset.h"
#include "geometry/Model.h"
#include "graphics/GraphicsDriver.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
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
