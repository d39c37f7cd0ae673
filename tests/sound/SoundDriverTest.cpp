/*
 * Exercises the OpenAL sound driver end to end: keeping or switching the current driver and its
 * context, releasing a driver while its sources, sounds and emitting entities still live, channel
 * accounting, sounds tied to the device that loaded them, a device capped at four voices, the
 * mapping of library error codes, and failing with no device. Tests that release the fixture's
 * driver create a new one in its place before they end. The second fixture runs seeded random
 * operation sequences against a plain model of source states and channel ownership, and checks the
 * real driver after every step.
 */
#include "SoundTestSupport.h"

#include "core/FileSystem.h"
#include "scene/Pivot.h"
#include "sound/Channel.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALChannel.h"
#include "sound/openal/OpenALSound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

using namespace engine;
using namespace engine::test;

namespace {

// Adds nothing to the shared fixture; it only groups these tests under their own name.
class SoundDriverTest : public SoundTest {};

TEST_F(SoundDriverTest, SettingTheCurrentDriverAgainChangesNothing) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Source* source = Source::Create();
    source->SetSound(sound);
    source->Play();
    source->SetTime(1);
    // Not deactivated: the source plays on where it was rather than from the beginning.
    SoundDriver::SetCurrent(driver);
    EXPECT_NE(source->channel, nullptr);
    EXPECT_GE(source->GetTime(), 1);
    EXPECT_EQ(driver->GetMaxChannels(), 16);
    EXPECT_EQ(driver->GetName(), "OpenAL");
    source->Release();
    sound->Release();
}

TEST_F(SoundDriverTest, SwitchingDriversSwitchesContexts) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Source* first = Source::Create();
    first->SetSound(sound);
    // Looping keeps the two-second tone playing, so its state can still be checked after the
    // switches below.
    first->SetLoopMode(true);
    first->Play();

    // A second driver takes the channels away from the first one's sources, which keep
    // playing virtually.
    OpenALSoundDriver* other = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(other);
    EXPECT_EQ(first->channel, nullptr);
    EXPECT_EQ(first->GetState(), Source::Playing);
    // With another driver current, the first one lends no channel to anyone.
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    EXPECT_EQ(alcGetCurrentContext(), other->context);
    Sound* othersound = Sound::Load(ToneFile("other.wav", 2));
    EXPECT_NE(othersound, sound);
    Source* second = Source::Create();
    // A new source belongs to whichever driver is current when it is created.
    EXPECT_EQ(second->driver, other);
    second->SetSound(othersound);
    second->Play();
    EXPECT_NE(second->channel, nullptr);

    // Back again: the first context is current before any of its names is used.
    EXPECT_EQ(ErrorOf([&] { SoundDriver::SetCurrent(driver); }), "");
    EXPECT_EQ(alcGetCurrentContext(), driver->context);
    EXPECT_NE(first->channel, nullptr);
    EXPECT_EQ(second->channel, nullptr);
    EXPECT_EQ(second->GetState(), Source::Playing);

    // The other driver goes with everything it made while this one stays current.
    EXPECT_EQ(ErrorOf([&] { other->Release(); }), "");
    EXPECT_EQ(alcGetCurrentContext(), driver->context);
    EXPECT_EQ(ErrorOf([&] { driver->Update(); }), "");
    EXPECT_NE(first->channel, nullptr);
    // Only objects of the fixture's driver are released here; the other driver's were taken by its
    // own release.
    first->Release();
    sound->Release();
}

