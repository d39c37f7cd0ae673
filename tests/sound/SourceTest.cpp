/*
 * Checks how a Source behaves on the OpenAL driver. A fixture loads a 2-second and a 0.05-second
 * tone, and it releases every source made through Make before it releases those sounds. The tests
 * move sources through Play, Pause, Resume, Stop and Cue, and they call driver->Update where a
 * change should appear only on the next update. They then look at the source's channel and state,
 * and through the OpenAL source name they read what the voice holds. Calls that are expected to
 * leave no OpenAL error behind are wrapped in ErrorOf and compared with an empty string.
 */
#include "SoundTestSupport.h"

#include "core/Asset.h"
#include "sound/Channel.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALChannel.h"
#include "sound/openal/OpenALSound.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <list>
#include <thread>
#include <vector>

using namespace engine;
using namespace engine::test;

namespace {

class SourceTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        longsound = Sound::Load(ToneFile("long.wav", 2));
        shortsound = Sound::Load(ToneFile("short.wav", 0.05));
    }
    void TearDown() override {
        // Sources go first because each one holds a reference to its sound. The base TearDown then
        // unsets and releases the driver.
        for (Source* source : made) source->Release();
        longsound->Release();
        shortsound->Release();
        SoundTest::TearDown();
    }

    // Every source made here is released in TearDown. A source made with Source::Create directly
    // must be released by its own test.
    Source* Make(Sound* sound, bool loop = false) {
        Source* source = Source::Create();
        source->SetSound(sound);
        source->SetLoopMode(loop);
        made.push_back(source);
        return source;
    }

    // A source of the long sound, looping or not, that has played past the given offset; NULL
    // when it never got there.
    Source* PlayedPast(bool loop, float seconds) {
        Source* source = Make(longsound, loop);
        source->Play();
        // Polls with updates for up to thirty seconds, so a slow machine still reaches the offset.
        // Callers assert the result is not null.
        return UpdateUntil([&] { return source->GetTime() > seconds; }) ? source : nullptr;
    }

    // Callers must make sure the source holds a channel. The cast relies on the fixture's driver
    // being the OpenAL one.
    static ALuint Voice(Source* source) { return static_cast<OpenALChannel*>(source->channel)->name; }

    Sound* longsound = nullptr;
    Sound* shortsound = nullptr;
    std::vector<Source*> made;
};

// Only sleeps. With no driver update, nothing the update handles (binding, ending) happens during
// the wait.
void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TEST_F(SourceTest, ANewSourceIsStoppedAndNotPositional) {
    Source* source = Make(nullptr);
    EXPECT_EQ(source->GetClassName(), "Source");
    EXPECT_EQ(source->GetState(), Source::Stopped);
    EXPECT_EQ(source->range, 0);
    EXPECT_EQ(source->volume, 1);
    EXPECT_EQ(source->GetPitch(), 1);
    EXPECT_EQ(source->driver, driver);
    // Without a sound, nothing plays.
    source->Play();
    source->Cue();
    EXPECT_EQ(source->GetState(), Source::Stopped);
    EXPECT_EQ(driver->CountUsedChannels(), 0);
}

TEST_F(SourceTest, TheSeventeenthPlaysVirtuallyUntilAChannelFrees) {
    std::vector<Source*> sixteen;
    for (int n = 0; n < 16; ++n) {
        // Sixteen looping sources, so none ends and frees a channel during the test.
        sixteen.push_back(Make(longsound, true));
        sixteen.back()->Play();
    }
    EXPECT_EQ(driver->CountUsedChannels(), 16);
    EXPECT_EQ(driver->channels.size(), 16u);
    Source* extra = Make(longsound);
    extra->Play();
    EXPECT_EQ(extra->GetState(), Source::Playing);
    EXPECT_EQ(extra->channel, nullptr);
    // A source without a channel reports time 0.
    EXPECT_EQ(extra->GetTime(), 0);
    // Setting the time of a virtual source does nothing.
    extra->SetTime(1);
    driver->Update();
    EXPECT_EQ(extra->channel, nullptr);

    Wait(100);
    // Pause frees a channel at once (16 to 15). The virtual source takes it only at the next
    // update.
    sixteen[3]->Pause();
    EXPECT_EQ(driver->CountUsedChannels(), 15);
    driver->Update();
    ASSERT_NE(extra->channel, nullptr);
    // From its beginning.
    EXPECT_LT(extra->GetTime(), 0.05f);
    EXPECT_EQ(driver->CountUsedChannels(), 16);

    for (Source* source : sixteen) source->Stop();
    extra->Stop();
    EXPECT_EQ(driver->CountUsedChannels(), 0);
}

