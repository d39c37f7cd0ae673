#pragma once

// What every fuzz target shares: the process set-up, a place for the input as a file, a GL
// context for readers that need the device, and the seeds its corpus starts from.
//
// A target is one source file defining LLVMFuzzerTestOneInput and, with ENGINE_FUZZ_SEEDS,
// the valid inputs its corpus starts from. A Debug::Error raised by the reader escapes as an
// exception and libFuzzer reports it as a crash: file readers fail by printing. Readers whose
// documented answer to bad bytes is Debug::Error (streams) catch it with fuzz::AllowEngineError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::fuzz {

using Bytes = std::vector<unsigned char>;

// The valid inputs written into a corpus folder when the target runs with ENGINE_FUZZ_SEEDS set.
class Seeds {
public:
    explicit Seeds(std::string folder) : folder(std::move(folder)) {}
    void Add(const std::string& name, const Bytes& bytes);
    void Add(const std::string& name, const std::string& text);
    // A file of the engine's run-time data (relative to the data folder), as it stands.
    void AddDataFile(const std::string& name, const std::string& datapath);
    int Count() const { return count; }

private:
    std::string folder;
    int count = 0;
};

using SeedWriter = void (*)(Seeds&);
int RegisterSeeds(SeedWriter writer);

// Writes the input to a file of the given name in this process's own temporary folder and
// returns its full path. The file is replaced by the next input.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name);

// The temporary folder of this process, removed as it ends.
const std::string& TempFolder();

// Reads a whole file (for seeds built from valid files); empty when it cannot be read.
Bytes ReadFile(const std::string& path);

// Marks the target as needing the graphics device: a window with its GL context is made before
// the first input (see ENGINE_FUZZ_NEEDS_GRAPHICS).
int NeedGraphics();

// Runs the call; a Debug::Error it raises is an accepted answer and is swallowed.
void AllowEngineError(const std::function<void()>& call);

// Little-endian bytes built field by field, for seeds of binary formats.
struct Writer {
    Bytes bytes;
    Writer& Raw(const void* data, size_t count);
    Writer& Int(int32_t value) { return Raw(&value, 4); }
    Writer& Float(float value) { return Raw(&value, 4); }
    Writer& Byte(unsigned char value) { return Raw(&value, 1); }
    Writer& Text(const std::string& text) { return Raw(text.c_str(), text.size() + 1); }
};

}  // namespace engine::fuzz

// In a target whose reader needs the graphics device (textures, shaders, fonts, entities).
#define ENGINE_FUZZ_NEEDS_GRAPHICS \
    [[maybe_unused]] static const int fuzzneedsgraphics = ::engine::fuzz::NeedGraphics()

// Defines the seed writer of a target: ENGINE_FUZZ_SEEDS(seeds) { seeds.Add(...); }
#define ENGINE_FUZZ_SEEDS(seeds)                                                        \
    static void WriteFuzzSeeds(::engine::fuzz::Seeds& seeds);                           \
    [[maybe_unused]] static const int fuzzseedsregistered =                             \
        ::engine::fuzz::RegisterSeeds(&WriteFuzzSeeds);                                 \
    static void WriteFuzzSeeds(::engine::fuzz::Seeds& seeds)
