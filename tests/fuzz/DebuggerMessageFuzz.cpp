// Any payload a debugger can send with a breakpoint message.
#include "core/Bank.h"
#include "scripting/Breakpoints.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 20)) return 0;
    engine::Bank* payload = engine::Bank::Create(static_cast<int>(size));
    payload->Poke(0, data, static_cast<int>(size));
    engine::Breakpoints breakpoints;
    breakpoints.Apply(engine::Breakpoints::ReadEdits(payload));
    payload->Release();
    return 0;
}
