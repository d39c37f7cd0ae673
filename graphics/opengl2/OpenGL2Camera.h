#pragma once

#include "scene/Camera.h"

namespace engine {

// The OpenGL 2 back end's camera: range (0.1, 1000), clearing colour and depth to (0, 0, 0, 0).
class OpenGL2Camera : public Camera {
public:
    OpenGL2Camera();

    void SetGrid(float scale, int size) override;
    void DrawDebugPrimitives() override;
    void DrawGrid() override;
    void DrawBox(const AABB& box, bool global) override;
    void SetModeFlag(int flag) override;
    // The passes of one render in their order; the device state around them (projection,
    // clearing, polygon modes, the 2D state afterwards) is set by the render pass proper.
    void Render() override;
};

}  // namespace engine
