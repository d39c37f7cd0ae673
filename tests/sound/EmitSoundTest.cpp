#include "ScriptProbe.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"

#include "core/Hook.h"
#include "core/Time.h"
#include "physics/Shape.h"
#include "scene/Pivot.h"
#include "scene/World.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALChannel.h"

#include <AL/al.h>

#include <functional>
#include <list>

using namespace engine;
using namespace engine::test;

namespace {

class EmitSound : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        entity = Pivot::Create();
        entity->SetPosition(1, 2, 3);
    }
    void TearDown() override {
        if (entity) entity->Release();
        SoundTest::TearDown();
    }

    Pivot* entity = nullptr;
};

TEST_F(EmitSound, StartsAnOwnedSourceAtTheEntity) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    entity->EmitSound(sound, 20, 0.5f, 1.5f, true);
    ASSERT_EQ(entity->soundsources.size(), 1u);
    Source* source = entity->soundsources.front();
    EXPECT_EQ(source->owner, entity);
    EXPECT_EQ(source->sound, sound);
    EXPECT_EQ(source->position, Vec3(1, 2, 3));
    EXPECT_EQ(source->range, 20);
    EXPECT_EQ(source->volume, 0.5f);
    EXPECT_EQ(source->pitch, 1.5f);
    EXPECT_TRUE(source->loop);
    EXPECT_EQ(source->GetState(), Source::Playing);
    EXPECT_NE(source->channel, nullptr);

    // Newest first; the sources follow the entity.
    entity->EmitSound(sound);
    EXPECT_NE(entity->soundsources.front(), source);
    EXPECT_EQ(entity->soundsources.front()->range, 50);
    entity->SetPosition(4, 5, 6);
    for (Source* s : entity->soundsources) EXPECT_EQ(s->position, Vec3(4, 5, 6));

    // A paused source stays listed; a stopped one leaves the list at the next move, and dies.
    source->Pause();
    entity->Move(0, 0, 1);
    ASSERT_EQ(entity->soundsources.size(), 2u);
    EXPECT_EQ(source->GetState(), Source::Paused);
    source->Stop();
    entity->Move(0, 0, 1);
    EXPECT_EQ(entity->soundsources.size(), 1u);
    EXPECT_EQ(driver->sources.size(), 1u);
    sound->Release();
}

TEST_F(EmitSound, SourcesFollowAnEntityPutUnderAParentKeepingItsLocalPlace) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    entity->EmitSound(sound, 50, 1, 1, true);
    Source* source = entity->soundsources.front();
    ASSERT_NE(source->channel, nullptr);
    Pivot* parent = Pivot::Create();
    parent->SetPosition(10, 0, 0);
    entity->SetParent(parent, false);
    ASSERT_EQ(entity->GetPosition(true), Vec3(11, 2, 3));
    EXPECT_EQ(source->position, Vec3(11, 2, 3));
    // And back to the root, where the local place is the global one again.
    entity->SetParent(nullptr, false);
    EXPECT_EQ(source->position, Vec3(1, 2, 3));
    parent->Release();
    sound->Release();
}

