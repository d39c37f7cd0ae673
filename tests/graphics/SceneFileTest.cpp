// Scene files made by the test writer and read back into a world: versions and flags, every
// record kind, the static brush merge and damaged files. Brushes and emitters need the
// graphics device, so these run with the GL tests.

#include "DataDir.h"
#include "GLTest.h"
#include "ModelFileWriter.h"
#include "SceneFileWriter.h"
#include "ScriptProbe.h"
#include "TestSupport.h"

#include "core/Asset.h"
#include "geometry/Attractor.h"
#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Emitter.h"
#include "geometry/Face.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "math/Transform.h"
#include "math/Vec2.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/Map.h"
#include "scene/Pivot.h"
#include "scene/Prefab.h"
#include "scene/World.h"
#include "scripting/Component.h"
#include "scripting/Connection.h"
#include "scripting/Interpreter.h"

#include <cstring>
#include <fstream>
#include <random>

namespace engine::test {
namespace {

using Lines = std::vector<std::string>;
using W = SceneFileWriter;

// Builds a pivot record with an empty class part. Many tests start from it and then change classid
// and classpart, so only the file id, the name and the children are fixed here; the children read
// back as child entities of this one.
W::Record PivotRecord(int fileid, const std::string& name, std::vector<W::Record> children = {}) {
    return W::Make(Object::PivotClass, fileid, name, "", std::move(children));
}

// A model file of one triangle with one child node.
std::string TriangleModel() {
    using M = ModelFileWriter;
    // Three corners (0,0,0), (1,0,0) and (0,1,0), a second stream of three (0,0,-1) vectors, and
    // one triangle through indices 0, 1, 2.
    M::Chunk surface =
        M::Surface({M::Floats(1, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}),
                    M::Floats(2, 3, {0, 0, -1, 0, 0, -1, 0, 0, -1}), M::Indices16({0, 1, 2})});
    // The root node holds the surface and one child node raised by one unit.
    // EveryClassPartMakesItsEntity expects a path-less model record below the model to find that
    // child.
    return M::Write(M::Header({M::Node(M::Identity, {surface, M::Node(M::Translation(0, 1, 0))})}));
}

// A load with a hook (none when empty) and the notes its scripts leave.
struct HookCase {
    // path is the file to load and hook is the global function name given to Map::Load; notes are
    // the lines the hook and the scripts must leave, in order.
    std::string path, hook;
    Lines notes;
};

// Each test gets a GL device, a fresh script state and a fresh current world. ScriptProbe supplies
// note(), Notes(), Value() and Eval(), through which the tests read what scripts did.
class SceneFileTest : public GLTest, public ScriptProbe {
protected:
    // The device comes first because brushes and emitters need it. The scripts are reset and
    // defined again before the world exists, so nothing from an earlier test's scripts reaches it.
    void SetUp() override {
        GLTest::SetUp();
        ResetScripts();
        Define();
        // Tests rely on this world being current. ALoadWithNoCurrentWorldIsRefused restores it
        // with SetCurrent(world), and tests that let it go during a load assign a newly created
        // world here, so TearDown always has one to release.
        world = World::Create();
    }

    // Releases whatever world points at when the test ends, including a replacement made inside
    // the test.
    void TearDown() override { world->Release(); }

    // Writes the writer's bytes into the temporary directory and returns the full path. Every call
    // with the default name overwrites test.scn, and EveryClassPartMakesItsEntity checks a
    // lightmap path against that same name.
    std::string Save(W& writer, const std::string& name = "test.scn") {
        return dir.Write(name, writer.Bytes());
    }

    // A script whose Start notes its tag.
    std::string Tagged(const std::string& name, const std::string& extra = "") {
        // Tests later look up the component by the lowercased file stem, for example "Tagged.lua"
        // as "tagged", so the file name chosen here decides the component's name.
        std::string path = dir.File(name);
        ScriptProbe::Write(path, "Script.tag = \"\" --string\n" + extra +
                                     "function Script:Start() note('start', self.tag) end\n");
        return path;
    }

    // Property kind 0 carries its value as text and leaves the trailing entity id at 0. Kind 1,
    // used elsewhere, leaves the text empty and names an entity by its file id instead.
    static W::Script TagScript(const std::string& path, const std::string& tag) {
        return W::Script{path, {W::Property{"tag", 0, tag, 0}}};
    }

    // Does a linear search for the first entity whose "name" key matches. A brush merged into a
    // model, an entity released during the load and a record that yields nothing all come back as
    // nullptr, which is how the tests tell that they are gone.
    Entity* Named(const std::string& name) {
        for (Entity* e : world->entities) {
            if (e->GetKeyValue("name") == name) return e;
        }
        return nullptr;
    }

    // Defines the global function name(entity) with the body, and writes a script whose "Start"
    // calls it with the argument; the script's path.
    std::string StartCalling(const std::string& name, const std::string& body,
                             const std::string& argument) {
        // The function is defined before the script is written and before any load, so it exists
        // by the time a "Start" calls it. The argument text goes into the call as written:
        // "self.entity" passes the scripted entity, while "" passes nothing and leaves entity nil
        // inside, hence the bodies' "entity and ..." guards.
        Interpreter::ExecuteString("function " + name + "(entity)\n" + body + "end");
        const std::string path = dir.File(name + ".lua");
        ScriptProbe::Write(path, "function Script:Start() " + name + "(" + argument + ") end\n");
        return path;
    }

    // The file as written, and again with the script on its first record.
    std::pair<std::string, std::string> PlainAndScripted(W& writer, const std::string& script) {
        // Save writes the bytes at once, so plain.scn keeps the file without the script even
        // though the writer changes right after.
        const std::string plain = Save(writer, "plain.scn");
        // Replaces the first top-level record's scripts instead of adding to them; the writer
        // stays changed for the caller.
        writer.entities[0].scripts = {W::Script{script, {}}};
        return {plain, Save(writer, "scripted.scn")};
    }

    // The comparison adds 1 or 0, so n ends as the number of entities of that class in the test
    // world.
    size_t Count(int classid) {
        size_t n = 0;
        for (Entity* e : world->entities) n += e->GetClass() == classid;
        return n;
    }

