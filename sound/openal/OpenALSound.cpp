#include "sound/openal/OpenALSound.h"

#include "core/Bank.h"
#include "sound/openal/OpenALSoundDriver.h"

namespace engine {

OpenALSound::OpenALSound(SoundDriver* driver) : Sound(driver) { alGenBuffers(1, &buffer); }

OpenALSound::~OpenALSound() {
    // A sound that outlived its driver gave its buffer up with the driver's context.
    if (!driver) return;
    OpenALSoundDriver::CheckError();
    DeleteBuffer();
    OpenALSoundDriver::CheckError();
}

void OpenALSound::DeleteBuffer() {
    if (buffer) alDeleteBuffers(1, &buffer);
    buffer = 0;
}

void OpenALSound::Reset() {
    if (buffer) {
        alDeleteBuffers(1, &buffer);
        alGenBuffers(1, &buffer);
    }
    Sound::Reset();
}

bool OpenALSound::Upload() {
    ALenum alformat = 0;
    switch (format) {
        case Mono8: alformat = AL_FORMAT_MONO8; break;
        case Stereo8: alformat = AL_FORMAT_STEREO8; break;
        case Mono16: alformat = AL_FORMAT_MONO16; break;
        case Stereo16: alformat = AL_FORMAT_STEREO16; break;
        default: return false;
    }
    if (!buffer) return false;
    alBufferData(buffer, alformat, data->GetData(), data->GetSize(), frequency);
    OpenALSoundDriver::CheckError();
    return true;
}

}  // namespace engine
