// The per-frame sound update: 16 audible looping sources and 48 virtual ones, through
// SoundDriver::Update, and the library alone asking its 16 voices the same question.

#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSoundDriver.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {
namespace {

// Together 64 engine sources; the library benchmark makes voices only for the 16 but checks
// distances for all 64.
constexpr int Audible = 16;
constexpr int Virtual = 48;

// A second of a mono 16-bit tone at 8000 Hz.
std::vector<std::int16_t> Tone() {
    // 8000 samples at 8000 Hz is one second; the sine advances 0.3 radians per sample and peaks at
    // 8000, inside the int16 range.
    std::vector<std::int16_t> samples(8000);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = std::int16_t(8000 * std::sin(n * 0.3));
    return samples;
}

std::string ToneFile() {
    std::string path = "/tmp/engine-sound-bench.wav";
    std::vector<std::int16_t> samples = Tone();
    std::uint32_t bytes = std::uint32_t(samples.size() * 2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 4, 1, file);
    // The RIFF size counts all that follows this field: 36 more header bytes plus the data, here
    // 16036.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 8, 1, file);
    // A 16-byte PCM format chunk: format 1, one channel, 8000 Hz, 16000 bytes per second (8000 ×
    // 2), block align 2, 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    std::fwrite("data", 4, 1, file);
    u32(bytes);
    std::fwrite(samples.data(), bytes, 1, file);
    std::fclose(file);
    return path;
}

void EngineUpdate(benchmark::State& state) {
    OpenALSoundDriver* driver = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(driver);
    Sound* sound = Sound::Load(ToneFile());
    std::vector<Source*> sources;
    for (int n = 0; n < Audible + Virtual; ++n) {
        Source* source = Source::Create();
        source->SetSound(sound);
        source->SetLoopMode(true);
        source->SetRange(100);
        // Sources are spread one unit apart along x, from 0 to 63.
        source->SetPosition(Vec3(float(n), 0, 0));
        source->Play();
        sources.push_back(source);
    }
    // Only the driver's Update is timed; loading and starting the sources happen once before.
    for (auto _ : state) driver->Update();
    // Sources go before their sound, and the driver stops being current before it is released.
    for (Source* source : sources) source->Release();
    sound->Release();
    SoundDriver::SetCurrent(nullptr);
    driver->Release();
}
BENCHMARK(EngineUpdate);

void LibraryUpdate(benchmark::State& state) {
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    std::vector<std::int16_t> samples = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), 8000);
    ALuint voices[Audible];
    alGenSources(Audible, voices);
    for (ALuint voice : voices) {
        alSourcei(voice, AL_BUFFER, ALint(buffer));
        alSourcei(voice, AL_LOOPING, AL_TRUE);
        alSourcePlay(voice);
    }
    // The same work: every voice's state, and every source's distance to the listener point.
    std::vector<float> positions(Audible + Virtual);
    for (size_t n = 0; n < positions.size(); ++n) positions[n] = float(n);
    for (auto _ : state) {
        int playing = 0;
        for (ALuint voice : voices) {
            ALint value = 0;
            alGetSourcei(voice, AL_SOURCE_STATE, &value);
            playing += value == AL_PLAYING;
        }
        float outside = 0;
        // Positions 0 to 63 are all under 100, so outside stays 0, yet the square roots and
        // comparisons still run each iteration.
        for (float x : positions) outside += std::sqrt(x * x) > 100;
        benchmark::DoNotOptimize(playing);
        benchmark::DoNotOptimize(outside);
    }
    // Sources are deleted before the buffer, as OpenAL refuses to delete a buffer still attached
    // to a source, and the context is unset before it is destroyed.
    alDeleteSources(Audible, voices);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(LibraryUpdate);

}  // namespace
}  // namespace engine