    // Temporary directory holding every file a test writes; the same file names are reused from
    // test to test.
    TempDir dir;
    World* world = nullptr;
};

TEST_F(SceneFileTest, EveryKnownVersionReadsAndOthersAreRefused) {
    // Versions 3, 4, 5, 7, 8, 9 and 10 read. Versions 2, 6 and 11 are refused, each with exactly
    // one printed line.
    for (int version : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(version);
        W writer;
        writer.version = version;
        writer.entities = {PivotRecord(1, "first", {PivotRecord(2, "child")}),
                           PivotRecord(3, "second")};
        std::string path = Save(writer);
        // Empties the world between versions, so the entity count checked below belongs to this
        // load alone.
        world->Clear(false);
        // LoadQuiet drops the "Loading map" line, so a known version prints nothing and an unknown
        // one prints only its error.
        PrintCapture capture;
        const bool known = version != 2 && version != 6 && version != 11;
        EXPECT_EQ(Map::Load(path, Asset::LoadQuiet), known);
        if (!known) {
            EXPECT_EQ(capture.Lines(), Lines{"Error: Map file version " + std::to_string(version) +
                                             " not supported."});
            // The version is refused before any record is read, so not even the first pivot is
            // created.
            EXPECT_TRUE(world->entities.empty());
            continue;
        }
        EXPECT_TRUE(capture.Lines().empty());
        // Three entities: the nested "child" counts alongside the two roots, and the nesting
        // becomes parenthood.
        ASSERT_EQ(world->entities.size(), 3u);
        ASSERT_NE(Named("child"), nullptr);
        EXPECT_EQ(Named("child")->GetParent(), Named("first"));
        EXPECT_EQ(Named("second")->GetParent(), nullptr);
    }
}

TEST_F(SceneFileTest, MissingFilesAndForeignFilesSayWhy) {
    PrintCapture capture;
    const std::string missing = dir.File("none.scn");
    // This load has no LoadQuiet, so the "Loading map" line comes before the error. The later
    // loads pass LoadQuiet, so back() is their only line.
    EXPECT_FALSE(Map::Load(missing, 0));
    EXPECT_EQ(capture.Lines(), (Lines{"Loading map \"" + missing + "\"...",
                                      "Error: Failed to read file \"" + missing + "\"."}));
    // Long enough for a header, but it starts with a different identifier.
    const std::string foreign = dir.Write("foreign.scn", "MODEL and more bytes than a header");
    EXPECT_FALSE(Map::Load(foreign, Asset::LoadQuiet));
    EXPECT_EQ(capture.Lines().back(), "Error: Map file identifier not found.");
    // Two bytes, shorter than the identifier itself, give the same message and not a truncation
    // error.
    EXPECT_FALSE(Map::Load(dir.Write("short.scn", "SC"), Asset::LoadQuiet));
    EXPECT_EQ(capture.Lines().back(), "Error: Map file identifier not found.");
}

// With no current world nothing could hold what the file makes: the load is refused.
TEST_F(SceneFileTest, ALoadWithNoCurrentWorldIsRefused) {
    W writer;
    // A brush record beside the pivot, so the refusal also covers a record that has a class part.
    W::Record brush = W::Make(Object::BrushClass, 2, "brush", writer.BoxBrushPart(1, 1, 1, ""));
    writer.entities = {PivotRecord(1, "pivot"), brush};
    const std::string path = Save(writer);
    // Nothing is current now; the load must fail before making any entity.
    World::SetCurrent(nullptr);
    PrintCapture capture;
    EXPECT_FALSE(Map::Load(path, Asset::LoadQuiet));
    // Restored at once, so the checks below and TearDown see the world this test made, which must
    // still be empty.
    World::SetCurrent(world);
    EXPECT_EQ(capture.Lines(), Lines{"Error: No current world to load map \"" + path + "\" into."});
    EXPECT_TRUE(world->entities.empty());
}

TEST_F(SceneFileTest, StringIndexMinusOneIsTheEmptyString) {
    W writer;
    W::Record r = PivotRecord(1, "");
    // An empty material as well as an empty name: the name reads back as "" and the material as
    // none.
    r.material = "";
    writer.entities = {r};
    ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
    ASSERT_EQ(world->entities.size(), 1u);
    EXPECT_EQ(world->entities.front()->GetKeyValue("name"), "");
    EXPECT_EQ(world->entities.front()->GetMaterial(), nullptr);
}

// Scripts attach with flag 16 only; "Start" runs in reading order unless flag 32 is given.
TEST_F(SceneFileTest, FlagsChooseScriptsAndStart) {
    // The extra line declares tint as a color, so the value written below is read as a Vec4 and
    // not as text.
    const std::string script = Tagged("Tagged.lua", "Script.tint = nil --color\n");
    W writer;
    W::Record a = PivotRecord(1, "a", {PivotRecord(2, "b")});
    a.scripts = {TagScript(script, "a")};
    // The name is written with spaces around it and still reaches tint, so the reader trims
    // property names. The comma list 0.25,0.5,0.75,1 becomes the Vec4 checked at the end of each
    // case.
    a.scripts[0].properties.push_back(W::Property{" tint ", 0, "0.25,0.5,0.75,1", 0});
    a.children[0].scripts = {TagScript(script, "b")};
    writer.entities = {a, PivotRecord(3, "c")};
    writer.entities[1].scripts = {TagScript(script, "c")};
    const std::string path = Save(writer);
    struct Case {
        int flags;
        bool attached;
        Lines notes;
    };
    // Reading order is depth first: a, then its child b, then the second root c. NoStart alone
    // attaches nothing and starts nothing; with both flags the scripts attach but none starts.
    const Case cases[] = {
        {0, false, {}},
        {Map::LoadScripts, true, {"start a", "start b", "start c"}},
        {Map::NoStart, false, {}},
        {Map::LoadScripts | Map::NoStart, true, {}},
        // Other bits are ignored.
        {Map::LoadScripts | 64 | 1, true, {"start a", "start b", "start c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        world->Clear(false);
        // Called only to empty the notes left by the previous case.
        Notes();
        ASSERT_TRUE(Map::Load(path, c.flags | Asset::LoadQuiet));
        EXPECT_EQ(Notes(), c.notes);
        // "a" exists in every case; only whether its component exists depends on flag 16.
        Component* component = Named("a")->GetComponent("tagged");
        EXPECT_EQ(component != nullptr, c.attached);
        if (component) {
            EXPECT_EQ(Value(component, "tint"),
                      "Vec4 0.250000, 0.500000, 0.750000, 1.000000 owned");
        }
    }
}

TEST_F(SceneFileTest, DeclaredPropertiesTakeTheirTypesAndLinksConnectComponents) {
    // Seven typed properties and one, undeclared, with no type. The file's value for undeclared is
    // ignored, so it keeps the script's 1.
    const std::string door = dir.File("Door.lua");
    ScriptProbe::Write(
        door,
        "Script.speed = 0 --float\nScript.count = 0 --int\nScript.open = false --bool\n"
        "Script.label = \"\" --string\nScript.at = nil --vec3\nScript.other = nil --entity\n"
        "Script.nobody = nil --entity\nScript.undeclared = 1\n"
        "function Script:Open() note('open', self.label) end\n");
    const std::string lamp = dir.File("Lamp.lua");
    ScriptProbe::Write(lamp,
                       "function Script:Light(level, height) note('light', level, height) end\n"
                       "function Script:Level() return 3 end\n"
                       "function Script:Height() return 4 end\n");
    W writer;
    W::Record a = PivotRecord(1, "door");
    // Text values are converted by their declared type: "2.5" to a float, "7" to an int, "1" to
    // true and "1,2,3" to a Vec3. The kind 1 entries name file ids: 2 is the lamp, and 0 names
    // none.
    a.scripts = {W::Script{door,
                           {{"speed", 0, "2.5", 0},
                            {"count", 0, "7", 0},
                            {"open", 0, "1", 0},
                            {"label", 0, "front", 0},
                            {"at", 0, "1,2,3", 0},
                            {"other", 1, "", 2},
                            {"nobody", 1, "", 0},
                            {"undeclared", 0, "5", 0}}}};
    // Links door's output "Opened" to the component "lamp" on file id 2, calling Light with two
    // arguments whose values come from the lamp's Level and Height.
    a.links = {W::Link{"door",
                       "Opened",
                       2,
                       "lamp",
                       "Light",
                       {W::Argument{2, "lamp", "Level"}, W::Argument{2, "lamp", "Height"}}}};
    W::Record b = PivotRecord(2, "lamp");
    b.scripts = {W::Script{lamp, {}}};
    // File id 0 is no entity to a property, though a record has it.
    writer.entities = {a, b, PivotRecord(0, "zero")};
    ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));
    Component* c = Named("door")->GetComponent("door");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Value(c, "speed"), "2.5");
    EXPECT_EQ(Value(c, "count"), "7");
    EXPECT_EQ(Value(c, "open"), "true");
    EXPECT_EQ(Value(c, "label"), "front");
    EXPECT_EQ(Value(c, "at"), "Vec3 1.000000, 2.000000, 3.000000 owned");
    // An entity property prints through Value as the entity's class name.
    EXPECT_EQ(Value(c, "other"), Named("lamp")->GetClassName());
    EXPECT_EQ(Value(c, "nobody"), "nil");
    // Written as 5 but still 1: a field with no declared type takes no value from the file.
    EXPECT_EQ(Value(c, "undeclared"), "1");
    ASSERT_EQ(c->outputs.size(), 1u);
    Connection* link = c->outputs[0];
    EXPECT_EQ(link->target, Named("lamp")->GetComponent("lamp"));
    EXPECT_EQ(link->function, "Light");
    EXPECT_EQ(link->arguments.size(), 2u);
    Notes();
    // Fires the link, so Light receives 3 from Level and 4 from Height.
    c->CallOutputs("Opened");
    EXPECT_EQ(Notes(), Lines{"light 3 4"});
}

// A script named like a field the entity declares cannot be linked into the entity's script
// value; the reading goes on through its properties, the next script and the next entity.
TEST_F(SceneFileTest, AScriptNamedLikeAnEntityFieldLeavesTheRestRead) {
    // Position.lua gives a component named "position", the same name as a field of the entity.
    // Tagged follows it on a, and b comes after a.
    const std::string position = Tagged("Position.lua");
    const std::string tagged = Tagged("Tagged.lua");
    W writer;
    W::Record a = PivotRecord(1, "a");
    a.scripts = {TagScript(position, "p"), TagScript(tagged, "t")};
    W::Record b = PivotRecord(2, "b");
    b.scripts = {TagScript(tagged, "b")};
    writer.entities = {a, b};
    ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));
    // All three starts ran, in reading order, so the clash lost neither a's second script nor b.
    EXPECT_EQ(Notes(), (Lines{"start p", "start t", "start b"}));
    ASSERT_NE(Named("a"), nullptr);
    Component* placed = Named("a")->GetComponent("position");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(Value(placed, "tag"), "p");
    // The entity's own field keeps its Vec3, while GetComponent still finds the script under that
    // name.
    EXPECT_EQ(Eval("return tolua.type(a.position)", Named("a")), "Vec3");
    EXPECT_NE(Named("a")->GetComponent("tagged"), nullptr);
}

// The settings of a plain record reach its entity as far as the version holds them; one the
// version lacks leaves what the entity's class gives.
TEST_F(SceneFileTest, RecordSettingsReachTheirEntity) {
    // A convex hull file written by hand: a header, then the eight corners of a cube from -1 to 1.
    // Only the resulting shape type is checked.
    W::Data phy;
    phy.Raw("PHY", 4).Int(2).Int(1).Int(5).Int(8);
    // Bit 0 of n picks x, bit 1 picks y and bit 2 picks z; for example, n = 5 gives (1, -1, 1).
    for (int n = 0; n < 8; ++n)
        phy.Floats({n & 1 ? 1.0f : -1.0f, n & 2 ? 1.0f : -1.0f, n & 4 ? 1.0f : -1.0f});
    W::Record boxed = PivotRecord(1, "boxed");
    // The checks below find each of these, except where the version lacks the field. Only the pick
    // class, the angle and the walker's mode depend on the version.
    boxed.pickclass = 3;
    boxed.collisiontype = 2;
    boxed.swept = 1;
    boxed.angle = 30;
    boxed.navigation = 1;
    boxed.mass = 2;
    boxed.shapetype = Shape::BoxType;
    // Position 1,2,3, rotation 0,90,0 and size 4,5,6, in that order, as the shape checks below
    // show.
    const float shape[9] = {1, 2, 3, 0, 90, 0, 4, 5, 6};
    std::copy(std::begin(shape), std::end(shape), boxed.shape);
    // A shape file is used instead of the primitive.
    W::Record loaded = PivotRecord(2, "loaded");
    loaded.shapetype = Shape::BoxType;
    // With a shape file given, the record's box type is not used and the shape reads back as a
    // convex hull.
    loaded.shapefile = dir.Write("Hull.PHY", phy.bytes);
    // A character takes a collision type of its own.
    W::Record walker = PivotRecord(3, "walker");
    walker.physicsmode = Entity::CharacterPhysics;
    W writer;
    writer.entities = {boxed, loaded, walker};
    // The versions fall on both sides of each threshold: character mode from 5, the controller
    // angle from 8 and the pick class from 9.
    for (int version : {4, 5, 8, 9, 10}) {
        SCOPED_TRACE(version);
        writer.version = version;
        world->Clear(false);
        ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
        Entity* e = Named("boxed");
        ASSERT_NE(e, nullptr);
        // Versions before 9 don't hold the field, which leaves 0.
        EXPECT_EQ(e->pickclass, version >= 9 ? 3 : 0);
        // boxed has no physics mode set and stays RigidBodyPhysics in every version, unlike
        // walker.
        EXPECT_EQ(e->GetPhysicsMode(), Entity::RigidBodyPhysics);
        ASSERT_NE(Named("walker"), nullptr);
        EXPECT_EQ(Named("walker")->GetPhysicsMode(),
                  version >= 5 ? Entity::CharacterPhysics : Entity::RigidBodyPhysics);
        EXPECT_FLOAT_EQ(e->GetCharacterControllerAngle(), version >= 8 ? 30 : 0);
        // These settings read in every version listed, down to 4.
        EXPECT_EQ(e->GetCollisionType(), 2);
        EXPECT_TRUE(e->GetSweptCollisionMode());
        EXPECT_TRUE(e->GetNavigationMode());
        EXPECT_FLOAT_EQ(e->GetMass(), 2);
        ASSERT_NE(e->GetShape(), nullptr);
        EXPECT_EQ(e->GetShape()->type, Shape::BoxType);
        EXPECT_EQ(e->GetShape()->position, Vec3(1, 2, 3));
        EXPECT_EQ(e->GetShape()->rotation, Vec3(0, 90, 0));
        EXPECT_EQ(e->GetShape()->size, Vec3(4, 5, 6));
        ASSERT_NE(Named("loaded"), nullptr);
        ASSERT_NE(Named("loaded")->GetShape(), nullptr);
        EXPECT_EQ(Named("loaded")->GetShape()->type, Shape::ConvexHullType);
    }
}

