#include "graphics/opengl2/OpenGL2Camera.h"

#include "core/Hook.h"
#include "graphics/Buffer.h"

namespace engine {

OpenGL2Camera::OpenGL2Camera() {
    range = Vec2(0.1f, 1000);
    clearmode = ClearColor | ClearDepth;
    clearcolor = Vec4(0, 0, 0, 0);
}

void OpenGL2Camera::SetGrid(float scale, int size) {
    gridscale = scale;
    gridsize = size;
}

void OpenGL2Camera::DrawDebugPrimitives() {}

void OpenGL2Camera::DrawGrid() {}

void OpenGL2Camera::DrawBox(const AABB&, bool) {}

void OpenGL2Camera::SetModeFlag(int flag) { Camera::SetModeFlag(flag != 0); }

void OpenGL2Camera::Render() {
    CallFunction("Render", nullptr);
    ResetStats();
    if (Buffer* target = Buffer::GetCurrent()) {
        aspect = float(target->GetWidth()) / float(target->GetHeight());
    }
    nodesdrawn = 0;
    polygonsdrawn = 0;
    queriesdrawn = 0;
    UpdateFrustum();
    DrawGrid();
    DrawVisibleEntities();
    CallHooks(Hook::CameraDraw, static_cast<Camera*>(this));
    DrawBatches();
    if (debugnavigationmode) {
        DrawNavMesh();
        DrawBatches();
    }
    DrawOcclusionQueries();
    DrawSortedObjects();
    CallHooks(Hook::CameraPostDraw, static_cast<Camera*>(this));
}

}  // namespace engine
