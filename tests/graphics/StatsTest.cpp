#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DataDir.h"
#include "GLTest.h"
#include "core/Time.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Window.h"
#include "scene/World.h"

namespace engine {
namespace {

constexpr int W = 320;
constexpr int H = 128;

// The overlay on a window of its own, tall enough for every line.
class StatsTest : public test::GLTest {
protected:
    void SetUp() override {
        test::GLTest::SetUp();
        if (HasFatalFailure()) return;
        if (!statswindow) {
            statswindow = Window::Create("stats", 0, 0, W, H, 0);
            ASSERT_NE(statswindow, nullptr);
            stats = Context::Create(statswindow, 0);
            ASSERT_NE(stats, nullptr);
        }
        stats->Enable();
        world = World::Create();
        world->polygons = 1234;
        world->batches = 56;
        world->rendertime = 7;
        world->updatetime = 8;
        font = stats->GetFont();
        ASSERT_NE(font, nullptr);
        step = font->GetHeight() + 2;
        Clear();
    }

    void TearDown() override {
        if (world) world->Release();
        stats->SetBlendMode(0);
        context->Enable();
    }

    void Clear() {
        stats->SetColor(0, 0, 0, 1);
        stats->Clear(Buffer::ClearColor);
        stats->SetColor(1, 1, 1, 1);
    }

    std::vector<unsigned char> Read(const std::string& name = "") {
        std::vector<unsigned char> pixels = test::ReadPixels(stats, Buffer::ColorComponent);
        if (!name.empty()) test::SaveFrame(name, W, H, pixels);
        return pixels;
    }

    // The frame the given lines make when drawn one under the other from (x, y) with the
    // overlay's spacing.
    std::vector<unsigned char> Reference(float x, int y, const std::vector<std::string>& lines) {
        Clear();
        stats->SetBlendMode(1);
        for (size_t i = 0; i < lines.size(); i++) {
            stats->DrawText(lines[i], x, static_cast<float>(y + static_cast<int>(i) * step));
        }
        return Read();
    }

    static bool SameRows(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                         int y0, int y1, int x0 = 0, int x1 = W) {
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                size_t at = (static_cast<size_t>(y) * W + x) * 4;
                for (int c = 0; c < 4; c++) {
                    if (a[at + c] != b[at + c]) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
                        return false;
                    }
                }
            }
        }
        return true;
    }

    static bool Empty(const std::vector<unsigned char>& a, int y0, int y1) {
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < W; x++) {
                if (a[(static_cast<size_t>(y) * W + x) * 4] != 0) return false;
            }
        }
        return true;
    }

    static Window* statswindow;
    static Context* stats;
    World* world = nullptr;
    Font* font = nullptr;
    int step = 0;
    test::InDataDir datadir;
};

Window* StatsTest::statswindow = nullptr;
Context* StatsTest::stats = nullptr;

std::uint32_t slowtimer = 1000;
std::uint32_t SlowTimer() { return slowtimer; }

TEST_F(StatsTest, ShortFormDrawsTwoLines) {
    // A clock whose frames take twice their 10 ms target: 60 updates a second come at 30.
    Time::SetSource(SlowTimer, nullptr);
    Time::Reset();
    Time::Update(100);
    slowtimer += 110;
    Time::Update(100);
    stats->DrawStats(4, 3.75f, false);
    Time::SetSource(nullptr, nullptr);
    Time::Reset();
    EXPECT_EQ(stats->GetBlendMode(), 1);
    std::vector<unsigned char> overlay = Read("stats-short");
    int top = 3;
    EXPECT_FALSE(Empty(overlay, top, top + step));
    // Both lines from the row y truncates to, and nothing else.
    SameRows(overlay, Reference(4, top, {"FPS: 30", "1234 polygons"}), 0, H);
}

TEST_F(StatsTest, ExtendedFormDrawsSevenLines) {
    stats->DrawStats(4, 3, true);
    std::vector<unsigned char> overlay = Read("stats-extended");
    int top = 3;
    std::vector<unsigned char> middle = Reference(
        4, top + step, {"1234 polygons", "56 batches", "Render time: 7", "Update time: 8"});
    SameRows(overlay, middle, top + step, top + 5 * step);
    // The last two lines end in numbers that vary; the columns of the shorter prefix do not.
    int memory = font->GetTextWidth("Memory usage: ");
    std::vector<unsigned char> last =
        Reference(4, top + 5 * step, {"Memory usage: ", "Script memory usage: "});
    SameRows(overlay, last, top + 5 * step + 2, top + 7 * step, 0, 4 + memory);
    // Descenders of the last line reach a few rows below it, and nothing lies further down.
    EXPECT_TRUE(Empty(overlay, top + 7 * step + 3, H));
}

TEST_F(StatsTest, NothingWithoutAWorldButTheBlendMode) {
    World::SetCurrent(nullptr);
    stats->SetBlendMode(0);
    stats->DrawStats(4, 3, true);
    EXPECT_EQ(stats->GetBlendMode(), 1);
    EXPECT_TRUE(Empty(Read(), 0, H));
}

}  // namespace
}  // namespace engine