TEST_F(EmitSound, SourcesFollowAnEntityPlacedByAMatrixOrByItsBody) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    World* world = World::Create();
    World::SetCurrent(world);
    Pivot* carrier = Pivot::Create();
    Shape* box = Shape::Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    Mat4 placed;
    placed.t = Vec4(20, 1, 2, 1);
    const struct {
        const char* name;
        std::function<void()> place;
    } cases[] = {
        {"matrix", [&] { carrier->SetMatrix(placed, true); }},
        // The simulation places what its bodies carry by their matrices.
        {"falling body",
         [&] {
             carrier->SetShape(box);
             carrier->SetMass(1);
             const float start = carrier->GetPosition(true).y;
             EXPECT_TRUE(UpdateUntil([&] {
                 Time::Update();
                 world->Update();
                 return carrier->GetPosition(true).y < start - 1;
             }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carrier->EmitSound(sound, 50, 1, 1, true);
        Source* source = carrier->soundsources.front();
        c.place();
        EXPECT_EQ(source->position, carrier->GetPosition(true));
        source->Stop();
    }
    box->Release();
    world->Release();
    World::SetCurrent(nullptr);
    sound->Release();
}

// A sound emitted without a range is not positional: it stays at the listener however the entity
// moves, rather than being heard off the listener by the entity's place in the world.
TEST_F(EmitSound, ASoundWithoutARangeStaysAtTheListenerAsItsEntityMoves) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    entity->EmitSound(sound, 0, 1, 1, true);
    Source* source = entity->soundsources.front();
    ASSERT_NE(source->channel, nullptr);
    const ALuint voice = static_cast<OpenALChannel*>(source->channel)->name;
    Mat4 placed;
    placed.t = Vec4(-40, 0, 7, 1);
    const struct {
        const char* name;
        std::function<void()> move;
    } moves[] = {{"moved", [&] { entity->SetPosition(100, 0, 0); }},
                 {"placed by a matrix", [&] { entity->SetMatrix(placed, true); }}};
    for (const auto& m : moves) {
        m.move();
        ALint relative = AL_FALSE;
        alGetSourcei(voice, AL_SOURCE_RELATIVE, &relative);
        ALfloat p[3] = {1, 1, 1};
        alGetSourcefv(voice, AL_POSITION, p);
        EXPECT_EQ(relative, AL_TRUE) << m.name;
        EXPECT_EQ(Vec3(p[0], p[1], p[2]), Vec3(0, 0, 0)) << m.name;
        EXPECT_EQ(source->position, entity->GetPosition(true)) << m.name;
    }
    sound->Release();
}

// A child's "Delete" script runs as its dying parent lets go of it, after the parent's sources
// went: a sound it starts there must go with the parent, not name it once it is freed.
TEST_F(EmitSound, ASoundAChildsDeleteScriptStartsAtItsDyingParentGoesWithIt) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    World* world = World::Create();
    ResetScripts();
    TempDir dir;
    Pivot* parent = Pivot::Create();
    Pivot::Create(parent)->AttachComponent(
        dir.Write("Echo.lua", "function Script:Delete() dying:EmitSound(echo, 50, 1, 1, true) end\n"));
    ScriptProbe::Eval("dying = a", parent);
    ScriptProbe::Eval("echo = a", sound);
    parent->Release();
    ScriptProbe::Eval("dying, echo = nil, nil");
    for (Source* source : driver->sources) EXPECT_EQ(source->owner, nullptr);
    world->Release();
    sound->Release();
}

TEST_F(EmitSound, AOneShotIsReleasedWhenItEnds) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.05));
    entity->EmitSound(sound);
    Source* source = entity->soundsources.front();
    source->AddRef();
    ASSERT_TRUE(UpdateUntil([&] { return entity->soundsources.empty(); }));
    EXPECT_EQ(source->GetRefCount(), 1);
    EXPECT_EQ(source->owner, nullptr);
    EXPECT_EQ(source->GetState(), Source::Stopped);
    EXPECT_EQ(driver->CountUsedChannels(), 0);
    source->Release();
    EXPECT_TRUE(driver->sources.empty());
    sound->Release();
}

// A death hook that lets go of the source it was given.
Source* hooked = nullptr;
void ReleaseHooked(Object*) {
    Source* source = hooked;
    hooked = nullptr;
    if (source) source->Release();
}

TEST_F(EmitSound, AnEndingSourcesDeathHookMayReleaseAnotherSource) {
    Sound* shortsound = Sound::Load(ToneFile("short.wav", 0.05));
    Sound* longsound = Sound::Load(ToneFile("long.wav", 2));
    entity->EmitSound(shortsound);
    Source* ending = entity->soundsources.front();
    // Listed after the one that ends: the update that releases it walks on to them.
    Source* released = Source::Create();
    Source* kept = Source::Create();
    for (Source* source : {released, kept}) {
        source->SetSound(longsound);
        source->Play();
    }
    hooked = released;
    ending->AddHook(Hook::Delete, reinterpret_cast<void*>(&ReleaseHooked));
    ASSERT_TRUE(UpdateUntil([&] { return entity->soundsources.empty(); }));
    EXPECT_EQ(hooked, nullptr);
    EXPECT_EQ(driver->sources, std::list<Source*>{kept});
    kept->Release();
    shortsound->Release();
    longsound->Release();
}

TEST_F(EmitSound, TheLastReferenceOfTheSoundMayGoWhileItPlays) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 0.05));
    entity->EmitSound(sound);
    // The emitted source holds the sound; once it ends, both go, and the sound's buffer is
    // deleted only after the voice let go of it.
    sound->Release();
    PrintCapture lines;
    EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(UpdateUntil([&] { return entity->soundsources.empty(); })); }), "");
    EXPECT_EQ(lines.Lines().size(), 1u);
    EXPECT_EQ(driver->FindAsset(folder.File("tone.wav")), nullptr);
}

TEST_F(EmitSound, ADyingEntityLetsGoOfItsSources) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    entity->EmitSound(sound, 50, 1, 1, true);
    Source* kept = entity->soundsources.front();
    kept->AddRef();
    entity->EmitSound(sound);
    EXPECT_EQ(driver->sources.size(), 2u);
    entity->Release();
    entity = nullptr;
    // The source held elsewhere no longer names its dead owner; the other one is gone.
    EXPECT_EQ(driver->sources.size(), 1u);
    EXPECT_EQ(kept->owner, nullptr);
    EXPECT_EQ(ErrorOf([&] {
        kept->SetLoopMode(false);
        kept->Stop();
        kept->Play();
        kept->SetTime(1.9f);
        UpdateUntil([&] { return kept->GetState() == Source::Stopped; });
    }), "");
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
    sound->Release();
}

TEST_F(EmitSound, NeedsASound) {
    EXPECT_ENGINE_ERROR(entity->EmitSound(nullptr), "Assert failed.");
    EXPECT_TRUE(entity->soundsources.empty());
}

}  // namespace
