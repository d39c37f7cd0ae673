#include "navigation/NavTile.h"

#include "geometry/Surface.h"

namespace engine {

NavTile::~NavTile() {
    for (Surface* surface : debugsurfaces) surface->Release();
}

}  // namespace engine