TEST_F(SoundDriverTest, MakingADriverLeavesTheCurrentOnePlaying) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Source* source = Source::Create();
    source->SetSound(sound);
    source->SetLoopMode(true);
    source->Play();

    // Made, used and released without ever being current: the current driver keeps its
    // context, so its own names stay valid.
    OpenALSoundDriver* other = nullptr;
    // Created but never made current, so the old context must stay current.
    EXPECT_EQ(ErrorOf([&] { other = OpenALSoundDriver::Create(); }), "");
    EXPECT_EQ(alcGetCurrentContext(), driver->context);
    EXPECT_EQ(ErrorOf([&] {
                  driver->Update();
                  source->SetVolume(0.5f);
                  source->Stop();
                  source->Play();
              }),
              "");
    EXPECT_NE(source->channel, nullptr);
    EXPECT_EQ(ErrorOf([&] { other->Release(); }), "");
    EXPECT_EQ(alcGetCurrentContext(), driver->context);
    EXPECT_EQ(ErrorOf([&] { driver->Update(); }), "");
    EXPECT_EQ(source->GetState(), Source::Playing);

    // With none current, the driver made on demand is current in the library too.
    SoundDriver::SetCurrent(nullptr);
    SoundDriver* made = SoundDriver::GetCurrent();
    EXPECT_EQ(alcGetCurrentContext(), static_cast<OpenALSoundDriver*>(made)->context);
    EXPECT_EQ(ErrorOf([&] { made->Update(); }), "");
    // Every driver release in these tests happens while that driver is not current, so the made
    // one is cleared first.
    SoundDriver::SetCurrent(nullptr);
    made->Release();
    // Puts the fixture's driver back for the rest of the test and for teardown.
    SoundDriver::SetCurrent(driver);
    source->Release();
    sound->Release();
}

TEST_F(SoundDriverTest, ADriverGoesWithEverythingItMadeWithoutAnError) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Sound* unmanaged = Sound::Load(ToneFile("loose.wav", 1), Asset::Unmanaged);
    Pivot* entity = Pivot::Create();
    // A looping emitted source with range 50 takes one channel next to the twenty below.
    entity->EmitSound(sound, 50, 1, 1, true);
    for (int n = 0; n < 20; ++n) {
        Source* source = Source::Create();
        source->SetSound(n % 2 ? sound : unmanaged);
        // None of these sources is released by the test; the driver's release has to take all of
        // them.
        source->Play();
    }
    EXPECT_EQ(driver->CountUsedChannels(), 16);
    SoundDriver::SetCurrent(nullptr);
    // The capture starts before the release, so it catches the "Deleting sound" line printed while
    // the driver goes.
    PrintCapture lines;
    EXPECT_EQ(ErrorOf([&] { driver->Release(); }), "");
    // Replaces the released driver so that teardown still finds one.
    driver = OpenALSoundDriver::Create();
    // The cached sound went with its driver; the entity no longer lists a dead source.
    EXPECT_TRUE(lines.Contains("Deleting sound \"" + FileSystem::RealPath(folder.File("tone.wav")) + "\""));
    EXPECT_TRUE(entity->soundsources.empty());
    // A sound held elsewhere outlives its driver and dies quietly.
    EXPECT_EQ(unmanaged->driver, nullptr);
    // Read again, it has no buffer left to fill: the reload fails and keeps no samples.
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(unmanaged->Reload(0)); }), "");
    EXPECT_EQ(unmanaged->data, nullptr);
    EXPECT_EQ(ErrorOf([&] { unmanaged->Release(); }), "");
    entity->Release();
}

