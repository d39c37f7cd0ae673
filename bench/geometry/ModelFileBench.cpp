// Loading a model file of 100,352 triangles (a 224 x 224 grid with normals and texture
// coordinates) against reading the same bytes from the file, in the same run. Needs a display
// for the graphics driver (run under scripts/with-display.sh).

#include "core/Asset.h"
#include "geometry/Model.h"
#include "graphics/GraphicsDriver.h"
#include "tests/support/ModelFileWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace engine;
using W = engine::test::ModelFileWriter;

// 224 cells a side give 225 x 225 = 50,625 vertices and 224 x 224 x 2 = 100,352 triangles; 50,625
// is below 65,536, so every index fits in an unsigned short.
constexpr int Cells = 224;

// The grid's file, written once per process.
const std::string& GridFile() {
    // The lambda runs only once, on the first call, because it initialises a function-local
    // static.
    static const std::string path = [] {
        const int side = Cells + 1;
        std::vector<float> positions, normals, coords;
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                positions.insert(positions.end(), {float(x), 0, float(z)});
                normals.insert(normals.end(), {0, 1, 0});
                coords.insert(coords.end(), {float(x) / Cells, float(z) / Cells});
            }
        }
        std::vector<unsigned short> indices;
        for (int z = 0; z < Cells; ++z) {
            for (int x = 0; x < Cells; ++x) {
                // a is the cell's corner at (x, z) and b the corner one row further on; the two
                // triangles are a, b, a+1 and a+1, b, b+1, which for x = 0, z = 0 gives 0, 225, 1
                // and 1, 225, 226.
                const auto a = static_cast<unsigned short>(z * side + x);
                const auto b = static_cast<unsigned short>(a + side);
                indices.insert(indices.end(), {a, b, static_cast<unsigned short>(a + 1),
                                               static_cast<unsigned short>(a + 1), b,
                                               static_cast<unsigned short>(b + 1)});
            }
        }
        // The process id in the name keeps runs going at the same time from writing the same file.
        const std::string file = "/tmp/model-bench-" + std::to_string(getpid()) + ".mdl";
        // One identity node holding one surface: Floats is given 1, 2 and 3 with component counts
        // 3, 3 and 2 for positions, normals and coordinates, then the 16-bit indices.
        W::Save(file, W::Write(W::Header({W::Node(W::Identity, {W::Surface(
            {W::Floats(1, 3, positions), W::Floats(2, 3, normals), W::Floats(3, 2, coords), W::Indices16(indices)})})})));
        return file;
    }();
    return path;
}

void BM_ModelLoad(benchmark::State& state) {
    // Skipped when no graphics driver is current.
    if (!GraphicsDriver::GetCurrent()) return state.SkipWithError("no graphics device");
    const std::string& path = GridFile();
    for (auto _ : state) {
        // Unmanaged: every load reads the file again.
        Model* model = Model::Load(path, Asset::Unmanaged);
        if (!model) return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model);
        model->Release();
    }
    state.counters["triangles"] = Cells * Cells * 2;
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytes(benchmark::State& state) {
    const std::string& path = GridFile();
    std::vector<char> bytes;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return state.SkipWithError("no file");
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    // bytes still holds the last read's size, which is the same on every iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
