/*
 * Times the engine's core primitives, each beside a standard-library baseline that does the same
 * work. Reference counting is set against shared_ptr copies, hook calls against a bare multimap
 * walk, and the asset cache's load and release against inserting and erasing the same keys in a
 * std::map. Hook counts of 1, 8 and 32 and asset counts of 1000 and 10000 come from the Arg lists.
 * Each benchmark builds its objects outside the timed loop and lets go of them after it.
 */
#include "core/Asset.h"
#include "core/Driver.h"
#include "core/Hook.h"
#include "core/Object.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A hook that does nothing, so the timings measure only dispatch.
void NoHook(engine::Object*) {}

// The engine's intrusive count against the standard shared pointer doing the same work.
void BM_ObjectAddRefRelease(benchmark::State& state) {
    // Each timed AddRef and Release pair leaves the count where it started; the Release after the
    // loop drops the reference taken by creation.
    auto* object = new engine::Object;
    for (auto _ : state) {
        object->AddRef();
        benchmark::DoNotOptimize(object->Release());
    }
    object->Release();
}
BENCHMARK(BM_ObjectAddRefRelease);

void BM_SharedPtrCopy(benchmark::State& state) {
    auto object = std::make_shared<int>(1);
    for (auto _ : state) {
        auto copy = object;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopy);

void BM_ObjectCallHooks(benchmark::State& state) {
    engine::Object object;
    for (int n = 0; n < state.range(0); ++n) {
        object.AddHook(engine::Hook::Draw, reinterpret_cast<void*>(&NoHook));
    }
    for (auto _ : state) object.CallHooks(engine::Hook::Draw, &object);
    // The hooks are cleared directly through the public hooks member before object leaves scope.
    object.hooks.reset();
}
BENCHMARK(BM_ObjectCallHooks)->Arg(1)->Arg(8)->Arg(32);

// The bare walk over the same map, without the guard against hooks that change it.
void BM_MultimapWalk(benchmark::State& state) {
    engine::Object object;
    std::multimap<int, void*> hooks;
    for (int n = 0; n < state.range(0); ++n) hooks.emplace(engine::Hook::Draw, reinterpret_cast<void*>(&NoHook));
    for (auto _ : state) {
        auto [first, last] = hooks.equal_range(engine::Hook::Draw);
        // Casts each stored pointer back to the hook's function type and calls it, the work
        // CallHooks is compared against.
        for (auto it = first; it != last; ++it) reinterpret_cast<void (*)(engine::Object*)>(it->second)(&object);
    }
}
BENCHMARK(BM_MultimapWalk)->Arg(1)->Arg(8)->Arg(32);

class Blank : public engine::Asset {
public:
    // The smallest concrete Asset: Reload always reports success and Copy makes a fresh Blank.
    bool Reload(int) override { return true; }
    void Reset() override {}
    Asset* Copy() override { return new Blank; }
};

std::vector<std::string> BlankPaths(int count) {
    std::vector<std::string> paths;
    // Distinct keys "/bench/blank0", "/bench/blank1" and so on, used by both the cache benchmark
    // and the map baseline so that both see the same strings.
    for (int n = 0; n < count; ++n) paths.push_back("/bench/blank" + std::to_string(n));
    return paths;
}

// A scene's worth of cached assets loaded and let go of, oldest first: each dying asset
// leaves the cache.
void BM_AssetCacheLoadRelease(benchmark::State& state) {
    auto* driver = new engine::Driver;
    engine::Driver::AssetKind kind;
    // LoadAsset is handed the factory for Blank through kind.create.
    kind.create = [] { return new Blank; };
    std::vector<std::string> paths = BlankPaths(int(state.range(0)));
    std::vector<engine::Asset*> assets(paths.size());
    for (auto _ : state) {
        // Every path is loaded before any is released, so at its peak the cache holds the full
        // count.
        for (size_t n = 0; n < paths.size(); ++n) assets[n] = driver->LoadAsset(paths[n], 0, kind);
        for (engine::Asset* asset : assets) asset->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The driver made with new is let go with Release once timing ends.
    driver->Release();
}
BENCHMARK(BM_AssetCacheLoadRelease)->Arg(1000)->Arg(10000);

// The same keys put in and taken out of a bare map.
void BM_MapInsertErase(benchmark::State& state) {
    std::vector<std::string> paths = BlankPaths(int(state.range(0)));
    std::map<std::string, void*> cache;
    for (auto _ : state) {
        for (const std::string& path : paths) cache.emplace(path, nullptr);
        for (const std::string& path : paths) cache.erase(path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsertErase)->Arg(1000)->Arg(10000);

}  // namespace
