#pragma once

#include "sound/Sound.h"

#include <AL/al.h>

namespace engine {

// A sound with one AL buffer.
class OpenALSound : public Sound {
public:
    explicit OpenALSound(SoundDriver* driver);
    ~OpenALSound() override;

    // Swaps the buffer for a fresh empty one, then lets go of the samples.
    void Reset() override;
    // Gives the buffer up for good: the driver's context is about to go.
    void DeleteBuffer();

    ALuint buffer = 0;

protected:
    bool Upload() override;
};

}  // namespace engine
