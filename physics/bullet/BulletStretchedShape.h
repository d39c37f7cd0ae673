#pragma once

#include <btBulletCollisionCommon.h>

namespace engine::bullet {

// A sphere, cylinder or cone stretched unevenly: an ellipsoid, or a cylinder or cone over an
// ellipse. The library's round shapes take one radius for both axes across their height, and
// its scaled multi-sphere answers each direction with the point its unit direction is scaled
// to, which is not the farthest point of the ellipsoid.
class BulletStretchedShape : public btConvexInternalShape {
public:
    enum Kind { Ellipsoid, Cylinder, Cone };

    // half: the half extents along x, y and z, margin included (so the margin must be thinner
    // than the thinnest); a cylinder and a cone stand along y, the cone's tip up.
    BulletStretchedShape(Kind kind, const btVector3& half, btScalar margin);

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override;
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* directions,
                                                           btVector3* out,
                                                           int count) const override;
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    const char* getName() const override { return "Stretched"; }
    int getNumPreferredPenetrationDirections() const override { return 0; }
    void getPreferredPenetrationDirection(int, btVector3&) const override {}

private:
    // The farthest point along (dx, dz) of the ellipse of radii (core x, core z), at height y.
    btVector3 EllipseSupport(const btVector3& direction, btScalar y) const;

    Kind kind;
    btVector3 half;
    // The half extents less the margin, which the library adds around the core.
    btVector3 core;
};

}  // namespace engine::bullet
