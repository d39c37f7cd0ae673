#include "geometry/Particle.h"

#include "geometry/Emitter.h"
#include "core/Bank.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "graphics/VertexArray.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "scene/Camera.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Texture coordinates of the four corners of a quad showing the whole texture.
constexpr float WholeTexture[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};

// The four corners' coordinates of sprite-sheet frame (column, row).
void FrameCoords(int column, double row, int columns, int rows, float (&uv)[4][2]) {
    const float u0 = float(column) / columns, u1 = float(column + 1) / columns;
    const float v0 = float(row) / rows, v1 = float(row + 1) / rows;
    uv[0][0] = u1, uv[0][1] = v0;
    uv[1][0] = u1, uv[1][1] = v1;
    uv[2][0] = u0, uv[2][1] = v1;
    uv[3][0] = u0, uv[3][1] = v0;
}

// Rows i and j of Mat4::AlignToVector(axis, 2) (a turn about y towards the axis, then about x),
// taken from the axis itself rather than from its angles: every particle needs them every draw.
void BillboardRows(const Vec3& axis, float (&i)[3], float (&j)[3]) {
    const float h = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    const float cy = h > 0 ? axis.z / h : 1, sy = h > 0 ? -axis.x / h : 0;
    const float length = std::sqrt(h * h + axis.y * axis.y);
    const float cp = length > 0 ? h / length : 1, sp = length > 0 ? -axis.y / length : 0;
    i[0] = cy, i[1] = 0, i[2] = sy;
    j[0] = -sp * sy, j[1] = cp, j[2] = sp * cy;
}

// Writes the four vertices of one quad straight into the surface's arrays, as steps and draws
// must not allocate or search. The first vertex of each kind goes through the surface, which
// makes a missing array, marks the array changed and drops what depends on the positions.
class QuadWriter {
public:
    QuadWriter(Surface* surface, int first) : surface(surface), first(first) {}

    void Position(int k, float x, float y, float z) {
        if (unsigned char* at = Place(surface->positions, k, 12)) {
            const float values[3] = {x, y, z};
            std::memcpy(at, values, sizeof values);
        } else {
            surface->SetVertexPosition(first + k, x, y, z);
        }
    }

    // Colour bytes hold r, g and b inverted, as the surface stores them.
    void Color(int k, float r, float g, float b, float a) {
        if (unsigned char* at = Place(surface->colors, k, 4)) {
            at[0] = Surface::ColorLowByte(255 - 255 * r);
            at[1] = Surface::ColorLowByte(255 - 255 * g);
            at[2] = Surface::ColorLowByte(255 - 255 * b);
            at[3] = Surface::ColorLowByte(255 * a);
        } else {
            surface->SetVertexColor(first + k, r, g, b, a);
        }
    }

    void TexCoords(int k, float u, float v, int set) {
        if (unsigned char* at = Place(surface->texcoords[set], k, 8)) {
            const float values[2] = {u, v};
            std::memcpy(at, values, sizeof values);
        } else {
            surface->SetVertexTexCoords(first + k, u, v, set);
        }
    }

private:
    // Where vertex k of the quad starts in the array; null for the quad's first vertex, or when
    // the array does not hold the whole quad.
    unsigned char* Place(VertexArray* array, int k, int stride) {
        if (k == 0 || !array) return nullptr;
        Bank* bank = array->data;
        if (bank->GetSize() < (first + 4) * stride) return nullptr;
        return bank->GetData() + (first + k) * stride;
    }

    Surface* surface;
    int first;
};

}  // namespace

void Particle::Reset() {
    Emitter* e = emitter;
    const Vec3 range = e->velocity[1];
    velocity = e->velocity[0];
    // One draw per axis, x first, so that a seeded run repeats.
    velocity.x += Math::Rnd(-range.x / 2, range.x / 2);
    velocity.y += Math::Rnd(-range.y / 2, range.y / 2);
    velocity.z += Math::Rnd(-range.z / 2, range.z / 2);
    color = e->huecolors[0];
    PlaceInVolume();
    position = spawnposition;
    previousposition = position;
    const float D = float(e->duration);
    if (age > 0) {
        // With the interval spread over the life this is 0: a new life at once, later by the
        // time the particle spent paused.
        age = float(D - double(e->particlecount) * e->interval / e->releasequantity - pausedtime);
        if (age > 0) age = 0;
        pausedtime = 0;
    }
    color.w = e->GetAlphaAtTime(age / D);
    size = e->GetScaleAtTime(age / D) / 10;
    if (!e->rotationbyvelocity) rotation = 0;
    localvelocity = velocity;
    velocity = Transform::Vector(velocity, e, nullptr);
}

