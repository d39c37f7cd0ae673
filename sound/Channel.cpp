#include "sound/Channel.h"

#include "sound/SoundDriver.h"

namespace engine {

void Channel::Free() {
    // Freeing a free channel must not count it twice.
    if (free) return;
    free = 1;
    if (driver) --driver->usedchannels;
}

}  // namespace engine
