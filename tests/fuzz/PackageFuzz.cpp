// The zip package reader without a password: every input is mounted as a package, each entry is
// read whole, and the package is unmounted.
#include "ZipFuzz.h"

using namespace engine;

ENGINE_FUZZ_SEEDS(seeds) { fuzz::AddZipSeeds(seeds, nullptr); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadPackage(data, size, "");
    return 0;
}
