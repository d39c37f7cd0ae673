#include "navigation/NavPath.h"

#include "geometry/Surface.h"
#include "navigation/NavMesh.h"

namespace engine {

NavPath::~NavPath() {
    if (surface) surface->Release();
    surface = nullptr;
    // A mesh that went first has forgotten its paths already.
    if (owner) owner->paths.erase(position);
    owner = nullptr;
}

}  // namespace engine
