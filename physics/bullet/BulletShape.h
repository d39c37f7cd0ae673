#pragma once

#include "physics/Shape.h"

#include <LinearMath/btTransform.h>

#include <memory>
#include <vector>

class btCollisionShape;

namespace engine {

class BulletPhysicsDriver;

// One collision part of a shape: a library shape centred on its own origin, placed in the
// shape's space by an offset, with what is needed to make scaled copies of it for bodies.
struct BulletShapePart {
    BulletShapePart();
    BulletShapePart(BulletShapePart&&) noexcept;
    BulletShapePart& operator=(BulletShapePart&&) noexcept;
    ~BulletShapePart();

    int kind = 0;  // a shape type code; 0 a null part; -1 a compound of the children
    btCollisionShape* shape = nullptr;
    btTransform offset;
    float radius = 0;             // sphere, cylinder and cone
    float height = 0;             // cylinder and cone
    std::vector<float> points;    // hull points or mesh vertices, x y z each
    std::vector<int> indices;     // mesh triangles
    std::vector<BulletShapePart> children;
};

// A shape whose parts are library collision shapes.
class BulletShape : public Shape {
public:
    explicit BulletShape(BulletPhysicsDriver* driver);
    ~BulletShape() override;

    void Reset() override;
    Shape* Copy() override;
    void Finish() override;
    bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool closest) override;
    bool Sweep(Shape* other, const Vec3& p0, const Vec3& p1, PickInfo& pick, bool closest) override;
    int CountParts() override { return static_cast<int>(parts.size()); }

    void UpdateAABB();
    // A new library shape of one part with the scale built in, owned by the caller; offset
    // receives the part's placement (its translation scaled).
    btCollisionShape* CreateScaledPart(int index, const btVector3& scale, btTransform& offset) const;

    BulletPhysicsDriver* driver;
    std::vector<BulletShapePart> parts;

private:
    void AddPolygons(const BulletShapePart& part, const btTransform& placement);
    void AddPolygon(const std::vector<btVector3>& corners);

    // What the last Finish built: its parts and their box. Factories finish after every part
    // they add, and parts are only ever added or all dropped by Reset, so those finished
    // before stand and only the new ones are added.
    size_t finishedparts = 0;
    btVector3 finishedmin, finishedmax;
    bool finishedany = false;
};

}  // namespace engine