void Particle::PlaceInVolume() {
    Emitter* e = emitter;
    const Vec3 v = e->emissionvolume;
    Vec3 local(0, 0, 0);
    if (v != Vec3(0, 0, 0)) {
        switch (e->emissionshape) {
            case Emitter::BoxShape: {
                const float z = Math::Rnd(-v.z, v.z);
                const float y = Math::Rnd(-v.y, v.y);
                const float x = Math::Rnd(-v.x, v.x);
                local = Vec3(x, y, z);
                break;
            }
            case Emitter::EllipsoidShape: {
                const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360);
                local = Vec3(v.x * Math::Cos(a) * Math::Cos(b), v.y * Math::Cos(a) * Math::Sin(b),
                             v.z * Math::Sin(a));
                break;
            }
            case Emitter::CylinderShape: {
                const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360);
                const float y = Math::Rnd(-v.y, v.y);
                local = Vec3(v.x * Math::Cos(a) * Math::Cos(b), y, v.z * Math::Cos(a) * Math::Sin(b));
                break;
            }
            case Emitter::TubeShape: {
                Math::Rnd(0, 360);  // drawn and unused, so the later draws keep their places
                const float b = Math::Rnd(0, 360);
                const float y = Math::Rnd(-v.y, v.y);
                local = Vec3(v.x * Math::Sin(b), y, v.z * Math::Cos(b));
                break;
            }
            case Emitter::TorusShape: {
                const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360);
                const float ring = v.z * Math::Cos(b) + v.x;
                local = Vec3(Math::Cos(a) * ring, v.y * Math::Sin(b), Math::Sin(a) * ring);
                break;
            }
            case Emitter::ConeShape: {
                // Apex at the origin, opening downwards.
                const float f = Math::Rnd(-1, 0);
                const float b = Math::Rnd(0, 360);
                local = Vec3(v.x * f * Math::Sin(b), v.y * f, v.z * f * Math::Cos(b));
                break;
            }
            default: break;
        }
    }
    localspawnposition = local;
    spawnposition = Transform::Vector(local, e, nullptr) + e->GetPosition(true);
}

void Particle::FollowEmitter() {
    if (age > 0) return;
    spawnposition = Transform::Vector(localspawnposition, emitter, nullptr) + emitter->GetPosition(true);
    position = spawnposition;
    velocity = Transform::Vector(localvelocity, emitter, nullptr);
}

void Particle::Update() {
    Emitter* e = emitter;
    const float D = float(e->duration);
    previousposition = position;
    if (age > D && e->loopmode) Reset();
    if (age > 0 && age < D) {
        const Vec3& a = e->acceleration;
        velocity.x += a.x / 60, velocity.y += a.y / 60, velocity.z += a.z / 60;
        position.x += velocity.x / 60, position.y += velocity.y / 60, position.z += velocity.z / 60;
        const float f = age / D;
        const Vec4& from = e->huecolors[0];
        const Vec4& to = e->huecolors[1];
        // The hue turns the short way round the colour wheel.
        float hue;
        if (Math::Abs(to.x - from.x) < 180) {
            hue = Math::Lerp(from.x, to.x, f);
        } else if (to.x - from.x < 0) {
            hue = Math::Lerp(from.x, to.x + 360, f);
        } else {
            hue = Math::Lerp(from.x + 360, to.x, f);
        }
        if (hue > 360) hue = float(Math::Mod(hue, 360));
        color.x = hue;
        color.y = Math::Lerp(from.y, to.y, f);
        color.z = Math::Lerp(from.z, to.z, f);
        color.w = e->GetAlphaAtTime(f);
        if (!e->rotationbyvelocity) rotation = Math::Lerp(0, D * e->rotationspeed / 1000, f);
    }
    if (!(e->paused && age <= 0)) age = float(age + Emitter::StepTime);
    if (e->paused && age > 0) pausedtime = float(pausedtime + Emitter::StepTime);
}

