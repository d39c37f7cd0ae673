#pragma once

#include "physics/PhysicsDriver.h"

// The engine's physics factory includes this header: it names library types, never includes them.
class btCollisionShape;
class btConvexShape;
class btTransform;
class btVector3;

namespace engine {

struct BulletShapePart;

// The physics driver over the Bullet library.
class BulletPhysicsDriver : public PhysicsDriver {
public:
    BulletPhysicsDriver();
    ~BulletPhysicsDriver() override;

    std::string GetClassName() override;

    Simulation* CreateSimulation() override;
    Shape* CreateShape() override;
    Body* CreateBody() override;
    CharacterController* CreateCharacterController() override;
    Joint* CreateJoint() override;
    Shape* CreateBoxShape(float x, float y, float z, float pitch, float yaw, float roll, float width,
                          float height, float depth) override;
    Shape* CreateCylinderShape(float x, float y, float z, float pitch, float yaw, float roll, float width,
                               float height, float depth) override;
    Shape* CreateConeShape(float x, float y, float z, float pitch, float yaw, float roll, float width,
                           float height, float depth) override;
    Shape* CreateSphereShape(float x, float y, float z, float pitch, float yaw, float roll, float width,
                             float height, float depth) override;
    Shape* CreateConvexHullShape(const std::vector<Vec3>& points, Shape* target) override;
    Shape* CreatePolyMeshShape(const std::vector<Vec3>& vertices, const std::vector<int>& triangles,
                               Shape* target) override;
    Shape* CreateConvexDecompositionShape(const std::vector<Vec3>& vertices,
                                          const std::vector<int>& triangles) override;

    // A new library shape for one part with a scale built in; offset receives the part's
    // placement with its translation scaled. Bodies own these copies, so nothing they do
    // changes a shared shape.
    static btCollisionShape* CreateScaledPart(const BulletShapePart& part, const btVector3& scale,
                                              btTransform& offset);
};

}  // namespace engine
