#include "scene/Sprite.h"

#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Color.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "scene/Camera.h"

namespace engine {

Sprite* Sprite::Create(Entity* parent) {
    auto* sprite = new Sprite;
    if (parent) sprite->SetParent(parent, false);
    return sprite;
}

Sprite::Sprite() {
    renderable = true;
    AddRenderableCount(1);
    if (!graphicsdriver) return;
    surface = graphicsdriver->CreateSurface();
    const Vec3 normal(0, 0, 1);
    const Vec2 none(0, 0);
    // The quad faces the camera along its z axis, which in these left-handed axes puts its x
    // axis to the viewer's left: u runs against x, or every sprite showed its texture mirrored.
    surface->AddVertex(Vec3(-0.5f, -0.5f, 0), normal, Vec2(1, 1), none);
    surface->AddVertex(Vec3(0.5f, -0.5f, 0), normal, Vec2(0, 1), none);
    surface->AddVertex(Vec3(0.5f, 0.5f, 0), normal, Vec2(0, 0), none);
    surface->AddVertex(Vec3(-0.5f, 0.5f, 0), normal, Vec2(1, 0), none);
    surface->AddTriangle(0, 1, 2);
    surface->AddTriangle(0, 2, 3);
}

Sprite::~Sprite() {
    if (surface) surface->Release();
    surface = nullptr;
}

std::string Sprite::GetClassName() { return "Sprite"; }

void Sprite::SetSize(float width, float height) { size = Vec2(width, height); }

Vec2 Sprite::GetSize() { return size; }

void Sprite::SetAngle(float value) { angle = value; }

void Sprite::SetMaterial(Material* newmaterial, bool recursive) {
    if (surface) surface->SetMaterial(newmaterial);
    Entity::SetMaterial(newmaterial, recursive);
}

Sprite* Sprite::Duplicate(int mode, bool recursive) {
    Sprite* sprite = Create(nullptr);
    sprite->size = size;
    sprite->angle = angle;
    // The quad is the sprite's own either way, and it is what draws: an instance left without
    // the material would draw plain and never be sorted.
    if (sprite->surface) sprite->surface->SetMaterial(material);
    return CopyInto(sprite, mode, recursive);
}

Entity* Sprite::Copy(bool recursive) { return Duplicate(1, recursive); }

Entity* Sprite::Instance(bool recursive) { return Duplicate(0, recursive); }

Mat4 Sprite::FacingMatrix(Camera* camera) {
    Vec3 p = GetPosition(true);
    Vec3 d;
    if (camera->GetProjectionMode() == Camera::Perspective) {
        d = camera->GetPosition(true) - p;
    } else {
        Mat4 view = camera->GetMatrix(true);
        d = Vec3(-view.k.x, -view.k.y, -view.k.z);
    }
    d = d.Normalize();
    Mat4 m;
    m.AlignToVector(d, 2);
    Mat4 roll;
    roll.SetRotation(0, 0, angle);
    m = m * roll;
    m.i = m.i * size.x;
    m.j = m.j * size.y;
    m.t = Vec4(p.x, p.y, p.z, 1);
    return m;
}

void Sprite::Draw(Camera* camera, bool recursive, bool transparent) {
    Material* drawn = surface ? surface->GetMaterial() : nullptr;
    if (!transparent && drawn && drawn->GetSortMode()) {
        // Blended over what lies behind it: drawn later, back to front among the camera's
        // sorted objects, once the opaque surfaces are in place.
        const float distance = (camera->GetPosition(true) - GetPosition(true)).Length();
        camera->sortedobjects.push_back({this, surface, distance});
    } else if (surface && surface->batch) {
        const Vec4 color = colors[Color::Diffuse];
        surface->batch->DrawOne(camera, FacingMatrix(camera), color, this);
    }
    // The sorted pass draws the sprite alone: its walk went on at the first pass.
    if (!transparent) Entity::Draw(camera, recursive, transparent);
}

}  // namespace engine
