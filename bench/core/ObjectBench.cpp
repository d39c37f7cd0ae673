#include "core/Hook.h"
#include "core/Object.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

void NoHook(engine::Object*) {}

// The engine's intrusive count against the standard shared pointer doing the same work.
void BM_ObjectAddRefRelease(benchmark::State& state) {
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
        for (auto it = first; it != last; ++it) reinterpret_cast<void (*)(engine::Object*)>(it->second)(&object);
    }
}
BENCHMARK(BM_MultimapWalk)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
