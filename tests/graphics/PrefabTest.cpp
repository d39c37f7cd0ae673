// Prefab files written by the scene writer: loaded once as a template, placed many times.

#include "GLTest.h"
#include "ModelFileWriter.h"
#include "SceneFileWriter.h"
#include "TestSupport.h"

#include "geometry/Model.h"
#include "graphics/GraphicsDriver.h"
#include "physics/Body.h"
#include "physics/PhysicsDriver.h"
#include "scene/Map.h"
#include "scene/Pivot.h"
#include "scene/Prefab.h"
#include "scene/PrefabBase.h"
#include "scene/World.h"
#include "scripting/Interpreter.h"

#include <algorithm>
#include <functional>

namespace engine::test {
namespace {

using Lines = std::vector<std::string>;
using W = SceneFileWriter;

class PrefabTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ResetScripts();
        world = World::Create();
    }

    void TearDown() override { world->Release(); }

    // A crate: a root pivot with a lid and a hinge below it.
    std::string Crate(const std::string& name = "Crate.pfb") {
        W writer;
        writer.entities = {W::Make(
            Object::PivotClass, 1, "crate", "",
            {W::Make(Object::PivotClass, 2, "lid"), W::Make(Object::PivotClass, 3, "hinge")})};
        return dir.Write(name, writer.Bytes());
    }

    static int CountLines(const PrintCapture& capture, const std::string& start) {
        const Lines& lines = capture.Lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0;
        }));
    }

    TempDir dir;
    World* world = nullptr;
};

TEST_F(PrefabTest, TwoSpellingsOfOnePathReadTheFileOnce) {
    const std::string path = Crate();
    PrintCapture capture;
    Entity* first = Prefab::Load(path);
    std::string upper = path;
    std::transform(upper.begin() + upper.rfind('/'), upper.end(), upper.begin() + upper.rfind('/'),
                   ::toupper);
    Entity* second = Prefab::Load(upper);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(CountLines(capture, "Loading prefab"), 1);
    EXPECT_EQ(capture.Lines()[0], "Loading prefab \"" + path + "\"...");
    for (Entity* instance : {first, second}) {
        EXPECT_EQ(instance->world, world);
        EXPECT_TRUE(instance->prefab);
        EXPECT_EQ(instance->GetKeyValue("name"), "crate");
        ASSERT_EQ(instance->CountChildren(), 2);
        EXPECT_TRUE(instance->GetChild(0)->prefab);
        EXPECT_TRUE(instance->GetChild(1)->prefab);
    }
    auto* base = dynamic_cast<PrefabBase*>(GraphicsDriver::GetCurrent()->FindAsset(path));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(first->prefabbase, base);
    EXPECT_EQ(second->prefabbase, base);
    // One reference per instance and one for the cache; the template lives outside every world.
    EXPECT_EQ(base->GetRefCount(), 3);
    EXPECT_EQ(base->root->world, nullptr);
    EXPECT_EQ(base->root->GetChild(0)->GetKeyValue("name"), "hinge");
    EXPECT_TRUE(base->root->GetChild(1)->prefab);
    // Instances going away leave the cached base alive.
    first->Release();
    second->Release();
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), base);
    EXPECT_EQ(base->GetRefCount(), 1);
}

TEST_F(PrefabTest, ABaseIsNeverCopiedAndAResetOneHasNothingToPlace) {
    const std::string path = Crate();
    Entity* first = Prefab::Load(path);
    ASSERT_NE(first, nullptr);
    auto* base = dynamic_cast<PrefabBase*>(GraphicsDriver::GetCurrent()->FindAsset(path));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Copy(), nullptr);
    const int references = base->GetRefCount();
    Entity* second = base->Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->prefabbase, base);
    EXPECT_EQ(second->CountChildren(), 2);
    EXPECT_EQ(base->GetRefCount(), references + 1);
    base->Reset();
    EXPECT_EQ(base->root, nullptr);
    EXPECT_EQ(base->Instance(), nullptr);
    EXPECT_EQ(base->GetRefCount(), references + 1);
    // Placed instances stand on their own.
    EXPECT_EQ(first->GetKeyValue("name"), "crate");
    EXPECT_EQ(second->CountChildren(), 2);
    second->Release();
    first->Release();
}

