#include "core/Asset.h"

#include "core/Driver.h"
#include "core/String.h"

namespace engine {

namespace {

std::list<Asset*>& LiveAssets() {
    static std::list<Asset*> assets;
    return assets;
}

}  // namespace

Asset::Asset() { place = LiveAssets().insert(LiveAssets().end(), this); }

Asset::~Asset() {
    // By the key it was stored under: scripts may have rewritten the path since.
    if (owner && !cachekey.empty()) owner->ForgetAsset(cachekey, this);
    path.clear();
    LiveAssets().erase(place);
}

std::string Asset::GetClassName() { return "Asset"; }

std::string Asset::Debug() { return "{path=\"" + path + "\"}"; }

std::string Asset::GetPath() { return path; }

const std::list<Asset*>& Asset::GetList() { return LiveAssets(); }

}  // namespace engine
