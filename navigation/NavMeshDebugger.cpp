/*
 * Turns Recast's debug drawing into engine surfaces. begin makes a fresh surface for each batch
 * and sets its draw mode. Every vertex overload ends in the six-argument one, which records the
 * position alone. end either drops the batch or keeps it and builds its triangles from the
 * recorded vertices. The material is looked up once and shared by every kept batch, and Clear and
 * the destructor release the kept surfaces.
 */
#include "navigation/NavMeshDebugger.h"

#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "math/Math.h"

namespace engine {

NavMeshDebugger::NavMeshDebugger() {
    // Drawn in this order from the shared generator.
    color.x = Math::Rnd(0, 1);
    color.y = Math::Rnd(0, 1);
    color.z = Math::Rnd(0, 1);
    color.w = 0.5f;
}

NavMeshDebugger::~NavMeshDebugger() {
    NavMeshDebugger::Clear();
    if (current) current->Release();
    if (material) material->Release();
}

void NavMeshDebugger::depthMask(bool) {}

void NavMeshDebugger::texture(bool) {}

void NavMeshDebugger::begin(duDebugDrawPrimitives kind, float) {
    primitive = kind;
    // A batch begun without a matching end is released here rather than kept.
    if (current) current->Release();
    current = Surface::Create();
    // Without a graphics driver there is nothing to record into.
    if (!current) return;
    if (!material && !materialtried) {
        materialtried = true;
        material = Material::Load(MaterialPath, 0);
    }
    if (material) current->SetMaterial(material);
    switch (kind) {
        case DU_DRAW_POINTS: current->drawmode = Surface::Points; break;
        case DU_DRAW_LINES: current->drawmode = Surface::Lines; break;
        // Triangle and quad batches both become triangle surfaces; end tells them apart by the
        // primitive kept above.
        default: current->drawmode = Surface::Triangles; break;
    }
}

void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int, const float,
                             const float) {
    // Recast's colours and texture coordinates are not kept: the material colours the tile.
    if (current) current->AddVertex(x, y, z, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1);
}

void NavMeshDebugger::vertex(const float* position, unsigned int color, const float* uv) {
    vertex(position[0], position[1], position[2], color, uv[0], uv[1]);
}

void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int color) {
    vertex(x, y, z, color, 0, 0);
}

void NavMeshDebugger::vertex(const float* position, unsigned int color) {
    vertex(position[0], position[1], position[2], color, 0, 0);
}

void NavMeshDebugger::end() {
    Surface* surface = current;
    // Cleared first, so vertex calls made after end record nothing until the next begin.
    current = nullptr;
    if (!surface) return;
    const int count = surface->CountVertices();
    // Points and lines (vertices and edges) are not kept, nor are empty batches.
    if (primitive == DU_DRAW_POINTS || primitive == DU_DRAW_LINES || count == 0) {
        surface->Release();
        return;
    }
    surfaces.push_back(surface);
    if (primitive == DU_DRAW_TRIS) {
        // Flat shading: each triangle's three vertices take its normal.
        for (int i = 0; i < count / 3; ++i) {
            surface->AddTriangle(3 * i, 3 * i + 1, 3 * i + 2);
            // The triangle just added is always the last one.
            const Vec3 normal = surface->GetTriangleNormal(surface->CountTriangles() - 1);
            for (int v = 3 * i; v < 3 * i + 3; ++v) surface->SetVertexNormal(v, normal);
        }
    } else {
        // Each quad of four vertices is split into two triangles, so the second quad, vertices 4
        // to 7, gives (4, 5, 6) and (6, 7, 4).
        for (int i = 0; i < count / 4; ++i) {
            surface->AddTriangle(4 * i, 4 * i + 1, 4 * i + 2);
            surface->AddTriangle(4 * i + 2, 4 * i + 3, 4 * i);
        }
    }
}

void NavMeshDebugger::Clear() {
    for (Surface* surface : surfaces) surface->Release();
    surfaces.clear();
}

}  // namespace engine
