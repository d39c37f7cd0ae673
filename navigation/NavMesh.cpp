#include "navigation/NavMesh.h"

#include "navigation/NavTile.h"

#include <cstddef>

namespace engine {

NavMesh* NavMesh::Create(World* world, float, float, float, float, float, float, float, float,
                         float) {
    auto* mesh = new NavMesh;
    mesh->world = world;
    return mesh;
}

NavMesh::~NavMesh() {
    for (NavTile* tile : tiles) delete tile;
}

int NavMesh::CountTilesPerSide() { return tilesperside; }

NavTile* NavMesh::GetTile(int row, int column) {
    if (row < 0 || column < 0 || row >= tilesperside || column >= tilesperside) return nullptr;
    const std::size_t index = static_cast<std::size_t>(row * tilesperside + column);
    return index < tiles.size() ? tiles[index] : nullptr;
}

void NavMesh::InvalidateArea(const AABB&) {}

void NavMesh::UpdateAgents(float) {}

bool NavMesh::UpdateTiles() { return false; }

}  // namespace engine
