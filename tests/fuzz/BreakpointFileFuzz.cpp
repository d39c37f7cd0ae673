// The breakpoints file the program reads at start: every input is loaded as one. It must be
// read or refused, never crash or hang; each key it stores is one line of the file.
#include "FuzzSupport.h"

#include "scripting/Breakpoints.h"

#include <string>

using namespace engine;

ENGINE_FUZZ_SEEDS(seeds) {
    seeds.Add("two-files.txt",
              std::string("scripts\\main.lua\n3,7,12\nscripts\\door.lua\r\n1\r\n"));
    seeds.Add("odd-numbers.txt",
              std::string("a.lua\n-1,,x,2147483647,99999999999\nno-lines.lua\n"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput(data, size, "breakpoints.txt");
    Breakpoints breakpoints;
    if (!breakpoints.Load(path)) __builtin_trap();
    for (const auto& [line, keys] : breakpoints.Lines()) {
        if (keys.empty()) __builtin_trap();
        for (const auto& [key, unused] : keys) {
            if (key.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
