#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

// A record of something the window system reported. A value type: copied, made on the stack.
class Event : public Object {
public:
    static constexpr int TouchDown = 1;
    static constexpr int TouchMove = 2;
    static constexpr int TouchUp = 3;
    static constexpr int WindowClose = 4;
    static constexpr int WindowSize = 5;
    static constexpr int WindowActivate = 6;
    static constexpr int WindowDeactivate = 7;
    static constexpr int KeyDown = 8;
    static constexpr int KeyUp = 9;
    static constexpr int MouseDown = 10;
    static constexpr int MouseUp = 11;
    static constexpr int MouseMove = 12;
    static constexpr int WindowMove = 13;

    // The positions are stored truncated towards zero, held at the range of an int; NaN is 0.
    explicit Event(int id = 0, Object* source = nullptr, int data = 0, float x = 0, float y = 0,
                   float z = 0);
    Event(const Event& other);
    Event& operator=(const Event& other);
    ~Event() override;

    std::string GetClassName() override;
    std::string Debug() override;

    // The object that made the event (a window), or null. No reference is held: when the
    // object dies, the event's source becomes null.
    Object* GetSource() const { return source; }
    void SetSource(Object* object);

    int id = 0;
    int data = 0;
    int x = 0;
    int y = 0;
    int z = 0;

private:
    static void SourceDied(Object* object);

    Object* source = nullptr;
};

// The process-wide queue keeps the newest 100 events; the oldest is dropped first.
constexpr int EventQueueSize = 100;

// Queues a copy, passes key and pointer events to the current world's entity scripts, then calls
// the event callback (System::SetCallback kind 3) with the event. An event emitted meanwhile, by
// a script or the callback, is queued at once and passed on once this one has been.
void EmitEvent(const Event& event);
bool PeekEvent();
// Takes the oldest event; on an empty queue it reports "Event queue error." (never blocks).
Event WaitEvent();
void FlushEvents();

}  // namespace engine