TEST_F(PrefabTest, UnmanagedLoadsReadEveryTimeAndCacheNothing) {
    const std::string path = Crate("Unmanaged.pfb");
    PrintCapture capture;
    for (int i = 0; i < 2; ++i) {
        Entity* instance = Prefab::Load(path, Asset::Unmanaged | Map::LoadScripts);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), nullptr);
        // The instance holds the only reference to its template.
        instance->Release();
        EXPECT_EQ(capture.Lines().back(), "Deleting prefab \"" + path + "\"");
    }
    EXPECT_EQ(CountLines(capture, "Loading prefab"), 2);
    EXPECT_EQ(CountLines(capture, "Deleting prefab"), 2);
}

// Each failure prints its reason and the prefab line, and leaves nothing cached.
TEST_F(PrefabTest, FailuresLeaveNoCacheEntry) {
    W refused;
    refused.version = 6;
    refused.entities = {W::Make(Object::PivotClass, 1, "root")};
    W rootless;
    rootless.entities = {W::Make(99, 1, "nothing")};
    // An attractor is left out of copies: its template has no instance to give.
    W attractor;
    attractor.entities = {W::Make(Object::AttractorClass, 1, "pull", W::AttractorPart(1, 1, 0))};
    const std::string missing = dir.File("Missing.pfb");
    struct Case {
        std::string path;
        Lines lines;
    };
    const Case cases[] = {
        {missing,
         {"Loading prefab \"" + missing + "\"...",
          "Error: Failed to read file \"" + missing + "\".",
          "Error: Failed to load prefab \"" + missing + "\"."}},
        {dir.Write("Refused.pfb", refused.Bytes()),
         {"Loading prefab \"" + dir.File("Refused.pfb") + "\"...",
          "Error: Map file version 6 not supported.",
          "Error: Failed to load prefab \"" + dir.File("Refused.pfb") + "\"."}},
        {dir.Write("Rootless.pfb", rootless.Bytes()),
         {"Loading prefab \"" + dir.File("Rootless.pfb") + "\"...",
          "Error: Failed to load prefab \"" + dir.File("Rootless.pfb") + "\"."}},
        {dir.Write("Attractor.pfb", attractor.Bytes()),
         {"Loading prefab \"" + dir.File("Attractor.pfb") + "\"...",
          "Error: Failed to load prefab \"" + dir.File("Attractor.pfb") + "\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (int flags : {0, Asset::CreateNew, Asset::Unmanaged}) {
            SCOPED_TRACE(flags);
            PrintCapture capture;
            EXPECT_EQ(Prefab::Load(c.path, flags), nullptr);
            EXPECT_EQ(capture.Lines(), c.lines);
            EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(c.path), nullptr);
        }
    }
    EXPECT_TRUE(world->entities.empty());
}

// A prefab that names itself is refused where it names itself, not read without end.
TEST_F(PrefabTest, APrefabNamingItselfFailsThere) {
    const std::string path = dir.File("Loop.pfb");
    W writer;
    writer.entities = {W::Make(Object::PivotClass, 1, "loop", "", {W::PrefabRecord(2, path)})};
    dir.Write("Loop.pfb", writer.Bytes());
    PrintCapture capture;
    Entity* instance = Prefab::Load(path);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->CountChildren(), 0);
    EXPECT_EQ(CountLines(capture, "Error: Failed to load prefab \"" + path + "\"."), 1);
}

