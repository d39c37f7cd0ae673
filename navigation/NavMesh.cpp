#include "navigation/NavMesh.h"

namespace engine {

NavMesh* NavMesh::Create(World* world, float, float, float, float, float, float, float, float,
                         float) {
    auto* mesh = new NavMesh;
    mesh->world = world;
    return mesh;
}

NavMesh::~NavMesh() = default;

void NavMesh::InvalidateArea(const AABB&) {}

void NavMesh::UpdateAgents(float) {}

bool NavMesh::UpdateTiles() { return false; }

}  // namespace engine
