#include "sound/openal/OpenALSound.h"

#include "core/Bank.h"
#include "sound/openal/OpenALSoundDriver.h"

#include <AL/alc.h>

namespace engine {

namespace {

// Buffer names belong to the device of the driver that made them: its context is made current
// for the calls on them, and the one that was current before comes back afterwards.
class DriverContext {
public:
    explicit DriverContext(SoundDriver* driver) : previous(alcGetCurrentContext()) {
        ALCcontext* own = driver ? static_cast<OpenALSoundDriver*>(driver)->context : nullptr;
        if (own && own != previous) switched = alcMakeContextCurrent(own) == ALC_TRUE;
    }
    ~DriverContext() {
        if (switched) alcMakeContextCurrent(previous);
    }
    DriverContext(const DriverContext&) = delete;
    DriverContext& operator=(const DriverContext&) = delete;

private:
    ALCcontext* previous;
    bool switched = false;
};

}  // namespace

OpenALSound::OpenALSound(SoundDriver* driver) : Sound(driver) {
    DriverContext use(driver);
    alGenBuffers(1, &buffer);
}

OpenALSound::~OpenALSound() {
    // A sound that outlived its driver gave its buffer up with the driver's context.
    if (!driver) return;
    DriverContext use(driver);
    OpenALSoundDriver::CheckError();
    DeleteBuffer();
    OpenALSoundDriver::CheckError();
}

void OpenALSound::DeleteBuffer() {
    DriverContext use(driver);
    if (buffer) alDeleteBuffers(1, &buffer);
    buffer = 0;
}

void OpenALSound::Reset() {
    if (buffer) {
        DriverContext use(driver);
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
    DriverContext use(driver);
    alBufferData(buffer, alformat, data->GetData(), data->GetSize(), frequency);
    OpenALSoundDriver::CheckError();
    return true;
}

}  // namespace engine