// Gone with the current driver, its context leaves none current; the sources another driver
// still has go quietly all the same, whichever way they are let go of.
TEST_F(SoundDriverTest, AnotherDriversSourcesGoQuietlyOnceTheCurrentOneIsGone) {
    // Each case builds a playing object on the other driver and then lets it go in its own way
    // after the fixture's driver has been released.
    struct Case {
        const char* what;
        std::function<void(Sound*)> make;
        std::function<void()> release;
    };
    // Captured by reference, so each release lambda reaches the object that its make lambda
    // created.
    Source* source = nullptr;
    Pivot* entity = nullptr;
    const Case cases[] = {
        {"a source",
         [&](Sound* sound) {
             source = Source::Create();
             source->SetSound(sound);
             source->Play();
         },
         [&] { source->Release(); }},
        {"an entity's emitted source",
         [&](Sound* sound) {
             entity = Pivot::Create();
             entity->EmitSound(sound, 0, 1, 1, true);
         },
         [&] { entity->Release(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenALSoundDriver* other = OpenALSoundDriver::Create();
        // Made current first, so the source that make creates belongs to the other driver.
        SoundDriver::SetCurrent(other);
        Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
        c.make(sound);
        // The test lets go of its own reference at once; from here on only c.release lets go of
        // what make built.
        sound->Release();
        SoundDriver::SetCurrent(driver);
        SoundDriver::SetCurrent(nullptr);
        driver->Release();
        driver = OpenALSoundDriver::Create();
        // Sources of a driver that was never released must still go without any error, with no
        // context of theirs current.
        EXPECT_EQ(ErrorOf(c.release), "");
        EXPECT_EQ(ErrorOf([&] { other->Release(); }), "");
        SoundDriver::SetCurrent(driver);
    }
}

TEST_F(SoundDriverTest, UsedChannelsReturnToZeroHoweverTheyAreFreed) {
    // A 0.05-second tone ends on its own after a few updates, which frees the channels of sources
    // 0 and 1.
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.05));
    Sound* longer = Sound::Load(ToneFile("long.wav", 2));
    std::vector<Source*> sources;
    for (int n = 0; n < 6; ++n) {
        sources.push_back(Source::Create());
        sources.back()->SetSound(n < 2 ? sound : longer);
        sources.back()->Play();
    }
    // Sources 2 to 5 give their channels back by pausing, stopping, moving out of range (range 1
    // at x = 5) and being released.
    sources[2]->Pause();
    sources[3]->Stop();
    sources[4]->SetRange(1);
    sources[4]->SetPosition(Vec3(5, 0, 0));
    sources[5]->Release();
    EXPECT_TRUE(UpdateUntil([&] { return driver->CountUsedChannels() == 0; }));
    for (int n = 0; n < 5; ++n) sources[n]->Release();
    sound->Release();
    longer->Release();
}

TEST_F(SoundDriverTest, ASoundPlaysOnlyOnTheDeviceThatLoadedIt) {
    // Two sounds here, one on the other device: the second one's buffer has no namesake there.
    Sound* first = Sound::Load(ToneFile("first.wav", 2));
    // Loaded while the fixture's driver is current, so its buffer belongs to that device.
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    OpenALSoundDriver* other = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(other);
    // Loaded while the other driver is current, so this sound belongs to the other device.
    Sound* own = Sound::Load(ToneFile("own.wav", 2));

    // A source of the other device refuses the first one's sound, says so and keeps its own.
    Source* source = Source::Create();
    source->SetSound(own);
    PrintCapture lines;
    // The refusal is a printed error, not an engine error, so ErrorOf finds nothing.
    EXPECT_EQ(ErrorOf([&] { source->SetSound(sound); }), "");
    EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Error: Sound \"" + sound->path +
                                                       "\" belongs to another sound device."}));
    EXPECT_EQ(source->sound, own);
    EXPECT_EQ(ErrorOf([&] { source->Play(); }), "");
    EXPECT_NE(source->channel, nullptr);

    // Nor can an entity emit it while the other device is current.
    Pivot* entity = Pivot::Create();
    EXPECT_EQ(ErrorOf([&] { entity->EmitSound(sound, 0, 1, 1, true); }), "");
    EXPECT_EQ(other->CountUsedChannels(), 1);

    // Played through its own device while that is not current, the sound waits virtually and
    // is heard once its device is current again.
    EXPECT_EQ(ErrorOf([&] { sound->Play(); }), "");
    // The fixture's driver had no sources before, so the one Play created is the only one listed.
    ASSERT_EQ(driver->sources.size(), 1u);
    Source* waiting = driver->sources.front();
    EXPECT_EQ(waiting->GetState(), Source::Playing);
    EXPECT_EQ(waiting->channel, nullptr);
    // Making the sound's own driver current is enough to give the waiting source a channel.
    EXPECT_EQ(ErrorOf([&] { SoundDriver::SetCurrent(driver); }), "");
    EXPECT_NE(waiting->channel, nullptr);

    // The other device's sound goes from its own device, whichever is current.
    entity->Release();
    source->Release();
    // Released while the fixture's driver is current, so the other device's buffer must be deleted
    // in its own context.
    EXPECT_EQ(ErrorOf([&] { own->Release(); }), "");
    // Deleting the other device's sound must leave both buffers of this device in place.
    EXPECT_TRUE(alIsBuffer(static_cast<OpenALSound*>(first)->buffer));
    EXPECT_TRUE(alIsBuffer(static_cast<OpenALSound*>(sound)->buffer));
    other->Release();
    sound->Release();
    first->Release();
}

