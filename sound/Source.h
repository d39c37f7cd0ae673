#pragma once

#include "core/Object.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <list>

namespace engine {

class Channel;
class Entity;
class Sound;
class SoundDriver;

// One playing instance of a sound, with its own volume, pitch, range, loop flag and position.
// It borrows a channel from its driver only while it is audible; a playing source without one
// is virtual and restarts from the beginning when it gets a channel back.
class Source : public Object {
public:
    static constexpr int Stopped = 0;
    static constexpr int Playing = 1;
    static constexpr int Paused = 2;

    // A source of the current driver, or NULL when there is none.
    static Source* Create();

    // Leaves the driver's list and gives back the channel and the sound.
    ~Source() override;
    std::string GetClassName() override;

    // Seconds; acts only on a source that holds a channel.
    virtual void SetTime(float seconds);
    virtual float GetTime();
    // Starts from the beginning; out of range or without a free channel the source plays
    // virtually.
    virtual void Play();
    // Marks the source playing; the driver's next update gives it a channel.
    virtual void Cue();
    virtual void Pause();
    // Continues a paused source from where it was paused, when a channel is free.
    virtual void Resume();
    virtual void Stop();
    virtual void NoOp(int);
    // Degrees; kept for scripts, no back end uses them.
    virtual void SetAngles(float a, float b);
    // Holds one reference on the sound (NULL allowed).
    virtual void SetSound(Sound* sound);
    virtual int GetState();
    virtual void SetVolume(float volume);
    virtual void SetPitch(float pitch);
    // Sources have no velocity: this does nothing.
    virtual void SetVelocity(float velocity);
    // 0 or less: not positional and never out of range.
    virtual void SetRange(float range);
    virtual void SetLoopMode(bool loop);
    // World space.
    virtual void SetPosition(const Vec3& position);
    virtual float GetPitch();

    SoundDriver* driver = nullptr;
    float volume = 1;
    float pitch = 1;
    float range = 0;
    bool loop = false;
    Vec3 position;
    Sound* sound = nullptr;
    int state = Stopped;
    std::list<Source*>::iterator place;
    Channel* channel = nullptr;
    // The offset kept by Play, Cue and Pause, seconds.
    float savedtime = 0;
    Vec2 angles = Vec2(45, 90);
    // The entity that emitted the source and owns it; not counted.
    Entity* owner = nullptr;

protected:
    // Joins the driver's source list.
    explicit Source(SoundDriver* driver);

private:
    // Binds the held channel and starts it.
    void Start();
};

}  // namespace engine
