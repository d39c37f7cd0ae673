#include "sound/openal/OpenALSource.h"

#include "sound/openal/OpenALSoundDriver.h"

namespace engine {

OpenALSource::OpenALSource(SoundDriver* driver) : Source(driver) {}

OpenALSource::~OpenALSource() {
    Stop();
    SetSound(nullptr);
    OpenALSoundDriver::CheckError();
}

}  // namespace engine