TEST_F(SoundDriverTest, APoolNoLargerThanTheDeviceGives) {
    if (InChild()) {
        Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
        std::vector<Source*> sources;
        EXPECT_EQ(ErrorOf([&] {
                      // Six sources for four voices, so two of them must wait.
                      for (int n = 0; n < 6; ++n) {
                          sources.push_back(Source::Create());
                          sources.back()->SetSound(sound);
                          sources.back()->Play();
                      }
                  }),
                  "");
        // The device's four voices go to the first four; the others wait, still playing.
        EXPECT_EQ(driver->CountUsedChannels(), 4);
        EXPECT_EQ(sources[4]->channel, nullptr);
        EXPECT_EQ(sources[5]->GetState(), Source::Playing);
        // A voice given back goes to the next that waits; those playing go on.
        sources[1]->Stop();
        // The update hands the voice freed by source 1 to source 4, the first that waits.
        driver->Update();
        EXPECT_NE(sources[4]->channel, nullptr);
        EXPECT_TRUE(sources[0]->channel && sources[0]->channel->Playing());
        for (Source* source : sources) source->Release();
        sound->Release();
        LeaveChild();
    }
    // A device set up to mix fewer voices than the engine would like.
    const std::string config = folder.File("alsoft.conf");
    // OpenAL Soft reads this file through ALSOFT_CONF; it caps the device at four sources.
    std::ofstream(config) << "[general]\nsources = 4\n";
    // The null backend needs no sound hardware, so the child runs on any machine.
    EXPECT_TRUE(RunInChild("SoundDriverTest.APoolNoLargerThanTheDeviceGives",
                           {"ALSOFT_DRIVERS=null", "ALSOFT_CONF=" + config}));
}

TEST_F(SoundDriverTest, TheErrorCheckNamesTheLibrarysError) {
    ALuint source = 0;
    ALuint buffer = 0;
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    const short silence[4] = {};
    // Four silent 16-bit mono samples at 8000 Hz, just enough for the buffer to hold data.
    alBufferData(buffer, AL_FORMAT_MONO16, silence, sizeof silence, 8000);
    // Attaching the buffer to a source is what makes the last case's delete fail.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // Setting up must leave no error pending, or the first case would read a stale one.
    EXPECT_ENGINE_ERROR(OpenALSoundDriver::CheckError(), "");

    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[&] { alSourcePlay(source + buffer + 1000); }, "OpenAL: AL_INVALID_NAME"},
        {[&] { alBufferData(buffer, 0x7FFF, silence, sizeof silence, 8000); },
         "OpenAL: AL_INVALID_ENUM"},
        {[&] { alSourcef(source, AL_GAIN, -1.0f); }, "OpenAL: AL_INVALID_VALUE"},
        // A buffer still set on a source cannot go.
        {[&] { alDeleteBuffers(1, &buffer); }, "OpenAL: AL_INVALID_OPERATION"},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_ENGINE_ERROR(OpenALSoundDriver::CheckError(), c.text);
        // Reading the error cleared it.
        EXPECT_ENGINE_ERROR(OpenALSoundDriver::CheckError(), "");
    }
    // The source goes first, which detaches the buffer so that it can then be deleted.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

