#include "core/Asset.h"

#include "core/Driver.h"

namespace engine {

namespace {

std::list<Asset*>& LiveAssets() {
    static std::list<Asset*> assets;
    return assets;
}

}  // namespace

Asset::Asset() { place = LiveAssets().insert(LiveAssets().end(), this); }

Asset::~Asset() {
    // Found by identity: scripts may have rewritten the path since it was stored.
    if (owner) owner->ForgetAsset(this);
    path.clear();
    LiveAssets().erase(place);
}

std::string Asset::GetClassName() { return "Asset"; }

std::string Asset::Debug() { return "{path=\"" + path + "\"}"; }

std::string Asset::GetPath() { return path; }

const std::list<Asset*>& Asset::GetList() { return LiveAssets(); }

}  // namespace engine
