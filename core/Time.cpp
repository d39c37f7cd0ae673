#include "core/Time.h"

#include <chrono>
#include <thread>

namespace engine {

namespace {

std::uint32_t SystemMillisecs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemSleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Timer values and differences are unsigned 32-bit: they stay right across the timer's wrap.
struct Clock {
    bool started = false;
    bool paused = false;
    bool stepmode = false;
    std::uint32_t start = 0;
    std::uint32_t last = 0;
    std::uint32_t pausedtotal = 0;
    std::uint32_t pausestart = 0;
    std::uint32_t current = 0;
    float speed = 1.0f;
};

Clock appclock;
Time::Source source = SystemMillisecs;
Time::Sleep sleeper = SystemSleep;

void Start(std::uint32_t timer) {
    appclock.started = true;
    appclock.start = appclock.last = timer;
    appclock.current = 0;
}

// What Update and Step share: the frame time, the step-mode flag, and the timer less paused
// time. False when the clock is paused or has only now been started.
bool Begin(int framerate, bool stepmode, float& frame, std::uint32_t& now) {
    frame = 1000.0f / static_cast<float>(framerate);
    appclock.stepmode = stepmode;
    if (appclock.paused) return false;
    std::uint32_t timer = source();
    if (!appclock.started) {
        Start(timer);
        return false;
    }
    now = timer - appclock.pausedtotal;
    return true;
}

}  // namespace

int Time::Millisecs() { return static_cast<int>(source()); }

int Time::Since(int start) { return Between(start, Millisecs()); }

int Time::Between(int from, int to) {
    return static_cast<int>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

void Time::Delay(int milliseconds) { sleeper(milliseconds); }

void Time::Update(int framerate) {
    float frame;
    std::uint32_t now;
    if (!Begin(framerate, false, frame, now)) return;
    std::uint32_t elapsed = now - appclock.last;
    if (elapsed < 1) elapsed = 1;
    appclock.current = now - appclock.start;
    // A rate of 0 or less has no frame time to measure against; the factor stays as it was.
    if (framerate > 0) {
        appclock.speed =
            appclock.speed * 0.9f + (1.0f - 0.9f) * static_cast<float>(elapsed) / frame;
    }
    appclock.last = now;
}

void Time::Step(int framerate) {
    float frame;
    std::uint32_t now;
    if (!Begin(framerate, true, frame, now)) return;
    std::uint32_t elapsed = now - appclock.last;
    // A rate of 0 or less has no frame time to sleep out.
    if (framerate > 0 && static_cast<float>(elapsed) < frame) {
        int rest = static_cast<int>(frame - static_cast<float>(elapsed));
        Delay(rest);
        now += static_cast<std::uint32_t>(rest);
    }
    appclock.current = now - appclock.start;
    appclock.speed = 1.0f;
    appclock.last = now;
}

int Time::GetCurrent() { return appclock.started ? static_cast<int>(appclock.current) : 0; }

float Time::GetSpeed() { return appclock.speed; }

float Time::UPS(int count) { return static_cast<float>(count) / appclock.speed; }

void Time::Pause() {
    if (!appclock.started) Start(source());
    if (appclock.paused) return;
    appclock.paused = true;
    appclock.pausestart = source();
}

void Time::Resume() {
    if (!appclock.paused) return;
    appclock.paused = false;
    appclock.pausedtotal += source() - appclock.pausestart;
}

bool Time::IsPaused() { return appclock.paused; }

bool Time::IsStepMode() { return appclock.stepmode; }

void Time::SetSource(Source newsource, Sleep newsleep) {
    source = newsource ? newsource : SystemMillisecs;
    sleeper = newsleep ? newsleep : SystemSleep;
}

void Time::Reset() { appclock = Clock(); }

}  // namespace engine