TEST(NoSoundDevice, TheDriverFailsWithItsMessage) {
    if (InChild()) {
        // Without any usable output the driver cannot be created and raises this engine error.
        EXPECT_ENGINE_ERROR(OpenALSoundDriver::Create(), "Failed to initialize sound device.");
        LeaveChild();
    }
    // A machine without a sound card: no output the library knows of.
    EXPECT_TRUE(RunInChild("NoSoundDevice.TheDriverFailsWithItsMessage", {"ALSOFT_DRIVERS=nothing"}));
}

}  // namespace

namespace {

// Long random runs of source, sound, listener and emitter operations, checked after each step
// against a plain model of the states and of which source holds which channel. The sounds are
// long enough that none ends during a run, so the pool is fully predictable.
class SourceSequence : public SoundTest {
protected:
    // Expected state of one source: channel indexes the pool and driver->channels, or is -1 for
    // none; sound indexes sounds, or is -1 for none; a range of zero or less means unlimited;
    // owner is set for emitted sources, which the model forgets when they stop.
    struct Model {
        Source* source = nullptr;
        int state = Source::Stopped;
        int channel = -1;
        int sound = -1;
        double range = 0;
        Vec3 position;
        bool loop = false;
        Pivot* owner = nullptr;
    };

    // Four tones, one for each channel and bit count, each 4000 × 60 frames at 4000 Hz, which is
    // sixty seconds long.
    void SetUp() override {
        SoundTest::SetUp();
        const int formats[][2] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
        for (auto& f : formats) {
            std::string name = "tone" + std::to_string(f[0]) + "x" + std::to_string(f[1]) + ".wav";
            files.push_back(WaveFixture::Tone(f[0], 4000, f[1], 4000 * 60));
            // empty[k] becomes true once file k is cut to 12 bytes, and a reload then leaves sound
            // k without samples.
            empty.push_back(false);
            sounds.push_back(Sound::Load(Save(name, files.back())));
            ASSERT_NE(sounds.back(), nullptr);
        }
        stand = Pivot::Create();
        listener = Listener::Create(stand);
        // A second driver, made but not current, so that op 10 can switch to it.
        other = OpenALSoundDriver::Create();
    }
    void TearDown() override {
        // Emitters go first and take their emitted sources with them, so only unowned models are
        // released one by one.
        for (Pivot* e : emitters) e->Release();
        for (Model& m : models) {
            if (!m.owner) m.source->Release();
        }
        listener->Release();
        stand->Release();
        for (Sound* s : sounds) s->Release();
        // A run may end with the other driver current, and it is only released while it is not
        // current.
        SoundDriver::SetCurrent(driver);
        other->Release();
        SoundTest::TearDown();
    }

