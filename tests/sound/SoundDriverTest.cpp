#include "SoundTestSupport.h"

#include "core/FileSystem.h"
#include "scene/Pivot.h"
#include "sound/Channel.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <fstream>

using namespace engine;
using namespace engine::test;

namespace {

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
    first->SetLoopMode(true);
    first->Play();

    // A second driver takes the channels away from the first one's sources, which keep
    // playing virtually.
    OpenALSoundDriver* other = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(other);
    EXPECT_EQ(first->channel, nullptr);
    EXPECT_EQ(first->GetState(), Source::Playing);
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    EXPECT_EQ(alcGetCurrentContext(), other->context);
    Sound* othersound = Sound::Load(ToneFile("other.wav", 2));
    EXPECT_NE(othersound, sound);
    Source* second = Source::Create();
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
    SoundDriver::SetCurrent(nullptr);
    made->Release();
    SoundDriver::SetCurrent(driver);
    source->Release();
    sound->Release();
}

TEST_F(SoundDriverTest, ADriverGoesWithEverythingItMadeWithoutAnError) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Sound* unmanaged = Sound::Load(ToneFile("loose.wav", 1), Asset::Unmanaged);
    Pivot* entity = Pivot::Create();
    entity->EmitSound(sound, 50, 1, 1, true);
    for (int n = 0; n < 20; ++n) {
        Source* source = Source::Create();
        source->SetSound(n % 2 ? sound : unmanaged);
        source->Play();
    }
    EXPECT_EQ(driver->CountUsedChannels(), 16);
    SoundDriver::SetCurrent(nullptr);
    PrintCapture lines;
    EXPECT_EQ(ErrorOf([&] { driver->Release(); }), "");
    driver = OpenALSoundDriver::Create();
    // The cached sound went with its driver; the entity no longer lists a dead source.
    EXPECT_TRUE(lines.Contains("Deleting sound \"" + FileSystem::RealPath(folder.File("tone.wav")) + "\""));
    EXPECT_TRUE(entity->soundsources.empty());
    // A sound held elsewhere outlives its driver and dies quietly.
    EXPECT_EQ(unmanaged->driver, nullptr);
    EXPECT_EQ(ErrorOf([&] { unmanaged->Release(); }), "");
    entity->Release();
}

// Gone with the current driver, its context leaves none current; the sources another driver
// still has go quietly all the same, whichever way they are let go of.
TEST_F(SoundDriverTest, AnotherDriversSourcesGoQuietlyOnceTheCurrentOneIsGone) {
    struct Case {
        const char* what;
        std::function<void(Sound*)> make;
        std::function<void()> release;
    };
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
        SoundDriver::SetCurrent(other);
        Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
        c.make(sound);
        sound->Release();
        SoundDriver::SetCurrent(driver);
        SoundDriver::SetCurrent(nullptr);
        driver->Release();
        driver = OpenALSoundDriver::Create();
        EXPECT_EQ(ErrorOf(c.release), "");
        EXPECT_EQ(ErrorOf([&] { other->Release(); }), "");
        SoundDriver::SetCurrent(driver);
    }
}

TEST_F(SoundDriverTest, UsedChannelsReturnToZeroHoweverTheyAreFreed) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.05));
    Sound* longer = Sound::Load(ToneFile("long.wav", 2));
    std::vector<Source*> sources;
    for (int n = 0; n < 6; ++n) {
        sources.push_back(Source::Create());
        sources.back()->SetSound(n < 2 ? sound : longer);
        sources.back()->Play();
    }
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
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    OpenALSoundDriver* other = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(other);
    Sound* own = Sound::Load(ToneFile("own.wav", 2));

    // A source of the other device refuses the first one's sound, says so and keeps its own.
    Source* source = Source::Create();
    source->SetSound(own);
    PrintCapture lines;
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
    ASSERT_EQ(driver->sources.size(), 1u);
    Source* waiting = driver->sources.front();
    EXPECT_EQ(waiting->GetState(), Source::Playing);
    EXPECT_EQ(waiting->channel, nullptr);
    EXPECT_EQ(ErrorOf([&] { SoundDriver::SetCurrent(driver); }), "");
    EXPECT_NE(waiting->channel, nullptr);

    // The other device's sound goes from its own device, whichever is current.
    entity->Release();
    source->Release();
    EXPECT_EQ(ErrorOf([&] { own->Release(); }), "");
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
        driver->Update();
        EXPECT_NE(sources[4]->channel, nullptr);
        EXPECT_TRUE(sources[0]->channel && sources[0]->channel->Playing());
        for (Source* source : sources) source->Release();
        sound->Release();
        LeaveChild();
    }
    // A device set up to mix fewer voices than the engine would like.
    const std::string config = folder.File("alsoft.conf");
    std::ofstream(config) << "[general]\nsources = 4\n";
    EXPECT_TRUE(RunInChild("SoundDriverTest.APoolNoLargerThanTheDeviceGives",
                           {"ALSOFT_DRIVERS=null", "ALSOFT_CONF=" + config}));
}

TEST(NoSoundDevice, TheDriverFailsWithItsMessage) {
    if (InChild()) {
        EXPECT_ENGINE_ERROR(OpenALSoundDriver::Create(), "Failed to initialize sound device.");
        LeaveChild();
    }
    // A machine without a sound card: no output the library knows of.
    EXPECT_TRUE(RunInChild("NoSoundDevice.TheDriverFailsWithItsMessage", {"ALSOFT_DRIVERS=nothing"}));
}

}  // namespace