// Prefabs placed at the bottom of prefabs nest as deep as the files together: the limit on the
// depth of one file's records holds for all of them. A hundred files of 250 levels, each
// placing the next, ran the reader out of stack.
TEST_F(PrefabTest, PrefabsPlacedInPrefabsCountTowardsOneDepthLimit) {
    // A file of the given levels of pivots with a record placing the prefab at the bottom.
    auto nest = [&](const std::string& name, int levels, const std::string& placed) {
        W writer;
        W::Record record = placed.empty() ? W::Make(Object::PivotClass, 1, "leaf") : W::PrefabRecord(1, placed);
        for (int level = 0; level < levels; ++level) {
            std::vector<W::Record> below;
            below.push_back(std::move(record));
            record = W::Make(Object::PivotClass, 2 + level, "", "", std::move(below));
        }
        writer.entities = {record};
        return dir.Write(name, writer.Bytes());
    };
    auto generations = [](Entity* entity) {
        int count = 1;
        for (; !entity->kids.empty(); entity = entity->kids.front()) ++count;
        return count;
    };
    std::string chain;
    for (int file = 0; file < 100; ++file) chain = nest("Chain" + std::to_string(file) + ".pfb", 250, chain);
    // Read at the depth of the record that places it, the file before last goes past the limit.
    {
        PrintCapture capture;
        Entity* instance = Prefab::Load(chain);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(generations(instance), 250);
        EXPECT_EQ(CountLines(capture, "Error: Map entities are nested too deeply."), 1);
        EXPECT_EQ(CountLines(capture, "Error: Failed to load prefab \"" + dir.File("Chain98.pfb") + "\"."), 1);
        instance->Release();
    }
    // A template read before at the top fits at the top, but not where it would go past it.
    const std::string deep = nest("Deep.pfb", 200, "");
    Entity* alone = Prefab::Load(deep);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(generations(alone), 201);
    alone->Release();
    const std::string holder = nest("Holder.pfb", 100, deep);
    PrintCapture capture;
    Entity* instance = Prefab::Load(holder);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(generations(instance), 100);
    EXPECT_EQ(capture.Lines().back(), "Error: Prefab \"" + deep + "\" nests entities too deeply here.");
    instance->Release();
}

// Files that each place the next beside their root, at the top level, nest no deeper in the tree
// but one read inside another: a few thousand of them ran the reader out of stack. A chain a
// little past the limit shows where it stops.
TEST_F(PrefabTest, PrefabsReadInsideTooManyOthersFail) {
    const int files = 300;
    std::string next;
    for (int file = 0; file < files; ++file) {
        W writer;
        writer.entities = {W::Make(Object::PivotClass, 1, "root" + std::to_string(file))};
        if (!next.empty()) writer.entities.push_back(W::PrefabRecord(2, next));
        next = dir.Write("Flat" + std::to_string(file) + ".pfb", writer.Bytes());
    }
    PrintCapture capture;
    Entity* instance = Prefab::Load(next);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetKeyValue("name"), "root" + std::to_string(files - 1));
    // The file read inside 256 others is the first that fails; those above it load.
    const std::string refused = dir.File("Flat" + std::to_string(files - 1 - 256) + ".pfb");
    EXPECT_EQ(CountLines(capture, "Error: "), 2);
    EXPECT_EQ(CountLines(capture, "Error: Prefab \"" + refused +
                                      "\" is placed inside too many other prefabs."),
              1);
    EXPECT_EQ(CountLines(capture, "Error: Failed to load prefab \"" + refused + "\"."), 1);
    EXPECT_EQ(CountLines(capture, "Loading prefab"), 256);
    instance->Release();
}

// "Start" runs on the template: a script there that lets go of its entity takes it out of the
// template, and one that lets go of the root leaves nothing to place.
TEST_F(PrefabTest, AStartScriptThatLetsGoOfItsEntityTakesItOutOfTheTemplate) {
    const std::string script =
        dir.Write("Vanish.lua", "function Script:Start() self.entity:Release() end\n");
    W::Record root = W::Make(
        Object::PivotClass, 1, "root", "",
        {W::Make(Object::PivotClass, 2, "kept"), W::Make(Object::PivotClass, 3, "vanishing")});
    root.children[1].scripts = {W::Script{script, {}}};
    W writer;
    writer.entities = {root};
    Entity* instance = Prefab::Load(dir.Write("Child.pfb", writer.Bytes()));
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->CountChildren(), 1);
    EXPECT_EQ(instance->GetChild(0)->GetKeyValue("name"), "kept");
    instance->Release();

    writer.entities[0].scripts = {W::Script{script, {}}};
    const std::string path = dir.Write("Root.pfb", writer.Bytes());
    PrintCapture capture;
    EXPECT_EQ(Prefab::Load(path), nullptr);
    EXPECT_EQ(capture.Lines().back(), "Error: Failed to load prefab \"" + path + "\".");
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), nullptr);
    EXPECT_TRUE(world->entities.empty());
}