TEST_F(SourceTest, OutOfRangeLosesTheChannelAndKeepsPlaying) {
    Source* source = Make(longsound, true);
    // With range 10, distance 5 is inside, 20 is outside and 9 (at z = -9) is inside again.
    source->SetRange(10);
    source->SetPosition(Vec3(0, 0, 5));
    source->Play();
    ASSERT_NE(source->channel, nullptr);
    Wait(100);
    source->SetPosition(Vec3(0, 0, 20));
    driver->Update();
    EXPECT_EQ(source->channel, nullptr);
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    source->SetPosition(Vec3(0, 0, -9));
    driver->Update();
    ASSERT_NE(source->channel, nullptr);
    // The regained channel restarts the sound rather than resuming at the time that has passed.
    EXPECT_LT(source->GetTime(), 0.05f);

    // Playing out of range starts virtually; range 0 is never out of range.
    Source* far = Make(longsound);
    far->SetRange(1);
    far->SetPosition(Vec3(100, 0, 0));
    far->Play();
    EXPECT_EQ(far->channel, nullptr);
    // Dropping the range to 0 makes the far source audible, and the update gives it a channel.
    far->SetRange(0);
    driver->Update();
    EXPECT_NE(far->channel, nullptr);
}

// Far positions and large ranges are measured as they are, not as squares that overflowed to
// infinity: a source beyond its range plays virtually, one within it takes a channel.
TEST_F(SourceTest, FarSourcesAreMeasuredWithoutOverflow) {
    // Worked numbers: 3e19 squared is 9e38, beyond float's maximum of about 3.4e38. So 3e19
    // against range 2e19 is out of range only if measured unsquared. The case (-top, 0, 0) with
    // range top sits exactly at the range and is heard, so the boundary counts as in range. (top,
    // top, top) lies sqrt(3)·top away, beyond range top.
    const float top = std::numeric_limits<float>::max();
    struct Case {
        Vec3 position;
        float range;
        bool heard;
    } cases[] = {
        {Vec3(3e19f, 0, 0), 2e19f, false}, {Vec3(top, 0, 0), 1e20f, false},
        {Vec3(top, top, top), top, false}, {Vec3(-top, 0, 0), top, true},
        {Vec3(2e19f, 0, 0), 3e19f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << " in range " << c.range);
        Source* source = Make(longsound);
        source->SetRange(c.range);
        source->SetPosition(c.position);
        // Play decides from the starting position; the second half of the loop checks the update
        // path.
        source->Play();
        EXPECT_EQ(source->channel != nullptr, c.heard);
        // At the origin every case is in range, so the update must bind it; this shows the source
        // was still playing virtually.
        source->SetPosition(Vec3());
        driver->Update();
        ASSERT_NE(source->channel, nullptr);
        source->SetPosition(c.position);
        driver->Update();
        EXPECT_EQ(source->channel != nullptr, c.heard);
        EXPECT_EQ(source->GetState(), Source::Playing);
        source->Stop();
    }
}

