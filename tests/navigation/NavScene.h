#pragma once

#include "math/Vec3.h"
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "../physics/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
class Shape;
}

namespace engine::test {

// The smallest entity that can carry a physics shape.
class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

// A fresh world of its own on a hand-driven clock, with helpers that put collision geometry in
// navigation mode into it and run the tile cycle to the end.
class NavWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A box of the given size whose top face is at top, centred on (x, z).
    Block* Slab(float x0, float z0, float x1, float z1, float top = 0, bool navigation = true);
    // A quad of two triangles through the four corners, facing up (or down when asked).
    Block* Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, bool down = false);
    // A ramp 10 units long across x from (x, y, z - 5), climbing at the angle in degrees.
    Block* Ramp(float x, float y, float z, float degrees);
    // Runs the build cycle until no tile is queued or building.
    void BuildAll();
    // Rebuilds the tile and returns the area of each triangle gathered for it, read while its
    // build is held back; then lets the build finish.
    std::vector<int> GatheredAreas(NavTile* tile);
    // The tile under the point.
    NavTile* TileAt(float x, float z);
    // One frame 17 ms on, which runs one physics step.
    void Frame(int count = 1);

    ManualClock clock;
    World* world = nullptr;
    NavMesh* mesh = nullptr;
    std::vector<Shape*> shapes;
};

// The fixture scene: a floor of 4 x 2 tiles, an island off its end, ramps of 45 and 44.9
// degrees, a face turned down, a child slab under a root without navigation, and a serpentine
// corridor of 32 legs over 4 x 4 tiles.
class NavScene : public NavWorld {
protected:
    static constexpr float RampRow = 150;
    static constexpr float CorridorX = -256;
    static constexpr float CorridorZ = -256;
    static constexpr int CorridorLegs = 32;
    // Legs run along x, one every 4 units of z: 3 units of walkway and a gap of 1.
    static Vec3 LegStart(int leg) { return Vec3(CorridorX + 2.5f, 0, CorridorZ + 4 * float(leg) + 1.5f); }
    static Vec3 LegEnd(int leg) { return Vec3(CorridorX + 125.5f, 0, CorridorZ + 4 * float(leg) + 1.5f); }

    void SetUp() override;

    Block* floor = nullptr;
    Block* child = nullptr;
};

}  // namespace engine::test
