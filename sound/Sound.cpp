/*
 * Loads WAV samples through the current driver's asset loading, rereads them from the path on
 * Reload and hands them to the back end through Upload. Load supplies the driver with a way to
 * create a sound and to announce the real path. Play starts a new source that the sound does not
 * keep.
 */
#include "sound/Sound.h"

#include "core/Bank.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/System.h"
#include "sound/SoundDriver.h"
#include "sound/Source.h"
#include "sound/WaveFile.h"

namespace engine {

Sound* Sound::Load(const std::string& path, int flags) {
    SoundDriver* driver = SoundDriver::GetCurrent();
    if (!driver) return nullptr;
    Driver::AssetKind kind;
    kind.name = "sound";
    kind.create = [driver] { return driver->CreateSound(); };
    kind.announce = [](const std::string& real) { System::Print("Loading sound \"" + real + "...\""); };
    return static_cast<Sound*>(driver->LoadAsset(path, flags, kind));
}

Sound::Sound(SoundDriver* owningdriver) : driver(owningdriver) {}

Sound::~Sound() {
    if (data) data->Release();
    data = nullptr;
    System::Print("Deleting sound \"" + path + "\"");
}

std::string Sound::GetClassName() { return "Sound"; }

bool Sound::Reload(int) {
    // Voices still playing the old samples let go of them first.
    if (driver) driver->DetachSound(this);
    // Let go of the old samples first, so a failed open or read leaves the sound with none rather
    // than stale ones.
    Reset();
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return false;
    WaveFile wave;
    bool read = wave.Read(stream);
    stream->Release();
    if (!read) return false;
    data = wave.TakeData();
    length = wave.length;
    channels = wave.channels;
    format = wave.format;
    frequency = wave.frequency;
    bits = wave.bits;
    if (Upload()) return true;
    // Samples the back end refused are dropped as well.
    Reset();
    return false;
}

void Sound::Reset() {
    if (data) data->Release();
    data = nullptr;
}

Asset* Sound::Copy() {
    Sound* copy = driver ? driver->CreateSound() : nullptr;
    // Only the bank is copied; length, channels, format, frequency and bits stay zero.
    if (copy && data) copy->data = data->Copy();
    return copy;
}

float Sound::GetLength() { return length; }

void Sound::Play() {
    if (!driver) return;
    Source* source = driver->CreateSource();
    source->SetSound(this);
    source->Play();
}

}  // namespace engine
