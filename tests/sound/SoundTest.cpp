/*
 * Covers sound assets on the fixture's OpenAL driver: cached loading and its log lines, buffer
 * formats, refusing malformed WAV files, CreateNew, copies, reloading while playing and
 * fire-and-forget playback. Test files are WaveFixture tones saved into the fixture's folder, and
 * buffer contents are checked with direct OpenAL queries on each sound's buffer.
 */
#include "SoundTestSupport.h"

#include "core/Bank.h"
#include "core/FileSystem.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSound.h"

#include <AL/al.h>

using namespace engine;
using namespace engine::test;

namespace {

class SoundAsset : public SoundTest {};

TEST_F(SoundAsset, LoadsOnceAndSaysSo) {
    std::string path = FileSystem::RealPath(ToneFile("tone.wav", 0.5));
    PrintCapture lines;
    Sound* sound = Sound::Load(path);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"Loading sound \"" + path + "...\""});
    EXPECT_EQ(sound->GetClassName(), "Sound");
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.5f);
    EXPECT_EQ(sound->format, Sound::Mono16);
    EXPECT_EQ(sound->frequency, 8000);
    EXPECT_EQ(sound->driver, driver);

    // A hit in the cache, by any case of the path, prints nothing.
    Sound* again = Sound::Load(folder.File("TONE.WAV"));
    // The second load returns the cached sound and takes one more reference instead of loading
    // again.
    EXPECT_EQ(again, sound);
    EXPECT_EQ(sound->GetRefCount(), 2);
    EXPECT_EQ(lines.Lines().size(), 1u);

    ALint size = 0;
    alGetBufferi(static_cast<OpenALSound*>(sound)->buffer, AL_SIZE, &size);
    // 0.5 seconds at 8000 Hz, mono, 2 bytes per sample: 0.5 × 8000 × 2 = 8000 bytes.
    EXPECT_EQ(size, 8000);

    again->Release();
    sound->Release();
    // Deletion is printed only once the last reference is released, and the cache entry goes with
    // it.
    EXPECT_EQ(lines.Lines().back(), "Deleting sound \"" + path + "\"");
    EXPECT_EQ(driver->FindAsset(path), nullptr);
}

TEST_F(SoundAsset, TheBufferHoldsTheFileChannelsAndBits) {
    const struct { int channels, bits; } cases[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.channels) + "x" + std::to_string(c.bits) + ".wav";
        Sound* sound = Sound::Load(Save(name, WaveFixture::Tone(c.channels, 8000, c.bits, 800)));
        ASSERT_NE(sound, nullptr) << name;
        ALint channels = 0, bits = 0;
        alGetBufferi(static_cast<OpenALSound*>(sound)->buffer, AL_CHANNELS, &channels);
        alGetBufferi(static_cast<OpenALSound*>(sound)->buffer, AL_BITS, &bits);
        EXPECT_EQ(channels, c.channels) << name;
        EXPECT_EQ(bits, c.bits) << name;
        sound->Release();
    }
}