// A brush room's floor and walls go into one model per collision type; what must stay a brush
// stays one, and a static brush's children stay where they stood.
TEST_F(SceneFileTest, StaticBrushesMergeIntoModels) {
    // Kept for the whole test, while the relative Materials paths below are read.
    InDataDir indata;
    // A material with caulk=1. The brush using it is removed and goes into no model.
    const std::string caulk = dir.Write("caulk.mat", "caulk=1\n");
    const std::string script = Tagged("Tagged.lua");
    W writer;
    // Each brush is a 2×2×2 box at x, spaced 4 apart so the boxes never touch. With the default
    // collision type and pick class, a brush goes into the (1, 0) model.
    auto brush = [&](int id, const std::string& name, float x, const std::string& material) {
        W::Record r;
        r.classid = Object::BrushClass;
        r.fileid = id;
        r.name = name;
        r.position[0] = x;
        r.classpart = writer.BoxBrushPart(2, 2, 2, material);
        return r;
    };
    W::Record floor = brush(1, "floor", 0, "Materials/tile2.mat");
    floor.children = {PivotRecord(10, "lamp post")};
    // The post sits 3 above the floor's origin.
    floor.children[0].position[1] = 3;
    // Raised, so that the post's place in the world is not its place on the floor.
    floor.position[1] = 1;
    W::Record wall = brush(2, "wall", 4, "Materials/stone2.mat");
    // Same material as the wall, but collision type 2 gives it a model of its own.
    W::Record other = brush(3, "other type", 8, "Materials/stone2.mat");
    other.collisiontype = 2;
    W::Record heavy = brush(4, "heavy", 12, "Materials/stone2.mat");
    // A mass keeps the brush a brush; so do a script, being hidden and being in a hidden group.
    heavy.mass = 1;
    W::Record scripted = brush(5, "scripted", 16, "Materials/stone2.mat");
    scripted.scripts = {TagScript(script, "scripted")};
    W::Record hidden = brush(6, "hidden", 20, "Materials/stone2.mat");
    hidden.hidden = 1;
    W::Record invisible = brush(7, "caulk", 24, caulk);
    // Hidden with its group: it stays as hidden as the group is.
    W::Record group = PivotRecord(8, "hidden group", {brush(9, "in hidden group", 28, "")});
    group.hidden = 1;
    // Pick class 2 also splits it off, into the (1, 2) model.
    W::Record picked = brush(11, "other pick class", 32, "Materials/stone2.mat");
    picked.pickclass = 2;
    writer.entities = {floor, wall, other, heavy, scripted, hidden, invisible, group, picked};
    ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));

    for (const char* name : {"floor", "wall", "other type", "caulk", "other pick class"})
        EXPECT_EQ(Named(name), nullptr) << name;
    for (const char* name : {"heavy", "scripted", "hidden", "in hidden group"})
        EXPECT_NE(Named(name), nullptr) << name;
    EXPECT_TRUE(Named("in hidden group")->Hidden());
    std::vector<Model*> models;
    for (Entity* e : world->entities) {
        if (e->GetClass() == Object::ModelClass) models.push_back(static_cast<Model*>(e));
    }
    // Three models: the floor with the wall, "other type" and "other pick class".
    ASSERT_EQ(models.size(), 3u);
    // By collision type and pick class.
    std::map<std::pair<int, int>, Model*> bykind;
    for (Model* m : models) bykind[{m->GetCollisionType(), m->pickclass}] = m;
    for (const std::pair<int, int>& kind : {std::pair(1, 0), std::pair(2, 0), std::pair(1, 2)}) {
        ASSERT_EQ(bykind.count(kind), 1u) << kind.first << " " << kind.second;
    }
    // Floor and wall: one surface per material, six quads each in world space.
    Model* merged = bykind[{1, 0}];
    // tile2 and stone2 give two surfaces; 2 brushes × 6 faces × 2 triangles = 24.
    ASSERT_EQ(merged->CountSurfaces(), 2);
    EXPECT_EQ(merged->GetSurface(0)->CountTriangles() + merged->GetSurface(1)->CountTriangles(),
              24);
    // The vertices are in world space. The floor spans x -1..1 and the wall 3..5, so the local box
    // runs from -1 to 5, and the caulk brush at 24 is not in it.
    AABB box = merged->GetAABB(Entity::LocalAABB);
    EXPECT_NEAR(box.min.x, -1, 1e-4);
    EXPECT_NEAR(box.max.x, 5, 1e-4);
    EXPECT_EQ(bykind[std::pair(2, 0)]->CountSurfaces(), 1);
    EXPECT_EQ(bykind[std::pair(1, 2)]->CountSurfaces(), 1);
    // The caulk brush left nothing behind.
    EXPECT_EQ(Count(Object::BrushClass), 4u);
    Entity* post = Named("lamp post");
    ASSERT_NE(post, nullptr);
    // The floor is gone, so the post has no parent, yet it keeps its world height of 1 + 3 = 4.
    EXPECT_EQ(post->GetParent(), nullptr);
    EXPECT_NEAR(post->GetPosition(true).y, 4, 1e-5);
}

// A hidden face is neither drawn nor collided with on a brush, so it stays out of the merge.
TEST_F(SceneFileTest, HiddenFacesStayOutOfTheMerge) {
    W writer;
    // The trailing arguments hide one face, as the counts below show: 5 faces left × 2 = 10
    // triangles.
    W::Record floor =
        W::Make(Object::BrushClass, 1, "floor", writer.BoxBrushPart(2, 2, 2, "", -1, 0));
    writer.entities = {floor};
    ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
    EXPECT_EQ(Named("floor"), nullptr);
    ASSERT_EQ(Count(Object::ModelClass), 1u);
    for (Entity* e : world->entities) {
        if (e->GetClass() != Object::ModelClass) continue;
        auto* merged = static_cast<Model*>(e);
        ASSERT_EQ(merged->CountSurfaces(), 1);
        EXPECT_EQ(merged->GetSurface(0)->CountTriangles(), 10);
        ASSERT_NE(merged->GetShape(), nullptr);
        // The collision mesh leaves the face out too: 10 triangles × 3 = 30 indices.
        EXPECT_EQ(merged->GetShape()->meshindices.size(), 30u);
    }
}

// Brushes side by side blend their normals across the seam whichever the file holds first: the
// first was built before the second was there to blend with. A brush inside a placed prefab
// was built before anything of the file that places it.
TEST_F(SceneFileTest, BrushesSmoothAcrossTheirSeamWhicheverIsReadFirst) {
    W writer;
    // Eight corners of a unit cube around the origin. Corners 0–3 lie on z = -0.5 and 4–7 on z =
    // 0.5; 2, 3, 6 and 7 have y = 0.5, so the quad {3, 7, 6, 2} is the top.
    const std::vector<float> corners = {-0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f, 0.5f,
                                        -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f, 0.5f,
                                        -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f, 0.5f};
    std::vector<W::Face> faces;
    for (const std::vector<int>& quad : std::vector<std::vector<int>>{
             {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}}) {
        W::Face face;
        face.indices = quad;
        // Every face of both brushes is in smooth group 1, so a corner's normal blends over all
        // faces meeting there, across the two brushes as well.
        face.smoothgroups = 1;
        faces.push_back(face);
    }
    std::vector<W::Record> brushes;
    for (int i = 0; i < 2; ++i) {
        W::Record brush = W::Make(Object::BrushClass, i + 1, i ? "second" : "first",
                                  writer.BrushPart(corners, faces));
        // The second box starts at x = 1, so the two touch on the plane x = 0.5.
        brush.position[0] = float(i);
        // Kept as a brush rather than merged.
        brush.mass = 1;
        brushes.push_back(brush);
    }
    W prefab;
    prefab.entities = {PivotRecord(3, "holder", {brushes[0]})};
    const std::string path = dir.Write("Holder.pfb", prefab.Bytes());
    // In one layout both brushes are read directly; in the other the first arrives through a
    // prefab placed before the second.
    const std::vector<W::Record> layouts[] = {brushes, {W::PrefabRecord(3, path), brushes[1]}};
    // The normal of the brush's top face at the world point.
    auto TopNormalAt = [&](const char* name, const Vec3& point) {
        auto* brush = static_cast<Brush*>(Named(name));
        for (Face* face : brush->hull->faces) {
            // Only a face whose plane points up (b ≥ 0.9) is taken as the top.
            if (face->plane.b < 0.9f) continue;
            for (int k = 0; k < face->surface->CountVertices(); ++k) {
                // The vertex is moved into world space, so it matches the seam point wherever the
                // brush stands.
                const Vec3 at =
                    Transform::Point(face->surface->GetVertexPosition(k), brush, nullptr);
                if (at.DistanceToPoint(point) < 1e-4f) return face->surface->GetVertexNormal(k);
            }
        }
        // Records a failure and returns a zero vector, so the comparisons can go on.
        ADD_FAILURE() << name << " has no top vertex there";
        return Vec3();
    };
    for (const std::vector<W::Record>& layout : layouts) {
        SCOPED_TRACE(layout[0].prefab ? "prefab" : "file");
        world->Clear(false);
        writer.entities = layout;
        ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
        // The two ends of the shared top edge.
        for (const Vec3& seam : {Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, -0.5f)}) {
            const Vec3 first = TopNormalAt("first", seam), second = TopNormalAt("second", seam);
            // The first box's right side and the second box's left side pull x in opposite
            // directions. Only with both brushes in the blend does first.x cancel to 0.
            EXPECT_NEAR(first.x, 0, 1e-5f);
            // Both brushes end with the same normal at each shared corner, whichever was read
            // first.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], second[c], 1e-5f) << c;
        }
    }
}

