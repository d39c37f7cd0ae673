// The shape file reader: every input is loaded as a shape file and released.
#include "FuzzSupport.h"

#include "core/Asset.h"
#include "physics/Shape.h"

using namespace engine;

namespace {

fuzz::Writer& Point(fuzz::Writer& file, float x, float y, float z) { return file.Float(x).Float(y).Float(z); }

// The writer comes by value, so each part appends to its own copy of the bytes passed in.
fuzz::Bytes Hull(fuzz::Writer file) {
    file.Int(5).Int(8);
    // The three low bits of n pick each coordinate of a box corner: for example, n = 5 gives (1,
    // -1, 1.5).
    for (int n = 0; n < 8; ++n) Point(file, n & 1 ? 1.0f : -1.0f, n & 2 ? 1.0f : -1.0f, n & 4 ? 1.5f : -0.5f);
    return file.bytes;
}

fuzz::Bytes Mesh(fuzz::Writer file) {
    // The shape has four points and two triangles.
    file.Int(6).Int(4).Int(2);
    Point(file, -2, 0, -2);
    Point(file, 2, 0, -2);
    Point(file, 2, 0, 2);
    Point(file, -2, 0, 2);
    // Two triangles of three indices each, covering the 4 × 4 square at y = 0.
    file.Int(0).Int(2).Int(1).Int(0).Int(3).Int(2);
    return file.bytes;
}

fuzz::Writer Header(int parts) {
    fuzz::Writer file;
    file.Text("PHY").Int(2).Int(parts);
    return file;
}

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    seeds.Add("hull.phy", Hull(Header(1)));
    seeds.Add("mesh.phy", Mesh(Header(1)));
    fuzz::Writer both;
    // Copying the hull's bytes into a fresh writer lets Mesh append the second part after the
    // first, matching the header's two parts.
    both.bytes = Hull(Header(2));
    seeds.Add("hull-mesh.phy", Mesh(both));
    // The header announces zero parts and nothing follows it.
    seeds.Add("empty.phy", Header(0).bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::WriteInput(data, size, "input.phy");
    if (Shape* shape = Shape::Load(path, Asset::Unmanaged)) shape->Release();
    return 0;
}
