/*
 * Benchmarks the engine::String helpers against hand-written standard-library equivalents on the
 * same input. The pairs cover splitting, replacing backslashes, lowering, parsing integers and
 * floats, and formatting a double. Fields and WindowsPath build the inputs before each timed loop,
 * and every result goes through DoNotOptimize so the work is kept. Paired benchmarks share their
 * sizes through the Arg lists: 8 and 256 fields, or path depths of 4 and 64.
 */
#include "core/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A material-file-like text: short fields, commas, the odd doubled separator.
std::string Fields(int count) {
    std::string text;
    // Every seventh field, starting with field0, ends in ",,", so the text holds empty pieces;
    // Fields(3) gives "field0,,field1,field2,".
    for (int n = 0; n < count; ++n) text += "field" + std::to_string(n) + (n % 7 == 0 ? ",," : ",");
    return text;
}

// A path with backslashes, as the path helpers meet them.
std::string WindowsPath(int depth) {
    std::string text = "C:";
    // WindowsPath(2) is "C:\Folder0\Folder1\file.mat": depth folders, each led by a backslash,
    // then the file name.
    for (int n = 0; n < depth; ++n) text += "\\Folder" + std::to_string(n);
    return text + "\\file.mat";
}

void BM_StringSplit(benchmark::State& state) {
    std::string text = Fields(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Split(text, ","));
}
BENCHMARK(BM_StringSplit)->Arg(8)->Arg(256);

// The same pieces from the standard library's own search.
void BM_StdSplit(benchmark::State& state) {
    std::string text = Fields(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> pieces;
        std::string_view rest = text;
        // Cuts at each comma and keeps the empty piece between ",,"; a trailing comma adds no
        // final empty piece because rest is empty by then, so Fields(3) yields field0, "", field1,
        // field2.
        for (size_t at; (at = rest.find(',')) != std::string_view::npos; rest.remove_prefix(at + 1)) {
            pieces.emplace_back(rest.substr(0, at));
        }
        if (!rest.empty()) pieces.emplace_back(rest);
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(BM_StdSplit)->Arg(8)->Arg(256);

void BM_StringSplitBlanks(benchmark::State& state) {
    // Runs of spaces and tabs, with an empty separator passed to Split.
    std::string text = "  shader \t  \"Shaders/Dynamic/default.shader\"   texture0\t\t x.tex ";
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Split(text, ""));
}
BENCHMARK(BM_StringSplitBlanks);

void BM_StringReplace(benchmark::State& state) {
    std::string text = WindowsPath(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Replace(text, "\\", "/"));
}
BENCHMARK(BM_StringReplace)->Arg(4)->Arg(64);

void BM_StdReplace(benchmark::State& state) {
    std::string text = WindowsPath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The copy is made inside the loop, so each step, like the engine call, starts from the
        // unchanged path.
        std::string result = text;
        std::replace(result.begin(), result.end(), '\\', '/');
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StdReplace)->Arg(4)->Arg(64);

void BM_StringLower(benchmark::State& state) {
    std::string text = WindowsPath(8);
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Lower(text));
}
BENCHMARK(BM_StringLower);

void BM_StdLower(benchmark::State& state) {
    std::string text = WindowsPath(8);
    for (auto _ : state) {
        std::string result = text;
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StdLower);

void BM_StringInt(benchmark::State& state) {
    // Leading blanks and a minus sign, which strtol skips and accepts.
    std::string text = "  -123456789";
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Int(text));
}
BENCHMARK(BM_StringInt);

void BM_Strtol(benchmark::State& state) {
    std::string text = "  -123456789";
    for (auto _ : state) benchmark::DoNotOptimize(std::strtol(text.c_str(), nullptr, 10));
}
BENCHMARK(BM_Strtol);

void BM_StringFloat(benchmark::State& state) {
    // A fraction and an exponent together; the value is -1.2345678.
    std::string text = "-1234.5678e-3";
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::Float(text));
}
BENCHMARK(BM_StringFloat);

void BM_Strtof(benchmark::State& state) {
    std::string text = "-1234.5678e-3";
    for (auto _ : state) benchmark::DoNotOptimize(std::strtof(text.c_str(), nullptr));
}
BENCHMARK(BM_Strtof);

void BM_StringFromDouble(benchmark::State& state) {
    double value = 1234.56789;
    for (auto _ : state) benchmark::DoNotOptimize(engine::String::FromNumber(value));
}
BENCHMARK(BM_StringFromDouble);

void BM_SnprintfDouble(benchmark::State& state) {
    double value = 1234.56789;
    for (auto _ : state) {
        char text[32];
        // %g keeps six significant digits, so the text is "1234.57" and its length stays well
        // under the 32-byte buffer.
        int length = std::snprintf(text, sizeof text, "%g", value);
        benchmark::DoNotOptimize(std::string(text, length));
    }
}
BENCHMARK(BM_SnprintfDouble);

}  // namespace
