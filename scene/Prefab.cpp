#include "scene/Prefab.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"
#include "scene/Entity.h"
#include "scene/MapCheck.h"
#include "scene/PrefabBase.h"

#include <set>

namespace engine {

namespace {

// Cache keys of the prefabs being read: a prefab that names itself, directly or through
// others, fails instead of reading without end.
std::set<std::string>& Reading() {
    static std::set<std::string> keys;
    return keys;
}

}  // namespace

Prefab::~Prefab() = default;

Entity* Prefab::Load(const std::string& path, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    const std::string real = FileSystem::RealPath(path);
    const std::string key = String::Lower(real);
    const bool managed = !(flags & Asset::Unmanaged);
    const std::string failure = "Error: Failed to load prefab \"" + real + "\".";
    if (managed) {
        if (Asset* cached = driver->FindAsset(real)) {
            // The cache also holds models and scripts: a path loaded as one of those is no prefab.
            auto* base = dynamic_cast<PrefabBase*>(cached);
            Entity* instance = base ? base->Instance() : nullptr;
            if (!instance) System::Print(failure);
            return instance;
        }
    }
    if (Reading().count(key)) {
        System::Print(failure);
        return nullptr;
    }
    // Each prefab read inside another takes the reader's stack once more, even where a
    // top-level record places it no deeper in the tree.
    if (int(Reading().size()) >= MapCheck::MaxDepth) {
        System::Print("Error: Prefab \"" + real + "\" is placed inside too many other prefabs.");
        System::Print(failure);
        return nullptr;
    }
    auto* base = new PrefabBase;
    base->owner = driver;
    base->path = real;
    Reading().insert(key);
    const bool read = base->Reload(flags);
    Reading().erase(key);
    // A base that read no root has nothing to instance, whatever CreateNew asks for.
    if (read && base->root) {
        if (managed) {
            driver->StoreAsset(key, base);
            // The cache's own reference keeps the base while no instance exists.
            base->AddRef();
        }
        Entity* instance = base->Instance();
        if (instance) {
            base->Release();
            Debug::Assert(base->GetRefCount() == (managed ? 2 : 1));
            return instance;
        }
        // A failed load goes without the line of a prefab that was kept.
        base->path.clear();
        if (managed) {
            driver->ForgetAsset(key, base);
            base->Release();
        }
        base->Release();
        System::Print(failure);
        return nullptr;
    }
    base->path.clear();
    base->Release();
    System::Print(failure);
    return nullptr;
}

}  // namespace engine
