#include "graphics/Event.h"

#include "core/Debug.h"
#include "core/String.h"
#include "core/System.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/World.h"

#include <deque>

namespace engine {

namespace {
std::deque<Event>& Queue() {
    static std::deque<Event> queue;
    return queue;
}
}  // namespace

Event::Event(int id, Object* source, int data, float x, float y, float z)
    : id(id),
      source(source),
      data(data),
      x(static_cast<int>(x)),
      y(static_cast<int>(y)),
      z(static_cast<int>(z)) {}

Event::Event(const Event& other) = default;
Event& Event::operator=(const Event& other) = default;

std::string Event::GetClassName() { return "Event"; }

std::string Event::Debug() {
    return "{id=" + String::FromNumber(id) + ",source=" + Object::GetAddress(source) +
           ",data=" + String::FromNumber(data) + ",x=" + String::FromNumber(x) +
           ",y=" + String::FromNumber(y) + ",z=" + String::FromNumber(z) + "}";
}

void EmitEvent(const Event& event) {
    Event copy(event);
    auto& queue = Queue();
    if (static_cast<int>(queue.size()) >= EventQueueSize) queue.pop_front();
    queue.push_back(copy);

    // Key and pointer events reach the scripts of the current world's entities. The walk stays
    // valid while a script destroys entities.
    const char* function = nullptr;
    int a = copy.data;
    int b = 0;
    if (copy.id == Event::KeyDown) {
        function = "OnKeyDown";
    } else if (copy.id == Event::KeyUp) {
        function = "OnKeyUp";
    } else if (copy.id == Event::MouseMove) {
        function = "OnMouseMove";
        a = copy.x;
        b = copy.y;
    }
    World* world = World::GetCurrent();
    if (function && world) {
        EntityWalk walk(world->entities);
        while (Entity* entity = walk.Next()) entity->CallFunction(function, a, b);
    }

    if (void* callback = System::GetCallback(3)) {
        reinterpret_cast<void (*)(Event*)>(callback)(&copy);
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
