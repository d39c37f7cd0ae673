#include "graphics/Event.h"

#include "core/Debug.h"
#include "core/Hook.h"
#include "core/ObjectHold.h"
#include "core/ScopedValue.h"
#include "core/String.h"
#include "core/System.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/World.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace engine {

namespace {
std::deque<Event>& Queue() {
    static std::deque<Event> queue;
    return queue;
}

// The events naming each source, so that the source's death clears them. Never destroyed:
// events in static storage may outlive any other static.
std::unordered_multimap<Object*, Event*>& Naming() {
    static auto* naming = new std::unordered_multimap<Object*, Event*>;
    return *naming;
}

// Truncated towards zero. Past the range of an int a position is held at that range, on its own
// side; NaN names no position and is 0.
int Whole(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp<double>(value, INT_MIN, INT_MAX));
}
}  // namespace

Event::Event(int id, Object* source, int data, float x, float y, float z)
    : id(id), data(data), x(Whole(x)), y(Whole(y)), z(Whole(z)) {
    SetSource(source);
}

Event::Event(const Event& other)
    : Object(other), id(other.id), data(other.data), x(other.x), y(other.y), z(other.z) {
    SetSource(other.source);
}

Event& Event::operator=(const Event& other) {
    if (this == &other) return *this;
    Object::operator=(other);
    id = other.id;
    data = other.data;
    x = other.x;
    y = other.y;
    z = other.z;
    SetSource(other.source);
    return *this;
}

Event::~Event() { SetSource(nullptr); }

void Event::SetSource(Object* object) {
    // An object being destroyed (by its last Release) has run or is running its death hooks: it
    // would never clear this event, so the event names none.
    if (object && object->GetRefCount() <= 0) object = nullptr;
    if (object == source) return;
    auto& naming = Naming();
    if (source) {
        auto [first, last] = naming.equal_range(source);
        for (auto it = first; it != last; ++it) {
            if (it->second == this) {
                naming.erase(it);
                break;
            }
        }
        if (naming.count(source) == 0) {
            source->RemoveHook(Hook::Delete, reinterpret_cast<void*>(&SourceDied));
        }
    }
    source = object;
    if (source) {
        if (naming.count(source) == 0) {
            source->AddHook(Hook::Delete, reinterpret_cast<void*>(&SourceDied));
        }
        naming.emplace(source, this);
    }
}

void Event::SourceDied(Object* object) {
    auto& naming = Naming();
    auto [first, last] = naming.equal_range(object);
    for (auto it = first; it != last; ++it) it->second->source = nullptr;
    naming.erase(object);
}

std::string Event::GetClassName() { return "Event"; }

std::string Event::Debug() {
    return "{id=" + String::FromNumber(id) + ",source=" + Object::GetAddress(source) +
           ",data=" + String::FromNumber(data) + ",x=" + String::FromNumber(x) +
           ",y=" + String::FromNumber(y) + ",z=" + String::FromNumber(z) + "}";
}

namespace {
// Events emitted while another is being passed on (a script or the callback querying a window
// takes the window's next messages) wait their turn, so that every script and the callback
// meet them in the order they were queued.
std::deque<Event>& Waiting() {
    static std::deque<Event> waiting;
    return waiting;
}
bool passing = false;

void PassOn(Event& event) {
    // Key and pointer events reach the scripts of the current world's entities. The walk stays
    // valid while a script destroys entities.
    const char* function = nullptr;
    int a = event.data;
    int b = 0;
    if (event.id == Event::KeyDown) {
        function = "OnKeyDown";
    } else if (event.id == Event::KeyUp) {
        function = "OnKeyUp";
    } else if (event.id == Event::MouseMove) {
        function = "OnMouseMove";
        a = event.x;
        b = event.y;
    }
    World* world = World::GetCurrent();
    if (function && world) {
        // A script may let go of the world: it goes once every entity has had the event.
        ObjectHold hold(world);
        EntityWalk walk(world->entities);
        while (Entity* entity = walk.Next()) entity->CallFunction(function, a, b);
    }

    if (void* callback = System::GetCallback(3)) {
        reinterpret_cast<void (*)(Event*)>(callback)(&event);
    }
}
}  // namespace

void EmitEvent(const Event& event) {
    auto& queue = Queue();
    if (static_cast<int>(queue.size()) >= EventQueueSize) queue.pop_front();
    queue.push_back(event);

    auto& waiting = Waiting();
    waiting.push_back(event);
    if (passing) return;
    ScopedValue<bool> inside(passing, true);
    try {
        while (!waiting.empty()) {
            Event copy(waiting.front());
            waiting.pop_front();
            PassOn(copy);
        }
    } catch (...) {
        // An engine error ends the passing on; the events stay queued.
        waiting.clear();
        throw;
    }
}

bool PeekEvent() { return !Queue().empty(); }

Event WaitEvent() {
    auto& queue = Queue();
    if (queue.empty()) Debug::Error("Event queue error.");
    Event event = queue.front();
    queue.pop_front();
    return event;
}

void FlushEvents() { Queue().clear(); }

}  // namespace engine
