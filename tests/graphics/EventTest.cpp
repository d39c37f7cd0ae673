#include "TestSupport.h"

#include "core/Hook.h"
#include "core/System.h"
#include "graphics/Event.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace engine {
namespace {

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { FlushEvents(); }
    void TearDown() override {
        FlushEvents();
        System::SetCallback(3, nullptr);
    }
};

TEST_F(EventTest, QueueKeepsTheNewestHundred) {
    for (int i = 1; i <= 150; ++i) EmitEvent(Event(Event::KeyDown, nullptr, i));
    std::vector<int> taken;
    while (PeekEvent()) taken.push_back(WaitEvent().data);
    ASSERT_EQ(taken.size(), 100u);
    EXPECT_EQ(taken.front(), 51);
    EXPECT_EQ(taken.back(), 150);
    for (size_t i = 1; i < taken.size(); ++i) EXPECT_EQ(taken[i], taken[i - 1] + 1);
}

TEST_F(EventTest, EmptyQueueIsAMisuse) {
    EXPECT_FALSE(PeekEvent());
    EmitEvent(Event(Event::WindowClose));
    EXPECT_TRUE(PeekEvent());
    FlushEvents();
    EXPECT_FALSE(PeekEvent());
    EXPECT_ENGINE_ERROR(WaitEvent(), "Event queue error.");
}

TEST_F(EventTest, PositionsTruncateTowardsZero) {
    Event event(Event::MouseMove, nullptr, 0, 3.9f, -3.9f, 0.5f);
    EXPECT_EQ(event.x, 3);
    EXPECT_EQ(event.y, -3);
    EXPECT_EQ(event.z, 0);

    // Past the range of an int a position keeps its side; NaN is no position at all.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float given;
        int stored;
    } cases[] = {{3e9f, INT_MAX},           {-3e9f, INT_MIN},
                 {1e30f, INT_MAX},          {inf, INT_MAX},
                 {-inf, INT_MIN},           {2147483520.0f, 2147483520},
                 {-2147483648.0f, INT_MIN}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        Event far(Event::MouseMove, nullptr, 0, c.given, c.given, c.given);
        EXPECT_EQ(far.x, c.stored) << c.given;
        EXPECT_EQ(far.y, c.stored) << c.given;
        EXPECT_EQ(far.z, c.stored) << c.given;
    }
}

TEST_F(EventTest, DebugTextAndCopies) {
    Object source;
    Event event(Event::WindowMove, &source, 7, -20, 30, 0);
    EXPECT_EQ(event.Debug(), "{id=13,source=" + Object::GetAddress(&source) +
                                 ",data=7,x=-20,y=30,z=0}");
    EXPECT_EQ(Event().Debug(), "{id=0,source=0x00000000,data=0,x=0,y=0,z=0}");
    Event copy(event);
    EXPECT_EQ(copy.Debug(), event.Debug());
    EXPECT_EQ(copy.GetClassName(), "Event");
}

TEST_F(EventTest, ADyingSourceLeavesNoEventNamingIt) {
    auto* source = new Object;
    Event event(Event::KeyDown, source, 1);
    Event copy(event);
    Event assigned;
    assigned = event;
    EmitEvent(event);
    EXPECT_EQ(copy.GetSource(), source);
    EXPECT_EQ(assigned.GetSource(), source);
    source->Release();
    for (const Event* e : {&event, &copy, &assigned}) EXPECT_EQ(e->GetSource(), nullptr);
    EXPECT_EQ(WaitEvent().GetSource(), nullptr);

    // Once no event names it, an object carries nothing for them.
    Object kept;
    {
        Event first(Event::KeyUp, &kept);
        Event second(first);
        second.SetSource(nullptr);
        EXPECT_TRUE(kept.HasHooks(Hook::Delete));
    }
    EXPECT_FALSE(kept.HasHooks(Hook::Delete));
}

// A hook that tells of its object's death with an event naming the object.
void EmitNamingTheDying(Object* object) { EmitEvent(Event(Event::WindowClose, object, 1)); }

TEST_F(EventTest, AnEventMadeAsItsSourceDiesNamesNone) {
    auto* source = new Object;
    source->AddHook(Hook::Delete, reinterpret_cast<void*>(&EmitNamingTheDying));
    source->Release();
    ASSERT_TRUE(PeekEvent());
    Event event = WaitEvent();
    EXPECT_EQ(event.data, 1);
    EXPECT_EQ(event.GetSource(), nullptr);
    EXPECT_FALSE(PeekEvent());
}

TEST_F(EventTest, IdsKeepTheirNumbers) {
    const int ids[] = {Event::TouchDown,   Event::TouchMove,       Event::TouchUp,
                       Event::WindowClose, Event::WindowSize,      Event::WindowActivate,
                       Event::WindowDeactivate, Event::KeyDown,   Event::KeyUp,
                       Event::MouseDown,   Event::MouseUp,         Event::MouseMove,
                       Event::WindowMove};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(ids[i], i + 1);
}

std::vector<std::string> seen;
void Callback(Event* event) {
    // The event is complete and the queue already holds its copy when the callback runs.
    seen.push_back(event->Debug() + (PeekEvent() ? " queued" : ""));
}

