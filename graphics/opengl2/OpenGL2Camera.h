#pragma once

#include "scene/Camera.h"

namespace engine {

class GraphicsDriver;
class Shader;

// The camera of the OpenGL 2 back end: the library state between the passes of a render, and
// the camera's visual aids (grid, debug boxes, editor markers).
class OpenGL2Camera : public Camera {
public:
    OpenGL2Camera(GraphicsDriver* driver, Entity* parent);
    ~OpenGL2Camera() override;

    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

    // Draws a white box at once: lines when wire is true, solid otherwise.
    void DrawBox(const AABB& box, bool wire) override;
    void DrawGrid() override;
    void DrawDebugPrimitives() override;
    void DrawOcclusionQueries() override;
    // A new count drops the cached grid blocks, which the next grid pass rebuilds.
    void SetGrid(float size, int count) override;
    void SetModeFlag(int flag) override;

    // The minor and the major grid block, built on the first grid pass.
    Surface* gridblocks[2] = {nullptr, nullptr};

protected:
    void SetProjectionState(bool ontocontext, bool perspective) override;
    void LoadMatrices(const Mat4& view) override;
    void ClearTarget(int width, int height) override;
    void ResumeTarget(int width, int height) override;
    void SetDepthMode(bool enabled) override;
    void SetPolygonMode(int mode) override;
    void EndRender(bool ontocontext) override;

private:
    void MakeBoxSurfaces();
    void DeleteGridBlocks();
    void BuildGridBlocks();
    void DrawOrthographicGrid(Shader* shader, int width, int height, const Vec3& offset);
    void DrawPerspectiveGrid();
    // One of the six bound and axis lines of an orthographic grid, ends in camera space.
    void DrawGridLine(Shader* shader, const Vec3& a, const Vec3& b);

    // The blending 2D drawing had when the pass began, given back when it ends: on or off, and
    // the source and destination factors of colour and of alpha.
    bool blending2d = false;
    int blendfactors2d[4] = {1, 0, 1, 0};
};

}  // namespace engine