TEST_F(SceneFileTest, EveryClassPartMakesItsEntity) {
    // The model bytes load under the uppercase .MDL extension; the same bytes under .obj below
    // yield nothing.
    const std::string mdl = dir.File("thing.MDL");
    { std::ofstream(mdl, std::ios::binary) << TriangleModel(); }
    std::ofstream(dir.File("thing.obj")) << TriangleModel();
    W writer;
    // Lightmaps 4 pixels wide, two of them, so only lightmap indices 0 and 1 exist.
    writer.lightmapsize = 4;
    writer.lightmaps = {writer.SolidLightmap(255, 0, 0), writer.SolidLightmap(0, 255, 0)};
    auto record = [&](int classid, int id, const std::string& name, std::string part = "") {
        W::Record r = PivotRecord(id, name);
        r.classid = classid;
        r.classpart = std::move(part);
        return r;
    };
    W::EmitterFields fields;
    // The checks below cover count 40 and velocity (1,2,3). Of color0 only red and alpha are set,
    // and the others are expected at 1. The alpha points are (0,1) and (1,0.5). Columns 2.7 and
    // rows 3.9 are expected back as 2 and 3.
    fields.count = 40;
    fields.velocity0[0] = 1;
    fields.velocity0[1] = 2;
    fields.velocity0[2] = 3;
    fields.color0[0] = 0.1f;
    fields.color0[3] = 0.4f;
    fields.alphapoints = {0, 1, 1, 0.5f};
    fields.columns = 2.7f;
    fields.rows = 3.9f;
    W::Record model = record(Object::ModelClass, 5, "model", writer.ModelPart(mdl));
    // Limbs: the first child record names the model's own child; the second has none to name.
    W::Record arm = record(Object::ModelClass, 15, "arm", writer.ModelPart("", 1));
    arm.position[1] = 2;
    // The bone record below the model yields nothing, and the load prints "Error: Model limb not
    // found." even under LoadQuiet.
    model.children = {arm, record(Object::BoneClass, 16, "bad bone", W::BonePart(1))};
    W::Record brush = record(Object::BrushClass, 9, "brush", writer.BoxBrushPart(1, 1, 1, "", 1));
    // The mass keeps it a brush, so its faces can be inspected instead of being merged away.
    brush.mass = 1;
    // Lightmap 2 is one past the last: none.
    const W::Face like{.indices = {},
                       .lightmapcoords = {},
                       .hidden = 0,
                       .offset = {0.5f, 0.25f},
                       .rotation = {30, 60},
                       .scale = {2, 3},
                       .smoothgroups = 5,
                       .lightmap = 2,
                       .material = ""};
    // Every face takes these settings: offset, rotation, scale, smooth groups 5 and no lightmap.
    W::Record mapped = record(Object::BrushClass, 17, "mapped", writer.BoxBrushPart(1, 1, 1, like));
    mapped.mass = 1;
    writer.entities = {
        record(Object::CameraClass, 1, "camera", W::CameraPart(45)),
        record(Object::PointLightClass, 2, "point"),
        record(Object::SpotLightClass, 3, "spot"),
        record(Object::DirectionalLightClass, 4, "sun"),
        model,
        record(Object::EmitterClass, 6, "emitter", W::EmitterPart(fields)),
        record(Object::AttractorClass, 7, "attractor", W::AttractorPart(5, 20, 0)),
        record(Object::ListenerClass, 8, "listener"),
        brush,
        mapped,
        record(Object::BoneClass, 10, "bone", W::BonePart(0)),
        // These yield nothing; their siblings still read.
        record(Object::JointClass, 11, "joint", W::JointPart()),
        record(99, 12, "unknown"),
        record(Object::ModelClass, 13, "wrong extension", writer.ModelPart(dir.File("thing.obj"))),
        PivotRecord(14, "last"),
    };
    // Version 5 as well as 10: every class part here reads in both.
    for (int version : {10, 5}) {
        SCOPED_TRACE(version);
        writer.version = version;
        world->Clear(false);
        PrintCapture capture;
        ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
        // The missing limb prints its error even under LoadQuiet, and the load still succeeds.
        EXPECT_TRUE(capture.Contains("Error: Model limb not found."));
        const std::map<std::string, int> expected = {
            {"camera", Object::CameraClass},       {"point", Object::PointLightClass},
            {"spot", Object::SpotLightClass},      {"sun", Object::DirectionalLightClass},
            {"model", Object::ModelClass},         {"emitter", Object::EmitterClass},
            {"attractor", Object::AttractorClass}, {"listener", Object::ListenerClass},
            {"brush", Object::BrushClass},         {"bone", Object::BoneClass},
            {"last", Object::PivotClass}};
        for (const auto& [name, classid] : expected) {
            Entity* e = Named(name);
            ASSERT_NE(e, nullptr) << name;
            EXPECT_EQ(e->GetClass(), classid) << name;
        }
        // Each of these yields nothing, yet the records after them still read.
        for (const char* name : {"joint", "unknown", "wrong extension", "bad bone"}) {
            EXPECT_EQ(Named(name), nullptr) << name;
        }
        ASSERT_NE(Named("arm"), nullptr);
        EXPECT_EQ(Named("arm")->GetParent(), Named("model"));
        // Only arm is a child; the bad bone left no entity.
        EXPECT_EQ(Named("model")->CountChildren(), 1);
        EXPECT_NEAR(Named("arm")->GetPosition().y, 2, 1e-5);
        EXPECT_NEAR(static_cast<Camera*>(Named("camera"))->GetFOV(), 45, 1e-5);
        auto* emitter = static_cast<Emitter*>(Named("emitter"));
        EXPECT_EQ(emitter->particlecount, 40);
        // The pool is built once, for the count in the file, after every setting.
        EXPECT_EQ(emitter->surface->CountVertices(), 160);
        // interval = duration × release quantity / count, worked in double and then rounded to
        // float.
        EXPECT_FLOAT_EQ(emitter->GetInterval(),
                        float(double(emitter->GetDuration()) * emitter->GetReleaseQuantity() / 40));
        EXPECT_EQ(emitter->GetVelocity(0), Vec3(1, 2, 3));
        // Green and blue were not set and read back as 1.
        EXPECT_EQ(emitter->GetParticleColor(0), Vec4(0.1f, 1, 1, 0.4f));
        // Four floats make two points; at time 1 the value is the second point's 0.5.
        EXPECT_EQ(emitter->CountAlphaControlPoints(), 2);
        EXPECT_NEAR(emitter->GetAlphaAtTime(1), 0.5f, 1e-5);
        // 2.7 and 3.9 truncate to 2 and 3.
        EXPECT_EQ(emitter->GetAnimationColumns(), 2);
        EXPECT_EQ(emitter->GetAnimationRows(), 3);
        auto* attractor = static_cast<Attractor*>(Named("attractor"));
        EXPECT_FLOAT_EQ(attractor->GetForce(), 5);
        EXPECT_FLOAT_EQ(attractor->GetRange(), 20);
        // Off, unlike a new attractor.
        EXPECT_FALSE(attractor->GetAlphaMode());
        auto* brushentity = static_cast<Brush*>(Named("brush"));
        ASSERT_EQ(brushentity->CountFaces(), 6);
        // The lightmaps are held in the scene file, so the texture's path is the file's own path.
        Texture* lightmap = brushentity->GetFace(0)->GetLightmap();
        ASSERT_NE(lightmap, nullptr);
        EXPECT_EQ(lightmap->GetWidth(), 4);
        EXPECT_EQ(lightmap->path, dir.File("test.scn"));
        auto* mappedentity = static_cast<Brush*>(Named("mapped"));
        ASSERT_NE(mappedentity, nullptr);
        ASSERT_EQ(mappedentity->CountFaces(), 6);
        for (int f = 0; f < 6; ++f) {
            Face* face = mappedentity->GetFace(f);
            EXPECT_EQ(face->GetMappingOffset(), Vec2(0.5f, 0.25f)) << f;
            EXPECT_EQ(face->GetMappingRotation(), Vec2(30, 60)) << f;
            EXPECT_EQ(face->GetMappingScale(), Vec2(2, 3)) << f;
            EXPECT_EQ(face->GetSmoothGroups(), 5) << f;
            // Index 2 lies past the two lightmaps, so each face has none.
            EXPECT_EQ(face->GetLightmap(), nullptr) << f;
        }
    }
}

// The hook sees every entity kept, not the brushes merged away; an empty hook name is a plain
// load.
TEST_F(SceneFileTest, AHookSeesEveryEntityKept) {
    // The note holds the class name and whether the extra argument is the very object stored as
    // the global probe.
    Interpreter::ExecuteString(
        "function Found(entity, extra) note(entity:GetClassName(), rawequal(extra, probe)) end");
    // Created in the current world before the load and not by it, so the hook never reports it.
    Entity* extra = Pivot::Create();
    Interpreter::PushObject(extra);
    Interpreter::SetGlobal("probe");
    W writer;
    W::Record brush = PivotRecord(3, "brush");
    brush.classid = Object::BrushClass;
    brush.classpart = writer.BoxBrushPart(1, 1, 1, "");
    writer.entities = {PivotRecord(1, "a", {PivotRecord(2, "b")}), brush};
    const std::string path = Save(writer);
    ASSERT_TRUE(Map::Load(path, "Found", extra, Asset::LoadQuiet));
    // The notes come from a and b, each given the extra object; the brush merged away is not
    // reported.
    EXPECT_EQ(Notes(), (Lines{"Pivot true", "Pivot true"}));
    // With an empty hook name, nothing is called.
    ASSERT_TRUE(Map::Load(path, "", extra, Asset::LoadQuiet));
    // With an unknown hook name, the load still succeeds and calls nothing.
    ASSERT_TRUE(Map::Load(path, "NoSuchFunction", extra, Asset::LoadQuiet));
    EXPECT_TRUE(Notes().empty());
}

