#pragma once

#include "physics/Shape.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine::test {

// An entity of no class of its own, to carry bodies in the physics tests.
class Block : public Entity {
public:
    Entity* Copy(bool) override { return nullptr; }
    Entity* Instance(bool) override { return nullptr; }
};

// A world of its own on a hand-driven clock, stepped one physics step per frame.
class SteppedWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world = World::Create();
        World::SetCurrent(world);
        world->Update();
    }
    void TearDown() override {
        world->Release();
        World::SetCurrent(nullptr);
        for (Shape* shape : shapes) shape->Release();
    }

    // One frame 17 ms on, which completes the step in flight and starts the next.
    void Frame(int count = 1) {
        for (int n = 0; n < count; ++n) {
            clock.Step(17);
            world->Update();
        }
    }

    Shape* Keep(Shape* shape) {
        shapes.push_back(shape);
        return shape;
    }

    // A box body of the given size and mass, turned and then placed in world space.
    Block* Box(const Vec3& position, float mass, const Vec3& size = Vec3(1), const Vec3& rotation = Vec3()) {
        auto* block = new Block();
        block->SetShape(Keep(Shape::Box(0, 0, 0, 0, 0, 0, size.x, size.y, size.z)));
        block->SetMass(mass);
        block->SetRotation(rotation, true);
        block->SetPosition(position, true);
        return block;
    }

    ManualClock clock;
    World* world = nullptr;
    std::vector<Shape*> shapes;
};

}  // namespace engine::test
