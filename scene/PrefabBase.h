#pragma once

#include "core/Asset.h"

namespace engine {

class Entity;

// The template behind every instance of one prefab file: the file read once, with no current
// world, into a root that belongs to no world. Each instance holds a reference to its base,
// and the graphics driver's cache one more, so a cached base outlives its instances.
class PrefabBase : public Asset {
public:
    // Prints the "Deleting prefab" line for a base with a path, then deletes the root.
    ~PrefabBase() override;
    std::string GetClassName() override;

    // Reads the file into a new root; false when it cannot be read or yields no root.
    bool Reload(int flags) override;
    // Deletes the root at once, whatever its reference count.
    void Reset() override;
    // A base is never copied: NULL.
    Asset* Copy() override;
    // A new instance of the root in the current world, holding one reference to this base
    // until it is destroyed; NULL without a root.
    virtual Entity* Instance();

    // Owned; NULL until read.
    Entity* root = nullptr;
};

}  // namespace engine