void Particle::Draw(Camera* camera) {
    Emitter* e = emitter;
    Surface* s = e->surface;
    const float D = float(e->duration);
    QuadWriter quad(s, slot * 4);
    const bool live = age > 0 && age < D;
    size = e->GetScaleAtTime(age / D) / 10;
    if (!live && !e->rotationbyvelocity) {
        for (int k = 0; k < 4; ++k) quad.Position(k, 0, 0, 0);
        return;
    }

    const float sx = size * e->scale.x * e->maxscale;
    const float sy = size * e->scale.y * e->maxscale;
    Vec3 axis(0, 0, 0);
    if (e->viewmode == Emitter::FaceCamera) {
        axis = (position - camera->GetPosition(true)).Normalize();
    } else if (e->viewmode == Emitter::FaceCameraUpright) {
        Vec3 eye = camera->GetPosition(true);
        eye.y = position.y;
        axis = (position - eye).Normalize();
    } else if (e->viewmode == Emitter::FaceDirection) {
        axis = e->facingdirection.Normalize();
    }
    // The quad's plane: rows i and j of the billboard matrix.
    float across[3], up[3];
    if (e->rotationbyvelocity) {
        Mat4 m;
        m.AlignToVector(axis, 2);
        m.t.x = position.x, m.t.y = position.y, m.t.z = position.z;
        const Vec3 v = Transform::Vector(position - previousposition, Mat4(), m).Normalize();
        rotation = Math::ATan2(v.y, v.x);
        across[0] = m.i.x, across[1] = m.i.y, across[2] = m.i.z;
        up[0] = m.j.x, up[1] = m.j.y, up[2] = m.j.z;
    } else {
        BillboardRows(axis, across, up);
    }
    if (!live) {
        for (int k = 0; k < 4; ++k) quad.Position(k, 0, 0, 0);
        return;
    }

    // Most particles never spin.
    const float c = rotation == 0 ? 1 : Math::Cos(rotation);
    const float sn = rotation == 0 ? 0 : Math::Sin(rotation);
    const float corners[4][2] = {{sx, sy}, {sx, -sy}, {-sx, -sy}, {-sx, sy}};
    const Vec3 rgb = HSVToRGB(color.x, color.y, color.z);
    for (int k = 0; k < 4; ++k) {
        // The turned corner carried from the billboard's space to the world.
        const float x = corners[k][0] * c - corners[k][1] * sn;
        const float y = corners[k][0] * sn + corners[k][1] * c;
        quad.Position(k, across[0] * x + up[0] * y + position.x, across[1] * x + up[1] * y + position.y,
                      across[2] * x + up[2] * y + position.z);
        quad.Color(k, rgb.x, rgb.y, rgb.z, color.w);
    }

    const int R = e->animationrows, C = e->animationcolumns, Y = e->animationcycles;
    if (R == 1 && C == 1) {
        for (int k = 0; k < 4; ++k) {
            quad.TexCoords(k, WholeTexture[k][0], WholeTexture[k][1], 0);
            quad.TexCoords(k, WholeTexture[k][0], WholeTexture[k][1], 1);
        }
        return;
    }
    // A sprite sheet: set 0 shows the current frame, set 1 the next, and the normal's x says
    // how far the current frame has run, for shaders that blend the two. Frame counts and rows
    // are doubles: a large sheet played many times has more of them than an int holds.
    const float t = Y * age / D;
    int column = int(Math::Mod(Math::Lerp(0, float(double(R) * C), t), C));
    double row = std::floor(Math::Lerp(0, float(R), t));
    float uv[4][2];
    FrameCoords(column, row, C, R, uv);
    for (int k = 0; k < 4; ++k) quad.TexCoords(k, uv[k][0], uv[k][1], 0);
    const double frametime = double(D) / (double(R) * C * Y);
    Material* material = s->GetMaterial();
    if (material && material->GetShader()) {
        const float blend = float(std::fmod(double(age), frametime) / frametime);
        for (int k = 0; k < 4; ++k) s->SetVertexNormal(slot * 4 + k, blend, 0, 0);
    }
    // The last frame of a single play stays.
    if (!(column == C - 1 && row == R - 1 && Y <= 1)) {
        column = int(Math::Mod(column + 1, C));
        row = std::floor(Math::Lerp(0, float(R), float((age + frametime) * Y / D)));
    }
    FrameCoords(column, row, C, R, uv);
    for (int k = 0; k < 4; ++k) quad.TexCoords(k, uv[k][0], uv[k][1], 1);
}

Vec3 Particle::RGBToHSV(float r, float g, float b) {
    float max, d, h;
    if (g < r && r > b) {
        max = r;
        d = r - Math::Min(g, b);
        h = (g - b) / d;
        h = h - std::floor(h / 6) * 6;
    } else if (g > b) {
        max = g;
        d = g - Math::Min(r, b);
        h = (b - r) / d + 2;
    } else {
        max = b;
        d = b - Math::Min(r, g);
        h = (r - g) / d + 4;
    }
    if (d == 0) return Vec3(0, 0, max);
    return Vec3(60 * h, d / max, max);
}

Vec3 Particle::HSVToRGB(float h, float s, float v) {
    const float c = v * s;
    const float hh = h / 60;
    const float x = c * (1 - Math::Abs(hh - 2 * std::floor(hh / 2) - 1));
    float r = 0, g = 0, b = 0;
    if (hh >= 0 && hh < 1) {
        r = c, g = x;
    } else if (hh >= 1 && hh < 2) {
        r = x, g = c;
    } else if (hh >= 2 && hh < 3) {
        g = c, b = x;
    } else if (hh >= 3 && hh < 4) {
        g = x, b = c;
    } else if (hh >= 4 && hh < 5) {
        r = x, b = c;
    } else if (hh >= 5 && hh <= 6) {
        // A full turn is red again, as at 0, not the black of hues off the wheel.
        r = c, b = x;
    }
    const float m = v - c;
    return Vec3((r + m) / 255, (g + m) / 255, (b + m) / 255);
}

}  // namespace engine
