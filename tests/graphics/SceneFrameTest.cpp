// A level made by the scene writer, read with scripts and drawn through the OpenGL 2 back end
// into a 1024 x 768 window from the camera the file holds: a brush room merged into models, a
// scripted switch wired to a lamp, lights, a model, an emitter and one prefab placed twice.
// The frame is saved as "scene.png" and checked by its pixels.

#include "DataDir.h"
#include "GLTest.h"
#include "ModelFileWriter.h"
#include "SceneFileWriter.h"
#include "ScriptProbe.h"
#include "TestSupport.h"

#include "core/Asset.h"
#include "geometry/Brush.h"
#include "geometry/Emitter.h"
#include "geometry/Model.h"
#include "graphics/Context.h"
#include "graphics/Window.h"
#include "scene/Camera.h"
#include "scene/Map.h"
#include "scene/World.h"
#include "scripting/Component.h"
#include "scripting/Connection.h"

#include <cstdlib>
#include <optional>
#include <set>

namespace engine::test {
namespace {

constexpr int FrameWidth = 1024;
constexpr int FrameHeight = 768;
using Lines = std::vector<std::string>;
using W = SceneFileWriter;

// Sets only the position; rotation and every other field keep what W::Make or the copied record
// gave them.
void Place(W::Record& r, float x, float y, float z) {
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
}

// Each test gets a fresh window, context and world of FrameWidth x FrameHeight, a reset script
// state and a temporary folder that WriteScene fills with the level and the files it refers to.
class SceneFrameTest : public GLTest, public ScriptProbe {
protected:
    // The order matters: the base fixture is set up before the scripts are reset, the data folder
    // is entered only after that, and the context is enabled before the world is created, so the
    // world is built with this context current.
    void SetUp() override {
        GLTest::SetUp();
        ResetScripts();
        Define();
        // After the scripts: their reset finds the data folder from where the test started.
        indata.emplace();
        // The window is sized to the frame constants, so Pixel's row width and the projection
        // bounds checked at the end match what ReadPixels returns.
        window = Window::Create("scene", 0, 0, FrameWidth, FrameHeight, 0);
        ASSERT_NE(window, nullptr);
        frame = Context::Create(window, 0);
        ASSERT_NE(frame, nullptr);
        frame->Enable();
        world = World::Create();
    }

    // Only the world and the window are released here.
    void TearDown() override {
        world->Release();
        delete window;
    }

    // The crate prefab: a dynamic box brush in stone, so it stays a brush.
    std::string WriteCrate() {
        W crate;
        W::Record box = W::Make(Object::BrushClass, 1, "crate",
                                crate.BoxBrushPart(1.2f, 1.2f, 1.2f, "Materials/stone2.mat"));
        // A nonzero mass is what the comment above calls dynamic, and the test later expects both
        // placed copies of this prefab to load as brushes of their own rather than be merged into
        // the room model.
        box.mass = 1;
        crate.entities = {box};
        return dir.Write("Crate.pfb", crate.Bytes());
    }

