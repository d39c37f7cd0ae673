#pragma once

#include "geometry/Particle.h"
#include "math/Vec2.h"
#include "scene/Entity.h"

#include <list>
#include <vector>

namespace engine {

class Surface;

// An entity that shows a fixed pool of particles as camera-facing quads of one surface. Every
// draw advances the simulation by one fixed step, so its speed follows the number of draws.
// Particles are released in groups at a fixed interval, live for the duration and, in loop
// mode, start again; their speed, colour, alpha, size, spin and sprite-sheet frame follow the
// emitter's settings. Setters marked "restarts" stage the whole pool again.
class Emitter : public Entity {
public:
    static constexpr int EmitterClass = 14;
    // Emission shapes.
    static constexpr int BoxShape = 0;
    static constexpr int EllipsoidShape = 1;
    static constexpr int CylinderShape = 2;
    static constexpr int TubeShape = 3;
    static constexpr int TorusShape = 4;
    static constexpr int ConeShape = 5;
    // View modes: face the camera, face it turning about the vertical only, face a direction.
    static constexpr int FaceCamera = 0;
    static constexpr int FaceCameraUpright = 1;
    static constexpr int FaceDirection = 2;
    // Milliseconds of one simulation step.
    static constexpr double StepTime = 1000.0 / 60.0;

    // NULL without a graphics driver. The material is "Materials/Effects/default.mat" when it
    // loads; alpha fades in over the first sixth of a life and out over the last third.
    static Emitter* Create(int particlecount = 10, Entity* parent = nullptr);

    ~Emitter() override;
    int GetClass() override;
    std::string GetClassName() override;
    using Entity::SetPosition;
    // Particles not yet released move with the emitter.
    void SetPosition(float x, float y, float z, bool global = false) override;
    // Once the emitter keeps its own box, a request for the global box alone only widens it to
    // where the emitter stands.
    void UpdateAABB(int flags) override;
    Entity* Copy(bool recursive = true) override;
    Entity* Instance(bool recursive = true) override;
    void UpdateMatrix() override;
    // Particles not yet released move with the emitter here too: physics poses come this way,
    // and a parent taken without keeping the place carries the emitter off.
    void SetMatrix(const Mat4& m, bool global = true) override;
    void SetParent(Entity* parent, bool global = true) override;
    void SetMaterial(Material* material, bool recursive = false) override;
    void Draw(Camera* camera, bool recursive, bool sorted) override;
    void DetachFromWorld() override;

