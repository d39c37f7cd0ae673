#include "physics/bullet/BulletShape.h"

#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletPhysicsDriver.h"
#include "scene/PickInfo.h"

#include <btBulletCollisionCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

using bullet::ToBullet;
using bullet::ToVec3;

namespace {

// A convex shape given by its support mapping alone, with no margin: sweeps against it meet
// its exact surface rather than one rounded by the library's margins.
class SupportShape : public btConvexInternalShape {
public:
    SupportShape() {
        m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
        setMargin(0);
    }
    btVector3 localGetSupportingVertex(const btVector3& d) const override {
        return localGetSupportingVertexWithoutMargin(d);
    }
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* d, btVector3* out, int n) const override {
        for (int i = 0; i < n; ++i) out[i] = localGetSupportingVertexWithoutMargin(d[i]);
    }
    void getAabb(const btTransform& t, btVector3& min, btVector3& max) const override {
        for (int a = 0; a < 3; ++a) {
            btVector3 axis(0, 0, 0);
            axis[a] = 1;
            max[a] = t(localGetSupportingVertexWithoutMargin(t.getBasis().transpose() * axis))[a];
            min[a] = t(localGetSupportingVertexWithoutMargin(t.getBasis().transpose() * -axis))[a];
        }
    }
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
    int getNumPreferredPenetrationDirections() const override { return 0; }
    void getPreferredPenetrationDirection(int, btVector3&) const override {}
};

// The unit sphere scaled by a vector, exactly; the library's scaled multi-sphere is no
// ellipsoid under non-uniform scaling.
class SweptEllipsoid : public SupportShape {
public:
    explicit SweptEllipsoid(const btVector3& radii) : radii(radii) {}
    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& d) const override {
        const btVector3 scaled = d * radii;
        const btScalar length = scaled.length();
        if (length < SIMD_EPSILON) return btVector3(radii.x(), 0, 0);
        return scaled * radii / length;
    }
    const char* getName() const override { return "SweptEllipsoid"; }

private:
    btVector3 radii;
};

constexpr int CurveSegments = 16;
constexpr int SphereStacks = 8;

btVector3 Point(const std::vector<float>& points, int index) {
    return btVector3(points[3 * index], points[3 * index + 1], points[3 * index + 2]);
}

// The farthest point of a part along a direction, in the space the placement maps into. Box,
// cylinder and sphere carry their margin inside their size; cone and hull outside it, so those
// are asked without it and every box comes out exact.
btVector3 Support(const BulletShapePart& part, const btTransform& placement, const btVector3& direction) {
    const btVector3 local = placement.getBasis().transpose() * direction;
    btVector3 best = placement.getOrigin();
    switch (part.kind) {
        case Shape::BoxType:
        case Shape::CylinderType:
        case Shape::SphereType:
            best = placement(static_cast<const btConvexShape*>(part.shape)->localGetSupportingVertex(local));
            break;
        case Shape::ConeType:
        case Shape::ConvexHullType:
            best = placement(
                static_cast<const btConvexShape*>(part.shape)->localGetSupportingVertexWithoutMargin(local));
            break;
        case Shape::PolyMeshType: {
            btScalar most = -BT_LARGE_FLOAT;
            const int count = static_cast<int>(part.points.size() / 3);
            for (int n = 0; n < count; ++n) {
                const btVector3 p = placement(Point(part.points, n));
                if (p.dot(direction) > most) {
                    most = p.dot(direction);
                    best = p;
                }
            }
            break;
        }
        case -1: {
            btScalar most = -BT_LARGE_FLOAT;
            for (const BulletShapePart& child : part.children) {
                const btVector3 p = Support(child, placement * child.offset, direction);
                if (p.dot(direction) > most) {
                    most = p.dot(direction);
                    best = p;
                }
            }
            break;
        }
        default:
            break;
    }
    return best;
}

// A convex part by its exact support: box edges stay sharp where the library rounds them.
class ExactPart : public SupportShape {
public:
    explicit ExactPart(const BulletShapePart& part) : part(part) {}
    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& d) const override {
        return Support(part, btTransform::getIdentity(), d);
    }
    const char* getName() const override { return "ExactPart"; }

private:
    const BulletShapePart& part;
};