// A "Start" script of the template may hang the root under another top-level record and let
// go of both: the record dying with the root as its child must not take the read's hold on the
// root for its own reference, or the root is freed under that hold.
TEST_F(PrefabTest, ARootHungUnderAStrayThatBothGoLeavesNothingToPlace) {
    // The last top-level record is the root; the one before it starts first.
    const std::string keep = dir.Write("Keep.lua", "function Script:Start() thestray = self.entity end\n");
    const std::string hang = dir.Write(
        "Hang.lua",
        "function Script:Start() self.entity:SetParent(thestray) thestray:Release() thestray = nil "
        "self.entity:Release() end\n");
    W::Record stray = W::Make(Object::PivotClass, 1, "stray");
    stray.scripts = {W::Script{keep, {}}};
    W::Record root = W::Make(Object::PivotClass, 2, "root");
    root.scripts = {W::Script{hang, {}}};
    W writer;
    writer.entities = {stray, root};
    const std::string path = dir.Write("Hung.pfb", writer.Bytes());
    PrintCapture capture;
    EXPECT_EQ(Prefab::Load(path), nullptr);
    EXPECT_EQ(capture.Lines().back(), "Error: Failed to load prefab \"" + path + "\".");
    EXPECT_TRUE(world->entities.empty());
}

// A root that a "Start" script hangs below another top-level record, which the read lets go of,
// stays the template's root: that record took it along as it went, and the load failed.
TEST_F(PrefabTest, ARootHungUnderAStrayStaysTheRoot) {
    const std::string keep =
        dir.Write("Anchor.lua", "function Script:Start() anchor = self.entity end\n");
    const std::string hang = dir.Write(
        "Hang.lua", "function Script:Start() self.entity:SetParent(anchor) anchor = nil end\n");
    W::Record stray = W::Make(Object::PivotClass, 1, "anchor");
    stray.scripts = {W::Script{keep, {}}};
    stray.position[0] = 3;
    W::Record root =
        W::Make(Object::PivotClass, 2, "root", "", {W::Make(Object::PivotClass, 3, "kid")});
    root.scripts = {W::Script{hang, {}}};
    root.position[1] = 2;
    W writer;
    writer.entities = {stray, root};
    Entity* instance = Prefab::Load(dir.Write("Anchored.pfb", writer.Bytes()));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetKeyValue("name"), "root");
    EXPECT_EQ(instance->GetParent(), nullptr);
    EXPECT_EQ(instance->GetPosition(true), Vec3(0, 2, 0));
    ASSERT_EQ(instance->CountChildren(), 1);
    EXPECT_EQ(instance->GetChild(0)->GetKeyValue("name"), "kid");
    instance->Release();
    EXPECT_TRUE(world->entities.empty());
}

// Top-level records other than the root go with the read, in reading order whatever order the
// allocator placed them in.
TEST_F(PrefabTest, StraysGoInReadingOrder) {
    const std::string script = dir.Write(
        "Gone.lua",
        "function Script:Delete() System:Print('gone ' .. self.entity:GetKeyValue('name')) end\n");
    W writer;
    for (const char* name : {"a", "b", "c", "d", "root"}) {
        W::Record record = W::Make(Object::PivotClass, int(writer.entities.size()) + 1, name);
        if (record.name != "root") record.scripts = {W::Script{script, {}}};
        writer.entities.push_back(record);
    }
    const std::string path = dir.Write("Strays.pfb", writer.Bytes());
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        FreeEntitiesInOrder(5, backwards);
        PrintCapture capture;
        Entity* instance = Prefab::Load(path, Asset::Unmanaged | Map::LoadScripts);
        ASSERT_NE(instance, nullptr);
        Lines gone;
        for (const std::string& line : capture.Lines()) {
            if (line.rfind("gone ", 0) == 0) gone.push_back(line);
        }
        EXPECT_EQ(gone, (Lines{"gone a", "gone b", "gone c", "gone d"}));
        instance->Release();
    }
}

// The world is out of reach while the template reads, not gone: a "Start" script there that
// lets go of it leaves no current world behind, and the instance belongs to no world.
TEST_F(PrefabTest, AStartScriptThatLetsGoOfTheWorldLeavesNoCurrentWorld) {
    const std::string script =
        dir.Write("LetGo.lua", "function Script:Start() doomed:Release() doomed = nil end\n");
    W::Record root = W::Make(Object::PivotClass, 1, "root");
    root.scripts = {W::Script{script, {}}};
    W writer;
    writer.entities = {root};
    Interpreter::PushObject(world);
    Interpreter::SetGlobal("doomed");
    Entity* instance = Prefab::Load(dir.Write("LetGo.pfb", writer.Bytes()));
    EXPECT_EQ(World::GetCurrent(), nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->world, nullptr);
    instance->Release();
    world = World::Create();
}