    // Writes the two scripts, the model file and the crate prefab into the temporary folder, then
    // a level whose records refer to them by the paths those writes return.
    std::string WriteScene() {
        const std::string lamp = dir.File("Lamp.lua");
        // The lamp only leaves notes, so the test can tell from Notes() that Start ran at load
        // time and that Toggle ran when the switch fired.
        ScriptProbe::Write(lamp,
                           "function Script:Start() note('start lamp') end\n"
                           "function Script:Toggle() note('toggle lamp') end\n");
        const std::string button = dir.File("Button.lua");
        // The button declares three typed properties and notes presses and whether target is its
        // own entity; with the file's values this becomes "start button 3 false", because target
        // is set to the lamp.
        ScriptProbe::Write(button,
                           "Script.target = nil --entity\nScript.tint = nil --color\n"
                           "Script.presses = 0 --int\n"
                           "function Script:Start() note('start button', self.presses, "
                           "rawequal(self.target, self.entity)) end\n");
        using M = ModelFileWriter;
        // One node with the identity transform and one surface: the vertices (-1,0,0), (1,0,0) and
        // (0,2.5,0) make a triangle 2 wide and 2.5 tall, the second float stream is (0,0,-1) at
        // every vertex, and the indices are 0, 2, 1.
        const std::string model = dir.Write(
            "Statue.mdl",
            M::Write(M::Header(
                {M::Node(M::Identity, {M::Surface({M::Floats(1, 3, {-1, 0, 0, 1, 0, 0, 0, 2.5f, 0}),
                                                   M::Floats(2, 3, {0, 0, -1, 0, 0, -1, 0, 0, -1}),
                                                   M::Indices16({0, 2, 1})})})})));
        const std::string crate = WriteCrate();

        W writer;
        // Builds a named box brush record with the given size and material; the writer captured by
        // reference supplies the brush part.
        auto brush = [&](int id, const std::string& name, float w, float h, float d,
                         const std::string& material) {
            return W::Make(Object::BrushClass, id, name, writer.BoxBrushPart(w, h, d, material));
        };
        // The floor is 0.5 thick and centred at y = -0.25, so its top is at y = 0; being 12 deep
        // at z = 2, it spans z -4 to 8, where the back wall's inner face lands (8.25 - 0.25), and
        // the side walls' inner faces land at x = ±6 (6.25 - 0.25).
        W::Record floor = brush(1, "floor", 12, 0.5f, 12, "Materials/tile2.mat");
        Place(floor, 0, -0.25f, 2);
        W::Record back = brush(2, "back wall", 12, 5, 0.5f, "Materials/stone2.mat");
        Place(back, 0, 2.5f, 8.25f);
        W::Record left = brush(3, "left wall", 0.5f, 5, 12, "Materials/stone2.mat");
        Place(left, -6.25f, 2.5f, 2);
        W::Record right = brush(4, "right wall", 0.5f, 5, 12, "Materials/stone2.mat");
        Place(right, 6.25f, 2.5f, 2);

        W::Record camera = W::Make(Object::CameraClass, 5, "camera", W::CameraPart(70));
        Place(camera, 0, 3.2f, -3.5f);
        camera.rotation[0] = 24;
        W::Record sun = W::Make(Object::DirectionalLightClass, 6, "sun");
        sun.rotation[0] = 50;
        sun.rotation[1] = -30;
        // The point light sits inside the room at (0, 3, 4), above the area where the crates,
        // statue and sparks stand.
        W::Record bulb = W::Make(Object::PointLightClass, 7, "bulb");
        Place(bulb, 0, 3, 4);

        W::Record lampentity = W::Make(Object::PivotClass, 8, "lamp");
        lampentity.scripts = {W::Script{lamp, {}}};
        W::Record switchentity = W::Make(Object::PivotClass, 9, "switch");
        // The target property carries the lamp's file id 8, and the test checks that it resolves
        // to the lamp entity; tint is stored as text and reads back as the Vec4 checked after
        // load, and presses becomes the 3 in the start note.
        switchentity.scripts = {W::Script{
            button, {{"target", 1, "", 8}, {"tint", 0, "1,0.5,0,1", 0}, {"presses", 0, "3", 0}}}};
        // Wires the button's Pressed output to the Toggle of component "lamp" on entity 8, so
        // CallOutputs("Pressed") later produces the "toggle lamp" note.
        switchentity.links = {W::Link{"button", "Pressed", 8, "lamp", "Toggle", {}}};

        W::Record statue = W::Make(Object::ModelClass, 10, "statue", writer.ModelPart(model));
        Place(statue, 2.5f, 0, 5);
        statue.colors[0] = 1;
        statue.colors[1] = 0.2f;
        statue.colors[2] = 0.2f;

        // All 300 particles are released in one batch, so particlecount is 300 right after load;
        // the test later needs more than 250 of them alive after 24 frames. Velocity, the -6
        // downward acceleration and the colours give them spread and visibility.
        W::EmitterFields sparks;
        sparks.count = 300;
        sparks.duration = 2000;
        sparks.releasequantity = 300;
        sparks.velocity0[1] = 3.5f;
        sparks.velocity1[0] = 6;
        sparks.velocity1[1] = 3;
        sparks.velocity1[2] = 6;
        sparks.acceleration[1] = -6;
        sparks.volume[0] = sparks.volume[1] = sparks.volume[2] = 0.2f;
        sparks.color0[0] = 1;
        sparks.color0[1] = 0.85f;
        sparks.color0[2] = 0.2f;
        sparks.color1[0] = 1;
        sparks.color1[1] = 0.1f;
        sparks.color1[2] = 0;
        sparks.color1[3] = 1;
        sparks.maxscale = 2.5f;
        W::Record emitter = W::Make(Object::EmitterClass, 11, "sparks", W::EmitterPart(sparks));
        Place(emitter, 1, 0.5f, 4);

        // The crates have no class of their own: the prefab flag and path make the loader build
        // them from Crate.pfb. The second is copied from the first, so it shares the path but gets
        // its own id, position and 30 turn.
        W::Record crate1;
        crate1.fileid = 12;
        crate1.prefab = true;
        crate1.prefabpath = crate;
        Place(crate1, -3, 0.6f, 5);
        W::Record crate2 = crate1;
        crate2.fileid = 13;
        Place(crate2, -1.2f, 0.6f, 3.5f);
        crate2.rotation[1] = 30;

        // File ids run 1 to 13 without repeats; the switch's property and link refer to the lamp
        // through id 8.
        writer.entities = {floor,      back,         left,   right,   camera, sun,   bulb,
                           lampentity, switchentity, statue, emitter, crate1, crate2};
        return dir.Write("level.scn", writer.Bytes());
    }

