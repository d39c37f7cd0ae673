#include "geometry/Emitter.h"

#include "core/Debug.h"
#include "core/System.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/VertexArray.h"
#include "math/Math.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <utility>

namespace engine {

namespace {

const char* const DefaultMaterial = "Materials/Effects/default.mat";

// Counts, quantities and durations come from scripts and scene files; below these they would
// divide by zero.
int AtLeast(int value, int least, const char* what) {
    if (value >= least) return value;
    System::Print(std::string("Error: ") + what + " must be at least " + std::to_string(least) + ".");
    return least;
}

float PointValue(const std::vector<Vec2>& points, int index, bool time) {
    if (index < 0 || index >= int(points.size())) Debug::Error("Control point index out of range.");
    return time ? points[index].x : points[index].y;
}

}  // namespace

Emitter::Emitter() {
    classid = EmitterClass;
    renderable = true;
    AddRenderableCount(1);
    if (world) {
        world->emitters.push_front(this);
        worldposition = world->emitters.begin();
        inworldlist = true;
    }
}

Emitter::~Emitter() {
    if (world && inworldlist) world->emitters.erase(worldposition);
    inworldlist = false;
    if (surface) surface->Release();
    surface = nullptr;
}

void Emitter::DetachFromWorld() {
    if (world && inworldlist) world->emitters.erase(worldposition);
    inworldlist = false;
    Entity::DetachFromWorld();
}

Emitter* Emitter::Create(int count, Entity* parent) {
    auto* emitter = new Emitter;
    if (parent) emitter->SetParent(parent, true);
    if (!emitter->graphicsdriver) {
        emitter->Release();
        return nullptr;
    }
    emitter->surface = emitter->graphicsdriver->CreateSurface();
    emitter->particlecount = AtLeast(count, 0, "Particle count");
    emitter->SpreadInterval();
    if (Material* material = Material::Load(DefaultMaterial, 0)) {
        emitter->SetMaterial(material, false);
        material->Release();
    }
    // Fade in over the first sixth of a life, full until two thirds, then fade out.
    emitter->AddAlphaControlPoint(0, 0);
    emitter->AddAlphaControlPoint(0.16666667f, 1);
    emitter->AddAlphaControlPoint(0.6666667f, 1);
    emitter->AddAlphaControlPoint(1, 0);
    try {
        emitter->Reset();
    } catch (const std::bad_alloc&) {
        // A half-made emitter would stay in the world with a pool it does not have.
        emitter->Release();
        throw;
    }
    return emitter;
}

int Emitter::GetClass() { return EmitterClass; }

std::string Emitter::GetClassName() { return "Emitter"; }

// ---------------------------------------------------------------------------------------------
// Simulation

void Emitter::SpreadInterval() {
    // An empty pool releases nothing; its interval only has to stay finite.
    interval = float(double(duration) * releasequantity / (particlecount > 0 ? particlecount : 1));
}

void Emitter::Reset() {
    // The pool is allocated before anything is let go: a pool too large to allocate leaves the
    // emitter as it was. Four vertices and six indices a particle: a pool whose quads the surface
    // cannot hold fails here, before gigabytes of particles are made for it.
    Surface::CheckCapacity(4.0 * particlecount, 6.0 * particlecount);
    particles.reserve(particlecount);
    alive.reserve(particlecount);
    // Quad slots in a shuffled order, so that draw order has nothing to do with release order.
    std::vector<int> order(particlecount);
    surface->ReleaseArrays();
    particles.resize(particlecount);
    alive.assign(particlecount, false);
    livecount = 0;
    std::iota(order.begin(), order.end(), 0);
    for (int i = particlecount - 1; i > 0; --i) std::swap(order[i], order[std::rand() % (i + 1)]);
    for (int i = 0; i < particlecount; ++i) particles[order[i]].slot = i;
    for (int i = 0; i < particlecount; ++i) {
        Particle& particle = particles[i];
        particle.emitter = this;
        // A particle kept from the old pool would otherwise wait out, after its next life, time
        // it spent paused before the restage.
        particle.pausedtime = 0;
        // The first group goes at once, even after an interval without end (0 times it is no
        // number).
        const int group = i / releasequantity;
        particle.age = group == 0 ? 0.0f : -float(group * double(interval));
        particle.Reset();
        const int v = i * 4;
        const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (const auto& t : uv) {
            surface->AddVertex(0, 0, 0, 0, 0, 0, t[0], t[1], 0, 0, 1, 1, 1, 0.5f);
        }
        surface->AddTriangle(v, v + 1, v + 2);
        surface->AddTriangle(v + 2, v + 3, v);
    }
    // The quads are rewritten every draw.
    if (surface->positions) surface->positions->dynamic = true;
}

void Emitter::Update() {
    boundsupdated = true;
    // The box always holds the emitter itself, in world space: it steps only when drawn, so a
    // box left where no particle lives any more, or at its position relative to a parent, could
    // be culled for good and the emitter would never release another particle.
    const Vec3 origin = GetPosition(true);
    globalaabb.min = origin;
    globalaabb.max = origin;
    if (paused && livecount == 0) {
        Reset();
        globalaabb.Update();
        MarkBoundsDirty();
        UpdateOctreeNode(false);
        return;
    }
    if (paused && particles.empty()) return;
    const float D = float(duration);
    // A quad's corners lie half its diagonal from the particle, however it turns: its half
    // extents are the size times the emitter's scale and maximum scale, as drawn.
    const float reach = Math::Abs(maxscale) * std::sqrt(scale.x * scale.x + scale.y * scale.y);
    for (size_t i = 0; i < particles.size(); ++i) {
        Particle& particle = particles[i];
        particle.Update();
        const float age = particle.age;
        const bool living = age > 0 && age < D;
        if (living && !alive[i]) {
            alive[i] = true;
            ++livecount;
        } else if ((age <= 0 || age > D) && alive[i]) {
            alive[i] = false;
            --livecount;
        }
        if (!living) continue;
        const Vec3& p = particle.position;
        const float r = Math::Abs(particle.size) * reach;
        // A particle thrown off by a velocity or scale that is not a number would take the box,
        // and the emitter's steps with it, for good.
        if (!std::isfinite(p.x + p.y + p.z + r)) continue;
        Vec3& low = globalaabb.min;
        Vec3& high = globalaabb.max;
        low.x = Math::Min(low.x, p.x - r), low.y = Math::Min(low.y, p.y - r);
        low.z = Math::Min(low.z, p.z - r);
        high.x = Math::Max(high.x, p.x + r), high.y = Math::Max(high.y, p.y + r);
        high.z = Math::Max(high.z, p.z + r);
    }
    globalaabb.Update();
    MarkBoundsDirty();
    UpdateOctreeNode(false);
}

void Emitter::FollowEmitter() {
    for (Particle& particle : particles) particle.FollowEmitter();
}

// ---------------------------------------------------------------------------------------------
// Entity overrides

void Emitter::SetPosition(float x, float y, float z, bool global) {
    Entity::SetPosition(x, y, z, global);
    FollowEmitter();
}

void Emitter::UpdateMatrix() {
    Entity::UpdateMatrix();
    FollowEmitter();
}

void Emitter::SetMatrix(const Mat4& m, bool global) {
    Entity::SetMatrix(m, global);
    FollowEmitter();
}

void Emitter::SetParent(Entity* newparent, bool global) {
    Entity::SetParent(newparent, global);
    FollowEmitter();
}

void Emitter::UpdateAABB(int flags) {
    if (boundsupdated && flags == GlobalAABB) {
        // The particles' box stays, widened to where the emitter now stands, so that a moved
        // emitter is still drawn, and so stepped, where it is seen.
        const Vec3 origin = GetPosition(true);
        globalaabb.min = Math::Min(globalaabb.min, origin);
        globalaabb.max = Math::Max(globalaabb.max, origin);
        globalaabb.Update();
        boundsdirty = true;
        return;
    }
    if (flags) Entity::UpdateAABB(flags);
}

void Emitter::SetMaterial(Material* newmaterial, bool recursive) {
    if (surface) surface->SetMaterial(newmaterial);
    Entity::SetMaterial(newmaterial, recursive);
}

void Emitter::Draw(Camera* camera, bool recursive, bool sorted) {
    Update();
    if (!sorted && material && material->GetSortMode()) {
        // Drawn later, back to front among the camera's blended objects.
        const float distance = (camera->GetPosition(true) - GetPosition(true)).Length();
        camera->sortedobjects.push_back({this, surface, distance});
        Entity::Draw(camera, recursive, sorted);
        return;
    }
    for (Particle& particle : particles) particle.Draw(camera);
    if (surface->batch) surface->batch->DrawOne(camera, Mat4(), Vec4(1, 1, 1, 1), this);
    if (!sorted) Entity::Draw(camera, recursive, sorted);
}

// ---------------------------------------------------------------------------------------------
// Copies

void Emitter::CopyEmitterTo(Emitter* target, int mode) {
    target->particlecount = particlecount;
    target->particles = particles;
    for (Particle& particle : target->particles) particle.emitter = target;
    target->alive = alive;
    target->livecount = livecount;
    target->duration = duration;
    target->emissionshape = emissionshape;
    target->huecolors[0] = huecolors[0];
    target->huecolors[1] = huecolors[1];
    target->particlecolors[0] = particlecolors[0];
    target->particlecolors[1] = particlecolors[1];
    if (target->surface) target->surface->Release();
    target->surface = surface->Copy();
    target->velocity[0] = velocity[0];
    target->velocity[1] = velocity[1];
    target->acceleration = acceleration;
    target->rotationspeed = rotationspeed;
    target->rotationbyvelocity = rotationbyvelocity;
    target->releasequantity = releasequantity;
    target->interval = interval;
    target->loopmode = loopmode;
    target->paused = paused;
    target->maxscale = maxscale;
    target->alphapoints = alphapoints;
    target->scalepoints = scalepoints;
    target->alphareach = alphareach;
    target->scalereach = scalereach;
    target->viewmode = viewmode;
    target->emissionvolume = emissionvolume;
    // The target takes this emitter's place first: its pool is staged where it will stand.
    Entity::CopyTo(target, mode);
    target->Reset();
}

Entity* Emitter::Copy(bool recursive) {
    Emitter* emitter = Create(particlecount, nullptr);
    if (!emitter) return nullptr;
    CopyEmitterTo(emitter, 1);
    if (recursive) CopyKids(emitter, 1);
    return emitter;
}

Entity* Emitter::Instance(bool recursive) {
    Emitter* emitter = Create(particlecount, nullptr);
    if (!emitter) return nullptr;
    CopyEmitterTo(emitter, 0);
    if (recursive) CopyKids(emitter, 0);
    return emitter;
}

// ---------------------------------------------------------------------------------------------
// Settings

void Emitter::SetEmissionShape(int shape) {
    emissionshape = shape;
    Reset();
}

int Emitter::GetEmissionShape() { return emissionshape; }

void Emitter::SetEmissionVolume(const Vec3& volume) {
    emissionvolume = volume;
    Reset();
}

void Emitter::SetEmissionVolume(float x, float y, float z) { SetEmissionVolume(Vec3(x, y, z)); }

Vec3 Emitter::GetEmissionVolume() { return emissionvolume; }

void Emitter::SetVelocity(float x, float y, float z, int index) {
    if (index < 0 || index > 1) Debug::Error("Velocity index out of range.");
    velocity[index] = Vec3(x, y, z);
    Reset();
}

Vec3 Emitter::GetVelocity(int index) {
    if (index < 0 || index > 1) Debug::Error("Velocity index out of range.");
    return velocity[index];
}

void Emitter::SetAcceleration(float x, float y, float z) {
    acceleration = Vec3(x, y, z);
    Reset();
}

Vec3 Emitter::GetAcceleration() { return acceleration; }

void Emitter::SetRotationSpeed(float speed) { rotationspeed = speed; }

float Emitter::GetRotationSpeed() { return rotationspeed; }

void Emitter::SetRotationByVelocityMode(bool mode) { rotationbyvelocity = mode; }

bool Emitter::GetRotationByVelocityMode() { return rotationbyvelocity; }

void Emitter::SetReleaseQuantity(int quantity) {
    releasequantity = AtLeast(quantity, 1, "Release quantity");
    SpreadInterval();
    Reset();
}

int Emitter::GetReleaseQuantity() { return releasequantity; }

void Emitter::SetInterval(float value) {
    interval = value;
    Reset();
}

float Emitter::GetInterval() { return interval; }

void Emitter::SetLoopMode(bool mode) {
    loopmode = mode;
    if (mode) Reset();
}

bool Emitter::GetLoopMode() { return loopmode; }

void Emitter::SetParticleCount(int count) {
    const int previous = particlecount;
    particlecount = AtLeast(count, 0, "Particle count");
    SpreadInterval();
    try {
        Reset();
    } catch (const std::bad_alloc&) {
        // Reset let nothing go: the emitter keeps the pool it had.
        particlecount = previous;
        SpreadInterval();
        throw;
    }
}

int Emitter::GetParticleCount() { return particlecount; }

void Emitter::SetDuration(int value) {
    duration = AtLeast(value, 1, "Duration");
    SpreadInterval();
    Reset();
}

int Emitter::GetDuration() { return duration; }

void Emitter::Pause() { paused = true; }

void Emitter::Play() { paused = false; }

bool Emitter::GetPaused() { return paused; }

void Emitter::SetMaxScale(float scale) { maxscale = scale; }

float Emitter::GetMaxScale() { return maxscale; }

void Emitter::SetFacingDirection(float x, float y, float z) {
    facingdirection = Vec3(x, y, z).Normalize();
}

Vec3 Emitter::GetFacingDirection() { return facingdirection; }

void Emitter::SetAnimationRows(int rows) { animationrows = AtLeast(rows, 1, "Animation rows"); }

int Emitter::GetAnimationRows() { return animationrows; }

void Emitter::SetAnimationColumns(int columns) {
    animationcolumns = AtLeast(columns, 1, "Animation columns");
}

int Emitter::GetAnimationColumns() { return animationcolumns; }

void Emitter::SetAnimationCycles(int cycles) {
    animationcycles = AtLeast(cycles, 1, "Animation cycles");
}

int Emitter::GetAnimationCycles() { return animationcycles; }

void Emitter::SetParticleColor(float r, float g, float b, float a, int index) {
    if (index < 0 || index > 1) Debug::Error("Color index out of range.");
    particlecolors[index] = Vec4(r, g, b, a);
    const Vec3 hsv = Particle::RGBToHSV(255 * r, 255 * g, 255 * b);
    huecolors[index] = Vec4(hsv.x, hsv.y, hsv.z, a);
}

Vec4 Emitter::GetParticleColor(int index) {
    if (index < 0 || index > 1) Debug::Error("Color index out of range.");
    return particlecolors[index];
}

void Emitter::SetViewMode(int mode) { viewmode = mode; }

int Emitter::GetViewMode() { return viewmode; }

// ---------------------------------------------------------------------------------------------
// Control points

float Emitter::ValueAtTime(const std::vector<Vec2>& points, const std::vector<float>& reach, float time) {
    if (points.empty()) return 1;
    // The walk in list order stops at the first point later than the time, which is where the
    // latest time so far first passes it.
    const size_t next = size_t(std::upper_bound(reach.begin(), reach.end(), time) - reach.begin());
    if (next == points.size()) return points.back().y;
    if (next == 0) return points[0].y;
    const Vec2& previous = points[next - 1];
    const Vec2& point = points[next];
    return Math::Lerp(previous.y, point.y, (time - previous.x) / (point.x - previous.x));
}

void Emitter::AddPoint(std::vector<Vec2>& points, std::vector<float>& reach, float time, float value) {
    points.emplace_back(time, value);
    // A time that is not a number is later than nothing, as the walk finds.
    float latest = reach.empty() ? -std::numeric_limits<float>::infinity() : reach.back();
    if (time > latest) latest = time;
    reach.push_back(latest);
}

void Emitter::AddAlphaControlPoint(float time, float alpha) { AddPoint(alphapoints, alphareach, time, alpha); }

void Emitter::AddScaleControlPoint(float time, float scale) { AddPoint(scalepoints, scalereach, time, scale); }

float Emitter::GetAlphaAtTime(float time) { return ValueAtTime(alphapoints, alphareach, time); }

float Emitter::GetScaleAtTime(float time) { return ValueAtTime(scalepoints, scalereach, time); }

int Emitter::CountAlphaControlPoints() { return int(alphapoints.size()); }

int Emitter::CountScaleControlPoints() { return int(scalepoints.size()); }

void Emitter::ClearAlphaControlPoints() {
    alphapoints.clear();
    alphareach.clear();
}

void Emitter::ClearScaleControlPoints() {
    scalepoints.clear();
    scalereach.clear();
}

float Emitter::GetAlphaControlPointTime(int index) { return PointValue(alphapoints, index, true); }

float Emitter::GetScaleControlPointTime(int index) { return PointValue(scalepoints, index, true); }

float Emitter::GetAlphaControlPointValue(int index) { return PointValue(alphapoints, index, false); }

float Emitter::GetScaleControlPointValue(int index) { return PointValue(scalepoints, index, false); }

}  // namespace engine