// Sweeps a convex shape against a part and its children; the result keeps the earliest hit.
void SweepPart(const btConvexShape& cast, const btTransform& start, const btTransform& end,
               btCollisionObject& object, const BulletShapePart& part, const btTransform& placement,
               btCollisionWorld::ConvexResultCallback& result) {
    switch (part.kind) {
        case Shape::None:
            return;
        case -1:
            for (const BulletShapePart& child : part.children) {
                SweepPart(cast, start, end, object, child, placement * child.offset, result);
            }
            return;
        case Shape::PolyMeshType:
            btCollisionWorld::objectQuerySingle(&cast, start, end, &object, part.shape, placement, result, 0);
            return;
        default: {
            ExactPart exact(part);
            btCollisionWorld::objectQuerySingle(&cast, start, end, &object, &exact, placement, result, 0);
            return;
        }
    }
}

// A query of one segment against a part placed in the shape's space.
struct SegmentQuery {
    SegmentQuery(const BulletShapePart& part, const Vec3& p0, const Vec3& p1)
        : from(ToBullet(p0)), to(ToBullet(p1)), start(btQuaternion::getIdentity(), from),
          end(btQuaternion::getIdentity(), to) {
        target.setCollisionShape(part.shape);
        target.setWorldTransform(part.offset);
    }
    btVector3 from, to;
    btTransform start, end;
    btCollisionObject target;
};

// How far past a shape's box a pick segment is kept: well short of where the library's float
// sums lose the segment, and far enough that the casts of ordinary picks stay as they were.
constexpr float PickReach = 1e6f;

// How far past its end, as a share of its length, a ray looks for a triangle lying on the end,
// and how far past the end such a triangle may lie and still count, rounding and all.
constexpr float PickEndSlack = 1e-5f;
constexpr float PickEndTolerance = 1e-6f;

// Cuts a finite segment down to the part of it inside the box grown by the margin; false when
// it misses the box. The library's ray lost a far end in its float sums, so a segment reaching
// 1e20 away missed every triangle it crossed.
bool ClipToBox(const AABB& box, float margin, Vec3& p0, Vec3& p1) {
    if (!p0.IsFinite() || !p1.IsFinite()) return true;
    double t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a) {
        const double lo = double(box.min[a]) - margin, hi = double(box.max[a]) + margin;
        const double start = p0[a], along = double(p1[a]) - start;
        if (along == 0) {
            if (start < lo || start > hi) return false;
            continue;
        }
        double enter = (lo - start) / along, leave = (hi - start) / along;
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    const Vec3 from = p0, to = p1;
    for (int a = 0; a < 3; ++a) {
        const double along = double(to[a]) - from[a];
        if (t0 > 0) p0[a] = float(from[a] + along * t0);
        if (t1 < 1) p1[a] = float(from[a] + along * t1);
    }
    return true;
}

void SetFrom(PickInfo& pick, const btVector3& position, const btVector3& normal) {
    pick.position = ToVec3(position);
    pick.normal = ToVec3(normal);
}

}  // namespace

BulletShapePart::BulletShapePart() { offset.setIdentity(); }
BulletShapePart::BulletShapePart(BulletShapePart&& other) noexcept { *this = std::move(other); }

BulletShapePart& BulletShapePart::operator=(BulletShapePart&& other) noexcept {
    if (this == &other) return *this;
    delete shape;
    kind = other.kind;
    shape = std::exchange(other.shape, nullptr);
    offset = other.offset;
    radius = other.radius;
    height = other.height;
    points = std::move(other.points);
    indices = std::move(other.indices);
    children = std::move(other.children);
    return *this;
}

BulletShapePart::~BulletShapePart() { delete shape; }

BulletShape::BulletShape(BulletPhysicsDriver* driver) : driver(driver) {}

BulletShape::~BulletShape() { parts.clear(); }

void BulletShape::Reset() {
    parts.clear();
    finishedparts = 0;
    Shape::Reset();
}

Shape* BulletShape::Copy() {
    BulletShape* copy = new BulletShape(nullptr);
    copy->type = type;
    return copy;
}

void BulletShape::Finish() {
    // Only the parts added since the last finish: a shape file of thousands of parts rebuilt
    // every earlier part at each one it added. Reset drops the triangles with the parts.
    btTransform identity;
    identity.setIdentity();
    for (size_t n = finishedparts; n < parts.size(); ++n) {
        AddPolygons(parts[n], identity * parts[n].offset);
    }
    surfacestale = true;
    UpdateAABB();
    finishedparts = parts.size();
}

void BulletShape::AddPolygon(const std::vector<btVector3>& corners) {
    const int base = static_cast<int>(meshpositions.size());
    const int n = static_cast<int>(corners.size());
    Vec3 normal;
    if (n > 2) {
        btVector3 cross = (corners[2] - corners[1]).cross(corners[0] - corners[1]);
        if (cross.length2() > 0) cross.normalize();
        normal = ToVec3(cross);
    }
    for (int k = 0; k < n; ++k) {
        meshpositions.push_back(ToVec3(corners[k]));
        meshnormals.push_back(normal);
        if (k >= 2) {
            meshindices.push_back(base);
            meshindices.push_back(base + k - 1);
            meshindices.push_back(base + k);
        }
    }
}

