#pragma once

#include "math/Mat4.h"
#include "math/Vec4.h"

#include <vector>

namespace engine {

class Camera;
class Entity;
class Surface;

// Every instance of one surface to be drawn in one camera pass, drawn one after another with
// the surface's state set once. Its surface owns and deletes it.
class Batch {
public:
    virtual ~Batch() = default;

    // Draws one instance at once; the batch is left empty and is not registered with the camera.
    virtual void DrawOne(Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity);
    // The first instance of a pass registers the batch with the camera (when one is given).
    virtual void AddInstance(Camera* camera, const Mat4& matrix, const Vec4& color,
                             Entity* entity);
    // Drops the instances; the storage stays for the next pass.
    virtual void Reset();
    virtual void Draw(Camera* camera) = 0;

    // The instance matrix: the global matrix with the colour in the rows' w components
    // (i.w red, j.w green, k.w blue, t.w alpha), which the shaders take apart again.
    static Mat4 PackInstance(const Mat4& matrix, const Vec4& color);

    // False when the surface, or its material, belongs to another graphics driver than the
    // camera: it is not drawn.
    bool SameDriver(Camera* camera) const;

    int count = 0;
    // Only the first count entries are valid; both arrays only grow.
    std::vector<Mat4> instances;
    std::vector<Entity*> entities;
    Surface* surface = nullptr;
};

}  // namespace engine