    // Compares squared distances in double, and a source exactly at its range counts as in range:
    // range 5 with the source at (3, 4, 0) and the listener at the origin gives 25 > 25, which is
    // false.
    bool OutOfRange(const Model& m) const {
        if (m.range <= 0) return false;
        double dx = double(m.position.x) - here.x, dy = double(m.position.y) - here.y,
               dz = double(m.position.z) - here.z;
        return dx * dx + dy * dy + dz * dz > m.range * m.range;
    }
    int Acquire(int who) {
        if (pool.empty()) pool.assign(driver->GetMaxChannels(), -1);
        for (size_t n = 0; n < pool.size(); ++n) {
            if (pool[n] >= 0) continue;
            pool[n] = who;
            return int(n);
        }
        return -1;
    }
    void FreeChannel(Model& m) {
        if (m.channel >= 0) pool[m.channel] = -1;
        m.channel = -1;
    }
    // Erasing shifts later models down by one, so pool owners above n drop by one to keep pointing
    // at the same model: forgetting model 1 turns owner 3 into 2.
    void Forget(int n) {
        FreeChannel(models[n]);
        models.erase(models.begin() + n);
        for (int& who : pool) {
            if (who > n) --who;
        }
    }
    // Without a sound, Play changes nothing. Out of range or with the driver inactive, the source
    // still counts as playing, only without a channel.
    void Play(int n) {
        Model& m = models[n];
        if (m.sound < 0) return;
        m.state = Source::Playing;
        if (OutOfRange(m)) return;
        if (m.channel < 0 && active) m.channel = Acquire(n);
    }
    // Follows one driver update in source order, so channels are taken in the same order the
    // driver hands them out.
    void Update() {
        for (size_t n = 0; n < models.size(); ++n) {
            Model& m = models[n];
            // A voice given no samples stops as soon as it starts.
            if (m.channel >= 0 && empty[m.sound]) {
                FreeChannel(m);
                m.state = Source::Stopped;
                if (m.owner) {
                    // Stopped emitted sources drop out of the driver's list, so the model forgets
                    // them too and n-- revisits the index that moved down.
                    Forget(int(n--));
                    continue;
                }
            }
            bool out = OutOfRange(m);
            if (out && m.channel >= 0) FreeChannel(m);
            if (!out && m.channel < 0 && m.state == Source::Playing && m.sound >= 0)
                m.channel = Acquire(int(n));
        }
    }

    void Check(const std::string& step) {
        SCOPED_TRACE(step);
        // The driver must list its sources in the same order the model holds them.
        std::vector<Source*> listed(driver->sources.begin(), driver->sources.end());
        ASSERT_EQ(listed.size(), models.size());
        int held = 0;
        for (size_t n = 0; n < models.size(); ++n) {
            SCOPED_TRACE("source " + std::to_string(n));
            Model& m = models[n];
            Source* s = m.source;
            ASSERT_EQ(listed[n], s);
            EXPECT_EQ(s->GetState(), m.state);
            EXPECT_EQ(s->sound, m.sound >= 0 ? sounds[m.sound] : nullptr);
            if (m.channel < 0) {
                EXPECT_EQ(s->channel, nullptr);
                continue;
            }
            ++held;
            ASSERT_EQ(s->channel, driver->channels[m.channel]);
            EXPECT_EQ(s->channel->free, 0);
            auto* channel = static_cast<OpenALChannel*>(s->channel);
            ALint value = 0;
            alGetSourcei(channel->name, AL_SOURCE_STATE, &value);
            // A voice plays only when its sound has samples.
            EXPECT_EQ(value == AL_PLAYING, !empty[m.sound]);
            alGetSourcei(channel->name, AL_BUFFER, &value);
            EXPECT_EQ(ALuint(value), static_cast<OpenALSound*>(sounds[m.sound])->buffer);
            alGetSourcei(channel->name, AL_LOOPING, &value);
            EXPECT_EQ(value != 0, m.loop);
        }
        for (size_t n = 0; n < pool.size(); ++n) {
            if (pool[n] < 0) {
                // A slot that the model keeps free must also be free in the driver.
                EXPECT_EQ(driver->channels[n]->free, 1) << "channel " << n;
            }
        }
        EXPECT_EQ(driver->CountUsedChannels(), held);
        // Only checked while our context is current, since alGetError reads the current context.
        if (active) {
            EXPECT_EQ(alGetError(), AL_NO_ERROR);
        }
    }