TEST_F(SourceTest, PauseResumeAndTime) {
    Source* source = Make(longsound);
    source->Play();
    // Long enough that the voice has moved past offset 0.
    Wait(150);
    float before = source->GetTime();
    EXPECT_GT(before, 0);
    source->Pause();
    EXPECT_EQ(source->GetState(), Source::Paused);
    EXPECT_EQ(source->channel, nullptr);
    float paused = source->GetTime();
    // Playback goes on between the read and the pause, so the paused time can only be equal or
    // later.
    EXPECT_GE(paused, before);
    Wait(50);
    EXPECT_EQ(source->GetTime(), paused);
    // Without a voice, setting the time changes nothing: it resumes where it was paused.
    source->SetTime(1.5f);
    EXPECT_EQ(source->GetTime(), paused);
    source->Resume();
    ASSERT_NE(source->channel, nullptr);
    EXPECT_EQ(source->GetState(), Source::Playing);
    // A tolerance of 0.05 seconds allows for the mixer running between the resume and this read.
    EXPECT_NEAR(source->GetTime(), paused, 0.05);

    source->SetTime(1.5f);
    EXPECT_NEAR(source->GetTime(), 1.5f, 0.05);
    // An offset past the end is refused without an error.
    EXPECT_EQ(ErrorOf([&] { source->SetTime(50); }), "");
    source->Stop();
    EXPECT_EQ(source->GetTime(), 0);
    EXPECT_EQ(source->GetState(), Source::Stopped);
    // Setting the time of a stopped source does nothing; Play starts at 0.
    source->SetTime(1);
    source->Play();
    EXPECT_LT(source->GetTime(), 0.05f);
    // Resume acts on paused sources only.
    source->Resume();
    EXPECT_EQ(source->GetState(), Source::Playing);
    source->Stop();
    source->Resume();
    EXPECT_EQ(source->GetState(), Source::Stopped);
    EXPECT_EQ(source->channel, nullptr);

    // Resumed out of range it plays without a voice, from 0 once the update gives it one.
    source->Play();
    // Polls with updates instead of sleeping, so the offset is surely past 0.1 seconds even on a
    // loaded machine.
    ASSERT_TRUE(UpdateUntil([&] { return source->GetTime() > 0.1f; }));
    source->Pause();
    source->SetRange(1);
    source->SetPosition(Vec3(100, 0, 0));
    source->Resume();
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_EQ(source->channel, nullptr);
    // The paused offset is not kept when the source resumes without a voice.
    EXPECT_EQ(source->GetTime(), 0);
}

