#include "sound/openal/OpenALChannel.h"

#include "math/Vec3.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSound.h"
#include "sound/openal/OpenALSoundDriver.h"

#include <cfloat>

namespace engine {

namespace {

// The library refuses negative or NaN gains, pitches and distances; a script's stray value is
// taken as 0 rather than left as an error pending for an unrelated check to report.
float NotNegative(float value) { return value >= 0 ? value : 0.0f; }

}  // namespace

OpenALChannel::OpenALChannel(SoundDriver* owner) {
    driver = owner;
    alGenSources(1, &name);
    OpenALSoundDriver::CheckError();
    // With the linear model, reference distance 0 and rolloff 1, a positional source fades
    // from full gain at the listener to silence at its range.
    alSourcei(name, AL_REFERENCE_DISTANCE, 0);
    alSourcef(name, AL_ROLLOFF_FACTOR, 1.0f);
}

OpenALChannel::~OpenALChannel() {
    if (name) {
        alDeleteSources(1, &name);
        name = 0;
        OpenALSoundDriver::CheckError();
    }
}

std::string OpenALChannel::GetClassName() { return "OpenALChannel"; }

void OpenALChannel::Free() {
    if (name) {
        alSourceStop(name);
        alSourcei(name, AL_BUFFER, 0);
        OpenALSoundDriver::CheckError();
    }
    Channel::Free();
}

void OpenALChannel::Bind(Source* source) {
    OpenALSoundDriver::CheckError();
    auto* sound = static_cast<OpenALSound*>(source->sound);
    // The library refuses a new buffer on a playing voice; playing again starts from the top.
    alSourceStop(name);
    alSourcei(name, AL_BUFFER, sound ? ALint(sound->buffer) : 0);
    OpenALSoundDriver::CheckError();
    alSourcei(name, AL_LOOPING, source->loop ? AL_TRUE : AL_FALSE);
    Place(source);
    alSourcef(name, AL_GAIN, NotNegative(source->volume));
    alSourcef(name, AL_PITCH, NotNegative(source->pitch));
    alSourcef(name, AL_GAIN, NotNegative(source->volume));
    OpenALSoundDriver::CheckError();
}

void OpenALChannel::Play() { alSourcePlay(name); }

bool OpenALChannel::Playing() {
    ALint state = 0;
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

float OpenALChannel::GetOffset() {
    ALfloat seconds = 0;
    alGetSourcef(name, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void OpenALChannel::SetOffset(float seconds) {
    alSourcef(name, AL_SEC_OFFSET, seconds);
    // An offset past the end is refused and the voice plays on where it was.
    alGetError();
}

void OpenALChannel::SetGain(float gain) { alSourcef(name, AL_GAIN, NotNegative(gain)); }

void OpenALChannel::SetPitch(float pitch) { alSourcef(name, AL_PITCH, NotNegative(pitch)); }

float OpenALChannel::GetPitch() {
    ALfloat pitch = 1;
    alGetSourcef(name, AL_PITCH, &pitch);
    return pitch;
}

void OpenALChannel::Place(Source* source) {
    if (source->range > 0) {
        alSourcef(name, AL_ROLLOFF_FACTOR, 1.0f);
        alSourcef(name, AL_MAX_DISTANCE, source->range);
        alSourcei(name, AL_SOURCE_RELATIVE, AL_FALSE);
        SetPosition(source->position);
    } else {
        // Not positional: the sound stays at the listener. The voice is reused, so the last
        // source's range goes too: moved off the listener, the sound is offset, not cut.
        alSourcef(name, AL_MAX_DISTANCE, FLT_MAX);
        alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(name, AL_POSITION, 0, 0, 0);
    }
}

void OpenALChannel::SetLooping(bool loop) { alSourcei(name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); }

void OpenALChannel::SetPosition(const Vec3& position) {
    const Vec3 p = OpenALSoundDriver::ToLibrary(position);
    alSource3f(name, AL_POSITION, p.x, p.y, p.z);
}

}  // namespace engine
