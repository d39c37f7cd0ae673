#pragma once

#include "math/Mat4.h"
#include "math/Vec4.h"

#include <vector>

namespace engine {

class Camera;
class Entity;
class Surface;

// Every instance of one surface to be drawn in one camera pass, drawn one after another with
// the surface's state set once. The surface owns its batch. An instance is the entity's global
// matrix with the instance colour packed into the rows' fourth components (i.w red, j.w green,
// k.w blue, t.w alpha).
class Batch {
public:
    explicit Batch(Surface* surface);
    virtual ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Resets, adds the one instance without registering the batch, draws it and resets again.
    virtual void DrawOne(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity);
    // With a camera, an empty batch first joins the camera's batches of this pass.
    virtual void AddInstance(Camera* camera, const Mat4& matrix, const Vec4& color,
                             Entity* entity);
    // Drops the instances; the storage stays.
    virtual void Reset();
    virtual void Draw(Camera* camera) = 0;

    int count = 0;
    // Only the first count entries are valid; both grow by doubling and never shrink.
    std::vector<Mat4> instances;
    std::vector<Entity*> entities;
    Surface* surface = nullptr;
};

}  // namespace engine
