#include "physics/bullet/BulletStretchedShape.h"

namespace engine::bullet {

BulletStretchedShape::BulletStretchedShape(Kind kind, const btVector3& half, btScalar margin)
    : kind(kind), half(half) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    setMargin(margin);
    core = half - btVector3(margin, margin, margin);
}

btVector3 BulletStretchedShape::EllipseSupport(const btVector3& direction, btScalar y) const {
    const btScalar x = direction.x() * core.x(), z = direction.z() * core.z();
    const btScalar length = btSqrt(x * x + z * z);
    if (length < SIMD_EPSILON) return btVector3(core.x(), y, 0);
    return btVector3(x * core.x() / length, y, z * core.z() / length);
}

btVector3 BulletStretchedShape::localGetSupportingVertexWithoutMargin(
    const btVector3& direction) const {
    switch (kind) {
        case Ellipsoid: {
            // The farthest point along d of the unit sphere scaled by r: r²·d / |r·d|.
            const btVector3 scaled = direction * core;
            const btScalar length = scaled.length();
            if (length < SIMD_EPSILON) return btVector3(core.x(), 0, 0);
            return scaled * core / length;
        }
        case Cylinder: return EllipseSupport(direction, direction.y() < 0 ? -core.y() : core.y());
        case Cone: {
            const btVector3 tip(0, core.y(), 0);
            const btVector3 rim = EllipseSupport(direction, -core.y());
            return rim.dot(direction) > tip.dot(direction) ? rim : tip;
        }
    }
    return btVector3(0, 0, 0);
}

void BulletStretchedShape::batchedUnitVectorGetSupportingVertexWithoutMargin(
    const btVector3* directions, btVector3* out, int count) const {
    for (int n = 0; n < count; ++n) out[n] = localGetSupportingVertexWithoutMargin(directions[n]);
}

void BulletStretchedShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    const btVector3 h2 = half * half;
    switch (kind) {
        case Ellipsoid:
            // Solid: m/5 times the sum of the squares of the other two radii.
            inertia =
                btVector3(h2.y() + h2.z(), h2.x() + h2.z(), h2.x() + h2.y()) * (mass / btScalar(5));
            return;
        case Cylinder:
            // Solid, about its middle: m·(r²/4 + height²/12) across, m·(rx² + rz²)/4 along.
            inertia =
                btVector3(h2.z() / 4 + h2.y() / 3, (h2.x() + h2.z()) / 4, h2.x() / 4 + h2.y() / 3) *
                mass;
            return;
        case Cone:
            // As the library's own cone: the box around it.
            inertia =
                btVector3(h2.y() + h2.z(), h2.x() + h2.z(), h2.x() + h2.y()) * (mass / btScalar(3));
            return;
    }
}

}  // namespace engine::bullet