TEST_F(SoundAsset, EveryBrokenFileIsRefusedWithItsLine) {
    // Among these: unsupported bit and channel counts, a missing data chunk, a zero rate, chunk
    // sizes near the 32-bit limit, data before the format chunk, and a bare "RIFF".
    const std::vector<std::string> broken{
        WaveFixture::Tone(1, 8000, 24, 10),
        WaveFixture::Tone(3, 8000, 16, 10),
        WaveFixture().Header().Format(1, 8000, 8).Text(),
        WaveFixture().Header().Format(1, 0, 16).Data(100).Text(),
        WaveFixture().Header().Format(1, 8000, 8).Chunk("junk", 0xfffffff8, 0).Data(10).Text(),
        WaveFixture().Header().Format(1, 8000, 8, 0xfffffff0).Data(100).Text(),
        WaveFixture().Header().Data(100).Format(1, 8000, 8).Text(),
        "RIFF",
    };
    for (size_t n = 0; n < broken.size(); ++n) {
        std::string path = FileSystem::RealPath(Save("broken" + std::to_string(n) + ".wav", broken[n]));
        PrintCapture lines;
        // A broken file is refused with a printed error, not an engine error, and nothing stays
        // cached.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Sound::Load(path), nullptr); }), "") << n;
        EXPECT_TRUE(lines.Contains("Error: Failed to load sound \"" + path + "\"")) << n;
        EXPECT_EQ(driver->FindAsset(path), nullptr) << n;
    }
    // The failure is said first; the sound that was made for the file goes after it.
    PrintCapture lines;
    const std::string missing = FileSystem::RealPath(folder.File("missing.wav"));
    EXPECT_EQ(Sound::Load(folder.File("missing.wav")), nullptr);
    EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Loading sound \"" + missing + "...\"",
                                                       "Error: Failed to load sound \"" + missing + "\"",
                                                       "Deleting sound \"\""}));
}

TEST_F(SoundAsset, CreateNewKeepsTheEmptySound) {
    std::string path = Save("empty.wav", "RIFF");
    // A bare "RIFF" fails to load, as in the list above, yet CreateNew keeps a sound without
    // samples and caches it.
    Sound* sound = Sound::Load(path, Asset::CreateNew);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->data, nullptr);
    EXPECT_EQ(Sound::Load(path), sound);
    sound->Release();
    // Two releases, one for each reference taken by the two loads.
    sound->Release();
}

TEST_F(SoundAsset, CopyHasTheSamplesOnly) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.1));
    // The copy has its own sample bytes of equal size, but no path, length or format.
    Sound* copy = static_cast<Sound*>(sound->Copy());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->data, nullptr);
    EXPECT_NE(copy->data, sound->data);
    EXPECT_EQ(copy->data->GetSize(), sound->data->GetSize());
    EXPECT_EQ(copy->GetPath(), "");
    EXPECT_EQ(copy->GetLength(), 0);
    EXPECT_EQ(copy->format, 0);
    copy->Release();
    sound->Release();
}

TEST_F(SoundAsset, ReloadWhilePlayingSwapsTheSamples) {
    std::string path = ToneFile("tone.wav", 2);
    Sound* sound = Sound::Load(path);
    Source* source = Source::Create();
    source->SetSound(sound);
    source->SetLoopMode(true);
    source->Play();
    ASSERT_NE(source->channel, nullptr);

    // The playing buffer is replaced by a fresh one without an OpenAL error.
    Save("tone.wav", WaveFixture::Tone(2, 8000, 16, 400));
    EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(sound->Reload(0)); }), "");
    ALint size = 0;
    alGetBufferi(static_cast<OpenALSound*>(sound)->buffer, AL_SIZE, &size);
    // 400 frames × 2 channels × 2 bytes = 1600 bytes in the new buffer.
    EXPECT_EQ(size, 1600);
    EXPECT_EQ(sound->format, Sound::Stereo16);
    // The source picks the new samples up at the next update.
    EXPECT_EQ(source->channel, nullptr);
    driver->Update();
    EXPECT_NE(source->channel, nullptr);
    EXPECT_EQ(source->GetState(), Source::Playing);

    source->Release();
    sound->Release();
}

TEST_F(SoundAsset, PlayMakesASourceThatTheDriverKeeps) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.05));
    // Play makes a source itself; the test never releases it, and it stays listed after it stops.
    sound->Play();
    ASSERT_EQ(driver->sources.size(), 1u);
    Source* source = driver->sources.front();
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_EQ(source->sound, sound);
    EXPECT_TRUE(UpdateUntil([&] { return source->GetState() == Source::Stopped; }));
    EXPECT_EQ(driver->sources.size(), 1u);
    // Once the 0.05-second tone has ended, its channel is back in the pool.
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    sound->Release();
}

}  // namespace
