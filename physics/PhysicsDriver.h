#pragma once

#include "core/Driver.h"
#include "math/Vec3.h"
#include "physics/Collision.h"

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <vector>

namespace engine {

class Body;
class CharacterController;
class Joint;
class Shape;
class Simulation;
class Surface;

// One collision of a physics step, as the simulation's dispatch delivers it. A step writes one
// for every touching point and the dispatch reads them on the application thread, so they hold
// plain floats: three records to the size of one with vectors.
struct CollisionInfo {
    struct Coordinates {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    Body* bodya = nullptr;
    Body* bodyb = nullptr;
    Coordinates position;
    Coordinates normal;  // world space, as seen from body A
    float speed = 0.0f;
};

// The entry point of the physics subsystem: makes every physics object, and owns the state all
// physics worlds share, the collision response table and the per-thread collision lists.
class PhysicsDriver : public Driver {
public:
    static constexpr int MaxThreads = 32;
    // Up to this many live worlds each step into a collision list of their own, more than
    // MaxThreads too: the lists come in blocks of MaxThreads, each made when a world first
    // needs it.
    static constexpr int MaxLists = MaxThreads * 32;

    PhysicsDriver();
    ~PhysicsDriver() override;

    // Made on first use (the default back end), and made again once none is current: after
    // SetCurrent(NULL), or when the current one was released.
    static PhysicsDriver* GetCurrent();
    static void SetCurrent(PhysicsDriver* driver);

    // Called from the stepping thread; each thread index has a list of its own.
    virtual void AddCollision(Body* a, Body* b, const Vec3& position, const Vec3& normal, float speed,
                              int thread);
    virtual void ClearCollisionResponses();
    virtual void SetCollisionResponse(int typea, int typeb, int response);
    virtual int GetCollisionResponse(int typea, int typeb);

    virtual Simulation* CreateSimulation() = 0;
    virtual Shape* CreateShape() = 0;
    virtual Body* CreateBody() = 0;
    // A bare controller of the back end's class; CharacterController::Create sets it up.
    virtual CharacterController* CreateCharacterController() = 0;
    // A bare joint of the back end's class in the current world; the Joint creators set it up.
    virtual Joint* CreateJoint() = 0;
    // Primitives: position, Euler rotation (degrees) and size of the part in the shape's space.
    virtual Shape* CreateBoxShape(float x, float y, float z, float pitch, float yaw, float roll,
                                  float width, float height, float depth) = 0;
    virtual Shape* CreateCylinderShape(float x, float y, float z, float pitch, float yaw, float roll,
                                       float width, float height, float depth) = 0;
    virtual Shape* CreateConeShape(float x, float y, float z, float pitch, float yaw, float roll,
                                   float width, float height, float depth) = 0;
    virtual Shape* CreateSphereShape(float x, float y, float z, float pitch, float yaw, float roll,
                                     float width, float height, float depth) = 0;
    // Each adds one part to target (or to a new shape when target is null) and returns it.
    virtual Shape* CreateConvexHullShape(const std::vector<Vec3>& points, Shape* target) = 0;
    virtual Shape* CreatePolyMeshShape(const std::vector<Vec3>& vertices, const std::vector<int>& triangles,
                                       Shape* target) = 0;
    virtual Shape* CreateConvexDecompositionShape(const std::vector<Vec3>& vertices,
                                                  const std::vector<int>& triangles) = 0;

    // The collisions recorded by one thread since the last reset.
    int CountCollisions(int thread) const;
    const CollisionInfo& GetCollision(int thread, int index) const { return List(thread)[index]; }
    int CollisionCapacity(int thread) const;
    // Forgets the recorded collisions and keeps the storage.
    void ResetCollisions();
    // Also makes the list's block on first use: on the application thread, before any step
    // records into the list.
    void ResetCollisions(int thread);

    // A sphere of diameter 1 for sphere picks of entities; made by the back end.
    Shape* picksphere = nullptr;

    // A field that names this driver without a reference of its own (an entity's): a script
    // may release the driver while its holder lives, and the field is then cleared.
    using Naming = std::list<PhysicsDriver**>::iterator;
    Naming AddNaming(PhysicsDriver** field);
    void RemoveNaming(Naming naming);

private:
    struct CollisionBlock {
        std::array<std::vector<CollisionInfo>, MaxThreads> lists;
        std::array<int, MaxThreads> counts{};
    };

    std::vector<CollisionInfo>& List(int thread) const {
        return blocks[thread / MaxThreads]->lists[thread % MaxThreads];
    }
    int& Count(int thread) const {
        return blocks[thread / MaxThreads]->counts[thread % MaxThreads];
    }

    // Never moved once made, so that a step may record into its block while another is made.
    std::array<std::unique_ptr<CollisionBlock>, MaxLists / MaxThreads> blocks;
    // Read by the pair filter on the stepping thread while the application may change it.
    std::atomic<int> responses[Collision::MaxTypes][Collision::MaxTypes];
    std::list<PhysicsDriver**> namings;
};

}  // namespace engine
