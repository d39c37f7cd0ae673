/*
 * Caches loaded assets by lower-cased resolved path so one path yields one shared asset, with two
 * side indexes, by store number and by asset, that StoreAsset and Erase keep in step with the
 * cache map. LoadAsset consults the cache, and otherwise creates, reloads and stores a new asset;
 * Erase is where an entry leaves all three indexes. The destructor deletes whatever is still
 * cached, newest first, then clears the owner of every remaining asset that names this driver.
 */
#include "core/Driver.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "core/System.h"

#include <iterator>

namespace engine {

Driver::~Driver() {
    DeleteCachedAssets();
    // Unmanaged assets outlive their driver without a dangling owner.
    for (Asset* asset : Asset::GetList()) {
        if (asset->owner == this) asset->owner = nullptr;
    }
}

void Driver::DeleteCachedAssets() {
    while (!bystore.empty()) {
        // Newest first, so an asset lets go of what its load took while that still lives.
        Slot newest = std::prev(bystore.end())->second;
        std::string key = newest->first;
        Asset* asset = newest->second.asset;
        delete asset;
        // The asset's destructor erased its entry unless its path was changed meanwhile.
        ForgetAsset(key, asset);
    }
}

std::string Driver::GetName() { return name; }

std::string Driver::KeyOf(const std::string& path) { return String::Lower(FileSystem::RealPath(path)); }

Asset* Driver::FindAsset(const std::string& path) { return Lookup(KeyOf(path)); }

Asset* Driver::Lookup(const std::string& key) {
    if (key.empty()) return nullptr;
    auto found = cache.find(key);
    if (found == cache.end()) return nullptr;
    Debug::Assert(found->second.asset->GetRefCount() != 0);
    return found->second.asset;
}

void Driver::StoreAsset(const std::string& key, Asset* asset) {
    // std::map::emplace keeps an existing key's entry, so the old one must leave all three indexes
    // first.
    if (auto found = cache.find(key); found != cache.end()) Erase(found);
    Slot slot = cache.emplace(key, Entry{asset, ++stores}).first;
    bystore.emplace(stores, slot);
    byasset.emplace(asset, slot);
}

void Driver::Erase(Slot slot) {
    bystore.erase(slot->second.stored);
    auto [first, last] = byasset.equal_range(slot->second.asset);
    for (auto it = first; it != last; ++it) {
        if (it->second == slot) {
            byasset.erase(it);
            break;
        }
    }
    cache.erase(slot);
}

void Driver::ForgetAsset(Asset* asset) {
    // Searched anew after each Erase, which invalidates the found iterator; one asset may sit
    // under several keys.
    for (auto found = byasset.find(asset); found != byasset.end(); found = byasset.find(asset)) {
        Erase(found->second);
    }
}

void Driver::ForgetAsset(const std::string& key, Asset* asset) {
    auto found = cache.find(key);
    if (found != cache.end() && found->second.asset == asset) Erase(found);
}

Asset* Driver::LoadAsset(const std::string& path, int flags, const AssetKind& kind,
                         const std::string& suffix) {
    std::string real = FileSystem::RealPath(path);
    std::string key = String::Lower(real + suffix);
    bool managed = !(flags & Asset::Unmanaged);
    if (managed) {
        Asset* cached = Lookup(key);
        // A hit of another kind falls through to a new load, and StoreAsset then replaces that
        // entry with the new asset.
        if (cached && (!kind.accepts || kind.accepts(cached))) {
            cached->AddRef();
            return cached;
        }
    }
    if (kind.announce) kind.announce(real);
    Asset* asset = kind.create();
    if (asset) {
        asset->path = real + suffix;
        asset->owner = this;
        if (asset->Reload(kind.passflags ? flags : 0) || (flags & Asset::CreateNew)) {
            if (managed) StoreAsset(key, asset);
            return asset;
        }
    }
    // The failure is said before the asset goes, so its deletion line follows it.
    if (kind.reportfailure) System::Print("Error: Failed to load " + kind.name + " \"" + real + "\"");
    if (asset) {
        asset->path.clear();
        asset->Release();
    }
    return nullptr;
}

}  // namespace engine
