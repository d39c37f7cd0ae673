/*
 * Sends a model's surfaces to drawing in one of two passes. In the unsorted pass, surfaces without
 * a sort mode join their batches as instances, and the model queues itself once on the camera's
 * sorted list, by distance, for its sorted surfaces. In the sorted pass, those surfaces are drawn
 * one by one, then the children.
 */
#include "graphics/opengl2/OpenGL2Model.h"

#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Material.h"
#include "scene/Camera.h"

namespace engine {

void OpenGL2Model::Draw(Camera* camera, bool recursive, bool sorted) {
    // Colour mode 2 picks slot 2 and any other mode slot 0; intensity scales only RGB, so (1, 0.5,
    // 0, 1) at intensity 2 gives (2, 1, 0, 1).
    int kind = camera->colormode == 2 ? 2 : 0;
    Vec4 color = colors[kind];
    color.x *= intensities[kind];
    color.y *= intensities[kind];
    color.z *= intensities[kind];
    // A selected model tells its shader so through a negative alpha.
    if (selected) color.w -= 10;
    bool queued = false;
    for (Surface* surface : surfaces) {
        Material* material = surface->GetMaterial();
        // Surfaces with blend mode 5 are drawn in neither pass.
        if (material && material->GetBlendMode() == 5) continue;
        bool sortedsurface = material && material->GetSortMode();
        if (sorted) {
            if (sortedsurface) surface->batch->DrawOne(camera, mat, color, this);
        } else if (sortedsurface) {
            if (!queued) {
                Vec3 eye = camera->GetPosition(true);
                Vec3 centre = GetAABB(GlobalAABB).center;
                // The key is the eye's distance to the box centre: eye at the origin and centre
                // (3, 4, 0) give 5.
                camera->sortedobjects.push_back({this, surface, (centre - eye).Length()});
                queued = true;
            }
        } else {
            surface->batch->AddInstance(camera, mat, color, this);
        }
    }
    if (!sorted) {
        Entity::Draw(camera, recursive, false);
    } else if (recursive) {
        DrawChildren(camera, true);
    }
}

}  // namespace engine
