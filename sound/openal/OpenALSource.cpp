#include "sound/openal/OpenALSource.h"

#include "sound/openal/OpenALSoundDriver.h"

namespace engine {

OpenALSource::OpenALSource(SoundDriver* driver) : Source(driver) {}

OpenALSource::~OpenALSource() {
    Stop();
    SetSound(nullptr);
    // A driver that is not current lent the source no voice, so it made no call to check; the
    // context current then is another driver's, or none, where asking is itself an error.
    if (!driver || driver->IsCurrent()) OpenALSoundDriver::CheckError();
}

}  // namespace engine