TEST_F(SourceTest, SettingsReachTheVoice) {
    Source* source = Make(longsound);
    source->SetRange(20);
    source->SetPosition(Vec3(1, 2, 3));
    source->SetVolume(0.5f);
    source->SetPitch(1.25f);
    source->Play();
    ASSERT_NE(source->channel, nullptr);
    ALuint voice = Voice(source);
    // Both readers start at -1, so a query that writes nothing shows up as -1 instead of matching
    // by chance.
    auto F = [&](ALenum key) {
        ALfloat value = -1;
        alGetSourcef(voice, key, &value);
        return value;
    };
    auto I = [&](ALenum key) {
        ALint value = -1;
        alGetSourcei(voice, key, &value);
        return value;
    };
    EXPECT_EQ(F(AL_GAIN), 0.5f);
    EXPECT_EQ(F(AL_PITCH), 1.25f);
    EXPECT_EQ(F(AL_MAX_DISTANCE), 20);
    EXPECT_EQ(F(AL_REFERENCE_DISTANCE), 0);
    EXPECT_EQ(F(AL_ROLLOFF_FACTOR), 1);
    EXPECT_EQ(I(AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(I(AL_LOOPING), AL_FALSE);
    ALfloat p[3] = {};
    alGetSourcefv(voice, AL_POSITION, p);
    // In the library's right-handed axes.
    EXPECT_EQ(Vec3(p[0], p[1], p[2]), Vec3(1, 2, -3));

    source->SetVolume(0.25f);
    source->SetPitch(0.5f);
    source->SetRange(30);
    source->SetLoopMode(true);
    source->SetPosition(Vec3(4, 5, 6));
    // Changes made while bound reach the voice at once, with no update in between.
    EXPECT_EQ(F(AL_GAIN), 0.25f);
    EXPECT_EQ(F(AL_PITCH), 0.5f);
    EXPECT_EQ(F(AL_MAX_DISTANCE), 30);
    EXPECT_EQ(I(AL_LOOPING), AL_TRUE);
    alGetSourcefv(voice, AL_POSITION, p);
    EXPECT_EQ(Vec3(p[0], p[1], p[2]), Vec3(4, 5, -6));
    // A velocity is taken and changes nothing that is heard.
    source->SetVelocity(40);
    alGetSourcefv(voice, AL_VELOCITY, p);
    // The velocity of 40 is not seen on the voice, which reads back as zero.
    EXPECT_EQ(Vec3(p[0], p[1], p[2]), Vec3(0, 0, 0));
    EXPECT_EQ(F(AL_GAIN), 0.25f);
    EXPECT_EQ(F(AL_PITCH), 0.5f);
    // Values the library refuses leave no error behind.
    EXPECT_EQ(ErrorOf([&] {
        source->SetVolume(-1);
        source->SetPitch(-1);
        source->SetRange(-5);
        source->Stop();
        source->Play();
    }), "");

    // Without a range the sound stays at the listener.
    Source* plain = Make(longsound);
    // Range stays 0 here, so the set position does not reach the voice.
    plain->SetPosition(Vec3(7, 8, 9));
    plain->Play();
    voice = Voice(plain);
    EXPECT_EQ(I(AL_SOURCE_RELATIVE), AL_TRUE);
    alGetSourcefv(voice, AL_POSITION, p);
    EXPECT_EQ(Vec3(p[0], p[1], p[2]), Vec3(0, 0, 0));
    EXPECT_EQ(F(AL_GAIN), 1);
}

// How a voice is placed: listener-relative or not, where, and how far it carries.
struct Placement {
    // Starts at -1 so that fields a query fails to fill are seen as -1.
    ALint relative = -1;
    Vec3 position;
    ALfloat maxdistance = -1;
};

Placement PlacementOf(ALuint voice) {
    Placement placement;
    alGetSourcei(voice, AL_SOURCE_RELATIVE, &placement.relative);
    ALfloat p[3] = {};
    alGetSourcefv(voice, AL_POSITION, p);
    placement.position = Vec3(p[0], p[1], p[2]);
    alGetSourcef(voice, AL_MAX_DISTANCE, &placement.maxdistance);
    return placement;
}

TEST_F(SourceTest, ARangeChangedWhilePlayingPlacesTheVoiceAsPlayingAfreshWould) {
    // The listener stands away from the origin, so that a listener-relative voice at the
    // source's place would be heard elsewhere than the source.
    Listener* listener = Listener::Create();
    // The listener stands at x = 30 and the source at x = 35.
    listener->SetPosition(30, 0, 0);
    struct Case {
        const char* name;
        float from;
        float to;
    };
    const Case cases[] = {
        {"range taken away", 40, 0},
        {"range made negative", 40, -5},
        {"range given", 0, 40},
        {"range changed", 40, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source* source = Make(longsound, true);
        source->SetPosition(Vec3(35, 0, 0));
        // Each case starts with one range, changes it while bound, and compares the result with a
        // fresh Play under the new range.
        source->SetRange(c.from);
        source->Play();
        ASSERT_NE(source->channel, nullptr);
        EXPECT_EQ(ErrorOf([&] { source->SetRange(c.to); }), "");
        ASSERT_NE(source->channel, nullptr);
        // Read before the stop, while the voice still holds the placement that the range change
        // gave it.
        const Placement changed = PlacementOf(Voice(source));
        source->Stop();
        source->Play();
        ASSERT_NE(source->channel, nullptr);
        const Placement afresh = PlacementOf(Voice(source));
        EXPECT_EQ(changed.relative, afresh.relative);
        EXPECT_EQ(changed.position, afresh.position);
        EXPECT_EQ(changed.maxdistance, afresh.maxdistance);
        source->Stop();
    }
    listener->Release();
}

TEST_F(SourceTest, AChannelIsMadeOnceAndReused) {
    Source* first = Make(shortsound);
    first->Play();
    // The short sound's voice name is kept so it can be compared with the one the next source
    // gets.
    ALuint voice = Voice(first);
    first->Stop();
    Source* second = Make(longsound);
    second->Play();
    EXPECT_EQ(Voice(second), voice);
    // The voice is reused and the channel list stays at sixteen, so no new voice was made.
    EXPECT_EQ(driver->channels.size(), 16u);
    // A freed voice holds no buffer.
    second->Stop();
    ALint buffer = -1;
    alGetSourcei(voice, AL_BUFFER, &buffer);
    // Buffer name 0 is OpenAL's name for no buffer.
    EXPECT_EQ(buffer, 0);
}

TEST_F(SourceTest, FinishedSourcesStopAndFreeTheirChannels) {
    Source* source = Make(shortsound);
    source->Play();
    EXPECT_EQ(driver->CountUsedChannels(), 1);
    // The 0.05-second sound ends on the voice. Only an update turns the source to Stopped and
    // frees its channel.
    EXPECT_TRUE(UpdateUntil([&] { return source->GetState() == Source::Stopped; }));
    EXPECT_EQ(source->channel, nullptr);
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    // A looping one plays on.
    Source* looping = Make(shortsound, true);
    looping->Play();
    // 150 ms is three times the short sound's length, so a looping source must already have
    // wrapped.
    Wait(150);
    driver->Update();
    EXPECT_EQ(looping->GetState(), Source::Playing);
    EXPECT_NE(looping->channel, nullptr);
}

TEST_F(SourceTest, CueWaitsForTheNextUpdate) {
    Source* source = Make(longsound);
    source->Cue();
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_EQ(source->channel, nullptr);
    driver->Update();
    EXPECT_NE(source->channel, nullptr);

    // Cued just after its sound ran out, before an update saw it end, it still plays again.
    Source* ended = Make(shortsound);
    ended->Play();
    // Polls the channel itself for up to 6000 × 5 ms = 30 seconds, with no update. So the source
    // is still marked Playing when the voice has stopped.
    for (int n = 0; n < 6000 && ended->channel->Playing(); ++n) Wait(5);
    ASSERT_FALSE(ended->channel->Playing());
    ended->Cue();
    EXPECT_EQ(ended->GetState(), Source::Playing);
    driver->Update();
    EXPECT_EQ(ended->GetState(), Source::Playing);
    ASSERT_NE(ended->channel, nullptr);
    EXPECT_TRUE(ended->channel->Playing());
}

TEST_F(SourceTest, ChangingTheSoundOfAPlayingSource) {
    Sound* other = Sound::Load(ToneFile("other.wav", 1));
    Source* source = Make(longsound);
    source->Play();
    // The old sound may die at once: its buffer is no longer on the voice.
    EXPECT_EQ(ErrorOf([&] {
        source->SetSound(other);
        // Released by the test at once, so the source's reference is all that keeps the new sound
        // alive.
        other->Release();
        driver->Update();
    }), "");
    ASSERT_NE(source->channel, nullptr);
    ALint buffer = 0;
    alGetSourcei(Voice(source), AL_BUFFER, &buffer);
    // The cast reaches the OpenAL buffer name so it can be compared with what the voice holds.
    EXPECT_EQ(ALuint(buffer), static_cast<OpenALSound*>(other)->buffer);

    // A playing source whose sound is taken away is never bound.
    EXPECT_EQ(ErrorOf([&] {
        source->SetSound(nullptr);
        driver->Update();
    }), "");
    EXPECT_EQ(source->channel, nullptr);
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_EQ(driver->CountUsedChannels(), 0);

    // Given again the sound it alone still holds, the source keeps it alive.
    Sound* held = Sound::Load(ToneFile("held.wav", 1));
    // Reference counts: 1 after Load, 2 after this call, 1 after the Release. Giving the same
    // sound again must not drop the source's only reference.
    source->SetSound(held);
    held->Release();
    source->SetSound(held);
    const std::list<Asset*>& live = Asset::GetList();
    ASSERT_NE(std::find(live.begin(), live.end(), held), live.end());
    // Still 1: giving the same sound again added no reference and took none away.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(ErrorOf([&] { source->Play(); }), "");
    ASSERT_NE(source->channel, nullptr);
    EXPECT_TRUE(source->channel->Playing());
}

TEST_F(SourceTest, ADyingSourceGivesBackItsChannel) {
    // Made directly instead of through Make, because this test releases it itself.
    Source* source = Source::Create();
    source->SetSound(longsound);
    source->Play();
    EXPECT_EQ(driver->sources.size(), 1u);
    // One reference is held by the fixture and one by the source.
    EXPECT_EQ(longsound->GetRefCount(), 2);
    EXPECT_EQ(ErrorOf([&] { source->Release(); }), "");
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    EXPECT_TRUE(driver->sources.empty());
    EXPECT_EQ(longsound->GetRefCount(), 1);
}

TEST_F(SourceTest, PlayingAPlayingSourceStartsItOver) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        // Past 0.15 seconds, so a restart can be told apart from continued play by a time under
        // 0.05.
        Source* source = PlayedPast(loop, 0.15f);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(ErrorOf([&] { source->Play(); }), "");
        EXPECT_EQ(source->GetState(), Source::Playing);
        ASSERT_NE(source->channel, nullptr);
        EXPECT_TRUE(source->channel->Playing());
        EXPECT_LT(source->GetTime(), 0.05f);
        // The restart stays on the source's one channel and takes no second one.
        EXPECT_EQ(driver->CountUsedChannels(), 1);
        source->Stop();
    }
}

TEST_F(SourceTest, GivenTheSoundItPlaysASourcePlaysOn) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        Source* source = PlayedPast(loop, 0.15f);
        ASSERT_NE(source, nullptr);
        // The channel, time and reference count are recorded so that giving the same sound is
        // shown to leave all three as they were.
        Channel* channel = source->channel;
        const int references = longsound->GetRefCount();
        EXPECT_EQ(ErrorOf([&] { source->SetSound(longsound); }), "");
        driver->Update();
        EXPECT_EQ(source->channel, channel);
        EXPECT_GT(source->GetTime(), 0.15f);
        EXPECT_EQ(longsound->GetRefCount(), references);
        source->Stop();
    }
}

