#include "SoundTestSupport.h"

#include "scene/Pivot.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/Source.h"

#include <AL/al.h>

#include <functional>

using namespace engine;
using namespace engine::test;

namespace {

class ListenerTest : public SoundTest {
protected:
    // The library and the range test hear from the listener's global pose.
    void ExpectEarsAt(Listener* listener, SoundDriver* heard = nullptr);
};

Vec3 ListenerPosition() {
    ALfloat p[3] = {};
    alGetListenerfv(AL_POSITION, p);
    return Vec3(p[0], p[1], p[2]);
}

std::vector<float> ListenerOrientation() {
    ALfloat o[6] = {};
    alGetListenerfv(AL_ORIENTATION, o);
    return std::vector<float>(o, o + 6);
}

void ListenerTest::ExpectEarsAt(Listener* listener, SoundDriver* heard) {
    Mat4 m = listener->GetMatrix(true);
    const Vec3 t = m.GetTranslation();
    EXPECT_EQ(ListenerPosition(), Vec3(t.x, t.y, -t.z));
    EXPECT_EQ((heard ? heard : driver)->listenerpoint, m.GetTranslation());
    std::vector<float> o = ListenerOrientation();
    std::vector<float> expected{m.k.x, m.k.y, -m.k.z, m.j.x, m.j.y, -m.j.z};
    for (int n = 0; n < 6; ++n) EXPECT_NEAR(o[n], expected[n], 1e-6) << n;
}

TEST_F(ListenerTest, FollowsItsEntityAndItsParent) {
    Pivot* parent = Pivot::Create();
    Listener* listener = Listener::Create(parent);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->GetClass(), Object::ListenerClass);
    EXPECT_EQ(listener->GetClassName(), "Listener");
    EXPECT_EQ(listener->GetParent(), parent);

    // The library's axes are right-handed: its z runs against the engine's.
    listener->SetPosition(1, 2, 3);
    EXPECT_EQ(ListenerPosition(), Vec3(1, 2, -3));
    // Moving the parent moves the library's listener through the child's matrix update.
    parent->SetPosition(10, 0, 0);
    EXPECT_EQ(ListenerPosition(), Vec3(11, 2, -3));
    // The ears face along the z axis, with y up.
    EXPECT_EQ(ListenerOrientation(), (std::vector<float>{0, 0, -1, 0, 1, 0}));
    parent->SetRotation(0, 90, 0);
    Mat4 m = listener->GetMatrix(true);
    std::vector<float> o = ListenerOrientation();
    std::vector<float> expected{m.k.x, m.k.y, -m.k.z, m.j.x, m.j.y, -m.j.z};
    for (int n = 0; n < 6; ++n) EXPECT_NEAR(o[n], expected[n], 1e-6) << n;
    EXPECT_NEAR(o[0], 1, 1e-6);

    // Two listeners write the one listener of the library: the last update wins.
    Listener* second = Listener::Create();
    second->SetPosition(-4, 0, 0);
    EXPECT_EQ(ListenerPosition(), Vec3(-4, 0, 0));

    // A listener is never copied or instanced.
    EXPECT_EQ(listener->Copy(true), nullptr);
    EXPECT_EQ(listener->Instance(true), nullptr);
    second->Release();
    parent->Release();
}

TEST_F(ListenerTest, CopyToHandsOnTheEntitySettings) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        Listener* listener = Listener::Create();
        listener->SetPosition(1, 2, 3);
        listener->SetKeyValue("name", "ears");
        Pivot* target = Pivot::Create();
        listener->CopyTo(target, mode);
        EXPECT_EQ(target->GetPosition(true), Vec3(1, 2, 3));
        EXPECT_EQ(target->GetKeyValue("name"), "ears");
        EXPECT_EQ(target->GetClassName(), "Pivot");
        target->Release();
        listener->Release();
    }
}

