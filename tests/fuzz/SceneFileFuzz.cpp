// The scene file reader: every input is loaded into a world as a scene file, scripts and all,
// and the world is cleared; a damaged file must fail with a line and leave the world empty.
#include "FuzzSupport.h"

#include "../support/SceneFileWriter.h"

#include "core/Asset.h"
#include "scene/Map.h"
#include "scene/World.h"

#include <cstdio>

using namespace engine;
using W = engine::test::SceneFileWriter;

ENGINE_FUZZ_NEEDS_GRAPHICS;

namespace {

// One record of every class, a scripted pair with a link, prefab records and lightmaps.
std::string Level(int version) {
    W writer;
    writer.version = version;
    writer.lightmapsize = 4;
    writer.lightmaps = {writer.SolidLightmap(200, 100, 50)};
    W::Record brush = W::Make(Object::BrushClass, 1, "brush", writer.BoxBrushPart(2, 1, 2, "", 0));
    W::Record heavy = W::Make(Object::BrushClass, 2, "heavy", writer.BoxBrushPart(1, 1, 1, ""));
    heavy.mass = 1;
    heavy.shapetype = 1;
    W::Record scripted = W::Make(Object::PivotClass, 3, "scripted");
    scripted.scripts = {W::Script{"Scripts/Door.lua", {{"speed", 0, "2", 0}, {"other", 1, "", 1}}}};
    scripted.links = {
        W::Link{"door", "Opened", 1, "lamp", "Light", {W::Argument{3, "door", "Level"}}}};
    W::EmitterFields sparks;
    sparks.alphapoints = {0, 0, 1, 1};
    sparks.scalepoints = {0.5f, 2};
    writer.entities = {
        W::Make(Object::PivotClass, 4, "root", "",
                {brush, W::Make(Object::PivotClass, 5, "child"),
                 W::Make(Object::BoneClass, 6, "bone", W::BonePart(1))}),
        heavy,
        scripted,
        W::Make(Object::CameraClass, 7, "camera", W::CameraPart(60)),
        W::Make(Object::PointLightClass, 8, "point"),
        W::Make(Object::SpotLightClass, 9, "spot"),
        W::Make(Object::DirectionalLightClass, 10, "sun"),
        W::Make(Object::ModelClass, 11, "model", writer.ModelPart("Models/thing.mdl")),
        W::Make(Object::EmitterClass, 12, "sparks", W::EmitterPart(sparks)),
        W::Make(Object::AttractorClass, 13, "attractor", W::AttractorPart(2, 5, 1)),
        W::Make(Object::JointClass, 14, "joint", W::JointPart()),
        W::Make(99, 15, "unknown"),
        W::PrefabRecord(20, "Prefabs/crate.pfb"),
        W::Make(Object::PivotClass, 16, "holder", "", {W::PrefabRecord(21, "")}),
    };
    return writer.Bytes();
}

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    for (int version : {3, 4, 5, 7, 8, 9, 10}) {
        seeds.Add("level-v" + std::to_string(version) + ".scn", Level(version));
    }
    W empty;
    seeds.Add("empty.scn", empty.Bytes());
    // Brushes whose faces no hull would have: empty, single points and lines, repeats.
    W odd;
    W::Face none, point, line, repeats;
    point.indices = {0};
    line.indices = {0, 1};
    repeats.indices = {0, 0, 1, 1, 2};
    odd.entities = {
        W::Make(Object::BrushClass, 1, "odd",
                odd.BrushPart({0, 0, 0, 1, 0, 0, 0, 1, 0}, {none, point, line, repeats})),
        W::Make(Object::BrushClass, 2, "flat",
                odd.BrushPart({0, 0, 0, 0, 0, 0, 0, 0, 0}, {repeats}))};
    seeds.Add("odd-brushes.scn", odd.Bytes());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = World::Create();
    std::string path = fuzz::WriteInput(data, size, "input.scn");
    Map::Load(path, Map::LoadScripts | Asset::LoadQuiet);
    world->Clear(false);
    return 0;
}
