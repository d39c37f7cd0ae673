#pragma once

#include "core/Object.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace engine {

class Asset;

// The base of the back-end kinds. It owns the cache that makes one path load one shared asset,
// keyed by the lower-cased resolved path; the cache holds no reference of its own.
class Driver : public Object {
public:
    // How one asset kind loads through the common pattern.
    struct AssetKind {
        // Names the kind in the failure line: "Error: Failed to load texture ...".
        std::string name;
        // An empty asset of the kind, made by this driver's factory.
        std::function<Asset*()> create;
        // The kind's progress line, given the resolved path; none when empty.
        std::function<void(const std::string&)> announce;
        // Some kinds read with no flags whatever the caller asked.
        bool passflags = true;
        // Kinds whose reader says everything there is to say print no failure line of their own.
        bool reportfailure = true;
        // Whether a cached asset is of this kind: one driver caches several kinds by path, and
        // another kind's asset at the path is no hit. Every cached asset counts when empty.
        std::function<bool(Asset*)> accepts;

        // An accepts test that takes the assets of class K alone.
        template <class K>
        static std::function<bool(Asset*)> Only() {
            return [](Asset* asset) { return dynamic_cast<K*>(asset) != nullptr; };
        }
    };

    Driver() = default;
    // The cache's indexes point into its own map.
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    // Deletes every asset still cached, whatever its count.
    ~Driver() override;

    virtual std::string GetName();
    // The cached asset of the path, or NULL; adds no reference.
    virtual Asset* FindAsset(const std::string& path);

    // The one load pattern: a cache hit gains a reference; otherwise a new asset of the kind is
    // read and, when that works (or CreateNew asks for it), cached. NULL after the kind's
    // failure line.
    // A suffix joins the resolved path in the asset's path and cache key, while the failure
    // line names the resolved path alone (fonts add their size, style and character set).
    Asset* LoadAsset(const std::string& path, int flags, const AssetKind& kind,
                     const std::string& suffix = "");
    // Caches the asset under the lower-cased key, replacing any entry.
    void StoreAsset(const std::string& key, Asset* asset);
    // Erases the key when it maps to this asset.
    void ForgetAsset(const std::string& key, Asset* asset);
    // Erases every entry of the asset, whatever its key.
    void ForgetAsset(Asset* asset);
    // Cache key of a path: lower-cased and resolved.
    static std::string KeyOf(const std::string& path);
    // Deletes every asset still cached, whatever its count; for a driver whose assets need it
    // alive to be deleted.
    void DeleteCachedAssets();

    std::string name;

private:
    struct Entry {
        Asset* asset;
        // When the entry was stored: an asset is stored after what its own load took.
        unsigned long stored;
    };
    using Slot = std::map<std::string, Entry>::iterator;
    Asset* Lookup(const std::string& key);
    void Erase(Slot slot);
    std::map<std::string, Entry> cache;
    // The same entries by when they were stored and by asset: every dying asset leaves the
    // cache, and a search of thousands of entries for each made unloading a scene quadratic.
    std::map<unsigned long, Slot> bystore;
    std::unordered_multimap<Asset*, Slot> byasset;
    unsigned long stores = 0;
};

}  // namespace engine
