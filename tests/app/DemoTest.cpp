#include "App.h"

#include "DataDir.h"
#include "Engine.h"
#include "TestSupport.h"

#include "GLTest.h"
#include "ProgramMaterials.h"
#include "SceneFileWriter.h"
#include "SyntheticInput.h"
#include "platform/PlatformWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace engine;
using engine::test::OnlySynthetic;
using engine::test::PrintCapture;
using engine::test::PushSynthetic;

namespace {

std::uint32_t now = 0;
std::uint32_t FakeTimer() { return now; }
void NoSleep(int) {}

// The demonstration run headless on a clock that advances one sixtieth of a second per frame.
// Only the input the tests push reaches its window: other test processes on the same display
// take the focus, and a window that loses it forgets the keys pressed.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(test::DataDir());
        now = 1000;
        Time::SetSource(&FakeTimer, &NoSleep);
        Time::Reset();
        // The boxes fall from the places a fresh run of the program draws.
        std::srand(1);
        app = new App;
        PrintCapture capture;
        ASSERT_TRUE(app->Start());
        startlines = capture.Lines();
        SDL_SetEventFilter(&OnlySynthetic, nullptr);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        delete app;
        ReleaseProgramMaterials();
        Time::SetSource(nullptr, nullptr);
        Time::Reset();
        std::filesystem::current_path(previous);
    }

    void Frames(int count) {
        for (int n = 0; n < count; ++n) {
            now += 17;
            ASSERT_TRUE(app->Loop());
        }
    }

    // One frame as the loop runs it, read back before it is presented.
    std::vector<unsigned char> Frame() {
        now += 17;
        Time::Update(60);
        app->world->Update();
        app->world->Render();
        std::vector<unsigned char> pixels = engine::test::ReadPixels(Buffer::GetCurrent());
        app->context->Sync(false);
        return pixels;
    }

    void PushKey(SDL_Scancode scancode) {
        for (bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = app->window->GetHandle()->GetId();
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = scancode;
            PushSynthetic(event);
        }
    }

    App* app = nullptr;
    std::vector<std::string> startlines;
    std::filesystem::path previous;
};

int IndexOf(const std::vector<std::string>& lines, const std::string& part) {
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].find(part) != std::string::npos) return static_cast<int>(n);
    }
    return -1;
}

}  // namespace

TEST_F(DemoTest, SceneStandsAndDraws) {
    // Materials load in the order the scene is built, each with its shader and texture.
    int tile = IndexOf(startlines, "Materials/tile2.mat");
    int stone = IndexOf(startlines, "Materials/stone2.mat");
    ASSERT_GE(tile, 0);
    EXPECT_GT(stone, tile);
    EXPECT_GT(IndexOf(startlines, "tile2.tex"), tile);
    EXPECT_EQ(IndexOf(startlines, "Error"), -1);

    // The same drop heights in every run: 5, 7, ... 53, within 2 of the middle across.
    for (int i = 0; i < 25; ++i) {
        const Vec3 p = boxes[i]->GetPosition();
        EXPECT_EQ(p.y, static_cast<float>(i * 2 + 5));
        EXPECT_LE(std::max(std::fabs(p.x), std::fabs(p.z)), 2.0f) << i;
    }
    // box3 a little to the side of box2 and one lower, so it lands first.
    EXPECT_EQ(box2->GetPosition(true), Vec3(0, 3, 0));
    EXPECT_EQ(box3->GetPosition(true), Vec3(0.2f, 2, 0));
    EXPECT_EQ(ground->GetPosition(true), Vec3(0, -2, 0));
    EXPECT_EQ(app->camera->GetPosition(true), Vec3(0, 2, -15));
    SDL_Window* system = SDL_GetWindowFromID(app->window->GetHandle()->GetId());
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(system), "_3_Plovex");

    std::vector<unsigned char> pixels = Frame();
    engine::test::SaveFrame("demo", 1024, 768, pixels);
    auto at = [&](int x, int y) { return engine::test::PixelAt(pixels, 1024, x, y); };
    // The sky is the clear colour; the slab fills the bottom middle; box3 stands where the
    // camera projects it, textured and lit by the ambient light.
    EXPECT_EQ(at(100, 5), (std::vector<int>{0, 0, 0, 0}));
    std::vector<int> slab = at(512, 740);
    EXPECT_GT(slab[0] + slab[1] + slab[2], 30);
    Vec3 screen = app->camera->Project(box3->GetPosition(true));
    std::vector<int> box = at(static_cast<int>(screen.x), static_cast<int>(screen.y));
    EXPECT_GT(box[0] + box[1] + box[2], 30);
}

