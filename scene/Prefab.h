#pragma once

#include "scene/Map.h"

#include <string>

namespace engine {

class Entity;

// Prefab files: scene files loaded once as a template (a PrefabBase in the graphics driver's
// cache, keyed by the lower-cased resolved path) and placed any number of times.
class Prefab : public Map {
public:
    ~Prefab() override;

    // A new instance of the prefab's root in the current world, or NULL after an "Error: "
    // line. Flags: Asset::Unmanaged and Asset::CreateNew as for every asset, and
    // Map::LoadScripts and Map::NoStart for the read of the template.
    static Entity* Load(const std::string& path, int flags = Map::LoadScripts);

    std::string name;
};

}  // namespace engine
