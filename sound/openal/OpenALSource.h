#pragma once

#include "sound/Source.h"

namespace engine {

// A source of the OpenAL driver; its voice is the channel it borrows.
class OpenALSource : public Source {
public:
    explicit OpenALSource(SoundDriver* driver);
    // Stops, lets go of the sound and reports any OpenAL error left behind.
    ~OpenALSource() override;
};

}  // namespace engine
