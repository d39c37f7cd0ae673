#include "sound/openal/OpenALSoundDriver.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "sound/openal/OpenALChannel.h"
#include "sound/openal/OpenALListener.h"
#include "sound/openal/OpenALSound.h"
#include "sound/openal/OpenALSource.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <vector>

namespace engine {

OpenALSoundDriver* OpenALSoundDriver::Create() { return new OpenALSoundDriver; }

OpenALSoundDriver::OpenALSoundDriver() {
    name = "OpenAL";
    // No AL error can be asked for before a context is current: the device steps check
    // their handles only.
    device = alcOpenDevice(nullptr);
    if (!device) Debug::Error("Failed to initialize sound device.");
    context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        device = nullptr;
        Debug::Error("Failed to initialize sound context.");
    }
    // Set up under the new context, then give the current driver its context back: a driver
    // is made current only through SetCurrent, and the current one's names live in its own.
    ALCcontext* previous = alcGetCurrentContext();
    alcMakeContextCurrent(context);
    CheckError();
    alDistanceModel(AL_LINEAR_DISTANCE);
    CheckError();
    alcMakeContextCurrent(previous);
}

OpenALSoundDriver::~OpenALSoundDriver() {
    ALCcontext* previous = alcGetCurrentContext();
    if (context) alcMakeContextCurrent(context);
    DeleteSourcesAndChannels();
    // The cached sounds die with the driver; sounds others still hold give their buffers up now.
    std::vector<Asset*> assets(Asset::GetList().begin(), Asset::GetList().end());
    for (Asset* asset : assets) {
        auto* sound = dynamic_cast<OpenALSound*>(asset);
        if (!sound || sound->driver != this) continue;
        if (FindAsset(sound->path) == sound) {
            delete sound;
        } else {
            sound->DeleteBuffer();
            sound->driver = nullptr;
        }
    }
    alcMakeContextCurrent(previous != context ? previous : nullptr);
    if (context) alcDestroyContext(context);
    context = nullptr;
    if (device) alcCloseDevice(device);
    device = nullptr;
}

std::string OpenALSoundDriver::GetClassName() { return "OpenALSoundDriver"; }

void OpenALSoundDriver::Deactivate() {
    alcMakeContextCurrent(context);
    SoundDriver::Deactivate();
}

void OpenALSoundDriver::Activate() {
    alcMakeContextCurrent(context);
    SoundDriver::Activate();
}

Listener* OpenALSoundDriver::CreateListener() { return new OpenALListener; }

int OpenALSoundDriver::GetMaxChannels() {
    // A device set up to mix fewer voices refuses the rest with an error, which would end the
    // process at the first play; the pool is then as large as the device allows.
    ALCint mono = 0, stereo = 0;
    if (device) {
        alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    }
    const int voices = mono + stereo;
    return voices > 0 && voices < 16 ? voices : 16;
}

Channel* OpenALSoundDriver::CreateChannel() { return new OpenALChannel(this); }

Sound* OpenALSoundDriver::CreateSound() { return new OpenALSound(this); }

Source* OpenALSoundDriver::CreateSource() { return new OpenALSource(this); }

void OpenALSoundDriver::CheckError() {
    switch (alGetError()) {
        case AL_NO_ERROR:
            return;
        case AL_INVALID_NAME:
            Debug::Error("OpenAL: AL_INVALID_NAME");
        case AL_INVALID_ENUM:
            Debug::Error("OpenAL: AL_INVALID_ENUM");
        case AL_INVALID_VALUE:
            Debug::Error("OpenAL: AL_INVALID_VALUE");
        case AL_INVALID_OPERATION:
            Debug::Error("OpenAL: AL_INVALID_OPERATION");
        case AL_OUT_OF_MEMORY:
            Debug::Error("OpenAL: AL_OUT_OF_MEMORY");
        default:
            Debug::Error("OpenAL: Unknown error");
    }
}

float OpenALSoundDriver::Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

Vec3 OpenALSoundDriver::ToLibrary(const Vec3& v) {
    return Vec3(Finite(v.x), Finite(v.y), -Finite(v.z));
}

}  // namespace engine
