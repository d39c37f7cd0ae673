#include "graphics/Batch.h"

#include "scene/Camera.h"

namespace engine {

Batch::Batch(Surface* owner) : surface(owner) {}

Batch::~Batch() = default;

void Batch::DrawOne(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity) {
    Reset();
    AddInstance(nullptr, matrix, color, entity);
    Draw(camera);
    Reset();
}

void Batch::AddInstance(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity) {
    if (camera && count == 0) camera->batches.push_back(this);
    ++count;
    if (int(instances.size()) < count) {
        instances.resize(2 * count);
        entities.resize(2 * count);
    }
    Mat4& instance = instances[count - 1];
    instance = matrix;
    instance.i.w = color.x;
    instance.j.w = color.y;
    instance.k.w = color.z;
    instance.t.w = color.w;
    entities[count - 1] = entity;
}

void Batch::Reset() { count = 0; }

}  // namespace engine
