#pragma once

#include "scene/Entity.h"

#include <list>

namespace engine {

// The base of the light classes as the octree files them: point and spot lights (class ids
// 6 and 5) also sit on their octree node's light list.
class Light : public Entity {
public:
    // Leaves the octree while still a light, so that its node's light list lets it go.
    ~Light() override;

    bool inlightlist = false;
    std::list<Light*>::iterator lightposition;

protected:
    Light();
};

}  // namespace engine
