#include "graphics/Batch.h"
#include "graphics/OcclusionQuery.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <algorithm>

namespace engine {

void Camera::ResetStats() {
    nodesdrawn = 0;
    polygonsdrawn = 0;
    batchesdrawn = 0;
    instancesdrawn = 0;
}

void Camera::DrawVisibleEntities() {
    if (!world) return;
    world->ForEachVisibleEntityDo(
        this, [](Camera* camera, Entity* entity, Object*) { entity->Draw(camera, true, false); },
        nullptr);
}

void Camera::DrawBatches() {
    for (Batch* batch : batches) {
        instancesdrawn += batch->count;
        batch->Draw(this);
        batch->Reset();
    }
    batchesdrawn += static_cast<int>(batches.size());
    batches.clear();
}

void Camera::DrawSortedObjects() {
    if (sortedobjects.empty()) return;
    std::stable_sort(sortedobjects.begin(), sortedobjects.end(),
                     [](const SortedObject& a, const SortedObject& b) {
                         return a.distance > b.distance;
                     });
    // The sorted-pass draw of an entity queues nothing, so the list holds still.
    for (const SortedObject& object : sortedobjects) object.entity->Draw(this, false, true);
    sortedobjects.clear();
}

void Camera::DrawOcclusionQueries() {
    for (OcclusionQuery* query : queriestoissue) {
        query->Begin();
        DrawBox(query->bounds, false);
        query->End();
    }
    queriesdrawn = static_cast<int>(queriestoissue.size());
    queriestoissue.clear();
}

void Camera::DrawGrid() {}

void Camera::DrawDebugPrimitives() {}

void Camera::SetGrid(float size, int count) {
    gridsize = size;
    gridcount = count;
}

void Camera::SetModeFlag(int flag) { modeflag = flag; }

}  // namespace engine