// A "Start" script of the template is handed the template's root, and may let go of it once the
// load is over: the base is then left without a root, and its later loads fail.
TEST_F(PrefabTest, ATemplateRootAScriptLetsGoOfLaterLeavesNothingToPlace) {
    const std::string script =
        dir.Write("Keep.lua", "function Script:Start() template = self.entity end\n");
    W::Record root = W::Make(Object::PivotClass, 1, "root", "", {W::Make(Object::PivotClass, 2, "kid")});
    root.scripts = {W::Script{script, {}}};
    W writer;
    writer.entities = {root};
    const std::string path = dir.Write("Keep.pfb", writer.Bytes());
    Entity* instance = Prefab::Load(path);
    ASSERT_NE(instance, nullptr);
    auto* base = dynamic_cast<PrefabBase*>(GraphicsDriver::GetCurrent()->FindAsset(path));
    ASSERT_NE(base, nullptr);
    const int references = base->GetRefCount();
    ASSERT_TRUE(Interpreter::ExecuteString("template:Release() template = nil"));
    EXPECT_EQ(base->root, nullptr);
    EXPECT_EQ(base->GetRefCount(), references);
    PrintCapture capture;
    EXPECT_EQ(Prefab::Load(path), nullptr);
    EXPECT_EQ(capture.Lines().back(), "Error: Failed to load prefab \"" + path + "\".");
    EXPECT_EQ(instance->CountChildren(), 1);
    instance->Release();
}

// The cache holds models too: a path loaded as a model is no prefab.
TEST_F(PrefabTest, AModelInTheCacheIsNoPrefab) {
    using M = ModelFileWriter;
    const std::string path = dir.Write(
        "thing.mdl", M::Write(M::Header({M::Node(
                         M::Identity, {M::Surface({M::Floats(1, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}),
                                                   M::Indices16({0, 1, 2})})})})));
    Model* model = Model::Load(path);
    ASSERT_NE(model, nullptr);
    PrintCapture capture;
    EXPECT_EQ(Prefab::Load(path), nullptr);
    EXPECT_EQ(capture.Lines(), Lines{"Error: Failed to load prefab \"" + path + "\"."});
    model->Release();
}

// The template's brushes stand in no world and have no body to hold a shape: the placed
// brushes still collide, as brushes read straight into a world do.
TEST_F(PrefabTest, BrushesOfAPlacedPrefabCollide) {
    ASSERT_NE(PhysicsDriver::GetCurrent(), nullptr);
    W writer;
    W::Record wall = W::Make(Object::BrushClass, 1, "wall", writer.BoxBrushPart(4, 2, 1, ""));
    wall.children = {W::Make(Object::BrushClass, 2, "step", writer.BoxBrushPart(1, 1, 1, ""))};
    writer.entities = {wall};
    const std::string path = dir.Write("Wall.pfb", writer.Bytes());
    for (int flags : {0, int(Asset::Unmanaged)}) {
        SCOPED_TRACE(flags);
        Entity* instance = Prefab::Load(path, flags);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->CountChildren(), 1);
        for (Entity* brush : {instance, instance->GetChild(0)}) {
            ASSERT_EQ(brush->GetClass(), Object::BrushClass);
            ASSERT_NE(brush->body, nullptr);
            EXPECT_NE(brush->body->GetShape(), nullptr) << brush->GetKeyValue("name");
        }
        instance->Release();
    }
}