    void Run(unsigned seed, int steps) {
        std::mt19937 rng(seed);
        // Operations 0 to 21; any op without its own branch, or whose condition fails, falls
        // through to a random change on one source.
        auto pick = [&](int count) { return int(rng() % unsigned(count)); };
        auto coordinate = [&] { return float(pick(61) - 30); };
        const float ranges[] = {0, -1, 5, 20, 40};
        for (int step = 0; step < steps; ++step) {
            int op = pick(22);
            std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                               " op " + std::to_string(op);
            // Only one op 10 in four switches drivers. Going inactive frees every modelled
            // channel, and coming back re-runs the model's update.
            if (op == 10 && pick(4) == 0) {
                // Another device takes over for a while: ours lends no voices meanwhile.
                if (active) {
                    SoundDriver::SetCurrent(other);
                    for (Model& m : models) FreeChannel(m);
                } else {
                    SoundDriver::SetCurrent(driver);
                    EXPECT_EQ(driver->listenerpoint, here) << what;
                    Update();
                }
                active = !active;
            } else if (!active && (models.empty() || op <= 4 || op == 7 || op == 8)) {
                continue;
            } else if (models.empty() || op == 0) {
                Source* s = Source::Create();
                Model m;
                m.source = s;
                models.push_back(m);
            } else if (op == 1) {
                int n = pick(int(models.size()));
                // Emitted sources are only let go through their emitter.
                if (models[n].owner) continue;
                models[n].source->Release();
                Forget(n);
            } else if (op == 2 && emitters.size() < 4) {
                Pivot* e = Pivot::Create();
                e->SetPosition(coordinate(), coordinate(), coordinate());
                emitters.push_back(e);
            } else if (op == 3 && !emitters.empty()) {
                int k = pick(int(emitters.size()));
                Pivot* e = emitters[k];
                emitters.erase(emitters.begin() + k);
                e->Release();
                // Walks backwards so that Forget's erasing does not skip the next match.
                for (int n = int(models.size()) - 1; n >= 0; --n) {
                    if (models[n].owner == e) Forget(n);
                }
            } else if (op == 4 && !emitters.empty()) {
                Pivot* e = emitters[pick(int(emitters.size()))];
                Model m;
                m.owner = e;
                m.sound = pick(int(sounds.size()));
                m.range = ranges[pick(5)];
                m.loop = pick(2);
                m.position = e->GetPosition(true);
                e->EmitSound(sounds[m.sound], float(m.range), 0.5f, 1.0f, m.loop);
                // The source just emitted is at the front of the entity's list.
                m.source = e->soundsources.front();
                models.push_back(m);
                Play(int(models.size()) - 1);
            } else if (op == 5 && !emitters.empty()) {
                Pivot* e = emitters[pick(int(emitters.size()))];
                e->SetPosition(coordinate(), coordinate(), coordinate());
                Vec3 at = e->GetPosition(true);
                for (int n = int(models.size()) - 1; n >= 0; --n) {
                    if (models[n].owner != e) continue;
                    models[n].position = at;
                    // An emitted source that has stopped is dropped once its emitter moves, and
                    // the model mirrors that.
                    if (models[n].state == Source::Stopped) Forget(n);
                }
            } else if (op == 6) {
                listener->SetPosition(float(pick(21) - 10), float(pick(21) - 10),
                                      float(pick(21) - 10));
                listener->GetPosition(true);
                here = listener->GetPosition(true);
                if (active) {
                    EXPECT_EQ(driver->listenerpoint, here) << what;
                }
            } else if (op == 7 || op == 8) {
                Update();
                driver->Update();
            } else if (op == 11) {
                int k = pick(int(sounds.size()));
                sounds[k]->Play();
                Model m;
                // The source made by Sound::Play is the last one in the driver's list.
                m.source = driver->sources.back();
                m.sound = k;
                models.push_back(m);
                Play(int(models.size()) - 1);
            } else if (op == 12) {
                stand->SetPosition(float(pick(21) - 10), float(pick(21) - 10),
                                   float(pick(21) - 10));
                // The listener hangs on stand, so moving stand moves the listener's world
                // position.
                here = listener->GetPosition(true);
                if (active) {
                    EXPECT_EQ(driver->listenerpoint, here) << what;
                }
            } else if (op == 13 && pick(4) == 0) {
                int k = pick(int(sounds.size()));
                // Switches the file between its full bytes and its first 12 bytes. The reload
                // succeeds only when the full bytes go back, and every source on that sound loses
                // its channel.
                std::string bytes = empty[k] ? files[k] : files[k].substr(0, 12);
                std::ofstream(sounds[k]->path, std::ios::binary)
                    .write(bytes.data(), std::streamsize(bytes.size()));
                EXPECT_EQ(sounds[k]->Reload(0), empty[k]);
                empty[k] = !empty[k];
                for (Model& m : models) {
                    if (m.sound == k) FreeChannel(m);
                }
            } else if (op == 9 && pick(8) == 0) {
                int k = pick(int(sounds.size()));
                // Reloading an unchanged file succeeds only if it still holds samples.
                EXPECT_EQ(sounds[k]->Reload(0), !empty[k]);
                for (Model& m : models) {
                    if (m.sound == k) FreeChannel(m);
                }
            } else {
                int n = pick(int(models.size()));
                Model& m = models[n];
                Source* s = m.source;
                switch (pick(10)) {
                    case 0: {
                        // Ranges from -1, meaning no sound, to the last index.
                        int k = pick(int(sounds.size()) + 1) - 1;
                        s->SetSound(k >= 0 ? sounds[k] : nullptr);
                        // The sound it has already plays on.
                        if (k != m.sound) FreeChannel(m);
                        m.sound = k;
                        break;
                    }
                    case 1:
                        s->Play();
                        Play(n);
                        break;
                    case 2:
                        s->Cue();
                        // Cue puts a source with a sound into the playing state, and the model
                        // expects no channel for an empty sound.
                        if (m.sound >= 0) m.state = Source::Playing;
                        if (m.sound >= 0 && empty[m.sound]) FreeChannel(m);
                        break;
                    case 3:
                    case 5: {
                        // Pausing and stopping both give the channel back.
                        bool pause = pick(2);
                        pause ? s->Pause() : s->Stop();
                        m.state = pause ? Source::Paused : Source::Stopped;
                        FreeChannel(m);
                        break;
                    }
                    case 4:
                        s->Resume();
                        if (m.sound >= 0 && m.state == Source::Paused) {
                            m.state = Source::Playing;
                            // Only a paused source with a sound resumes, taking a channel if it is
                            // in range and the driver is current.
                            if (!OutOfRange(m) && active) m.channel = Acquire(n);
                        }
                        break;
                    case 6:
                        m.range = ranges[pick(5)];
                        s->SetRange(float(m.range));
                        break;
                    case 7:
                        m.position = Vec3(coordinate(), coordinate(), coordinate());
                        s->SetPosition(m.position);
                        break;
                    case 8:
                        m.loop = pick(2);
                        s->SetLoopMode(m.loop);
                        break;
                    case 9:
                        // Volume, pitch and time are not modelled; they must leave the state and
                        // the channel as they are.
                        s->SetVolume(float(pick(3)) / 2);
                        s->SetPitch(0.5f + float(pick(4)) / 2);
                        s->SetTime(float(pick(10)));
                        break;
                }
            }
            Check(what);
            // Stops at the first failure, so the trace points at a single step.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }

    std::vector<Sound*> sounds;
    std::vector<Model> models;
    std::vector<Pivot*> emitters;
    // One entry per driver channel, holding the index of the model that holds it, or -1.
    std::vector<int> pool;
    Listener* listener = nullptr;
    // The listener's world position as the model last read it, which OutOfRange measures from.
    Vec3 here;
    OpenALSoundDriver* other = nullptr;
    // Whether the fixture's driver is current; while false, the model hands out no channels.
    bool active = true;
    Pivot* stand = nullptr;
    std::vector<std::string> files;
    std::vector<bool> empty;
};

TEST_F(SourceSequence, ChannelsAndStatesFollowTheModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        Run(seed, 2000);
        if (HasFailure()) break;
    }
}

}  // namespace
