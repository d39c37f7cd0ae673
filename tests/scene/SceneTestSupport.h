#pragma once

#include "core/Hook.h"
#include "graphics/OcclusionQuery.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "physics/Body.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/World.h"
#include "scripting/Component.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine::test {

// One line per observed event, in order: "<name>:<event>".
std::vector<std::string>& Trace();
// Names of the test objects, kept outside them so that the Delete hooks can still read them.
std::map<const Object*, std::string>& Names();
std::string NameOf(const Object* object);

// The smallest concrete entity.
class TestEntity : public Entity {
public:
    explicit TestEntity(const std::string& name = "");
    ~TestEntity() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
};

// A camera that records its renders.
class TestCamera : public Camera {
public:
    explicit TestCamera(const std::string& name = "");
    void Render() override;
    bool IsCulled(Entity* entity) override;
    void DrawBox(const AABB& box, bool global) override;
    void SetGrid(float, int) override {}
    void DrawGrid() override {}
    void DrawDebugPrimitives() override {}
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

    std::set<Entity*> culled;
    int boxes = 0;
};

// A script component that answers the functions it was given and records every call.
class TestComponent : public Component {
public:
    TestComponent(Entity* owner, std::set<std::string> functions);
    bool HasFunction(const std::string& name) override;
    bool CallFunction(const std::string& name, Object* extra) override;
    bool CallFunction(const std::string& name, int a, int b) override;

    std::string owner;
    std::set<std::string> functions;
    // Runs after each recorded call of a function the component has.
    std::function<void(const std::string& function)> action;
};

// Attaches a recording component under the name.
TestComponent* Attach(Entity* entity, const std::string& name, std::set<std::string> functions);

// Hooks that record "<name>:<hook>" lines.
void RecordUpdateWorld(Entity* entity);
void RecordUpdatePhysics(Entity* entity);
void RecordPostRender(Entity* entity);
void RecordUpdateMatrix(Entity* entity);
void RecordDraw(Entity* entity);
void RecordDrawEach(Entity* entity, Camera* camera);
void RecordDelete(Object* object);

template <typename F>
void* HookOf(F function) {
    return reinterpret_cast<void*>(function);
}

// A fresh current world for each test, cleared and released at the end.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    World* world = nullptr;
};

// Physics stand-ins that record what the scene asks of them.
class FakeBody : public Body {
public:
    explicit FakeBody(PhysicsDriver* driver) : Body(driver) {}
    void SetCollisionType(int type) override;
    void SetMatrix(const Mat4& mat, const Quat& rotation) override;
    void SetScale(const Vec3& scale) override;
    Vec3 GetVelocity() override;
    Shape* GetShape() override;
    void Free() override;
    // What the scene never asks of a body here.
    void Build() override {}
    void SetFriction(float, float) override {}
    Vec2 GetFriction() override { return Vec2(); }
    Vec3 GetOmega() override { return Vec3(); }
    void SetGravityMode(bool) override {}
    void SetSweptCollisionMode(bool) override {}
    void AddForce(const Vec3&) override {}
    void AddTorque(const Vec3&) override {}
    bool GetAwake() override { return false; }
    bool GetMoved() override { return false; }
    void SetMass(float) override {}
    void SetVelocity(float, float, float) override {}
    void SetOmega(float, float, float) override {}

    int collisiontype = 0;
    int matrices = 0;
    Mat4 lastmatrix;
    Vec3 velocity;
    Shape* shape = nullptr;

protected:
    void ShapeChanged() override {}
};

class TestSimulation : public Simulation {
public:
    explicit TestSimulation(PhysicsDriver* driver) : Simulation(driver) {}
    void Update() override;

protected:
    void WaitForStep() override {}
    void PreStep() override {}
    void Step() override {}
    void StartStep() override {}
    void PostStep() override {}
    void Interpolate(bool) override {}
};

class TestPhysicsDriver : public PhysicsDriver {
public:
    Body* CreateBody() override;
    Simulation* CreateSimulation() override;
    int GetCollisionResponse(int type0, int type1) override;
    Shape* CreateShape() override { return nullptr; }
    CharacterController* CreateCharacterController() override { return nullptr; }
    Joint* CreateJoint() override { return nullptr; }
    Shape* CreateBoxShape(float, float, float, float, float, float, float, float, float) override { return nullptr; }
    Shape* CreateCylinderShape(float, float, float, float, float, float, float, float, float) override {
        return nullptr;
    }
    Shape* CreateConeShape(float, float, float, float, float, float, float, float, float) override { return nullptr; }
    Shape* CreateSphereShape(float, float, float, float, float, float, float, float, float) override {
        return nullptr;
    }
    Shape* CreateConvexHullShape(const std::vector<Vec3>&, Shape*) override { return nullptr; }
    Shape* CreatePolyMeshShape(const std::vector<Vec3>&, const std::vector<int>&, Shape*) override { return nullptr; }
    Shape* CreateConvexDecompositionShape(const std::vector<Vec3>&, const std::vector<int>&) override {
        return nullptr;
    }

    // Pairs of collision types that do not collide.
    std::set<std::pair<int, int>> ignored;
};

// A query whose state and samples the test sets.
class FakeQuery : public OcclusionQuery {
public:
    void Reset() override;
    void Begin() override {}
    void End() override {}
    int GetSamples() override { return samples; }
    int Update() override { return state; }

    int samples = 100;
    int state = 0;
    int resets = 0;
};

// The scene tests' graphics driver: no device behind it, so no window is made. It hands out
// fake occlusion queries when asked to and records that the world unbinds its shader.
class TestGraphicsDriver : public OpenGL2GraphicsDriver {
public:
    OcclusionQuery* CreateOcclusionQuery() override;
    void SetShader(Shader* shader) override;

    bool makequeries = false;
};

TestGraphicsDriver* TestDriver();

}  // namespace engine::test
