#include "core/Hook.h"
#include "core/ObjectHold.h"
#include "core/System.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/OcclusionQuery.h"
#include "graphics/Window.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// The instances a pass had gathered in one batch when a render began inside it.
struct HeldBatch {
    Batch* batch = nullptr;
    int count = 0;
    std::vector<Mat4> instances;
    std::vector<Entity*> entities;
};

}  // namespace

void Camera::Render() {
    // Its own pass's lists, matrices and frustum are in use further out.
    if (renderdepth > 0) {
        System::Print("Error: A camera cannot render inside its own render.");
        return;
    }
    // A script of the render may let go of the camera: it goes when the render is over.
    ScriptPin pin(this);
    CallFunction("Render", nullptr);
    ResetStats();
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    Buffer* target = Buffer::GetCurrent();
    // A script may put the camera's driver aside and start another: the camera's surfaces and
    // shaders do not exist in the GL contexts of the current one.
    if (!driver || !target || driver != graphicsdriver) return;
    // Scripts and hooks of the pass may let go of the target, or of its window, which takes its
    // context along whatever the context's count: the pass ends on the target it began on, and
    // both go once it is over. The window is held first, to outlive the hold on its context.
    Window* window = target->iscontext ? static_cast<Context*>(target)->GetWindow() : nullptr;
    ObjectHold windowhold(window);
    ObjectHold targethold(target);
    const int W = target->GetWidth();
    const int H = target->GetHeight();
    // A minimised window has no pixels; its aspect would poison the projection and frustum.
    if (W <= 0 || H <= 0) return;
    aspect = static_cast<float>(W) / static_cast<float>(H);
    nodesdrawn = 0;
    polygonsdrawn = 0;
    queriesdrawn = 0;
    GraphicsDriver::CheckGLError();
    if (!driver->currentcontext) {
        GraphicsDriver::CheckGLError();
        return;
    }
    // A render begun inside another camera's pass (a hook or script drawing a second view into a
    // texture) shares the surfaces' batches with that pass: it starts them empty, and gives back
    // what the pass had gathered, with its target and matrices, when it ends.
    Camera* outer = driver->renderingcamera;
    std::vector<HeldBatch> held;
    if (outer) {
        held.resize(outer->batches.size());
        for (size_t i = 0; i < held.size(); ++i) {
            Batch* batch = outer->batches[i];
            held[i].batch = batch;
            held[i].count = batch->count;
            held[i].instances.swap(batch->instances);
            held[i].entities.swap(batch->entities);
            batch->count = 0;
        }
    }
    driver->renderingcamera = this;
    ++renderdepth;

    // Gives the pass this render interrupted back what it had gathered.
    auto giveback = [&] {
        for (HeldBatch& batch : held) {
            batch.batch->count = batch.count;
            batch.batch->instances.swap(batch.instances);
            batch.batch->entities.swap(batch.entities);
        }
    };
    try {
        const float n = range.x;
        const float f = range.y;
        const float w = static_cast<float>(W);
        const float hgt = static_cast<float>(H);
        Mat4 projection;
        Mat4 mirror;
        mirror.j.y = -1;
        mirror.k.z = -1;
        if (projectionmode == Perspective || projectionmode == Orthographic) {
            if (projectionmode == Perspective) {
                const float s = projectionscale;
                projection.MakeFrustum(-n * s * w / hgt, n * s * w / hgt, -n * s, n * s, n, f);
            } else {
                projection.MakeOrthographic(-w / 2 / zoom, w / 2 / zoom, -hgt / 2 / zoom,
                                            hgt / 2 / zoom, -n, -f);
            }
            // Off-screen targets keep the bottom-up rows they are read back in, so y is not
            // mirrored.
            if (!target->iscontext) mirror.j.y = 1;
            SetProjectionState(target->iscontext, projectionmode == Perspective);
        }
        projection *= mirror;
        const Mat4 view = mat.Inverse();
        driver->projectionmatrix = projection;
        driver->projectioncameramatrix = projection * view;
        prevprojectioncameramatrix = projectioncameramatrix;
        projectioncameramatrix = driver->projectioncameramatrix;
        pass.target = target;
        pass.width = W;
        pass.height = H;
        pass.projectionmode = projectionmode;
        pass.projection = projection;
        pass.view = view;
        LoadMatrices(view);
        UpdateFrustum();
        ClearTarget(W, H);

        // The grid lies under everything and hides nothing.
        SetDepthMode(false);
        DrawGrid();
        SetDepthMode(true);
        GraphicsDriver::CheckGLError();

        DrawVisibleEntities();
        CallHooks(Hook::CameraDraw, this);
        // Scripts and hooks of the walk may clear or draw into another target, which enables this
        // one again with the state 2D drawing expects: the batches go on with the pass's own.
        ResumePass();
        SetPolygonMode(drawmode);
        DrawBatches();
        if (debugnavigationmode) {
            DrawNavMesh();
            DrawBatches();
        }
        SetPolygonMode(4);
        DrawOcclusionQueries();
        DrawSortedObjects();
        CallHooks(Hook::CameraPostDraw, this);
        driver->renderingcamera = nullptr;
        pass.target = nullptr;

        EndRender(target->iscontext);
        // The projection 2D drawing on this target expects, as the target's Enable sets it. A
        // window resized inside the pass (by a hook that handled its messages) is drawn into at
        // its new size from now on: the 2D state follows that size, not the one the frame began
        // at.
        if (Buffer::GetCurrent() == target &&
            (target->GetWidth() != W || target->GetHeight() != H)) {
            target->Enable();
        } else if (target->iscontext) {
            driver->projectionmatrix.MakeOrthographic(0, w, 0, hgt, -1, 1);
        } else {
            driver->projectionmatrix.MakeOrthographic(0, w, hgt, 0, -1, 1);
        }
        driver->SetShader(nullptr);
        GraphicsDriver::CheckGLError();
        if (editorview && projectionmode == Orthographic) DrawDebugPrimitives();
        GraphicsDriver::CheckGLError();
    } catch (...) {
        // An engine error ended the pass halfway: what it gathered is dropped, and the camera
        // and the driver are left as after a pass, so that the next frame can render.
        for (Batch* batch : batches) batch->Reset();
        batches.clear();
        sortedobjects.clear();
        ClearQueryQueue();
        pass.target = nullptr;
        driver->renderingcamera = outer;
        ReleaseDrawnEntities();
        giveback();
        throw;
    }
    ReleaseDrawnEntities();
    if (outer) {
        giveback();
        outer->ResumePass();
    }
}

