#include "NavScene.h"

#include "math/Triangle.h"
#include "physics/Shape.h"

#include "core/Thread.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace engine::test {

void NavWorld::SetUp() {
    world = World::Create();
    World::SetCurrent(world);
    mesh = world->navmesh;
    ASSERT_NE(mesh, nullptr);
}

void NavWorld::TearDown() {
    // A test skipped before its world was made has nothing to release.
    if (world) world->Release();
    World::SetCurrent(nullptr);
    for (Shape* shape : shapes) shape->Release();
}

Block* NavWorld::Slab(float x0, float z0, float x1, float z1, float top, bool navigation) {
    auto* block = new Block;
    block->navigationmode = navigation;
    Shape* shape = Shape::Box(0, 0, 0, 0, 0, 0, x1 - x0, 1, z1 - z0);
    shapes.push_back(shape);
    block->SetShape(shape);
    block->SetPosition(Vec3((x0 + x1) / 2, top - 0.5f, (z0 + z1) / 2), true);
    block->MarkNavigationDirty();
    return block;
}

Block* NavWorld::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, bool down) {
    std::vector<Vec3> corners = {a, b, c, d};
    // Counter-clockwise seen from the side the quad faces.
    Triangle first(a, b, c);
    if ((first.GetNormal().y < 0) != down) corners = {d, c, b, a};
    // Placed at its centre, so that the entity's bounds hold it.
    const Vec3 center = (a + b + c + d) * 0.25f;
    for (Vec3& corner : corners) corner = corner - center;
    Shape* shape = Shape::PolyMesh(corners, {0, 1, 2, 0, 2, 3});
    shapes.push_back(shape);
    auto* block = new Block;
    block->navigationmode = true;
    block->SetShape(shape);
    block->SetPosition(center, true);
    block->MarkNavigationDirty();
    return block;
}

Block* NavWorld::Ramp(float x, float y, float z, float degrees) {
    const float rise = 10 * std::tan(degrees * 3.14159265358979f / 180);
    if (degrees == 45) {
        // Exactly one in one.
        return Quad(Vec3(x, y, z - 5), Vec3(x + 10, y + 10, z - 5), Vec3(x + 10, y + 10, z + 5),
                    Vec3(x, y, z + 5));
    }
    return Quad(Vec3(x, y, z - 5), Vec3(x + 10, y + rise, z - 5), Vec3(x + 10, y + rise, z + 5),
                Vec3(x, y, z + 5));
}

void NavWorld::BuildAll() {
    // Gathering places entities in the octree, which may put them back on the dirty list once.
    do {
        world->BuildNavMesh();
        while (!mesh->queue.empty() || !mesh->building.empty()) {
            mesh->UpdateTiles();
            if (!mesh->building.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } while (!world->navigationdirtylist.empty());
}

namespace {

// Builds started through HeldThread wait while held is set.
std::atomic<bool> held{false};
struct HeldBuild {
    Thread::Entry entry;
    void* argument;
};
std::intptr_t RunHeld(void* argument) {
    std::unique_ptr<HeldBuild> build(static_cast<HeldBuild*>(argument));
    while (held) std::this_thread::yield();
    return build->entry(build->argument);
}
Thread* HeldThread(Thread::Entry entry, void* argument) {
    return Thread::Create(RunHeld, new HeldBuild{entry, argument});
}

}  // namespace

std::vector<int> NavWorld::GatheredAreas(NavTile* tile) {
    held = true;
    mesh->startthread = HeldThread;
    tile->Invalidate();
    while (tile->queued) mesh->UpdateTiles();
    std::vector<int> areas(tile->triangleareas.begin(), tile->triangleareas.end());
    held = false;
    mesh->startthread = &Thread::Create;
    BuildAll();
    return areas;
}

NavTile* NavWorld::TileAt(float x, float z) {
    return mesh->GetTile(int(std::floor((x + 512) / 32)), int(std::floor((z + 512) / 32)));
}

void NavWorld::Frame(int count) {
    for (int n = 0; n < count; ++n) {
        clock.Step(17);
        world->Update();
    }
}

void NavScene::SetUp() {
    NavWorld::SetUp();
    floor = Slab(-64, -32, 64, 32);
    // The island: 8 units of nothing between it and the floor.
    Slab(72, -8, 88, 8);
    Ramp(0, 0, RampRow, 45);
    Ramp(50, 0, RampRow, 44.9f);
    Quad(Vec3(100, 0, RampRow - 5), Vec3(110, 0, RampRow - 5), Vec3(110, 0, RampRow + 5),
         Vec3(100, 0, RampRow + 5), true);
    // A walkable slab as the child of a root without navigation.
    auto* root = new Block;
    root->SetPosition(Vec3(155, 0, RampRow), true);
    child = Slab(150, RampRow - 5, 160, RampRow + 5);
    child->SetParent(root, true);
    // The serpentine: legs joined at alternate ends.
    for (int leg = 0; leg < CorridorLegs; ++leg) {
        const float z = CorridorZ + 4 * float(leg);
        Slab(CorridorX, z, CorridorX + 128, z + 3);
        if (leg + 1 < CorridorLegs) {
            const float x = leg % 2 == 0 ? CorridorX + 125 : CorridorX;
            Slab(x, z + 3, x + 3, z + 4);
        }
    }
    BuildAll();
}

}  // namespace engine::test
