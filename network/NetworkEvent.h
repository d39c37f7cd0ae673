#pragma once

#include <cstddef>

namespace engine {

class Peer;

// What one service call of a host saw, as a back end reports it to its client or server.
struct NetworkEvent {
    enum Type { None, Connect, Disconnect, Receive, Other };

    Type type = None;
    // The library's record of the remote end.
    void* link = nullptr;
    // The engine peer attached to that record, or NULL.
    Peer* peer = nullptr;
    // A received packet: its bytes stay valid until the host discards the event.
    void* packet = nullptr;
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
};

}  // namespace engine