// A hook or a "Start" script may let go of the world being loaded into: the load still ends in
// that world, static brushes merged, and the world goes with its entities afterwards.
TEST_F(SceneFileTest, AWorldLetGoOfDuringTheLoadGoesOnceTheLoadIsDone) {
    // On its first call LetGo releases the world held in doomed, clearing the global first so
    // later calls skip it. It then notes the entity's name, or "start" when given none, and
    // whether a world is still current.
    const std::string script = StartCalling(
        "LetGo",
        "  if doomed then local w = doomed; doomed = nil; w:Release() end\n"
        "  note(entity and entity:GetKeyValue('name') or 'start', World:GetCurrent() ~= nil)\n",
        "");
    W writer;
    W::Record brush = W::Make(Object::BrushClass, 2, "brush", writer.BoxBrushPart(1, 1, 1, ""),
                              {PivotRecord(3, "on the brush")});
    writer.entities = {PivotRecord(1, "first"), brush, PivotRecord(4, "last")};
    const auto [plain, scripted] = PlainAndScripted(writer, script);
    // With the hook, each kept entity is reported and the brush merged away is not. Through
    // "Start", called with no argument, the note is "start". Every note says true: the world stays
    // current until the load ends.
    const HookCase cases[] = {
        {plain, "LetGo", {"first true", "on the brush true", "last true"}},
        {scripted, "", {"start true"}},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The test's world becomes doomed for each case.
        Interpreter::PushObject(world);
        Interpreter::SetGlobal("doomed");
        EXPECT_TRUE(Map::Load(c.path, c.hook, nullptr, Map::LoadScripts | Asset::LoadQuiet));
        EXPECT_EQ(Notes(), c.notes);
        // Once the load ends the world is gone and nothing is current.
        EXPECT_EQ(World::GetCurrent(), nullptr);
        // A new world for the next case and for TearDown.
        world = World::Create();
    }
}

// An entity a "Start" script or the hook lets go of during the load is not kept: a static brush
// is not merged and the hook does not see it.
TEST_F(SceneFileTest, EntitiesLetGoOfDuringTheLoadAreNotKept) {
    // Drop releases the entity's children named brush and pivot, then notes the entity's name.
    const std::string script =
        StartCalling("Drop",
                     "  for _, name in ipairs({'brush', 'pivot'}) do\n"
                     "    local child = entity and entity:FindChild(name)\n"
                     "    if child then child:Release() end\n"
                     "  end\n"
                     "  if entity then note((entity:GetKeyValue('name'))) end\n",
                     "self.entity");
    W writer;
    W::Record holder =
        PivotRecord(1, "holder",
                    {W::Make(Object::BrushClass, 2, "brush", writer.BoxBrushPart(1, 1, 1, "")),
                     PivotRecord(3, "pivot")});
    writer.entities = {holder, PivotRecord(4, "last")};
    const auto [plain, scripted] = PlainAndScripted(writer, script);
    // The hook reaches holder first and drops its children before it would reach them, then
    // reaches last. Through "Start", only holder notes.
    const HookCase cases[] = {
        {plain, "Drop", {"holder", "last"}},
        {scripted, "", {"holder"}},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.path + " " + c.hook);
        world->Clear(false);
        EXPECT_TRUE(Map::Load(c.path, c.hook, nullptr, Map::LoadScripts | Asset::LoadQuiet));
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(Named("brush"), nullptr);
        EXPECT_EQ(Named("pivot"), nullptr);
        // The brush went before the merge, so no model was made; holder and last remain.
        EXPECT_EQ(Count(Object::ModelClass), 0u);
        EXPECT_EQ(world->entities.size(), 2u);
    }
    // A group that lets go of itself takes its children along, its static brush too.
    world->Clear(false);
    // holder now lets go of itself from "Start", before the hook reaches it.
    W::Record group = holder;
    group.scripts = {W::Script{StartCalling("Vanish", "  entity:Release()\n", "self.entity"), {}}};
    writer.entities = {group, PivotRecord(4, "last")};
    EXPECT_TRUE(
        Map::Load(Save(writer, "group.scn"), "Drop", nullptr, Map::LoadScripts | Asset::LoadQuiet));
    // The hook is called only for last; holder and its children are gone.
    EXPECT_EQ(Notes(), Lines{"last"});
    EXPECT_EQ(Count(Object::ModelClass), 0u);
    EXPECT_EQ(world->entities.size(), 1u);
    // A group let go of after its static brush merged: the brush is in the model and no longer
    // the group's.
    world->Clear(false);
    // Keep stores the group in the global kept, so the hook can release it later.
    group.scripts = {W::Script{StartCalling("Keep", "  kept = entity\n", "self.entity"), {}}};
    // Removes the pivot child, which leaves the brush alone under the group.
    group.children.pop_back();
    writer.entities = {group, PivotRecord(4, "last")};
    // Releases the group when the hook reaches last, which comes after the brush merged.
    Interpreter::ExecuteString(
        "function LetGoOfGroup(entity) if entity:GetKeyValue('name') == "
        "'last' then kept:Release() end end");
    EXPECT_TRUE(Map::Load(Save(writer, "kept.scn"), "LetGoOfGroup", nullptr,
                          Map::LoadScripts | Asset::LoadQuiet));
    EXPECT_EQ(Count(Object::ModelClass), 1u);
    // The model and last remain: the group is gone and the merged geometry stays.
    EXPECT_EQ(world->entities.size(), 2u);
}

// A "Start" script that lets go of an entity read after it, or of the group it is in: the
// reader's hold keeps it until the load is done, but it is not started, as it would not be
// had it gone at once. One let go of after its own start was started.
TEST_F(SceneFileTest, EntitiesLetGoOfBeforeTheirStartAreNotStarted) {
    const std::string script = dir.File("Starter.lua");
    // victim is an entity property. Each Start notes its entity's name and then releases the
    // victim, if one was given.
    ScriptProbe::Write(script,
                       "Script.victim = nil --entity\n"
                       "function Script:Start()\n"
                       "  note('start', (self.entity:GetKeyValue('name')))\n"
                       "  if self.victim then self.victim:Release() end\n"
                       "end\n");
    // The record gets the victim's file id. Each child gets the script with no properties, so its
    // victim is nil.
    auto scripted = [&](W::Record record, int victim) {
        record.scripts = {W::Script{script, {{"victim", 1, "", victim}}}};
        for (W::Record& child : record.children) child.scripts = {W::Script{script, {}}};
        return record;
    };
    W writer;
    writer.entities = {
        // A later root.
        scripted(PivotRecord(1, "a"), 2),
        scripted(PivotRecord(2, "b"), 0),
        // A later group, with its child.
        scripted(PivotRecord(3, "c"), 4),
        scripted(PivotRecord(4, "g", {PivotRecord(5, "kid")}), 0),
        // Itself, with its child.
        scripted(PivotRecord(6, "d", {PivotRecord(7, "dkid")}), 6),
        // An earlier one, started already.
        scripted(PivotRecord(8, "e"), 1),
    };
    ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));
    // b, g, kid and dkid were released before their turn, so only a, c, d and e started. d
    // released itself after noting.
    EXPECT_EQ(Notes(), (Lines{"start a", "start c", "start d", "start e"}));
    // c and e remain: e let go of a, a of b, c of g with kid, and d of itself with dkid.
    EXPECT_EQ(world->entities.size(), 2u);
    EXPECT_NE(Named("c"), nullptr);
    EXPECT_NE(Named("e"), nullptr);
}

