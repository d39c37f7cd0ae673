#pragma once

#include "core/Object.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace engine {

class Camera;
class Emitter;

// One element of an emitter's pool, held by value: its age, motion, colour, size and spin,
// and the quad of the emitter's surface it writes when drawn. The simulation steps by a fixed
// 1000/60 ms whatever the frame rate.
class Particle : public Object {
public:
    // A new life: velocity, colour and spawn point drawn again. A particle ending a life in
    // loop mode starts the next one at once, later by the time it spent paused.
    virtual void Reset();
    // Writes the quad's corners, colours and texture coordinates facing the camera; a particle
    // outside its life collapses its quad to the origin.
    virtual void Draw(Camera* camera);
    // One step: age, move, fade, turn the hue, spin.
    virtual void Update();
    // A particle not yet released moves with its emitter.
    virtual void FollowEmitter();
    // Chooses the spawn point in the emitter's emission shape.
    virtual void PlaceInVolume();

    // r, g, b in 0–255 to (hue in degrees, saturation 0–1, value 0–255).
    static Vec3 RGBToHSV(float r, float g, float b);
    // (hue in degrees, saturation 0–1, value 0–255) to r, g, b in 0–1.
    static Vec3 HSVToRGB(float h, float s, float v);

    // The quad is surface vertices 4 · slot to 4 · slot + 3.
    int slot = 0;
    Emitter* emitter = nullptr;
    // Milliseconds since release; 0 or less while waiting.
    float age = 0;
    // World space, units per second for the velocity.
    Vec3 position;
    Vec3 spawnposition;
    // In the emitter's space.
    Vec3 localspawnposition;
    Vec3 velocity;
    // The velocity of a new life in the emitter's space, carried again when the emitter turns
    // before the particle is released.
    Vec3 localvelocity;
    Vec3 previousposition;
    // Half the quad's edge before the emitter's scales.
    float size = 0.1f;
    // Hue in degrees, saturation 0–1, value 0–255, alpha 0–1.
    Vec4 color = Vec4(0, 0, 0, 0);
    // Degrees, in the quad's plane.
    float rotation = 0;
    // Milliseconds spent released while the emitter was paused.
    float pausedtime = 0;
};

}  // namespace engine
