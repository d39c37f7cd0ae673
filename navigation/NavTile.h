#pragma once

namespace engine {

class Thread;

// One tile of a navigation mesh, as the world and entities see it.
class NavTile {
public:
    virtual ~NavTile() = default;
    // Marks the tile dirty and queues it for building.
    virtual void Invalidate() {}

    // The worker building the tile, NULL when none runs.
    Thread* thread = nullptr;
};

}  // namespace engine
