#pragma once

#include "network/NetworkEvent.h"

struct _ENetHost;

namespace engine {

// The library calls that clients and servers share.
class ENetService {
public:
    // One service call of the host; a failed call counts as no event.
    static NetworkEvent Service(_ENetHost* host, int timeout);
    static void Discard(NetworkEvent& event);
    static unsigned PacketFlags(bool reliable, bool unsequenced);
};

}  // namespace engine
