/*
 * Tests the engine's Time clock by installing a hand-moved timer and a sleep that advances it
 * through Time::SetSource, so every elapsed millisecond is exact. Before each test the fixture
 * resets the clock, starts the timer at 1000 and clears the sleep record; after each test it
 * removes the source and resets again. The tests check several things: the current time counts
 * only the milliseconds between updates with pauses left out, and the speed factor moves a tenth
 * of the way towards the last frame time divided by the target frame time. Step mode sleeps out
 * the rest of a frame, and a wrap of the 32-bit timer goes unnoticed.
 */
#include "core/Time.h"

#include "TestSupport.h"

#include <cstdint>
#include <vector>

using namespace engine;

namespace {

// A timer the test moves by hand; sleeping moves it by the time slept.
std::uint32_t timer = 0;
// Each duration FakeSleep was asked for, in order, so the step tests can check both whether a
// sleep happened and how long it was.
std::vector<int> sleeps;

std::uint32_t FakeTimer() { return timer; }
// Advancing the timer by the slept time lets the clock see a sleep as elapsed time, as it would
// with a real sleep.
void FakeSleep(int milliseconds) {
    sleeps.push_back(milliseconds);
    timer += static_cast<std::uint32_t>(milliseconds);
}

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { Use(1000); }
    // Clearing the source keeps the fake timer and sleep from reaching tests outside this fixture.
    void TearDown() override {
        Time::SetSource(nullptr, nullptr);
        Time::Reset();
    }
    // Reset comes before the timer and source change, so a test can call Use again to restart from
    // another value, as the wrap and rate-loop tests do.
    static void Use(std::uint32_t start) {
        Time::Reset();
        timer = start;
        sleeps.clear();
        Time::SetSource(FakeTimer, FakeSleep);
    }
};

}  // namespace

// The first Update only starts the clock, so the 40 ms before it are not counted; the 20 ms before
// the second Update are.
TEST_F(TimeTest, CurrentIsZeroUntilTheSecondUpdate) {
    EXPECT_EQ(Time::GetCurrent(), 0);
    timer += 40;
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 0);
    EXPECT_FLOAT_EQ(Time::GetSpeed(), 1.0f);
    timer += 20;
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 20);
}

// A rate of 50 gives a 20 ms target, so 20 ms frames keep the factor at exactly 1; then 0.9 * 1 +
// 0.1 * 200 / 20 = 1.9, and current is 5 * 20 + 200 = 300.
TEST_F(TimeTest, SpeedFollowsTheFrameTime) {
    Time::Update(50);
    for (int frame = 0; frame < 5; ++frame) {
        timer += 20;
        Time::Update(50);
        EXPECT_EQ(Time::GetSpeed(), 1.0f);
    }
    // One frame of ten times the target moves the factor a tenth of the way towards 10.
    timer += 200;
    Time::Update(50);
    EXPECT_FLOAT_EQ(Time::GetSpeed(), 1.9f);
    EXPECT_EQ(Time::GetCurrent(), 300);
}

// Two updates with the timer unmoved give a speed computed from 1 ms, 0.9 + 0.1 * 1 / 20 = 0.905,
// while current still reads 0.
TEST_F(TimeTest, UpdatesWithinOneMillisecondCountOne) {
    Time::Update(50);
    Time::Update(50);
    // elapsed 1 of a 20 ms frame
    EXPECT_FLOAT_EQ(Time::GetSpeed(), 0.9f + 0.1f / 20.0f);
    EXPECT_EQ(Time::GetCurrent(), 0);
}

// The 500 ms spent paused are left out of both current and the next frame time, so speed stays at
// exactly 1.
TEST_F(TimeTest, PauseIsExcluded) {
    Time::Update(50);
    timer += 20;
    Time::Update(50);
    Time::Pause();
    EXPECT_TRUE(Time::IsPaused());
    timer += 500;
    Time::Update(50);  // paused: nothing moves
    EXPECT_EQ(Time::GetCurrent(), 20);
    Time::Resume();
    EXPECT_FALSE(Time::IsPaused());
    timer += 20;
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 40);
    EXPECT_EQ(Time::GetSpeed(), 1.0f);
}

TEST_F(TimeTest, EveryPauseIsExcluded) {
    // Two breakpoints in one run: the clock leaves out both stops, not only the last.
    Time::Update(50);
    for (int pause : {300, 500}) {
        timer += 20;
        Time::Update(50);
        Time::Pause();
        timer += static_cast<std::uint32_t>(pause);
        Time::Resume();
    }
    timer += 20;
    Time::Update(50);
    // Three 20 ms frames make 60; the 300 and 500 ms pauses are both dropped.
    EXPECT_EQ(Time::GetCurrent(), 60);
    EXPECT_EQ(Time::GetSpeed(), 1.0f);
}

TEST_F(TimeTest, PauseTwiceResumeOnce) {
    Time::Update(50);
    Time::Pause();
    timer += 100;
    Time::Pause();  // the pause keeps its first start
    timer += 100;
    Time::Resume();
    EXPECT_FALSE(Time::IsPaused());
    timer += 20;
    Time::Resume();  // nothing to resume
    Time::Update(50);
    // Both 100 ms spans count as one pause; only the 20 ms after Resume is counted.
    EXPECT_EQ(Time::GetCurrent(), 20);
}

