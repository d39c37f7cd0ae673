// Feeds arbitrary bytes to the WAV reader: it must refuse or read them, never crash, hang,
// allocate beyond the input or raise an engine error.
#include "core/Bank.h"
#include "core/BankStream.h"
#include "sound/WaveFile.h"

#include <climits>
#include <cstdint>
#include <cstring>

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > INT_MAX) return 0;
    Bank* bank = Bank::Create(int(size));
    if (size > 0) std::memcpy(bank->GetData(), data, size);
    BankStream* stream = BankStream::Create(bank, true);
    WaveFile wave;
    if (wave.Read(stream)) {
        // What was read fits in the input, in whole frames of a known format.
        int frame = wave.channels * wave.bits / 8;
        if (wave.format < 1 || wave.format > 4 || wave.frequency <= 0) __builtin_trap();
        if (wave.data->GetSize() > int(size) || wave.data->GetSize() % frame != 0) __builtin_trap();
    }
    stream->Release();
    return 0;
}