void BulletShape::AddPolygons(const BulletShapePart& part, const btTransform& placement) {
    // Convex faces are listed counter-clockwise seen from outside, so their normals face out.
    std::vector<btVector3> face;
    auto emit = [&](std::initializer_list<btVector3> corners) {
        face.clear();
        for (const btVector3& c : corners) face.push_back(placement(c));
        AddPolygon(face);
    };
    auto ring = [&](float y, float r, int k) {
        const float a = 2.0f * SIMD_PI * static_cast<float>(k) / CurveSegments;
        return btVector3(r * std::cos(a), y, -r * std::sin(a));
    };
    switch (part.kind) {
        case Shape::BoxType: {
            const btVector3 h = static_cast<const btBoxShape*>(part.shape)->getHalfExtentsWithMargin();
            const btScalar x = h.x(), y = h.y(), z = h.z();
            emit({{x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}});
            emit({{-x, -y, z}, {-x, y, z}, {-x, y, -z}, {-x, -y, -z}});
            emit({{-x, y, -z}, {-x, y, z}, {x, y, z}, {x, y, -z}});
            emit({{-x, -y, z}, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}});
            emit({{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}});
            emit({{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}});
            break;
        }
        case Shape::CylinderType:
        case Shape::ConeType: {
            const float half = part.height * 0.5f;
            const float top = part.kind == Shape::CylinderType ? part.radius : 0.0f;
            for (int k = 0; k < CurveSegments; ++k) {
                if (part.kind == Shape::CylinderType) {
                    emit({ring(-half, part.radius, k), ring(-half, part.radius, k + 1), ring(half, top, k + 1),
                          ring(half, top, k)});
                } else {
                    emit({ring(-half, part.radius, k), ring(-half, part.radius, k + 1), btVector3(0, half, 0)});
                }
            }
            face.clear();
            for (int k = CurveSegments; k > 0; --k) face.push_back(placement(ring(-half, part.radius, k)));
            AddPolygon(face);
            if (part.kind == Shape::CylinderType) {
                face.clear();
                for (int k = 0; k < CurveSegments; ++k) face.push_back(placement(ring(half, top, k)));
                AddPolygon(face);
            }
            break;
        }
        case Shape::SphereType: {
            auto at = [&](int stack, int k) {
                const float b = SIMD_PI * (static_cast<float>(stack) / SphereStacks - 0.5f);
                return ring(part.radius * std::sin(b), part.radius * std::cos(b), k);
            };
            for (int s = 0; s < SphereStacks; ++s) {
                for (int k = 0; k < CurveSegments; ++k) {
                    if (s == 0) {
                        emit({at(s, k), at(s + 1, k + 1), at(s + 1, k)});
                    } else if (s == SphereStacks - 1) {
                        emit({at(s, k), at(s, k + 1), at(s + 1, k)});
                    } else {
                        emit({at(s, k), at(s, k + 1), at(s + 1, k + 1), at(s + 1, k)});
                    }
                }
            }
            break;
        }
        case Shape::ConvexHullType: {
            btConvexHullComputer hull;
            hull.compute(part.points.data(), 3 * sizeof(float), static_cast<int>(part.points.size() / 3), 0, 0);
            btVector3 centre(0, 0, 0);
            for (int n = 0; n < hull.vertices.size(); ++n) centre += hull.vertices[n];
            if (hull.vertices.size() > 0) centre /= static_cast<btScalar>(hull.vertices.size());
            for (int f = 0; f < hull.faces.size(); ++f) {
                std::vector<btVector3> corners;
                const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
                const btConvexHullComputer::Edge* edge = start;
                do {
                    corners.push_back(hull.vertices[edge->getTargetVertex()]);
                    edge = edge->getNextEdgeOfFace();
                } while (edge != start && corners.size() <= static_cast<size_t>(hull.vertices.size()));
                if (corners.size() >= 3) {
                    const btVector3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
                    if (normal.dot(corners[0] - centre) < 0) std::reverse(corners.begin(), corners.end());
                }
                for (btVector3& c : corners) c = placement(c);
                AddPolygon(corners);
            }
            break;
        }
        case Shape::PolyMeshType:
            for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                emit({Point(part.points, part.indices[t]), Point(part.points, part.indices[t + 1]),
                      Point(part.points, part.indices[t + 2])});
            }
            break;
        case -1:
            for (const BulletShapePart& child : part.children) AddPolygons(child, placement * child.offset);
            break;
        default:
            break;
    }
}