// Pausing before any Update starts the clock, so the 300 ms pause is excluded instead of becoming
// the first frame.
TEST_F(TimeTest, PauseStartsTheClock) {
    Time::Pause();
    timer += 300;
    Time::Resume();
    timer += 20;
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 20);
}

TEST_F(TimeTest, StepSleepsOutTheFrame) {
    Time::Step(60);
    EXPECT_TRUE(Time::IsStepMode());
    EXPECT_TRUE(sleeps.empty());
    // 16.67 - 5, truncated
    timer += 5;
    // The target is 1000 / 60 ≈ 16.67 ms; after 5 ms the step sleeps 11, and the fake sleep moves
    // the timer so current reads 5 + 11 = 16.
    Time::Step(60);
    ASSERT_EQ(sleeps, std::vector<int>{11});
    EXPECT_EQ(Time::GetCurrent(), 16);
    EXPECT_EQ(Time::GetSpeed(), 1.0f);
    // A late frame does not sleep.
    timer += 40;
    Time::Step(60);
    EXPECT_EQ(sleeps.size(), 1u);
    // The 40 ms late frame is counted without a sleep: 16 + 40 = 56.
    EXPECT_EQ(Time::GetCurrent(), 56);
    Time::Update(60);
    EXPECT_FALSE(Time::IsStepMode());
}

TEST_F(TimeTest, StepSetsSpeedToOne) {
    Time::Update(50);
    timer += 200;
    Time::Update(50);
    ASSERT_NE(Time::GetSpeed(), 1.0f);
    timer += 100;
    Time::Step(50);
    EXPECT_EQ(Time::GetSpeed(), 1.0f);
}

TEST_F(TimeTest, StepWhilePausedDoesNotSleep) {
    Time::Pause();
    Time::Step(60);
    EXPECT_TRUE(Time::IsStepMode());
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TimeTest, StepWithoutARateDoesNotSleep) {
    Time::Step(0);
    timer += 1;
    Time::Step(0);
    Time::Step(-5);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(Time::GetCurrent(), 1);
}

// Restarting with Use for each rate makes both runs start from the same speed, set by one 40 ms
// frame at rate 50.
TEST_F(TimeTest, UpdateWithoutARateKeepsTheSpeed) {
    // A rate of 0 or less has no frame time to measure against: the factor must not drift
    // towards 0 (UPS without bound) or turn negative (UPS backwards).
    for (int rate : {0, -60}) {
        Use(1000);
        Time::Update(50);
        timer += 40;
        Time::Update(50);
        const float speed = Time::GetSpeed();
        for (int frame = 0; frame < 200; ++frame) {
            timer += 16;
            Time::Update(rate);
        }
        EXPECT_EQ(Time::GetSpeed(), speed) << rate;
        EXPECT_EQ(Time::GetCurrent(), 40 + 200 * 16) << rate;
        EXPECT_GT(Time::UPS(60), 0.0f) << rate;
    }
}

TEST_F(TimeTest, UPSDividesBySpeed) {
    EXPECT_EQ(Time::UPS(60), 60.0f);
    Time::Update(100);
    timer += 30;
    // Rate 100 gives a 10 ms target, so 30 ms counts as 3.
    Time::Update(100);  // 0.9 + 0.1 * 3 = 1.2
    timer += 90;
    Time::Update(100);  // 1.2 * 0.9 + 0.1 * 9 = 1.98
    timer += 31;
    Time::Update(100);  // 1.98 * 0.9 + 0.1 * 3.1 = 2.092
    EXPECT_FLOAT_EQ(Time::UPS(60), 60.0f / Time::GetSpeed());
    EXPECT_NEAR(Time::GetSpeed(), 2.092f, 1e-5f);
}

TEST_F(TimeTest, UPSWithSpeedTwo) {
    Time::Update(100);
    // Frames of 20 ms against a 10 ms target pull the factor to 2.
    for (int frame = 0; frame < 400; ++frame) {
        timer += 20;
        Time::Update(100);
    }
    EXPECT_FLOAT_EQ(Time::GetSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(Time::UPS(60), 30.0f);
}

TEST_F(TimeTest, TimerWrapIsSeamless) {
    // The timer starts 16 ms below its wrap, so adding 20 wraps it to 4, yet the unsigned
    // difference is still 20.
    Use(0xFFFFFFF0u);
    Time::Update(50);
    timer += 20;  // wraps
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 20);
    EXPECT_EQ(Time::GetSpeed(), 1.0f);
    Time::Pause();
    timer += 1000;
    Time::Resume();
    timer += 20;
    Time::Update(50);
    EXPECT_EQ(Time::GetCurrent(), 40);
    EXPECT_EQ(Time::Millisecs(), static_cast<int>(timer));
}

TEST(TimeSystem, MillisecsAndDelay) {
    int before = Time::Millisecs();
    Time::Delay(20);
    // Subtracting as unsigned keeps the elapsed time right even if the timer wraps between the two
    // reads.
    auto elapsed = static_cast<std::uint32_t>(Time::Millisecs()) - static_cast<std::uint32_t>(before);
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 2000u);
}
