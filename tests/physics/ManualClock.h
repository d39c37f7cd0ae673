#pragma once

#include "core/Time.h"

#include <cstdint>

namespace engine::test {

// Drives the application clock by hand: the timer moves only when a test says so, and a
// frame limiter's sleep moves it as a real sleep would. The clock reads 0 once started.
class ManualClock {
public:
    ManualClock() {
        now = 1000;
        Time::Reset();
        Time::SetSource(&Now, &Sleep);
        Time::Update(60);
    }
    ~ManualClock() {
        Time::SetSource(nullptr, nullptr);
        Time::Reset();
    }
    // Advances the timer and the clock, as a frame measured by Time::Update.
    void Advance(int milliseconds) {
        now += static_cast<std::uint32_t>(milliseconds);
        Time::Update(60);
    }
    // The same with the frame limiter's step mode on, without a frame time to sleep out.
    void Step(int milliseconds) {
        now += static_cast<std::uint32_t>(milliseconds);
        Time::Step(0);
    }

private:
    static std::uint32_t Now() { return now; }
    static void Sleep(int milliseconds) { now += static_cast<std::uint32_t>(milliseconds); }
    static inline std::uint32_t now = 0;
};

}  // namespace engine::test
