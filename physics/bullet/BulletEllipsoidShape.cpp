#include "physics/bullet/BulletEllipsoidShape.h"

#include <algorithm>

namespace engine::bullet {

BulletEllipsoidShape::BulletEllipsoidShape(const btVector3& radii, btScalar margin) : radii(radii) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    // The margin grows the core back to the radii, so it can be no thicker than the thinnest.
    margin = std::min(margin, radii[radii.minAxis()]);
    setMargin(margin);
    core = radii - btVector3(margin, margin, margin);
}

btVector3 BulletEllipsoidShape::localGetSupportingVertexWithoutMargin(
    const btVector3& direction) const {
    // The farthest point along d of the core scaled from the unit sphere by r: r²·d / |r·d|.
    const btVector3 scaled = direction * core;
    const btScalar length = scaled.length();
    if (length < SIMD_EPSILON) return btVector3(core.x(), 0, 0);
    return scaled * core / length;
}

void BulletEllipsoidShape::batchedUnitVectorGetSupportingVertexWithoutMargin(
    const btVector3* directions, btVector3* out, int count) const {
    for (int n = 0; n < count; ++n) out[n] = localGetSupportingVertexWithoutMargin(directions[n]);
}

void BulletEllipsoidShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    // A solid ellipsoid: m/5 times the sum of the squares of the other two radii.
    const btVector3 r2 = radii * radii;
    inertia = btVector3(r2.y() + r2.z(), r2.x() + r2.z(), r2.x() + r2.y()) * (mass / btScalar(5));
}

}  // namespace engine::bullet
