// World update with octree re-insertion of moving entities, and box queries over static ones,
// each against a brute-force loop over the same boxes in the same run.
//
// Entities ask for the graphics driver when they are made: run under scripts/with-display.sh.

#include "math/AABB.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace engine;

namespace {

// Asks for sphere picking and sets its box from LocalAABB when made; Copy and Instance ignore
// their flag and return a fresh Ball with no state carried over.
class Ball : public Entity {
public:
    Ball() {
        pickmode = SpherePick;
        UpdateAABB(LocalAABB);
    }
    Entity* Copy(bool) override { return new Ball; }
    Entity* Instance(bool) override { return new Ball; }
};

// Gives count points uniform over [-500, 500) per axis; a fixed seed repeats them, so seed 1 gives
// both move benchmarks the same start and seed 2 both query benchmarks the same entities.
std::vector<Vec3> Positions(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-500, 500);
    std::vector<Vec3> positions;
    positions.reserve(count);
    for (int n = 0; n < count; ++n) {
        positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    }
    return positions;
}

void MovingEntities(benchmark::State& state) {
    const int count = int(state.range(0));
    World* world = World::Create();
    std::vector<Vec3> positions = Positions(count, 1);
    std::vector<Entity*> balls;
    for (const Vec3& p : positions) {
        balls.push_back(new Ball);
        balls.back()->SetPosition(p);
    }
    // The first Update and Render run before timing, so the timed loop covers only the moves, the
    // update and the octree flush.
    world->Update();
    world->Render();
    float step = 0.5f;
    for (auto _ : state) {
        for (Entity* ball : balls) ball->Move(step, 0, 0);
        // Alternating +0.5 and -0.5 sends each ball back and forth along x, so positions never
        // drift however many iterations run.
        step = -step;
        world->Update();
        // Flushing inside the timed loop counts the octree re-insertion of every moved ball in
        // each measurement.
        world->FlushOctreeUpdates();
    }
    state.SetItemsProcessed(state.iterations() * count);
    world->Release();
}

// The same moves with the boxes kept in a plain array and no structure to keep up.
void MovingBoxesBruteForce(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Vec3> positions = Positions(count, 1);
    std::vector<AABB> boxes(count);
    float step = 0.5f;
    for (auto _ : state) {
        for (int n = 0; n < count; ++n) {
            positions[n].x += step;
            boxes[n].min = positions[n] - Vec3(0.5f, 0.5f, 0.5f);
            boxes[n].max = positions[n] + Vec3(0.5f, 0.5f, 0.5f);
            boxes[n].Update();
        }
        step = -step;
        benchmark::DoNotOptimize(boxes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The extra argument is the address of an int counter, bumped once per entity reported.
void CountEntity(Entity*, Object* extra) { ++*reinterpret_cast<int*>(extra); }

void BoxQuery(benchmark::State& state) {
    const int count = int(state.range(0));
    World* world = World::Create();
    for (const Vec3& p : Positions(count, 2)) (new Ball)->SetPosition(p);
    // Flushed once before timing, so every query meets an octree that already holds all the balls.
    world->FlushOctreeUpdates();
    std::vector<Vec3> corners = Positions(64, 3);
    size_t q = 0;
    for (auto _ : state) {
        // The 64 corners are cycled in turn; each query box reaches 40 units along each axis from
        // its corner.
        const Vec3& c = corners[q++ % corners.size()];
        int found = 0;
        world->ForEachEntityInAABBDo(AABB(c, c + Vec3(40, 40, 40)), &CountEntity,
                                     reinterpret_cast<Object*>(&found));
        benchmark::DoNotOptimize(found);
    }
    world->Release();
}

void BoxQueryBruteForce(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<AABB> boxes;
    for (const Vec3& p : Positions(count, 2)) {
        // Half-width 0.87 boxes around the same seed-2 points BoxQuery places its balls at.
        boxes.emplace_back(p - Vec3(0.87f, 0.87f, 0.87f), p + Vec3(0.87f, 0.87f, 0.87f));
    }
    std::vector<Vec3> corners = Positions(64, 3);
    size_t q = 0;
    for (auto _ : state) {
        const Vec3& c = corners[q++ % corners.size()];
        AABB area(c, c + Vec3(40, 40, 40));
        int found = 0;
        for (const AABB& box : boxes) found += box.IntersectsAABB(area, 0);
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

BENCHMARK(MovingEntities)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(MovingBoxesBruteForce)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BoxQuery)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoxQueryBruteForce)->Arg(100000)->Unit(benchmark::kMicrosecond);