TEST_F(EventTest, CallbackSeesEveryEventLast) {
    seen.clear();
    System::SetCallback(3, reinterpret_cast<void*>(&Callback));
    EmitEvent(Event(Event::KeyDown, nullptr, 65));
    EmitEvent(Event(Event::MouseMove, nullptr, 0, 4, 5));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "{id=8,source=0x00000000,data=65,x=0,y=0,z=0} queued");
    EXPECT_EQ(seen[1], "{id=12,source=0x00000000,data=0,x=4,y=5,z=0} queued");
    EXPECT_EQ(WaitEvent().data, 65);
}

// Records the script functions called on it; on its first key one of them destroys itself, or
// lets go of its world.
class ScriptedEntity : public Entity {
public:
    ScriptedEntity(std::vector<std::string>& calls, std::string name, bool dies = false,
                   World* releases = nullptr)
        : calls(calls), name(std::move(name)), dies(dies), releases(releases) {}
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
    bool CallFunction(const std::string& function, int a, int b) override {
        calls.push_back(name + " " + function + " " + std::to_string(a) + " " +
                        std::to_string(b));
        // Read before a release that may free this entity.
        World* world = std::exchange(releases, nullptr);
        std::function<void()> next = std::exchange(then, nullptr);
        if (dies) {
            dies = false;
            Release();
        }
        if (world) world->Release();
        if (next) next();
        return true;
    }

    std::vector<std::string>& calls;
    std::string name;
    bool dies;
    World* releases;
    // Run on the first call, after it is recorded.
    std::function<void()> then;
};

TEST_F(EventTest, KeyAndPointerEventsReachTheWorldsScripts) {
    std::vector<std::string> calls;
    World* world = World::Create();
    ASSERT_EQ(World::GetCurrent(), world);
    // New entities enter the front of the world's list, so the walk meets b first.
    new ScriptedEntity(calls, "a");
    new ScriptedEntity(calls, "b", true);
    // A key event's second argument is 0 whatever position the event carries.
    EmitEvent(Event(Event::KeyDown, nullptr, 65, 3, 3));
    EmitEvent(Event(Event::KeyUp, nullptr, 65, 3, 3));
    EmitEvent(Event(Event::MouseMove, nullptr, 0, -4, 9));
    EmitEvent(Event(Event::MouseDown, nullptr, 1));
    EmitEvent(Event(Event::WindowSize, nullptr, 0, 10, 10));
    EXPECT_EQ(calls, (std::vector<std::string>{"b OnKeyDown 65 0", "a OnKeyDown 65 0",
                                               "a OnKeyUp 65 0", "a OnMouseMove -4 9"}));
    world->Release();

    // Without a world the events still reach the queue.
    calls.clear();
    ASSERT_EQ(World::GetCurrent(), nullptr);
    FlushEvents();
    EmitEvent(Event(Event::KeyDown, nullptr, 66));
    EXPECT_TRUE(PeekEvent());
    EXPECT_TRUE(calls.empty());
}

// A script that lets go of the world mid-walk: the world lasts until every entity has had the
// event, then goes with them.
TEST_F(EventTest, AScriptMayLetGoOfTheWorldDuringTheWalk) {
    std::vector<std::string> calls;
    World* world = World::Create();
    new ScriptedEntity(calls, "a");
    new ScriptedEntity(calls, "b", false, world);
    EmitEvent(Event(Event::KeyDown, nullptr, 65));
    EXPECT_EQ(calls, (std::vector<std::string>{"b OnKeyDown 65 0", "a OnKeyDown 65 0"}));
    EXPECT_EQ(World::GetCurrent(), nullptr);
}

// A script or the callback that reads the window while handling an event takes the window's
// next messages: their events are queued at once, and reach every script and the callback only
// after the event in hand, as the queue holds them.
void EmitKeyUpOnce(Event* event) {
    if (event->id == Event::KeyDown) EmitEvent(Event(Event::KeyUp, nullptr, event->data));
    seen.push_back(std::to_string(event->id));
}

void Record(Event* event) { seen.push_back(std::to_string(event->id)); }

TEST_F(EventTest, EventsEmittedMeanwhileWaitTheirTurn) {
    struct Case {
        const char* name;
        bool byscript;
    };
    for (Case c : {Case{"script", true}, Case{"callback", false}}) {
        SCOPED_TRACE(c.name);
        seen.clear();
        std::vector<std::string> calls;
        World* world = World::Create();
        new ScriptedEntity(calls, "a");
        auto* b = new ScriptedEntity(calls, "b");
        if (c.byscript) b->then = [] { EmitEvent(Event(Event::KeyUp, nullptr, 65)); };
        System::SetCallback(3, reinterpret_cast<void*>(c.byscript ? &Record : &EmitKeyUpOnce));
        EmitEvent(Event(Event::KeyDown, nullptr, 65));
        EXPECT_EQ(calls, (std::vector<std::string>{"b OnKeyDown 65 0", "a OnKeyDown 65 0",
                                                   "b OnKeyUp 65 0", "a OnKeyUp 65 0"}));
        EXPECT_EQ(seen, (std::vector<std::string>{"8", "9"}));
        std::vector<int> queued;
        while (PeekEvent()) queued.push_back(WaitEvent().id);
        EXPECT_EQ(queued, (std::vector<int>{Event::KeyDown, Event::KeyUp}));
        System::SetCallback(3, nullptr);
        world->Release();
    }
}

}  // namespace
}  // namespace engine