// Prefab records place instances; records with an empty path reach into the instance's parts.
TEST_F(PrefabTest, SceneRecordsPlaceInstancesAndReachTheirParts) {
    const std::string crate = Crate();
    W writer;
    W::Record first = W::PrefabRecord(
        1, crate, {W::PrefabRecord(2, "", {W::Make(Object::PivotClass, 3, "label")})});
    first.position[0] = 5;
    W::Record second = W::PrefabRecord(4, crate);
    second.position[2] = -3;
    second.rotation[1] = 90;
    second.scale[1] = 2;
    writer.entities = {first, second, W::Make(Object::PivotClass, 5, "after")};
    ASSERT_TRUE(Map::Load(dir.Write("scene.scn", writer.Bytes()), Asset::LoadQuiet));
    std::vector<Entity*> crates;
    for (Entity* e : world->entities) {
        if (e->GetKeyValue("name") == "crate") crates.push_back(e);
    }
    ASSERT_EQ(crates.size(), 2u);
    std::sort(crates.begin(), crates.end(),
              [](Entity* a, Entity* b) { return a->position.x > b->position.x; });
    EXPECT_EQ(crates[0]->GetPosition(true), Vec3(5, 0, 0));
    EXPECT_EQ(crates[1]->GetPosition(true), Vec3(0, 0, -3));
    EXPECT_EQ(crates[1]->GetScale(), Vec3(1, 2, 1));
    EXPECT_NEAR(crates[1]->GetRotation().y, 90, 0.01f);
    EXPECT_NEAR(crates[0]->GetRotation().y, 0, 0.01f);
    EXPECT_EQ(crates[0]->prefabpath, crate);
    // The instance's first part is its first prefab-flagged child: the label went below it.
    Entity* part = crates[0]->GetChild(0);
    ASSERT_EQ(part->CountChildren(), 1);
    EXPECT_EQ(part->GetChild(0)->GetKeyValue("name"), "label");
    EXPECT_EQ(crates[1]->GetChild(0)->CountChildren(), 0);
}

// Part and limb records name the children in their places whatever comes in between: children
// other records make, which go in front, records that yield nothing, and parts of instances
// placed below parts.
TEST_F(PrefabTest, PartAndLimbRecordsNameTheChildrenInTheirPlaces) {
    const std::string crate = Crate();
    W row;
    std::vector<W::Record> parts;
    for (int i = 0; i < 6; ++i)
        parts.push_back(W::Make(Object::PivotClass, 2 + i, "p" + std::to_string(i)));
    row.entities = {W::Make(Object::PivotClass, 1, "row", "", parts)};
    const std::string rowpath = dir.Write("Row.pfb", row.Bytes());
    W writer;
    auto pivot = [](int id, const std::string& name) {
        return W::Make(Object::PivotClass, id, name);
    };
    auto limb = [&](int id, const std::string& name) {
        return W::Make(Object::ModelClass, id, name, writer.ModelPart("", 1));
    };
    auto part = [&](int id, const std::string& label, std::vector<W::Record> more = {}) {
        more.push_back(pivot(id + 1, label));
        return W::PrefabRecord(id, "", more);
    };
    writer.entities = {W::PrefabRecord(
        1, rowpath,
        {pivot(10, "new0"), part(20, "a"), limb(30, "limb0"), W::PrefabRecord(40, crate),
         part(50, "b", {W::PrefabRecord(60, crate, {part(70, "lid")})}), pivot(80, "new1"),
         part(90, "c"), limb(100, "limb1"), W::Make(99, 110, "nothing")})};
    ASSERT_TRUE(Map::Load(dir.Write("scene.scn", writer.Bytes()), Asset::LoadQuiet));
    Entity* top = nullptr;
    for (Entity* e : world->entities) {
        if (e->GetKeyValue("name") == "row") top = e;
    }
    ASSERT_NE(top, nullptr);
    std::function<std::string(Entity*)> tree = [&](Entity* e) {
        std::string out = e->GetKeyValue("name");
        if (e->kids.empty()) return out;
        out += "(";
        for (Entity* child : e->kids) out += (out.back() == '(' ? "" : " ") + tree(child);
        return out + ")";
    };
    // A limb record that names a part counts among the part records.
    EXPECT_EQ(tree(top),
              "row(limb1 p3(c) new1 p2(b crate(lid(lid) hinge)) crate(lid hinge) limb0 "
              "p0(a) new0 p5)");
    // Sorted into that order at the end of the read: found by index from anywhere alike.
    for (int i : {4, 3, 5, 2, 6, 1, 7, 0, 8})
        EXPECT_EQ(top->GetChild(i), *std::next(top->kids.begin(), i));
}

}  // namespace
}  // namespace engine::test
