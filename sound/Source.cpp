#include "sound/Source.h"

#include "core/ObjectHold.h"
#include "core/System.h"
#include "sound/Channel.h"
#include "sound/Sound.h"
#include "sound/SoundDriver.h"

namespace engine {

Source* Source::Create() {
    SoundDriver* driver = SoundDriver::GetCurrent();
    return driver ? driver->CreateSource() : nullptr;
}

Source::Source(SoundDriver* owningdriver) : driver(owningdriver) {
    if (driver) place = driver->sources.insert(driver->sources.end(), this);
}

Source::~Source() {
    if (driver) driver->RemoveSource(place);
    if (channel) {
        channel->Free();
        channel = nullptr;
    }
    ReleaseAsOwner(sound);
    sound = nullptr;
}

std::string Source::GetClassName() { return "Source"; }

void Source::SetTime(float seconds) {
    if (channel) channel->SetOffset(seconds);
}

float Source::GetTime() {
    if (state == Playing) return channel ? channel->GetOffset() : 0;
    if (state == Paused) return savedtime;
    return 0;
}

void Source::Start() {
    channel->Bind(this);
    channel->Play();
}

void Source::Play() {
    if (!sound || !driver) return;
    state = Playing;
    savedtime = GetTime();
    // A driver lends channels only while current: its context is the one the library talks to.
    if (driver->OutOfRange(this) || !driver->IsCurrent()) return;
    if (!channel) channel = driver->AcquireChannel();
    if (channel) Start();
}

void Source::Cue() {
    if (!sound) return;
    state = Playing;
    savedtime = GetTime();
    // A voice whose sound ran out since the last update would have the update stop the
    // source, and the cue would be lost: let go of it so that the update starts it again.
    if (channel && !channel->Playing()) {
        channel->Free();
        channel = nullptr;
    }
}

void Source::Pause() {
    savedtime = GetTime();
    state = Paused;
    if (channel) {
        channel->Free();
        channel = nullptr;
    }
}

void Source::Resume() {
    if (!sound || !driver || state != Paused) return;
    state = Playing;
    if (driver->OutOfRange(this) || !driver->IsCurrent()) return;
    if (!channel) channel = driver->AcquireChannel();
    if (!channel) return;
    Start();
    channel->SetOffset(savedtime);
}

void Source::Stop() {
    state = Stopped;
    if (channel) {
        channel->Free();
        channel = nullptr;
    }
    savedtime = 0;
}

void Source::NoOp(int) {}

void Source::SetAngles(float a, float b) { angles = Vec2(a, b); }

void Source::SetSound(Sound* newsound) {
    // The samples live on the device that loaded them; another device's voices cannot play them.
    if (newsound && newsound->driver != driver) {
        System::Print("Error: Sound \"" + newsound->path + "\" belongs to another sound device.");
        return;
    }
    // The sound it already has goes on playing: only other samples start over.
    if (newsound == sound) return;
    // The voice lets go of the old samples before they can die; a playing source goes virtual
    // and the next update starts the new sound.
    if (channel) {
        channel->Free();
        channel = nullptr;
    }
    HoldAsOwner(newsound);
    ReleaseAsOwner(sound);
    sound = newsound;
}

int Source::GetState() { return state; }

void Source::SetVolume(float value) {
    volume = value;
    if (channel) channel->SetGain(value);
}

void Source::SetPitch(float value) {
    pitch = value;
    if (channel) channel->SetPitch(value);
}

void Source::SetVelocity(float) {}

void Source::SetRange(float value) {
    range = value;
    // A range given or taken away while the voice plays makes it positional or not at once, as
    // binding the voice afresh would; the fade distance alone would leave it where it was.
    if (channel) channel->Place(this);
}

void Source::SetLoopMode(bool value) {
    loop = value;
    if (channel) channel->SetLooping(value);
}

void Source::SetPosition(const Vec3& value) {
    position = value;
    if (channel) channel->SetPosition(value);
}

float Source::GetPitch() {
    if (channel) pitch = channel->GetPitch();
    return pitch;
}

}  // namespace engine