void BulletShape::UpdateAABB() {
    if (parts.empty()) return;
    static const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    btVector3 hi = -lo;
    bool any = false;
    // The box of the parts finished before, which Finish keeps.
    if (finishedparts > 0) {
        lo = finishedmin;
        hi = finishedmax;
        any = finishedany;
    }
    for (size_t n = finishedparts; n < parts.size(); ++n) {
        const BulletShapePart& part = parts[n];
        if (part.kind == Shape::None) continue;
        any = true;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], Support(part, part.offset, -axes[a])[a]);
            hi[a] = std::max(hi[a], Support(part, part.offset, axes[a])[a]);
        }
    }
    finishedmin = lo;
    finishedmax = hi;
    finishedany = any;
    if (!any) lo = hi = btVector3(0, 0, 0);
    aabb.min = ToVec3(lo);
    aabb.max = ToVec3(hi);
    aabb.Update();
}

btCollisionShape* BulletShape::CreateScaledPart(int index, const btVector3& scale, btTransform& offset) const {
    return BulletPhysicsDriver::CreateScaledPart(parts[index], scale, offset);
}

bool BulletShape::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool closest) {
    if (parts.empty() || !parts[0].shape) return false;
    const BulletShapePart& part = parts[0];
    const float reach = std::max({std::fabs(radius.x), std::fabs(radius.y), std::fabs(radius.z)});
    Vec3 from = p0, to = p1;
    if (!ClipToBox(aabb, reach + PickReach + aabb.size.x + aabb.size.y + aabb.size.z, from, to))
        return false;
    SegmentQuery q(part, from, to);
    if (radius.x == 0 && radius.y == 0 && radius.z == 0) {
        btCollisionWorld::ClosestRayResultCallback result(q.from, q.to);
        btCollisionWorld::rayTestSingle(q.start, q.end, &q.target, part.shape, part.offset, result);
        btVector3 at = q.from.lerp(q.to, result.m_closestHitFraction);
        if (!result.hasHit()) {
            // The library's ray leaves out a triangle that the segment's end lies on: cast a
            // little past the end and take a triangle met no further than the end as met there.
            const btVector3 past = q.to + (q.to - q.from) * PickEndSlack;
            btCollisionWorld::ClosestRayResultCallback touch(q.from, past);
            btCollisionWorld::rayTestSingle(q.start, btTransform(btQuaternion::getIdentity(), past),
                                            &q.target, part.shape, part.offset, touch);
            if (!touch.hasHit() ||
                touch.m_closestHitFraction * (1 + PickEndSlack) > 1 + PickEndTolerance) {
                return false;
            }
            result.m_hitNormalWorld = touch.m_hitNormalWorld;
            at = q.to;
        }
        SetFrom(pick, at, result.m_hitNormalWorld);
        pick.triangle = 0;
        return true;
    }
    SweptEllipsoid ellipsoid(btVector3(std::fabs(radius.x), std::fabs(radius.y), std::fabs(radius.z)));
    btCollisionWorld::ClosestConvexResultCallback result(q.from, q.to);
    SweepPart(ellipsoid, q.start, q.end, q.target, part, part.offset, result);
    if (!result.hasHit()) return false;
    // Filled with or without closest: callers carry a hit's position and normal to world space,
    // and a pick left as it was would give them a stale point and a zero normal.
    SetFrom(pick, q.from.lerp(q.to, result.m_closestHitFraction), result.m_hitNormalWorld);
    return true;
}

bool BulletShape::Sweep(Shape* other, const Vec3& p0, const Vec3& p1, PickInfo& pick, bool closest) {
    if (type == Shape::None || !other || other->type == Shape::None || other->type == Shape::PolyMeshType) {
        return false;
    }
    BulletShape* source = static_cast<BulletShape*>(other);
    if (parts.empty() || source->parts.empty()) return false;
    const BulletShapePart& cast = source->parts[0];
    const BulletShapePart& part = parts[0];
    if (!cast.shape || !cast.shape->isConvex() || !part.shape) return false;
    SegmentQuery q(part, p0, p1);
    btCollisionWorld::ClosestConvexResultCallback result(q.from, q.to);
    btCollisionWorld::objectQuerySingle(static_cast<const btConvexShape*>(cast.shape), q.start * cast.offset,
                                        q.end * cast.offset, &q.target, part.shape, part.offset, result, 0);
    if (!result.hasHit()) return false;
    // Filled with or without closest, as Pick is.
    SetFrom(pick, q.from.lerp(q.to, result.m_closestHitFraction), result.m_hitNormalWorld);
    return true;
}

}  // namespace engine
