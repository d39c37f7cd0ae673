// The zip package reader with a password: archives whose entries are encrypted with "secret",
// mounted with that password, each entry read whole.
#include "ZipFuzz.h"

using namespace engine;

ENGINE_FUZZ_SEEDS(seeds) { fuzz::AddZipSeeds(seeds, "secret"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadPackage(data, size, "secret");
    return 0;
}