    // Restarts.
    virtual void SetEmissionShape(int shape);
    virtual int GetEmissionShape();
    // Restarts.
    virtual void SetEmissionVolume(const Vec3& volume);
    virtual void SetEmissionVolume(float x, float y, float z);
    virtual Vec3 GetEmissionVolume();
    // Index 0 is the base velocity, 1 the random range around it, in the emitter's space.
    // Restarts. These hide the body's velocity, which an emitter does not have.
    virtual void SetVelocity(float x, float y, float z, int index = 0);
    // A using-declaration would make GetVelocity() ambiguous between the two defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual Vec3 GetVelocity(int index = 0);
#pragma GCC diagnostic pop
    // World space, units per second per second. Restarts.
    virtual void SetAcceleration(float x, float y, float z);
    virtual Vec3 GetAcceleration();
    // Degrees per second.
    virtual void SetRotationSpeed(float speed);
    virtual float GetRotationSpeed();
    // Turns each quad along its motion instead of spinning it.
    virtual void SetRotationByVelocityMode(bool mode);
    virtual bool GetRotationByVelocityMode();
    // Also sets the interval to quantity × duration / count. Restarts.
    virtual void SetReleaseQuantity(int quantity);
    virtual int GetReleaseQuantity();
    // Milliseconds between releases. Restarts.
    virtual void SetInterval(float interval);
    virtual float GetInterval();
    // Restarts when turned on.
    virtual void SetLoopMode(bool mode);
    virtual bool GetLoopMode();
    // Also sets the interval to duration × quantity / count. Restarts.
    virtual void SetParticleCount(int count);
    virtual int GetParticleCount();
    // Milliseconds of a particle's life; also sets the interval. Restarts.
    virtual void SetDuration(int duration);
    virtual int GetDuration();
    // No new releases; released particles finish their lives.
    virtual void Pause();
    virtual void Play();
    virtual bool GetPaused();
    virtual void SetMaxScale(float scale);
    virtual float GetMaxScale();
    virtual float GetAlphaControlPointTime(int index);
    virtual float GetScaleControlPointTime(int index);
    virtual float GetAlphaControlPointValue(int index);
    virtual float GetScaleControlPointValue(int index);
    virtual int CountAlphaControlPoints();
    virtual int CountScaleControlPoints();
    virtual void ClearAlphaControlPoints();
    virtual void ClearScaleControlPoints();
    // Points are kept and walked in the order they were added. Time runs from 0 at release to
    // 1 at the end of a life.
    virtual void AddAlphaControlPoint(float time, float alpha);
    virtual float GetAlphaAtTime(float time);
    virtual void AddScaleControlPoint(float time, float scale);
    virtual float GetScaleAtTime(float time);
    // Stored normalised; the quads' axis in the FaceDirection view mode.
    virtual void SetFacingDirection(float x, float y, float z);
    virtual Vec3 GetFacingDirection();
    // The texture as a sprite sheet of rows × columns frames, played cycles times per life.
    virtual void SetAnimationRows(int rows);
    virtual int GetAnimationRows();
    virtual void SetAnimationColumns(int columns);
    virtual int GetAnimationColumns();
    virtual void SetAnimationCycles(int cycles);
    virtual int GetAnimationCycles();
    // Stages the whole pool again: nothing released, groups waiting an interval apart.
    virtual void Reset();
    // One step of every particle; the global box then holds the emitter and the live ones.
    virtual void Update();
    // Components 0–1; index 0 is the start colour, 1 the end colour.
    virtual void SetParticleColor(float r, float g, float b, float a, int index = 0);
    virtual Vec4 GetParticleColor(int index = 0);
    virtual void SetViewMode(int mode);
    virtual int GetViewMode();
    // Settings, pool and a copy of the surface; the facing direction and the sprite sheet
    // stay at their defaults in the target. Mode 1 copies, 0 instances.
    virtual void CopyEmitterTo(Emitter* target, int mode);

    int particlecount = 0;
    std::vector<Particle> particles;
    // Whether each particle counted as alive at the last Update.
    std::vector<bool> alive;
    int livecount = 0;
    int duration = 3000;
    int emissionshape = BoxShape;
    // The quads, four vertices and two triangles per particle; one reference held.
    Surface* surface = nullptr;
    Vec3 velocity[2] = {Vec3(0, 0.3f, 0), Vec3(0, 0, 0)};
    Vec3 acceleration;
    float rotationspeed = 0;
    bool rotationbyvelocity = false;
    int releasequantity = 1;
    float interval = 0;
    bool loopmode = true;
    bool paused = false;
    // (time, value) pairs in insertion order, added only through the Add functions, which keep
    // the reach below in step.
    std::vector<Vec2> alphapoints;
    std::vector<Vec2> scalepoints;
    // The latest time among each list's points up to each one, kept beside the lists: every
    // particle evaluates both lists at every step, so a curve must not cost its length.
    std::vector<float> alphareach;
    std::vector<float> scalereach;
    float maxscale = 1;
    // Start and end colours as (hue in degrees, saturation 0–1, value 0–255, alpha).
    Vec4 huecolors[2] = {Vec4(0, 0, 255, 1), Vec4(0, 0, 255, 1)};
    // The colours as set, components 0–1.
    Vec4 particlecolors[2] = {Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1)};
    int viewmode = FaceCamera;
    Vec3 facingdirection = Vec3(0, -1, 0);
    int animationrows = 1;
    int animationcolumns = 1;
    int animationcycles = 1;
    Vec3 emissionvolume = Vec3(1, 1, 1);
    // Set by the first Update: from then on the emitter keeps its own global box.
    bool boundsupdated = false;

protected:
    Emitter();

private:
    // Evaluates a control point list at a time (1 when empty).
    static float ValueAtTime(const std::vector<Vec2>& points, const std::vector<float>& reach, float time);
    static void AddPoint(std::vector<Vec2>& points, std::vector<float>& reach, float time, float value);
    // The interval that spreads the pool's groups evenly over a life.
    void SpreadInterval();
    void FollowEmitter();

    std::list<Emitter*>::iterator worldposition;
    bool inworldlist = false;
};

}  // namespace engine