    // Draws one frame of the world into the enabled context and reads the result back.
    std::vector<unsigned char> Render() {
        world->Render();
        return ReadPixels(frame);
    }

    static std::vector<int> Pixel(const std::vector<unsigned char>& pixels, int x, int y) {
        return PixelAt(pixels, FrameWidth, x, y);
    }

    // Pixels that differ clearly between two frames.
    static int Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int changed = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4) {
            int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) +
                    std::abs(a[i + 2] - b[i + 2]);
            changed += d >= 24;
        }
        return changed;
    }

    // Linear search that returns the first entity whose name key matches, or null when none does;
    // the test relies on null to show the static brushes are gone.
    Entity* Named(const std::string& name) {
        for (Entity* e : world->entities) {
            if (e->GetKeyValue("name") == name) return e;
        }
        return nullptr;
    }

    // Optional so that SetUp can construct it after the script reset instead of at fixture
    // construction.
    std::optional<InDataDir> indata;
    TempDir dir;
    Window* window = nullptr;
    Context* frame = nullptr;
    World* world = nullptr;
};

TEST_F(SceneFrameTest, ALevelFileLoadsStartsAndDraws) {
    const std::string path = WriteScene();
    // Seeds std::rand before the load, so any use of it that follows repeats from run to run.
    std::srand(3);
    ASSERT_TRUE(Map::Load(path, Map::LoadScripts | Asset::LoadQuiet));

    // What the file says is in the world: the static room went into one model, the rest stayed.
    EXPECT_EQ(Notes(), (Lines{"start lamp", "start button 3 false"}));
    EXPECT_EQ(Value(Named("switch")->GetComponent("button"), "tint"),
              "Vec4 1.000000, 0.500000, 0.000000, 1.000000 owned");
    for (const char* name : {"floor", "back wall", "left wall", "right wall"})
        EXPECT_EQ(Named(name), nullptr);
    std::vector<Entity*> crates, merged;
    for (Entity* e : world->entities) {
        if (e->GetKeyValue("name") == "crate") crates.push_back(e);
        // The statue is a named model, so only the unnamed model produced from the four static
        // brushes passes this test; its two surfaces match the two materials those brushes use.
        if (e->GetClass() == Object::ModelClass && e->GetKeyValue("name").empty())
            merged.push_back(e);
    }
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(static_cast<Model*>(merged[0])->CountSurfaces(), 2);
    ASSERT_EQ(crates.size(), 2u);
    for (Entity* crate : crates) {
        EXPECT_EQ(crate->GetClass(), Object::BrushClass);
        EXPECT_TRUE(crate->prefab);
    }
    // Inside the script, a and b are the two entities passed after the source; rawequal checks
    // that the target property holds the lamp entity itself.
    EXPECT_EQ(Eval("return rawequal(a.button.target, b)", Named("switch"), Named("lamp")), "true");
    Component* button = Named("switch")->GetComponent("button");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->outputs.size(), 1u);
    // The link's target resolves to the lamp entity's component named "lamp", as the link's names
    // in the file say.
    EXPECT_EQ(button->outputs[0]->target, Named("lamp")->GetComponent("lamp"));
    button->CallOutputs("Pressed");
    // Notes() returns only what was noted since the previous call, so this holds just the toggle.
    EXPECT_EQ(Notes(), Lines{"toggle lamp"});
    ASSERT_NE(Named("camera"), nullptr);
    ASSERT_NE(Named("statue"), nullptr);
    auto* sparks = static_cast<Emitter*>(Named("sparks"));
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->particlecount, 300);

    std::vector<unsigned char> pixels;
    // Renders 24 frames so the emitter advances, and keeps only the last frame for saving and
    // checking.
    for (int i = 0; i < 24; ++i) pixels = Render();
    SaveFrame("scene", FrameWidth, FrameHeight, pixels);
    EXPECT_GT(sparks->livecount, 250);

    // The room: floor and walls textured across the frame's lower and middle rows.
    std::set<int> floorshades, wallshades;
    // 134 columns, sampled every third pixel across the middle, at row 740 near the bottom (floor)
    // and row 200 (back wall). Each colour is packed into one integer, so more than 20 distinct
    // values shows textured shading rather than a flat fill.
    for (int x = 300; x < 700; x += 3) {
        std::vector<int> f = Pixel(pixels, x, 740);
        std::vector<int> w = Pixel(pixels, x, 200);
        floorshades.insert(f[0] * 65536 + f[1] * 256 + f[2]);
        wallshades.insert(w[0] * 65536 + w[1] * 256 + w[2]);
    }
    EXPECT_GT(floorshades.size(), 20u);
    EXPECT_GT(wallshades.size(), 20u);

    // Each placed thing shows: hiding it changes the frame around where it stands.
    Camera* camera = static_cast<Camera*>(Named("camera"));
    struct Thing {
        std::vector<Entity*> entities;
        int least;
    };
    const Thing things[] = {
        {{crates[0]}, 2000}, {{crates[1]}, 2000}, {{Named("statue")}, 2000}, {{sparks}, 2000}};
    // Hiding a thing, rendering, then showing it again and rendering gives two frames that differ
    // only by it; more than 2000 changed pixels counts as visible. Its projected world position
    // must also fall strictly inside the frame.
    for (const Thing& thing : things) {
        SCOPED_TRACE(thing.entities[0]->GetKeyValue("name"));
        for (Entity* e : thing.entities) e->Hide();
        std::vector<unsigned char> without = Render();
        for (Entity* e : thing.entities) e->Show();
        std::vector<unsigned char> with = Render();
        EXPECT_GT(Changed(with, without), thing.least);
        const Vec3 at = camera->Project(thing.entities[0]->GetPosition(true));
        EXPECT_GT(at.x, 0);
        EXPECT_LT(at.x, FrameWidth);
        EXPECT_GT(at.y, 0);
        EXPECT_LT(at.y, FrameHeight);
    }
}

}  // namespace
}  // namespace engine::test
