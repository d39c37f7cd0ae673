#include "App.h"

#include "DataDir.h"
#include "Engine.h"
#include "GLTest.h"
#include "ProgramMaterials.h"
#include "TestSupport.h"

extern "C" {
#include <lua.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace engine;

namespace {

std::uint32_t now = 0;
std::uint32_t FakeTimer() { return now; }
void NoSleep(int) {}

// Frames of the run, the frame whose loop pushes box3, and the push.
constexpr int Frames = 150;
constexpr int PushFrame = 40;
constexpr float Push = -100;

// What one run of the scene leaves: box3's sideways speed three frames after its push, the 27
// boxes' global positions (box2, box3, then the 25) and the last frame's pixels.
struct Outcome {
    float pushspeed = 0;
    std::vector<Vec3> positions;
    std::vector<unsigned char> pixels;
};

// The last frame as the loop runs it, read back before it is presented.
std::vector<unsigned char> LastFrame(World* world, Context* context) {
    now += 17;
    Time::Update(60);
    world->Update();
    world->Render();
    std::vector<unsigned char> pixels = test::ReadPixels(Buffer::GetCurrent());
    context->Sync(false);
    return pixels;
}

// The demonstration and the same scene built by a script, each run headless on a clock that
// advances one sixtieth of a second per frame, from the same random seed.
class DemoScript : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(test::DataDir());
        Time::SetSource(&FakeTimer, &NoSleep);
    }
    void TearDown() override {
        // Later tests of the process draw the sequence a fresh process starts with.
        std::srand(1);
        Time::SetSource(nullptr, nullptr);
        Time::Reset();
        std::filesystem::current_path(previous);
    }

    static void Restart() {
        now = 1000;
        Time::Reset();
        std::srand(29);
    }

    static Outcome RunProgram() {
        Restart();
        Outcome outcome;
        App app;
        EXPECT_TRUE(app.Start());
        for (int n = 0; n < Frames; ++n) {
            now += 17;
            if (n == PushFrame) box3->AddForce(Push, 0, 0, true);
            EXPECT_TRUE(app.Loop());
            if (n == PushFrame + 3) outcome.pushspeed = box3->GetVelocity().x;
        }
        outcome.positions.push_back(box2->GetPosition(true));
        outcome.positions.push_back(box3->GetPosition(true));
        for (Model* box : boxes) outcome.positions.push_back(box->GetPosition(true));
        outcome.pixels = LastFrame(app.world, app.context);
        ReleaseProgramMaterials();
        return outcome;
    }

    // Calls the script's global function with an optional number; its boolean result.
    static bool Call(const char* function, const float* number = nullptr) {
        int size = Interpreter::GetStackSize();
        Interpreter::GetGlobal("LuaErrorHandler");
        int handler = Interpreter::GetStackSize();
        Interpreter::GetGlobal(function);
        if (number) Interpreter::PushFloat(*number);
        bool result = Interpreter::Invoke(number ? 1 : 0, 1, handler) && Interpreter::ToBool(-1);
        Interpreter::SetStackSize(size);
        return result;
    }

    // The engine object of a global of the script, or of an element of a global table.
    template <class T>
    static T* Global(const char* name, int index = 0) {
        lua_State* L = Interpreter::GetState();
        int size = Interpreter::GetStackSize();
        Interpreter::GetGlobal(name);
        if (index) lua_rawgeti(L, -1, index);
        auto* object = dynamic_cast<T*>(Interpreter::ToObject(-1));
        Interpreter::SetStackSize(size);
        EXPECT_NE(object, nullptr) << name << " " << index;
        return object;
    }

    static Outcome RunScript() {
        Restart();
        Outcome outcome;
        test::ResetScripts();
        const char* source = std::getenv("ENGINE_SOURCE_DIR");
        EXPECT_TRUE(Interpreter::ExecuteFile(std::string(source ? source : ".") +
                                             "/tests/app/lua/Demo.lua"));
        EXPECT_TRUE(Call("Start"));
        for (int n = 0; n < Frames; ++n) {
            now += 17;
            EXPECT_TRUE(Call("Loop", n == PushFrame ? &Push : nullptr));
            if (n == PushFrame + 3) outcome.pushspeed = Global<Entity>("box3")->GetVelocity().x;
        }
        outcome.positions.push_back(Global<Entity>("box2")->GetPosition(true));
        outcome.positions.push_back(Global<Entity>("box3")->GetPosition(true));
        for (int i = 1; i <= 25; ++i) {
            outcome.positions.push_back(Global<Entity>("boxes", i)->GetPosition(true));
        }
        outcome.pixels = LastFrame(Global<World>("world"), Global<Context>("context"));
        Call("Finish");
        return outcome;
    }

    std::filesystem::path previous;
};

}  // namespace

TEST_F(DemoScript, SettlesAndDrawsAsTheProgramDoes) {
    Outcome program = RunProgram();
    Outcome script = RunScript();
    EXPECT_LT(program.pushspeed, -1.0f) << program.pushspeed;
    EXPECT_NEAR(script.pushspeed, program.pushspeed, 0.01f);
    ASSERT_EQ(script.positions.size(), program.positions.size());
    for (size_t i = 0; i < program.positions.size(); ++i) {
        EXPECT_LT(script.positions[i].DistanceToPoint(program.positions[i]), 0.05f) << "box " << i;
    }
    test::SaveFrame("demo-program", 1024, 768, program.pixels);
    test::SaveFrame("demo-script", 1024, 768, script.pixels);
    ASSERT_EQ(script.pixels.size(), program.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i + 3 < program.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(script.pixels[i + c]) - int(program.pixels[i + c])) > 8) {
                ++differing;
                break;
            }
        }
    }
    // Edges of boxes a hair apart may differ; the picture is the same.
    EXPECT_LT(differing, program.pixels.size() / 4 / 200);
}
