#pragma once

// Library shapes that own what they are made of, so that a body's copy of a shape lives and
// dies on its own.

#include <btBulletCollisionCommon.h>

namespace engine::bullet {

// A triangle tree that owns its triangles.
class OwnedMeshShape : public btBvhTriangleMeshShape {
public:
    explicit OwnedMeshShape(btTriangleMesh* mesh) : btBvhTriangleMeshShape(mesh, true), triangles(mesh) {}
    ~OwnedMeshShape() override { delete triangles; }

private:
    btTriangleMesh* triangles;
};

// A compound that owns its children.
class OwnedCompoundShape : public btCompoundShape {
public:
    ~OwnedCompoundShape() override {
        for (int n = getNumChildShapes() - 1; n >= 0; --n) delete getChildShape(n);
    }
};

}  // namespace engine::bullet
