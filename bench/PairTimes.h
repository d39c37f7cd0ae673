#pragma once

// Engine and library timed in alternating pairs within one run, so that a machine shared with
// other work slows both sides alike; the medians are reported as benchmark counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class PairTimes {
public:
    // Times one call of f in milliseconds.
    template <typename F>
    static double Measure(F&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    void Add(double engine, double library) {
        engines.push_back(engine);
        libraries.push_back(library);
        ratios.push_back(engine / library);
    }

    // engine_ms, library_ms and ratio, each the median over the pairs.
    void Report(benchmark::State& state) const {
        state.counters["engine_ms"] = Median(engines);
        state.counters["library_ms"] = Median(libraries);
        state.counters["ratio"] = Median(ratios);
    }

private:
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const size_t half = values.size() / 2;
        return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    }

    std::vector<double> engines;
    std::vector<double> libraries;
    std::vector<double> ratios;
};