TEST_F(DemoTest, TheBoxesStartAtTheSamePlacesInEveryRun) {
    std::vector<Vec3> first;
    for (Model* box : boxes) first.push_back(box->GetPosition());
    delete app;
    ReleaseProgramMaterials();
    std::srand(1);
    app = new App;
    {
        PrintCapture capture;
        ASSERT_TRUE(app->Start());
    }
    for (int i = 0; i < 25; ++i) EXPECT_EQ(boxes[i]->GetPosition(), first[i]) << i;
    // Spread out, not stacked on one spot.
    EXPECT_NE(first[0].x, first[1].x);
}

TEST_F(DemoTest, KeysPushTheThirdBox) {
    Frames(30);
    // One press is one push of 100 on a box of mass 1: about 100 / 60 for one step.
    float before = box3->GetVelocity().x;
    PushKey(SDL_SCANCODE_A);
    Frames(3);
    float left = box3->GetVelocity().x;
    EXPECT_LT(left - before, -1.0f);
    PushKey(SDL_SCANCODE_D);
    Frames(3);
    const float right = box3->GetVelocity().x;
    EXPECT_GT(right - left, 1.0f);
    // Both keys in one frame: the two pushes cancel.
    PushKey(SDL_SCANCODE_A);
    PushKey(SDL_SCANCODE_D);
    Frames(3);
    EXPECT_NEAR(box3->GetVelocity().x, right, 0.2f);
}

TEST_F(DemoTest, ClosingTheWindowEndsTheLoop) {
    Frames(2);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = app->window->GetHandle()->GetId();
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    PushSynthetic(event);
    int before = Time::GetCurrent();
    now += 17;
    EXPECT_FALSE(app->Loop());
    // Nothing else ran in that call: the clock did not move.
    EXPECT_EQ(Time::GetCurrent(), before);
}

TEST_F(DemoTest, BoxesLandOnTheSlab) {
    // box3 reaches the slab first and box2 lands on it.
    Frames(60);
    EXPECT_NEAR(box3->GetPosition(true).y, -1.0f, 0.02f);
    EXPECT_NEAR(box2->GetPosition(true).y, 0.0f, 0.05f);
    EXPECT_NEAR(box2->GetPosition(true).x, box3->GetPosition(true).x, 0.5f);

    // The highest box comes down after two and a half seconds: then all 27 are on the slab or
    // on each other. The slab has no friction, so the boxes that the falls knock sideways then
    // glide towards its edge.
    Frames(90);
    std::vector<Model*> all(boxes, boxes + 25);
    all.push_back(box2);
    all.push_back(box3);
    for (Model* box : all) {
        const Vec3 p = box->GetPosition(true);
        EXPECT_GT(p.y, -1.1f);
        EXPECT_LT(p.y, 4.0f);
        EXPECT_LT(std::max(std::fabs(p.x), std::fabs(p.z)), 12.5f);
    }

    // On screen: the slab below the horizon and box3 where the camera projects it.
    std::vector<unsigned char> pixels = Frame();
    engine::test::SaveFrame("demo-landed", 1024, 768, pixels);
    const Vec3 screen = app->camera->Project(box3->GetPosition(true));
    ASSERT_GT(screen.x, 0.0f);
    ASSERT_LT(screen.x, 1024.0f);
    std::vector<int> box = engine::test::PixelAt(pixels, 1024, static_cast<int>(screen.x), static_cast<int>(screen.y));
    EXPECT_GT(box[0] + box[1] + box[2], 30);
    std::vector<int> slab = engine::test::PixelAt(pixels, 1024, 512, 740);
    EXPECT_GT(slab[0] + slab[1] + slab[2], 30);
}

TEST_F(DemoTest, TheOneIncludeReadsLevelsAndPlacesPrefabsInTheProgramsWorld) {
    // A program built on the umbrella header alone: a crate prefab placed by a level file with
    // a lamp, and placed once more by hand.
    using W = engine::test::SceneFileWriter;
    engine::test::TempDir dir;
    W crate;
    crate.entities = {W::Make(Object::PivotClass, 1, "crate")};
    const std::string prefab = dir.Write("crate.pfb", crate.Bytes());
    W level;
    level.entities = {W::Make(Object::PivotClass, 1, "lamp"), W::PrefabRecord(2, prefab)};
    {
        PrintCapture capture;
        ASSERT_TRUE(Map::Load(dir.Write("level.scn", level.Bytes()), 0));
    }
    Entity* placed = Prefab::Load(prefab, 0);
    ASSERT_NE(placed, nullptr);
    std::map<std::string, int> names;
    for (Entity* e : app->world->entities) ++names[e->GetKeyValue("name")];
    EXPECT_EQ(names["lamp"], 1);
    EXPECT_EQ(names["crate"], 2);
    EXPECT_EQ(placed->world, app->world);
    placed->Release();
}