// The hook runs between the merges: one that lets go of the models it finds takes the geometry
// merged so far along, and the static brushes after it go into a model of their own.
TEST_F(SceneFileTest, AMergeModelLetGoOfByTheHookTakesOnlyWhatItHeld) {
    // DropModel releases an entity that is a model. When the hook reaches dropper, DropModels runs
    // DropModel over every entity in a box of ±50 around the origin.
    Interpreter::ExecuteString(
        "function DropModel(entity) if entity:GetClass() == Object.ModelClass then "
        "entity:Release() end end\n"
        "function DropModels(entity) if entity:GetKeyValue('name') == 'dropper' then "
        "World:GetCurrent():ForEachEntityInAABBDo(AABB(-50, -50, -50, 50, 50, 50), 'DropModel') "
        "end end");
    W writer;
    W::Record first = W::Make(Object::BrushClass, 1, "first", writer.BoxBrushPart(1, 1, 1, ""));
    W::Record second = W::Make(Object::BrushClass, 3, "second", writer.BoxBrushPart(1, 1, 1, ""));
    // 4 apart, so the second box spans x 3.5..4.5 and can be told from the first by its box.
    second.position[0] = 4;
    // In the first case the first brush merged before the hook reached dropper. Dropping that
    // model takes the first brush's geometry away, and the second brush then goes into a new
    // model.
    const struct {
        const char* name;
        std::vector<W::Record> records;
        size_t models;
    } cases[] = {
        {"between the merges", {first, PivotRecord(2, "dropper"), second}, 1},
        {"after the last merge", {first, PivotRecord(2, "dropper")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->Clear(false);
        writer.entities = c.records;
        ASSERT_TRUE(Map::Load(Save(writer), "DropModels", nullptr, Asset::LoadQuiet));
        EXPECT_EQ(Count(Object::ModelClass), c.models);
        // Only dropper is left as a pivot.
        EXPECT_EQ(Count(Object::PivotClass), 1u);
        for (Entity* e : world->entities) {
            if (e->GetClass() != Object::ModelClass) continue;
            // 4 - 0.5 = 3.5: the remaining model holds the second brush only.
            EXPECT_NEAR(e->GetAABB(Entity::LocalAABB).min.x, 3.5f, 1e-4f)
                << "the second brush alone";
            // The new model gets a collision shape of its own.
            EXPECT_NE(e->GetShape(), nullptr);
        }
    }
}

// Two records may name one existing entity, a limb and a prefab part: it starts once.
TEST_F(SceneFileTest, AnEntityNamedByTwoRecordsStartsOnce) {
    const std::string script = dir.File("Named.lua");
    ScriptProbe::Write(
        script, "function Script:Start() note('start', (self.entity:GetKeyValue('name'))) end\n");
    W prefab;
    W::Record part = PivotRecord(2, "part");
    part.scripts = {W::Script{script, {}}};
    prefab.entities = {PivotRecord(1, "box", {part, part})};
    // box holds two copies of the same part record, each with the script.
    const std::string path = dir.Write("Box.pfb", prefab.Bytes());
    // The instance's children are its parts X and Y. The first record yields nothing, so the
    // limb record (place 1) names Y, and the part record after it, the second part, Y again.
    auto place = [&](const std::string& prefabpath) {
        W writer;
        W::Record limb = W::Make(Object::ModelClass, 4, "limb", writer.ModelPart("", 1));
        writer.entities = {W::PrefabRecord(
            1, prefabpath, {W::Make(99, 3, "nothing"), limb, W::PrefabRecord(5, "")})};
        return Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet);
    };
    ASSERT_TRUE(place(path));
    // The part named by two records starts once, under the name the limb record gave it.
    EXPECT_EQ(Notes(), Lines{"start limb"});
    // Static brushes as parts, and the root's "Start" lets go of the one named twice: it is
    // gone, not merged; the part no record names stays as it is.
    world->Clear(false);
    // The prefab's parts are now static brushes, written by the prefab's own writer.
    W::Record slab = W::Make(Object::BrushClass, 2, "slab", prefab.BoxBrushPart(1, 1, 1, ""));
    W::Record root = PivotRecord(1, "box", {slab, slab});
    // DropLimb releases the child now named limb and notes the child count. The count is still 2,
    // because the reader holds the released part until the load ends.
    root.scripts = {W::Script{StartCalling("DropLimb",
                                           "  entity:FindChild('limb'):Release()\n"
                                           "  note(entity:CountChildren())\n",
                                           "self.entity"),
                              {}}};
    prefab.entities = {root};
    ASSERT_TRUE(place(dir.Write("Slabs.pfb", prefab.Bytes())));
    EXPECT_EQ(Notes(), Lines{"2"});
    // The released part was not merged, and the other slab stayed a brush instead of becoming a
    // model.
    EXPECT_EQ(Count(Object::ModelClass), 0u);
    ASSERT_EQ(Named("box")->CountChildren(), 1);
    EXPECT_EQ(Named("box")->GetChild(0)->GetKeyValue("name"), "slab");
}

// A "Start" script may make another world current: the static brushes of the file still merge
// into a model of the world they were loaded into.
TEST_F(SceneFileTest, BrushesMergeInTheirOwnWorldWhateverWorldAScriptMadeCurrent) {
    const std::string script = dir.File("Elsewhere.lua");
    // World:Create in Start makes the new world current, as the check after the load shows.
    ScriptProbe::Write(script, "function Script:Start() elsewhere = World:Create() end\n");
    W writer;
    W::Record first = PivotRecord(1, "first");
    first.scripts = {W::Script{script, {}}};
    writer.entities = {first, W::Make(Object::BrushClass, 2, "floor",
                                      writer.BoxBrushPart(4, 1, 4, ""), {PivotRecord(3, "lamp")})};
    ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));
    World* elsewhere = World::GetCurrent();
    ASSERT_NE(elsewhere, world);
    // The new world got nothing from the file.
    EXPECT_TRUE(elsewhere->entities.empty());
    // The merge went into the original world.
    EXPECT_EQ(Count(Object::ModelClass), 1u);
    ASSERT_NE(Named("lamp"), nullptr);
    EXPECT_EQ(Named("lamp")->GetParent(), nullptr);
    // The extra world is released and the test world made current again for TearDown.
    elsewhere->Release();
    World::SetCurrent(world);
}

// Entities that let go of themselves in "Start" go when the load is done, in reading order
// whatever order the allocator placed them in.
TEST_F(SceneFileTest, EntitiesLetGoOfDuringTheLoadGoInReadingOrder) {
    const std::string script = dir.File("Vanish.lua");
    // Each entity releases itself in Start; Delete notes the name as it goes.
    ScriptProbe::Write(script,
                       "function Script:Start() self.entity:Release() end\n"
                       "function Script:Delete() note((self.entity:GetKeyValue('name'))) end\n");
    W writer;
    for (const char* name : {"a", "b", "c", "d"}) {
        // File ids 1 to 4, for a to d.
        W::Record record = PivotRecord(int(writer.entities.size()) + 1, name);
        record.scripts = {W::Script{script, {}}};
        writer.entities.push_back(record);
    }
    const std::string path = Save(writer);
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        // Varies the order in which the allocator places the next four entities, forwards and then
        // backwards, so the notes cannot follow memory order by chance.
        FreeEntitiesInOrder(4, backwards);
        ASSERT_TRUE(Map::Load(path, Map::LoadScripts | Asset::LoadQuiet));
        EXPECT_EQ(Notes(), (Lines{"a", "b", "c", "d"}));
        // All four are gone after the load.
        EXPECT_TRUE(world->entities.empty());
    }
}

TEST_F(SceneFileTest, ChildrenEndInDescendingRecordOrder) {
    W writer;
    // The children are written in the order 0, 1, 2.
    writer.entities = {
        PivotRecord(1, "parent", {PivotRecord(2, "0"), PivotRecord(3, "1"), PivotRecord(4, "2")})};
    ASSERT_TRUE(Map::Load(Save(writer), Asset::LoadQuiet));
    Entity* parent = Named("parent");
    ASSERT_EQ(parent->CountChildren(), 3);
    std::string order;
    for (Entity* child : parent->kids) order += child->GetKeyValue("name");
    // The children list ends reversed.
    EXPECT_EQ(order, "210");
}

// Damaged files: every truncation and a set of lies about counts, sizes and indices fail with
// one line and leave the world as it was.
TEST_F(SceneFileTest, DamagedFilesFailAndLeaveTheWorldAsItWas) {
    const std::string script = Tagged("Tagged.lua");
    W good;
    // A file that uses every block: lightmaps, a script, a link, a brush and an emitter.
    good.lightmapsize = 2;
    good.lightmaps = {good.SolidLightmap(1, 2, 3)};
    W::Record r = PivotRecord(1, "root", {PivotRecord(2, "child")});
    r.scripts = {TagScript(script, "root")};
    // Links the tagged output Out to the tagged component of file id 2, with one argument taken
    // from file id 1.
    r.links = {W::Link{"tagged", "Out", 2, "tagged", "In", {W::Argument{1, "tagged", "F"}}}};
    W::Record brush = PivotRecord(3, "brush");
    brush.classid = Object::BrushClass;
    brush.classpart = good.BoxBrushPart(1, 1, 1, "", 0);
    W::Record emitter = PivotRecord(4, "emitter");
    emitter.classid = Object::EmitterClass;
    emitter.classpart = W::EmitterPart(W::EmitterFields());
    good.entities = {r, brush, emitter};
    const std::string bytes = good.Bytes();
    // Made before any damaged load; after each refused load the world must hold this entity alone.
    Pivot::Create()->SetKeyValue("name", "before");
    auto expectrefused = [&](const std::string& damaged, const std::string& line) {
        PrintCapture capture;
        EXPECT_FALSE(
            Map::Load(dir.Write("damaged.scn", damaged), Map::LoadScripts | Asset::LoadQuiet));
        // Exactly one printed line. It is checked against the expected text when one is given, and
        // must always start with "Error: ".
        ASSERT_EQ(capture.Lines().size(), 1u);
        if (!line.empty()) {
            EXPECT_EQ(capture.Lines()[0], line);
        }
        EXPECT_EQ(capture.Lines()[0].rfind("Error: ", 0), 0u) << capture.Lines()[0];
        ASSERT_EQ(world->entities.size(), 1u);
        EXPECT_EQ(world->entities.front()->GetKeyValue("name"), "before");
    };
    // Every prefix, from 0 bytes up to one byte short of the whole file, must be refused.
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        expectrefused(bytes.substr(0, size), "");
    }
    // Overwrites four bytes at offset with value, in the byte order memcpy copies.
    auto patched = [&](int offset, int value) {
        std::string copy = bytes;
        std::memcpy(&copy[offset], &value, 4);
        return copy;
    };
    int stringoffset, entityoffset, lightmapoffset;
    // The header holds the string, entity and lightmap block offsets at bytes 8, 12 and 16.
    std::memcpy(&stringoffset, &bytes[8], 4);
    std::memcpy(&entityoffset, &bytes[12], 4);
    std::memcpy(&lightmapoffset, &bytes[16], 4);
    // The entity block starts with its count, and the first record follows it.
    const int record = entityoffset + 4;
    struct Case {
        const char* what;
        int offset, value;
        std::string line;
    };
    // Counts too large for the file report truncation, while a negative count has its own error. A
    // record size below its contents is a mismatch, and a negative one reads as truncation. Name
    // index -1 is allowed but -2 is not, and physics modes 3 and 7 are refused. Each record offset
    // sums the sizes of the fields before the field it patches.
    const Case cases[] = {
        {"string count", stringoffset, 1 << 30, "Error: Map file is truncated."},
        {"negative string count", stringoffset, -1, "Error: Map file holds a negative count."},
        {"entity offset", 12, int(bytes.size()) + 1, "Error: Map file block offset out of range."},
        {"lightmap size", lightmapoffset, 0, "Error: Lightmap size out of range."},
        {"lightmap count", lightmapoffset + 4, 1 << 20, "Error: Map file is truncated."},
        {"entity count", entityoffset, 1 << 28, "Error: Map file is truncated."},
        {"record size short", record, 20, "Error: Entity record size does not match its contents."},
        {"record size negative", record, -8, "Error: Map file is truncated."},
        {"name index", record + 4 * 4 + 36 + 4 + 4, 1000, "Error: String index out of range."},
        {"name index below -1", record + 4 * 4 + 36 + 4 + 4, -2,
         "Error: String index out of range."},
        {"physics mode", record + 4 * 4 + 36 + 8 + 48 + 12 + 4, 7,
         "Error: Physics mode out of range."},
        {"physics mode past the last", record + 4 * 4 + 36 + 8 + 48 + 12 + 4, 3,
         "Error: Physics mode out of range."},
        {"script block size", record + 4 * 4 + 36 + 8 + 48 + 12 + 4 + 64, 4,
         "Error: Script block size does not match its contents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectrefused(patched(c.offset, c.value), c.line);
    }
    // Writer-made lies: a face naming a vertex that is not there, a script that is not Lua, an
    // emitter of absurd size, and nesting without end.
    W bad;
    W::Record face = PivotRecord(1, "brush");
    face.classid = Object::BrushClass;
    W::Face wrong;
    // Only three vertices exist, 0 to 2, so index 3 is out of range.
    wrong.indices = {0, 1, 3};
    face.classpart = bad.BrushPart({0, 0, 0, 1, 0, 0, 0, 1, 0}, {wrong});
    bad.entities = {face};
    expectrefused(bad.Bytes(), "Error: Brush vertex index out of range.");
    bad.entities = {PivotRecord(1, "text")};
    // A path that names no Lua file is refused, with the path in the message.
    bad.entities[0].scripts = {W::Script{"Scripts/readme.txt", {}}};
    expectrefused(bad.Bytes(),
                  "Error: Script path \"Scripts/readme.txt\" does not name a Lua file.");
    W::EmitterFields huge;
    // 2^30 particles lies past the allowed count for one emitter.
    huge.count = 1 << 30;
    bad.entities = {PivotRecord(1, "emitter")};
    bad.entities[0].classid = Object::EmitterClass;
    bad.entities[0].classpart = W::EmitterPart(huge);
    expectrefused(bad.Bytes(), "Error: Emitter particle count out of range.");
    // Animation columns beyond any int, which the reader truncates to one.
    W::EmitterFields sheet;
    sheet.columns = 1e10f;
    bad.entities[0].classpart = W::EmitterPart(sheet);
    expectrefused(bad.Bytes(), "Error: Emitter animation size out of range.");
    // Each emitter within bounds, but together too many quads to build.
    W::EmitterFields large;
    // 150000 each is within bounds, but 2 × 150000 = 300000 is more than 262144.
    large.count = 150000;
    W::Record second = bad.entities[0];
    bad.entities[0].classpart = W::EmitterPart(large);
    second.classpart = W::EmitterPart(large);
    second.name = "second emitter";
    bad.entities.push_back(second);
    expectrefused(bad.Bytes(), "Error: The emitters hold more than 262144 particles together.");
    // Each face keeps an entry per vertex of its brush: two brushes of a few hundred kilobytes
    // between them would ask for tens of megabytes, and a few megabytes for gigabytes.
    std::vector<float> row(3 * 3000, 0.f);
    for (int i = 0; i < 3000; ++i) row[3 * i] = float(i);
    W::Record wide = PivotRecord(1, "wide");
    wide.classid = Object::BrushClass;
    // 3000 vertices along x and 3000 default faces give 3000 × 3000 = 9,000,000 entries per brush
    // and 18,000,000 for two. That is above 16777216, though each brush alone stays below it.
    wide.classpart = bad.BrushPart(row, std::vector<W::Face>(3000));
    bad.entities = {wide, wide};
    bad.entities[1].name = "second wide";
    expectrefused(bad.Bytes(),
                  "Error: The brushes hold more than 16777216 faces times vertices together.");
    W::Record deep = PivotRecord(1, "leaf");
    // Each pass wraps the tree in one more level, 301 levels in all, more than the reader accepts.
    for (int i = 0; i < 300; ++i) deep = PivotRecord(1, "level", {deep});
    bad.entities = {deep};
    expectrefused(bad.Bytes(), "Error: Map entities are nested too deeply.");
}

