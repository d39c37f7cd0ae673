#include "scene/PrefabBase.h"

#include "core/FileSystem.h"
#include "core/ObjectHold.h"
#include "core/Stream.h"
#include "core/System.h"
#include "scene/Entity.h"
#include "scene/Map.h"
#include "scene/World.h"

#include <algorithm>
#include <set>
#include <vector>

namespace engine {

namespace {

void MarkPrefab(Entity* entity) {
    entity->prefab = true;
    for (Entity* child : entity->kids) MarkPrefab(child);
}

}  // namespace

PrefabBase::~PrefabBase() {
    if (!path.empty()) System::Print("Deleting prefab \"" + path + "\"");
    PrefabBase::Reset();
}

std::string PrefabBase::GetClassName() { return "PrefabBase"; }

void PrefabBase::Reset() {
    if (root) {
        // The root names its base without holding it: it gives nothing back.
        root->prefabbase = nullptr;
        root->Destroy();
    }
    root = nullptr;
}

Asset* PrefabBase::Copy() { return nullptr; }

Entity* PrefabBase::Instance() {
    if (!root) return nullptr;
    Entity* instance = root->Instance(true);
    if (!instance) return nullptr;
    AddRef();
    instance->prefabbase = this;
    return instance;
}

bool PrefabBase::Reload(int flags) {
    Reset();
    World* current = World::GetCurrent();
    // A "Start" script of the template may let go of the world made current again below.
    ObjectHold hold(current);
    System::Print("Loading prefab \"" + path + "\"...");
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) {
        System::Print("Error: Failed to read file \"" + path + "\".");
        return false;
    }
    // Other top-level records cannot be reached from the root: they go with the read, once
    // the reader has let go of them. Kept in reading order, so that their "Delete" scripts run
    // in the same order on every run.
    std::vector<Entity*> strays;
    {
        Map map;
        map.prefabreader = true;
        map.path = path;
        map.stream = stream;
        // The template belongs to no world.
        World::SetCurrent(nullptr);
        if (map.Read(flags | Asset::LoadQuiet)) root = map.root;
        // Held past the reader's pins: a "Start" script may have let go of the root. Pinned, not
        // merely held, so that an entity dying with one of them as its child does not take the
        // hold for its own reference to it.
        if (root) root->Pin();
        std::set<Entity*> seen;
        for (Entity* entity : map.entities) {
            if (entity == root || entity->parent || !seen.insert(entity).second) continue;
            entity->Pin();
            strays.push_back(entity);
        }
        World::SetCurrent(current);
    }
    stream->Release();
    // A "Start" script may have hung the root below another top-level record: it leaves that
    // record first, or the record would take it along as its child when it goes.
    if (root && root->parent) {
        Entity* top = root->parent;
        while (top->parent) top = top->parent;
        if (std::find(strays.begin(), strays.end(), top) != strays.end())
            root->SetParent(nullptr, true);
    }
    for (Entity* stray : strays) {
        // Only this reference left: releasing it deletes the entity.
        if (stray->GetRefCount() == 1) {
            stray->Unpin();
        } else {
            stray->Unpin();
            stray->Destroy();
        }
    }
    if (root) {
        // Only this reference left: the root was let go of during the read and goes now.
        const bool released = root->GetRefCount() == 1;
        root->Unpin();
        if (released) root = nullptr;
    }
    if (!root) return false;
    root->prefabbase = this;
    MarkPrefab(root);
    return true;
}

}  // namespace engine
