#pragma once

#include "math/Vec4.h"

#include <DebugDraw.h>

#include <list>

namespace engine {

class Material;
class Surface;

// Recast's debug drawing turned into engine surfaces: each triangle or quad batch becomes one
// surface with the navigation debug material, which cameras in navigation debug mode draw.
// Point and line batches are dropped. Without a graphics driver nothing is recorded.
class NavMeshDebugger : public duDebugDraw {
public:
    static constexpr const char* MaterialPath = "Materials/Common/NavMesh.mat";

    // Draws the colour from the engine's random generator.
    NavMeshDebugger();
    ~NavMeshDebugger() override;

    void depthMask(bool state) override;
    void texture(bool state) override;
    void begin(duDebugDrawPrimitives primitive, float size = 1.0f) override;
    void vertex(const float x, const float y, const float z, unsigned int color, const float u,
                const float v) override;
    void vertex(const float* position, unsigned int color, const float* uv) override;
    void vertex(const float x, const float y, const float z, unsigned int color) override;
    void vertex(const float* position, unsigned int color) override;
    void end() override;
    // Releases every recorded surface.
    virtual void Clear();

    // The finished batches, one reference each.
    std::list<Surface*> surfaces;
    int primitive = DU_DRAW_POINTS;
    // The batch being filled; NULL between batches.
    Surface* current = nullptr;
    Vec4 color;
    Material* material = nullptr;
    // The material is looked for once: a missing file is not retried for every batch.
    bool materialtried = false;
};

}  // namespace engine