void Camera::ResumePass() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    Buffer* target = pass.target;
    // Under another driver, made current by a hook, the pass's target and state are not there.
    if (!driver || !target || target->driver != driver) return;
    if (Buffer::GetCurrent() != target) target->Enable();
    driver->renderingcamera = this;
    driver->projectionmatrix = pass.projection;
    driver->projectioncameramatrix = projectioncameramatrix;
    if (pass.projectionmode == Perspective || pass.projectionmode == Orthographic) {
        SetProjectionState(target->iscontext, pass.projectionmode == Perspective);
    }
    LoadMatrices(pass.view);
    ResumeTarget(pass.width, pass.height);
    GraphicsDriver::CheckGLError();
}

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

void Camera::KeepDrawn(Entity* entity) {
    if (renderdepth == 0) return;
    entity->Pin();
    drawnentities.push_back(entity);
}

void Camera::ReleaseDrawnEntities() {
    if (--renderdepth > 0) return;
    // An entity unpinned here may die and run its Delete scripts, which may even render: the
    // list is taken out before it is walked.
    std::vector<Entity*> drawn;
    drawn.swap(drawnentities);
    for (Entity* entity : drawn) entity->Unpin();
    // The list keeps its storage for the next render.
    drawn.clear();
    if (drawnentities.empty()) drawnentities.swap(drawn);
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
    ClearQueryQueue();
}

void Camera::SetProjectionState(bool, bool) {}

void Camera::LoadMatrices(const Mat4&) {}

void Camera::ClearTarget(int, int) {}

void Camera::ResumeTarget(int, int) {}

void Camera::SetDepthMode(bool) {}

void Camera::SetPolygonMode(int) {}

void Camera::EndRender(bool) {}

void Camera::DrawGrid() {}

void Camera::DrawDebugPrimitives() {}

void Camera::SetGrid(float size, int count) {
    gridsize = size;
    gridcount = count;
}

void Camera::SetModeFlag(int flag) { modeflag = flag; }

}  // namespace engine