// What a record's class part set, by file id.
struct PartValues {
    // fov, force, range and alpha come from the camera and attractor parts; emitter holds the
    // fields written for an emitter.
    float fov = 0, force = 0, range = 0;
    int alpha = 0;
    W::EmitterFields emitter;
    // The probe script's values, when the record carries it; the entity named by file id.
    bool scripted = false;
    // other is the file id that the probe's entity property names.
    int count = 0, open = 0, other = 0;
    std::string label;
};

// A record of a random class and settings, a third of them carrying the script with random
// values, with random children below it.
W::Record RandomRecord(std::mt19937& rng, int& fileid, int depth, std::map<int, PartValues>& parts,
                       const std::string& script) {
    // real and pick draw from rng in call order, so a seed fixes the whole tree.
    auto real = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Nine plain classes; pick(0, 8) chooses among all of them.
    const int classes[] = {Object::PivotClass,     Object::PointLightClass,
                           Object::SpotLightClass, Object::DirectionalLightClass,
                           Object::ListenerClass,  Object::CameraClass,
                           Object::AttractorClass, Object::EmitterClass,
                           Object::BoneClass};
    // Incremented before use, so ids run 1, 2, 3… in depth-first order and the names e1, e2… are
    // unique for Named.
    ++fileid;
    W::Record r = PivotRecord(fileid, "e" + std::to_string(fileid));
    r.classid = classes[pick(0, 8)];
    r.pickclass = pick(0, 3);
    for (int i = 0; i < 3; ++i) {
        r.position[i] = real(-50, 50);
        r.scale[i] = real(0.25f, 4);
    }
    r.rotation[0] = real(-80, 80);
    r.rotation[1] = real(-170, 170);
    r.rotation[2] = real(-170, 170);
    for (float& c : r.colors) c = real(0, 1);
    // Hidden when pick(0, 3) gives 0, about a quarter of the time.
    r.hidden = pick(0, 3) == 0;
    r.navigation = pick(0, 1);
    // Modes 1 and 2 only.
    r.physicsmode = pick(1, 2);
    // Half the records write a mass of 0; ExpectRecord checks the mass only when it is positive.
    r.mass = pick(0, 1) ? real(0.5f, 10) : 0;
    // Types 0 to 5, of which ExpectRecord checks a shape only for 1 to 4.
    r.shapetype = pick(0, 5);
    // The first six shape values are position and rotation; the last three are the size, kept at
    // 0.5 or more.
    for (int i = 0; i < 6; ++i) r.shape[i] = real(-2, 2);
    for (int i = 6; i < 9; ++i) r.shape[i] = real(0.5f, 3);
    r.swept = pick(0, 1);
    r.collisiontype = pick(1, 8);
    r.angle = real(0, 80);
    switch (r.classid) {
        case Object::CameraClass:
            // Stored in parts before writing, so ExpectPart can compare against it.
            parts[fileid].fov = real(30, 120);
            r.classpart = W::CameraPart(parts[fileid].fov);
            break;
        case Object::AttractorClass: {
            PartValues& v = parts[fileid];
            v.force = real(-5, 5);
            v.range = real(1, 30);
            v.alpha = pick(0, 1);
            r.classpart = W::AttractorPart(v.force, v.range, v.alpha);
            break;
        }
        case Object::BoneClass: r.classpart = W::BonePart(0); break;
        case Object::EmitterClass: {
            W::EmitterFields f;
            f.count = pick(1, 60);
            f.paused = pick(0, 1);
            f.loop = pick(0, 1);
            f.duration = pick(100, 5000);
            f.rotationspeed = real(-2, 2);
            for (int i = 0; i < 3; ++i) {
                f.velocity0[i] = real(-3, 3);
                f.velocity1[i] = real(-3, 3);
                f.acceleration[i] = real(-3, 3);
                f.volume[i] = real(0, 3);
            }
            f.shape = pick(0, 1);
            f.rotationbyvelocity = pick(0, 1);
            f.viewmode = pick(0, 3);
            for (int i = 0; i < 4; ++i) {
                f.color0[i] = real(0, 1);
                f.color1[i] = real(0, 1);
            }
            // Up to three alpha points, at times 0.25, 0.5 and 0.75; the scale points below follow
            // the same pattern.
            for (int i = 0, n = pick(0, 3); i < n; ++i) {
                f.alphapoints.push_back(float(i + 1) / 4);
                f.alphapoints.push_back(real(0, 1));
            }
            for (int i = 0, n = pick(0, 3); i < n; ++i) {
                f.scalepoints.push_back(float(i + 1) / 4);
                f.scalepoints.push_back(real(0, 2));
            }
            f.maxscale = real(0.5f, 3);
            f.releasequantity = pick(1, 5);
            // Whole numbers, so truncation on reading leaves them unchanged.
            f.columns = float(pick(1, 4));
            f.rows = float(pick(1, 4));
            f.cycles = pick(1, 3);
            r.classpart = W::EmitterPart(f);
            parts[fileid].emitter = f;
            break;
        }
        default: break;
    }
    // One record in three carries the probe script.
    if (pick(0, 2) == 0) {
        PartValues& v = parts[fileid];
        v.scripted = true;
        v.count = pick(-1000, 1000);
        v.open = pick(0, 1);
        v.label = "label " + std::to_string(pick(0, 99));
        // Any id issued so far, the record's own included. Each such id belongs to a record in the
        // file, so other does not read nil on a load.
        v.other = pick(1, fileid);
        r.scripts = {W::Script{script,
                               {{"count", 0, std::to_string(v.count), 0},
                                {" open ", 0, std::to_string(v.open), 0},
                                {"label", 0, v.label, 0},
                                {"other", 1, "", v.other}}}};
    }
    // Up to three children per record, down to depth 3, so a tree has at most four levels.
    for (int c = 0, n = depth < 3 ? pick(0, 3) : 0; c < n; ++c)
        r.children.push_back(RandomRecord(rng, fileid, depth + 1, parts, script));
    return r;
}