TEST_F(ListenerTest, FollowsItsEntityHoweverItIsPlaced) {
    Pivot* parent = Pivot::Create();
    parent->SetPosition(10, 0, 0);
    parent->SetRotation(0, 30, 0);
    Listener* listener = Listener::Create();
    Mat4 placed;
    placed.t = Vec4(20, 1, 2, 1);
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    const Case cases[] = {
        {"matrix", [&] { listener->SetMatrix(placed, true); }},
        {"local matrix under a parent",
         [&] {
             listener->SetParent(parent);
             listener->SetMatrix(placed, false);
         }},
        {"parent taken keeping the local place", [&] { listener->SetParent(parent, false); }},
        {"global quaternion", [&] { listener->SetQuaternion(Quat(Vec3(0, 90, 0)), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener->SetParent(nullptr);
        listener->SetPosition(-3, 0, 0);
        listener->SetRotation(0, 0, 0);
        c.place();
        ExpectEarsAt(listener);
    }
    listener->Release();
    parent->Release();
}

TEST_F(ListenerTest, RangesCountFromWhereItStands) {
    Sound* sound = Sound::Load(ToneFile("tone.wav", 2));
    Listener* listener = Listener::Create();
    listener->SetPosition(100, 0, 0);
    auto play = [&](const Vec3& position) {
        Source* source = Source::Create();
        source->SetSound(sound);
        source->SetLoopMode(true);
        source->SetRange(10);
        source->SetPosition(position);
        source->Play();
        return source;
    };
    Source* beside = play(Vec3(100, 0, -1));
    Source* origin = play(Vec3(0, 0, 0));
    // Only the one within range of the ears holds a voice.
    EXPECT_NE(beside->channel, nullptr);
    EXPECT_EQ(origin->channel, nullptr);
    // Walking back to the origin swaps them at the next update.
    listener->SetPosition(0, 0, 0);
    driver->Update();
    EXPECT_EQ(beside->channel, nullptr);
    EXPECT_NE(origin->channel, nullptr);
    EXPECT_EQ(beside->GetState(), Source::Playing);
    beside->Release();
    origin->Release();
    listener->Release();
    sound->Release();
}

TEST_F(ListenerTest, ANewListenerTakesTheEarsWhereItStands) {
    Pivot* parent = Pivot::Create();
    parent->SetPosition(10, 0, 0);
    parent->SetRotation(0, 45, 0);
    struct Case {
        const char* name;
        Entity* parent;
    };
    const Case cases[] = {{"without a parent", nullptr}, {"under a parent", parent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener before it stood elsewhere, turned, and is gone.
        Listener* old = Listener::Create();
        old->SetPosition(100, 0, 0);
        old->SetRotation(0, 90, 0);
        old->Release();
        Listener* listener = Listener::Create(c.parent);
        ExpectEarsAt(listener);
        listener->Release();
    }
    parent->Release();
}

TEST_F(ListenerTest, AnotherDriverHearsFromWhereTheListenerStands) {
    Listener* listener = Listener::Create();
    listener->SetPosition(100, 0, 0);
    listener->SetRotation(0, 90, 0);
    // Made and set current, or made on demand once none is.
    for (bool ondemand : {false, true}) {
        SCOPED_TRACE(ondemand ? "made on demand" : "made and set current");
        SoundDriver* other = nullptr;
        if (ondemand) {
            SoundDriver::SetCurrent(nullptr);
            other = SoundDriver::GetCurrent();
        } else {
            other = OpenALSoundDriver::Create();
            SoundDriver::SetCurrent(other);
        }
        ExpectEarsAt(listener, other);
        // A source beside the listener is within range there.
        Source* beside = Source::Create();
        beside->SetSound(Sound::Load(ToneFile("beside.wav", 2)));
        beside->sound->Release();
        beside->SetRange(10);
        beside->SetPosition(Vec3(100, 0, -1));
        beside->Play();
        EXPECT_NE(beside->channel, nullptr);
        beside->Release();
        // And back again: the first driver too hears from where the listener stands now.
        listener->SetPosition(50, 0, 0);
        SoundDriver::SetCurrent(driver);
        ExpectEarsAt(listener, driver);
        other->Release();
        listener->SetPosition(100, 0, 0);
    }
    listener->Release();
}

TEST(DefaultDriver, IsMadeWhenAListenerNeedsOne) {
    // With the default driver replaced by none, a new one is made on demand.
    SoundDriver::SetCurrent(nullptr);
    Listener* listener = Listener::Create();
    ASSERT_NE(listener, nullptr);
    EXPECT_NE(SoundDriver::GetCurrent(), nullptr);
    listener->Release();
    SoundDriver* made = SoundDriver::GetCurrent();
    SoundDriver::SetCurrent(nullptr);
    made->Release();
}

}  // namespace
