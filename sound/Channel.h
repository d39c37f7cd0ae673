#pragma once

#include "core/Object.h"

namespace engine {

class SoundDriver;
class Source;
class Vec3;

// One voice of the driver's fixed pool, lent to a source while it is audible. The back end
// supplies the voice itself; the sound subsystem decides when it plays.
class Channel : public Object {
public:
    // Stops the voice, lets go of its samples and returns the channel to the pool.
    virtual void Free();

    // Gives the voice the source's samples and settings.
    virtual void Bind(Source* source) = 0;
    // Starts the voice from the beginning of its samples.
    virtual void Play() = 0;
    // Whether the voice is still sounding.
    virtual bool Playing() = 0;
    // Playback offset in seconds.
    virtual float GetOffset() = 0;
    virtual void SetOffset(float seconds) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetPitch() = 0;
    // Places the voice as the source's range asks: at the source and fading out at the range,
    // or, without a range, at the listener.
    virtual void Place(Source* source) = 0;
    virtual void SetLooping(bool loop) = 0;
    // World space.
    virtual void SetPosition(const Vec3& position) = 0;

    int free = 1;
    SoundDriver* driver = nullptr;
};

}  // namespace engine
