#pragma once

#include <cstdint>

namespace engine {

// The application clock: milliseconds since it started, less the time spent paused, advanced
// once per frame by Update (measuring the frame) or Step (a frame limiter). Calling thread only.
class Time {
public:
    // The system's 32-bit millisecond timer; it wraps, so subtract readings as unsigned.
    static int Millisecs();
    // Milliseconds since a Millisecs reading, right across the timer's wrap.
    static int Since(int start);
    // Milliseconds from one reading of the timer or the clock to a later one. The clock runs on
    // past 2^31 ms, where its readings turn negative, and wraps like the timer.
    static int Between(int from, int to);
    static void Delay(int milliseconds);

    static void Update(int framerate = 60);
    static void Step(int framerate = 60);
    static int GetCurrent();
    static float GetSpeed();
    // The count divided by the speed factor.
    static float UPS(int count = 60);
    static void Pause();
    static void Resume();
    static bool IsPaused();
    // True while Step drives the clock (the physics update steps every frame then).
    static bool IsStepMode();

    // Replaces the millisecond timer and the sleep behind Delay (null restores the system's
    // own), so the clock can be driven without waiting.
    using Source = std::uint32_t (*)();
    using Sleep = void (*)(int milliseconds);
    static void SetSource(Source source, Sleep sleep);
    // Puts the clock back as it is before its first use.
    static void Reset();
};

}  // namespace engine
