#pragma once

// What the physics benchmarks share: an application clock that moves only when told, and an
// entity of no class of its own to carry bodies.

#include "core/Time.h"
#include "scene/Entity.h"

#include <cstdint>

namespace engine::bench {

// Once used, the application clock reads this timer, which only Advance (or a frame limiter's
// sleep) moves: every run takes the same steps however busy the machine is.
class FakeClock {
public:
    static void Use() { Time::SetSource(&Now, &Sleep); }
    static void Advance(int milliseconds) { now += static_cast<std::uint32_t>(milliseconds); }

private:
    static std::uint32_t Now() { return now; }
    static void Sleep(int milliseconds) { Advance(milliseconds); }
    static inline std::uint32_t now = 0;
};

class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

}  // namespace engine::bench
