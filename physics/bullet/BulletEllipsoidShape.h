#pragma once

#include <btBulletCollisionCommon.h>

namespace engine::bullet {

// A sphere scaled unevenly. The library's scaled multi-sphere answers each direction with the
// point its unit direction is scaled to, which is not the farthest point of the ellipsoid: the
// collision met a shape dented along its diagonals, and boxes sank into it.
class BulletEllipsoidShape : public btConvexInternalShape {
public:
    // radii: the half extents along x, y and z, margin included.
    BulletEllipsoidShape(const btVector3& radii, btScalar margin);

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override;
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* directions,
                                                           btVector3* out,
                                                           int count) const override;
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    const char* getName() const override { return "Ellipsoid"; }
    int getNumPreferredPenetrationDirections() const override { return 0; }
    void getPreferredPenetrationDirection(int, btVector3&) const override {}

private:
    btVector3 radii;
    // The radii less the margin, which the library adds around the core.
    btVector3 core;
};

}  // namespace engine::bullet
