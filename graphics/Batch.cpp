#include "graphics/Batch.h"

#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "scene/Camera.h"

namespace engine {

Mat4 Batch::PackInstance(const Mat4& matrix, const Vec4& color) {
    Mat4 m = matrix;
    m.i.w = color.x;
    m.j.w = color.y;
    m.k.w = color.z;
    m.t.w = color.w;
    return m;
}

void Batch::AddInstance(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity) {
    // Checked once a pass: the surface, its material and the camera stay put within one.
    if (count == 0 && !SameDriver(camera)) return;
    if (camera && count == 0) camera->batches.push_back(this);
    ++count;
    if (static_cast<int>(instances.size()) < count) {
        instances.resize(count * 2);
        entities.resize(count * 2);
    }
    instances[count - 1] = PackInstance(matrix, color);
    entities[count - 1] = entity;
}

bool Batch::SameDriver(Camera* camera) const {
    if (!camera || !surface) return true;
    // Another driver's buffers and shaders do not exist in the GL contexts the camera draws in.
    if (surface->graphicsdriver && surface->graphicsdriver != camera->graphicsdriver) return false;
    // Nor do those of a material made under another driver and given to this surface since.
    Material* material = surface->GetMaterial();
    return !material || !material->OfAnotherDriver(camera->graphicsdriver);
}

void Batch::DrawOne(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity) {
    if (!SameDriver(camera)) return;
    Reset();
    AddInstance(nullptr, matrix, color, entity);
    Draw(camera);
    Reset();
}

void Batch::Reset() { count = 0; }

}  // namespace engine