// Checks on e the values that the record's class part and probe script set. copy relaxes what a
// prefab copy does not keep.
void ExpectPart(Entity* e, const PartValues& v, bool copy) {
    // A copy attaches fresh instances of the scripts, with none of the values.
    if (v.scripted) {
        Component* c = e->GetComponent("probe");
        EXPECT_NE(c, nullptr);
        // Only a load holds the script values; for a copy, only the component's presence is
        // checked.
        if (c && !copy) {
            EXPECT_EQ(ScriptProbe::Value(c, "count"), std::to_string(v.count));
            EXPECT_EQ(ScriptProbe::Value(c, "open"), v.open ? "true" : "false");
            EXPECT_EQ(ScriptProbe::Value(c, "label"), v.label);
            EXPECT_NE(ScriptProbe::Value(c, "other"), "nil");
        }
    }
    if (e->GetClass() == Object::CameraClass) {
        // A copy takes the projection but not the zoom the angle is read from.
        EXPECT_NEAR(static_cast<Camera*>(e)->GetFOV(), copy ? 90 : v.fov, 1e-4);
    } else if (e->GetClass() == Object::AttractorClass) {
        auto* attractor = static_cast<Attractor*>(e);
        EXPECT_FLOAT_EQ(attractor->GetForce(), v.force);
        EXPECT_FLOAT_EQ(attractor->GetRange(), v.range);
        EXPECT_EQ(attractor->GetAlphaMode(), v.alpha != 0);
    } else if (e->GetClass() == Object::EmitterClass) {
        auto* emitter = static_cast<Emitter*>(e);
        const W::EmitterFields& f = v.emitter;
        EXPECT_EQ(emitter->GetParticleCount(), f.count);
        EXPECT_EQ(emitter->GetPaused(), f.paused != 0);
        EXPECT_EQ(emitter->GetLoopMode(), f.loop != 0);
        EXPECT_EQ(emitter->GetDuration(), f.duration);
        EXPECT_FLOAT_EQ(emitter->GetRotationSpeed(), f.rotationspeed);
        auto vec = [](const float* a) { return Vec3(a[0], a[1], a[2]); };
        EXPECT_EQ(emitter->GetVelocity(0), vec(f.velocity0));
        EXPECT_EQ(emitter->GetVelocity(1), vec(f.velocity1));
        EXPECT_EQ(emitter->GetAcceleration(), vec(f.acceleration));
        EXPECT_EQ(emitter->GetEmissionShape(), f.shape);
        EXPECT_EQ(emitter->GetEmissionVolume(), vec(f.volume));
        EXPECT_EQ(emitter->GetRotationByVelocityMode(), f.rotationbyvelocity != 0);
        EXPECT_EQ(emitter->GetViewMode(), f.viewmode);
        EXPECT_EQ(emitter->GetParticleColor(0),
                  Vec4(f.color0[0], f.color0[1], f.color0[2], f.color0[3]));
        EXPECT_EQ(emitter->GetParticleColor(1),
                  Vec4(f.color1[0], f.color1[1], f.color1[2], f.color1[3]));
        ASSERT_EQ(emitter->CountAlphaControlPoints(), int(f.alphapoints.size() / 2));
        for (size_t i = 0; i < f.alphapoints.size() / 2; ++i) {
            EXPECT_FLOAT_EQ(emitter->GetAlphaControlPointTime(int(i)), f.alphapoints[2 * i]);
            EXPECT_FLOAT_EQ(emitter->GetAlphaControlPointValue(int(i)), f.alphapoints[2 * i + 1]);
        }
        ASSERT_EQ(emitter->CountScaleControlPoints(), int(f.scalepoints.size() / 2));
        for (size_t i = 0; i < f.scalepoints.size() / 2; ++i) {
            EXPECT_FLOAT_EQ(emitter->GetScaleControlPointTime(int(i)), f.scalepoints[2 * i]);
            EXPECT_FLOAT_EQ(emitter->GetScaleControlPointValue(int(i)), f.scalepoints[2 * i + 1]);
        }
        EXPECT_FLOAT_EQ(emitter->GetMaxScale(), f.maxscale);
        EXPECT_EQ(emitter->GetReleaseQuantity(), f.releasequantity);
        // A copy has a 1×1 sheet and one cycle.
        EXPECT_EQ(emitter->GetAnimationColumns(), copy ? 1 : int(f.columns));
        EXPECT_EQ(emitter->GetAnimationRows(), copy ? 1 : int(f.rows));
        EXPECT_EQ(emitter->GetAnimationCycles(), copy ? 1 : f.cycles);
    }
}

// Attractors and listeners are left out of copies.
bool Uncopied(int classid) {
    // Copies drop these classes, so ExpectRecord expects no child of them.
    return classid == Object::AttractorClass || classid == Object::ListenerClass;
}

// A copy keeps neither the pick class, the collision type, the swept mode, a camera's zoom nor
// an emitter's animation sheet, and takes the children in reverse order.
void ExpectRecord(Entity* e, const W::Record& r, int version,
                  const std::map<int, PartValues>& parts, bool copy = false) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(e->GetClass(), r.classid);
    // Only records with a class part or a probe script have an entry.
    if (parts.count(r.fileid)) ExpectPart(e, parts.at(r.fileid), copy);
    EXPECT_EQ(e->GetKeyValue("name"), r.name);
    for (int i = 0; i < 3; ++i) {
        // Position and scale are compared to 1e-3 and 1e-4, and rotation more loosely, to 0.01
        // degrees.
        EXPECT_NEAR(e->GetPosition()[i], r.position[i], 1e-3) << i;
        EXPECT_NEAR(e->GetScale()[i], r.scale[i], 1e-4) << i;
        EXPECT_NEAR(e->GetRotation()[i], r.rotation[i], 1e-2) << i;
        const Vec4 color = e->GetColor(i);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(color[k], r.colors[4 * i + k], 1e-5) << i << k;
    }
    if (!copy) {
        // Before version 9 files don't hold the pick class, so it stays 0.
        EXPECT_EQ(e->pickclass, version >= 9 ? r.pickclass : 0);
    }
    EXPECT_EQ(e->GetNavigationMode(), r.navigation != 0);
    // Before version 5 every entity is a rigid body.
    EXPECT_EQ(e->GetPhysicsMode(), version >= 5 ? r.physicsmode : Entity::RigidBodyPhysics);
    // A mass of 0 was not written, so there is nothing to compare.
    if (r.mass > 0) {
        EXPECT_FLOAT_EQ(e->GetMass(), r.mass);
    }
    if (!copy) {
        // A character takes a collision type of its own.
        if (e->GetPhysicsMode() != Entity::CharacterPhysics) {
            EXPECT_EQ(e->GetCollisionType(), r.collisiontype);
        }
        EXPECT_EQ(e->GetSweptCollisionMode(), r.swept != 0);
    }
    // The angle needs version 8.
    EXPECT_FLOAT_EQ(e->GetCharacterControllerAngle(), version >= 8 ? r.angle : 0);
    if (r.shapetype >= 1 && r.shapetype <= 4) {
        Shape* shape = e->GetShape();
        EXPECT_NE(shape, nullptr);
        if (shape) {
            EXPECT_EQ(shape->position, Vec3(r.shape[0], r.shape[1], r.shape[2]));
            EXPECT_EQ(shape->rotation, Vec3(r.shape[3], r.shape[4], r.shape[5]));
            EXPECT_EQ(shape->size, Vec3(r.shape[6], r.shape[7], r.shape[8]));
        }
    }
    std::vector<const W::Record*> kids;
    for (const W::Record& child : r.children) {
        // For a copy, children of uncopied classes are skipped before counting.
        if (!copy || !Uncopied(child.classid)) kids.push_back(&child);
    }
    ASSERT_EQ(e->CountChildren(), int(kids.size()));
    for (size_t c = 0; c < kids.size(); ++c) {
        // A load reverses the children, so record c matches child n-1-c; a copy reverses them
        // back. With 3 kids, record 0 is child 2 after a load and child 0 in a copy.
        Entity* child = e->GetChild(int(copy ? c : kids.size() - 1 - c));
        EXPECT_EQ(child->GetParent(), e);
        // Recurses, so every level of the tree is checked the same way.
        ExpectRecord(child, *kids[c], version, parts, copy);
    }
}

// Random trees of records of every plain class, each with random settings, come back as written;
// random byte flips of such files either load or fail with the world as it was.
TEST_F(SceneFileTest, RandomRecordTreesComeBackAsWritten) {
    const std::string script = dir.File("Probe.lua");
    // Probe.lua gives the component "probe" that ExpectPart looks up.
    ScriptProbe::Write(script,
                       "Script.count = 0 --int\nScript.open = false --bool\n"
                       "Script.label = \"\" --string\nScript.other = nil --entity\n");
    // Fixed seeds, so every run builds the same trees.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        W writer;
        int fileid = 0;
        std::map<int, PartValues> parts;
        for (int i = 0; i < 6; ++i)
            writer.entities.push_back(RandomRecord(rng, fileid, 0, parts, script));
        for (int version : {4, 8, 9, 10}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " version " << version);
            writer.version = version;
            world->Clear(false);
            ASSERT_TRUE(Map::Load(Save(writer), Map::LoadScripts | Asset::LoadQuiet));
            for (const W::Record& r : writer.entities) {
                Entity* e = Named(r.name);
                ASSERT_NE(e, nullptr);
                // Every root stays a root.
                EXPECT_EQ(e->GetParent(), nullptr);
                ExpectRecord(e, r, version, parts);
            }
        }
        // Each tree again as a prefab: every instance is a copy of the template.
        world->Clear(false);
        for (size_t i = 0; i < writer.entities.size(); ++i) {
            // A root of an uncopied class is not tried as a prefab.
            if (Uncopied(writer.entities[i].classid)) continue;
            W one;
            one.entities = {writer.entities[i]};
            const std::string path =
                Save(one, "seed" + std::to_string(seed) + "_" + std::to_string(i) + ".pfb");
            // Loaded twice, and both instances must be copies, the first as well.
            for (int copy = 0; copy < 2; ++copy) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " prefab " << i << " copy " << copy);
                // Passing 10 enables the physics mode and angle checks; the pick class is skipped
                // for copies.
                Entity* instance = Prefab::Load(path, Map::LoadScripts);
                ASSERT_NE(instance, nullptr);
                EXPECT_EQ(instance->world, world);
                ExpectRecord(instance, writer.entities[i], 10, parts, true);
            }
        }
        // Old versions have no record sizes: damage there is found field by field.
        for (int version : {10, 9, 5}) {
            writer.version = version;
            const std::string bytes = writer.Bytes();
            // 150 random damages per version. A load may still succeed, because flipped values can
            // stay valid, so only failures are checked.
            for (int flip = 0; flip < 150; ++flip) {
                const std::string damaged = Damaged(bytes, flip, rng);
                world->Clear(false);
                // Made again after each clear, as the marker that a failed load must leave alone.
                Pivot::Create()->SetKeyValue("name", "before");
                PrintCapture capture;
                if (!Map::Load(dir.Write("flipped.scn", damaged), Asset::LoadQuiet)) {
                    SCOPED_TRACE(testing::Message()
                                 << "seed " << seed << " version " << version << " flip " << flip);
                    ASSERT_EQ(world->entities.size(), 1u);
                    EXPECT_EQ(world->entities.front()->GetKeyValue("name"), "before");
                }
            }
        }
    }
}

}  // namespace
}  // namespace engine::test
