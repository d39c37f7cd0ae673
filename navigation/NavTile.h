#pragma once

#include <list>

namespace engine {

class Surface;
class Thread;

// One tile of a navigation mesh, as the world, entities and cameras see it.
class NavTile {
public:
    virtual ~NavTile();
    // Marks the tile dirty and queues it for building.
    virtual void Invalidate() {}

    // The worker building the tile, NULL when none runs.
    Thread* thread = nullptr;
    // What a camera in navigation debug mode draws of the tile, each surface in its material's
    // colour; the tile holds a reference to each.
    std::list<Surface*> debugsurfaces;
};

}  // namespace engine
