// Any bytes given to the model file reader load a model or fail the load; nothing else may
// happen. Needs a display for the graphics driver (run under scripts/with-display.sh).
#include "FuzzSupport.h"

#include "../support/ModelFileWriter.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "geometry/Model.h"
#include "graphics/GraphicsDriver.h"

#include <cstddef>
#include <cstdint>

using W = engine::test::ModelFileWriter;

namespace {

std::vector<float> Values(int count, float step) {
    std::vector<float> values(count);
    for (int n = 0; n < count; ++n) values[n] = (n % 7) * step;
    return values;
}

// Four vertices with every array kind the reader knows, the given triangles and a material.
W::Chunk FullSurface(W::Chunk indices, const std::string& material) {
    std::vector<unsigned char> colours(16, 200), boneindices(16, 1), weights(16, 64);
    return W::Surface({W::Floats(1, 3, Values(12, 0.25f)), W::Floats(2, 3, Values(12, 0.1f)),
                       W::Floats(3, 2, Values(8, 0.5f)), W::Floats(3, 2, Values(8, 0.2f)),
                       W::Bytes(4, colours), W::Floats(5, 3, Values(12, 0.3f)),
                       W::Floats(6, 3, Values(12, 0.4f)), W::Bytes(7, boneindices),
                       W::Bytes(8, weights), indices, W::Properties({{"material", material}})});
}

W::Chunk Keys(int count, float step) {
    std::vector<W::Matrix> keys;
    for (int n = 0; n < count; ++n) keys.push_back(W::Translation(n * step, 0, -n * step));
    return W::Animation(keys);
}

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    const W::Chunk bytes = W::Make(6, W::Data().Int(6).Int(0).Int(2).Raw("\0\1\2\3\2\1", 6).bytes);
    W::Matrix mirror = W::Identity;
    mirror[0] = -1;
    mirror[3] = 0.5f;  // the rows' fourth components carry the colour
    // A base model with surfaces, keys, a limb, a mirrored limb, two bones and an unknown chunk.
    seeds.Add("full.mdl", W::Write(W::Header({W::Node(W::Identity, {
        W::Properties({{"name", "base"}}),
        FullSurface(W::Indices16({0, 1, 2, 2, 1, 3}), "Materials/stone2.mat"),
        FullSurface(W::Indices32({0, 1, 2, 1, 2, 3}), "stone2"),
        FullSurface(bytes, "C:\\art\\tile2.tga"), Keys(4, 0.5f), Keys(2, 1),
        W::Node(W::Translation(1, 2, 3), {Keys(4, 0.2f),
            W::BoneNode(W::Translation(0, 1, 0), 0, {Keys(3, 0.1f),
                W::BoneNode(W::Translation(0, 1, 0), 1, {Keys(3, 0.1f)})})}),
        W::Make(3, W::Data().Floats(mirror.data(), 16).bytes), W::Make(99, "unknown")})})));
    // Two top-level nodes: the second is read but belongs to no model.
    seeds.Add("two-roots.mdl", W::Write(W::Header({
        W::Node(W::Identity, {FullSurface(W::Indices16({0, 1, 2}), "")}),
        W::Node(W::Translation(5, 0, 0), {Keys(2, 1)})})));
    seeds.Add("empty.mdl", W::Write(W::Header({})));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    static GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver || size > (1u << 24)) return 0;
    Bank* bank = Bank::Create(static_cast<int>(size));
    if (size > 0) bank->Poke(0, data, static_cast<int>(size));
    BankStream* stream = BankStream::Create(bank, true);
    if (Model* model = Model::Load(stream, 0)) model->Release();
    delete stream;
    return 0;
}
