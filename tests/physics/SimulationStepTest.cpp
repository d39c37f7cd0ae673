#include "core/Time.h"
#include "physics/Simulation.h"

#include "ManualClock.h"
#include "TestSupport.h"

#include <cstdint>

namespace engine {
namespace {

// Records the order of the library-facing steps of an update.
class TracingSimulation : public Simulation {
public:
    TracingSimulation() : Simulation(nullptr) {}
    std::string trace;

protected:
    void WaitForStep() override { Add("wait"); }
    void PreStep() override {
        ++stepcounter;
        Add("pre");
    }
    void Step() override { Add("step"); }
    void StartStep() override { Add("start"); }
    void PostStep() override { Add("post"); }
    void Interpolate(bool final) override { Add(final ? "final" : "interpolate"); }

private:
    void Add(const char* what) { trace += trace.empty() ? what : std::string(" ") + what; }
};

TEST(SimulationStep, FirstUpdateStartsOneStep) {
    test::ManualClock clock;
    TracingSimulation simulation;
    simulation.Update();
    EXPECT_EQ(simulation.trace, "wait post final pre start");
    EXPECT_EQ(simulation.GetRemainder(), 0);
    EXPECT_EQ(simulation.GetLastUpdate(), 0);
    EXPECT_EQ(simulation.GetStepCounter(), 1);
    // A last update of 0 owes a step at once: until the clock has moved, every update steps.
    simulation.trace.clear();
    simulation.Update();
    EXPECT_EQ(simulation.trace, "wait post final pre start");
    EXPECT_EQ(simulation.GetStepCounter(), 2);
}

TEST(SimulationStep, TimeBeforeTheFirstUpdateIsNotOwed) {
    // A world made ten minutes into the run steps at the clock's pace from its first update.
    test::ManualClock clock;
    clock.Advance(600000);
    TracingSimulation simulation;
    simulation.Update();
    EXPECT_EQ(simulation.trace, "wait post final pre start");
    EXPECT_EQ(simulation.GetLastUpdate(), 600000);
    EXPECT_EQ(simulation.GetRemainder(), 0);
    simulation.trace.clear();
    clock.Advance(17);
    simulation.Update();
    EXPECT_EQ(simulation.trace, "wait post final pre start");
    EXPECT_EQ(simulation.GetRemainder(), 0);
    EXPECT_EQ(simulation.GetStepCounter(), 2);
}

TEST(SimulationStep, StepArithmetic) {
    struct Case {
        int elapsed;
        bool stepmode;
        const char* trace;
        int remainder;
    };
    const Case cases[] = {
        {10, false, "interpolate", 0},
        {16, false, "interpolate", 0},
        {17, false, "wait post final pre start", 0},
        {40, false, "wait post pre step post final pre start", 6},
        {50, false, "wait post pre step post final pre start", 16},
        {51, false, "wait post pre step post pre step post final pre start", 0},
        {200, false, "wait post pre step post pre step post pre step post final pre start", 133},
        {1, true, "wait post final pre start", 1},
        {0, true, "wait post final pre start", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        test::ManualClock clock;
        TracingSimulation simulation;
        simulation.Update();
        clock.Advance(17);
        simulation.Update();
        ASSERT_EQ(simulation.GetLastUpdate(), 17);
        ASSERT_EQ(simulation.GetRemainder(), 0);
        simulation.trace.clear();
        if (c.stepmode) {
            clock.Step(c.elapsed);
        } else {
            clock.Advance(c.elapsed);
        }
        simulation.Update();
        EXPECT_EQ(simulation.trace, c.trace);
        EXPECT_EQ(simulation.GetRemainder(), c.remainder);
    }
}

TEST(SimulationStep, StepsKeepTheirPaceAsTheClockPassesItsLimits) {
    // Past 2^31 ms (24.8 days) the clock reads negative as an int; at 2^32 it wraps to 0.
    for (std::uint32_t limit : {0x80000000u, 0u}) {
        SCOPED_TRACE(limit);
        test::ManualClock clock;
        const std::uint32_t start = limit - 20;
        clock.Advance(static_cast<int>(start / 2));
        clock.Advance(static_cast<int>(start - start / 2));
        TracingSimulation simulation;
        simulation.Update();
        simulation.trace.clear();
        clock.Advance(40);
        simulation.Update();
        EXPECT_EQ(simulation.trace, "wait post pre step post final pre start");
        EXPECT_EQ(simulation.GetRemainder(), 6);
        simulation.trace.clear();
        clock.Advance(10);
        simulation.Update();
        EXPECT_EQ(simulation.trace, "interpolate");
    }
}

TEST(SimulationStep, RemainderIsWorkedOffLater) {
    test::ManualClock clock;
    TracingSimulation simulation;
    simulation.Update();
    clock.Advance(17);
    simulation.Update();
    clock.Advance(200);
    simulation.Update();
    ASSERT_EQ(simulation.GetRemainder(), 133);
    const int before = simulation.GetStepCounter();
    // Only 1 ms later the carried time still makes three more synchronous steps.
    clock.Advance(1);
    simulation.trace.clear();
    simulation.Update();
    EXPECT_EQ(simulation.trace, "wait post pre step post pre step post pre step post final pre start");
    EXPECT_EQ(simulation.GetStepCounter(), before + 4);
    EXPECT_EQ(simulation.GetRemainder(), 133 + 1 - 17 - 50);
}

TEST(SimulationStep, AWorldThatNeverCatchesUpKeepsStepping) {
    // Frames longer than the four steps an update may take leave more owed every time: weeks of
    // them must not carry the debt past what the count holds and stop the world for good.
    test::ManualClock clock;
    TracingSimulation simulation;
    simulation.Update();
    for (int frame = 0; frame < 3000; ++frame) {
        clock.Advance(1000000);
        const int before = simulation.GetStepCounter();
        simulation.Update();
        ASSERT_EQ(simulation.GetStepCounter(), before + 4) << frame;
        ASSERT_GT(simulation.GetRemainder(), 0) << frame;
    }
}

TEST(SimulationStep, APausedClockOwesNoStep) {
    // Paused, the frame limiter no longer sleeps, and a clock paused before it moved stays at
    // 0: neither may have the world step at every update.
    struct Case {
        const char* name;
        bool stepmode;
        bool movefirst;
    };
    const Case cases[] = {{"limiter", true, true}, {"measured, stopped at 0", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        TracingSimulation simulation;
        simulation.Update();
        if (c.movefirst) {
            clock.Step(17);
            simulation.Update();
        }
        Time::Pause();
        simulation.trace.clear();
        const int before = simulation.GetStepCounter();
        for (int frame = 0; frame < 5; ++frame) {
            if (c.stepmode) {
                Time::Step(60);
            } else {
                Time::Update(60);
            }
            simulation.Update();
        }
        EXPECT_EQ(simulation.GetStepCounter(), before);
        EXPECT_EQ(simulation.trace, "interpolate interpolate interpolate interpolate interpolate");
        Time::Resume();
        clock.Step(17);
        simulation.Update();
        EXPECT_EQ(simulation.GetStepCounter(), before + 1);
    }
}

}  // namespace
}  // namespace engine
