// Any bytes a peer can send as one packet.
#include "network/Message.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delete engine::Message::Read(data, size);
    return 0;
}
