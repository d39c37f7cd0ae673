#pragma once

#include "core/Object.h"

#include <list>
#include <string>

namespace engine {

class Driver;

// An object loaded from a file path and shared through its driver's cache. Every live asset is
// on one process-wide list.
class Asset : public Object {
public:
    // Load flags, combined with bitwise or.
    static constexpr int Unmanaged = 1;  // neither look up nor store in the cache
    static constexpr int CreateNew = 2;  // keep the asset even when reading failed
    static constexpr int LoadQuiet = 4;  // no progress line

    Asset();
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
    // Leaves the live list, and the owner's cache when the entry there is this asset's.
    ~Asset() override;

    std::string GetClassName() override;
    std::string Debug() override;

    virtual std::string GetPath();
    // Reads the asset from its path; true on success.
    virtual bool Reload(int flags) = 0;
    // Frees what was loaded.
    virtual void Reset() = 0;
    // A new asset of the same kind and content, owned by the caller.
    virtual Asset* Copy() = 0;

    // Every asset alive, oldest first.
    static const std::list<Asset*>& GetList();

    // True when a driver other than this one made the asset: what the library holds for it
    // exists only in that driver's contexts.
    bool OfAnotherDriver(const Driver* driver) const { return owner && owner != driver; }

    // Seconds since 1970 of the file last read; 0 until a reader stores it.
    int filetime = 0;
    // Resolved, in its own case.
    std::string path;
    Driver* owner = nullptr;

private:
    std::list<Asset*>::iterator place;
};

}  // namespace engine