TEST_F(SourceTest, NonFiniteSettingsLeaveNoErrorPending) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Listener* listener = Listener::Create();
    struct Case {
        const char* name;
        std::function<void(Source*)> set;
    };
    const Case cases[] = {
        {"volume NaN", [&](Source* s) { s->SetVolume(nan); }},
        {"pitch NaN", [&](Source* s) { s->SetPitch(nan); }},
        {"range NaN", [&](Source* s) { s->SetRange(nan); }},
        {"position NaN", [&](Source* s) { s->SetPosition(Vec3(nan, 0, 0)); }},
        {"position infinite", [&](Source* s) { s->SetPosition(Vec3(0, -inf, 0)); }},
        // In range with a NaN position, so the bind hands it on.
        {"ranged position NaN",
         [&](Source* s) {
             s->SetRange(10);
             s->SetPosition(Vec3(0, 0, nan));
         }},
        {"listener position NaN", [&](Source*) { listener->SetPosition(nan, 0, 0); }},
        {"listener position infinite", [&](Source*) { listener->SetPosition(0, 0, inf); }},
        {"listener rotation NaN", [&](Source*) { listener->SetRotation(nan, 0, 0); }},
    };
    for (const Case& c : cases) {
        // Each case runs with a voice bound before the bad value is set and with none. The bad
        // value is met both on a bound voice and during a later bind.
        for (bool held : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (held ? ", holding a channel" : ", without a channel"));
            Source* source = Make(longsound);
            if (held) {
                source->Play();
                ASSERT_NE(source->channel, nullptr);
            }
            EXPECT_EQ(ErrorOf([&] {
                          c.set(source);
                          source->Pause();
                          source->Resume();
                          source->Play();
                          driver->Update();
                          source->Stop();
                      }),
                      "");
            // The listener is reset after each run, so a non-finite listener value does not carry
            // into the next case.
            listener->SetPosition(0, 0, 0);
            listener->SetRotation(0, 0, 0);
        }
    }
    listener->Release();
}

}  // namespace
