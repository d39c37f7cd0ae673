/*
 * Builds the library's collision shapes from engine shape descriptions and creates the
 * library-backed simulation, body, character controller and joint objects. Each shape-creating
 * method records one BulletShapePart per piece, holding its kind, offset, radius, height, points
 * and indices together with a library shape, and then calls Finish on the shape. CreateScaledPart
 * later builds a new library shape from such a part for a given body scale. It mirrors offsets for
 * negative scales and switches to stretched shapes where the library's own shapes must stay round.
 * Boxes and cylinders carry an inner margin, while cones and hulls carry a thin outer one.
 */
#include "physics/bullet/BulletPhysicsDriver.h"

#include "math/Mat4.h"
#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletCharacterController.h"
#include "physics/bullet/BulletJoint.h"
#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletOwnedShapes.h"
#include "physics/bullet/BulletShape.h"
#include "physics/bullet/BulletSimulation.h"
#include "physics/bullet/BulletStretchedShape.h"

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine {

using bullet::OwnedCompoundShape;
using bullet::OwnedMeshShape;

namespace {

// Cones and hulls grow by their margin, so theirs is kept too small to see; boxes, cylinders
// and spheres carry it inside their size.
constexpr float OuterMargin = 0.004f;
constexpr float InnerMargin = 0.04f;

// A margin carried inside the size, kept within a fifth of the thinnest half extent.
float InnerMarginFor(const btVector3& half) {
    // The cap is a fifth of the thinnest half extent: for half (1, 0.05, 1) the margin is 0.2 ×
    // 0.05 = 0.01 rather than 0.04.
    return std::min(InnerMargin, 0.2f * half[half.minAxis()]);
}

btCollisionShape* MakeBox(const btVector3& half) {
    auto* box = new btBoxShape(half);
    box->setMargin(InnerMarginFor(half));
    return box;
}

btCollisionShape* MakeCylinder(float radius, float halfheight, float radiusz) {
    const btVector3 half(radius, halfheight, radiusz);
    auto* cylinder = new btCylinderShape(half);
    cylinder->setMargin(InnerMarginFor(half));
    return cylinder;
}

btCollisionShape* MakeCone(float radius, float height) {
    auto* cone = new btConeShape(radius, height);
    cone->setMargin(OuterMargin);
    return cone;
}

// The hull of a point cloud, or null when the points span no volume.
btCollisionShape* MakeHull(const std::vector<float>& points) {
    // Only whole triples count as points, and a volume needs at least four of them.
    const int count = static_cast<int>(points.size() / 3);
    if (count < 4) return nullptr;
    btConvexHullComputer computer;
    // The stride is three floats and the hull is computed without shrinking.
    computer.compute(points.data(), 3 * sizeof(float), count, 0, 0);
    // Fewer than four vertices or faces means the points lie flat or on a line.
    if (computer.vertices.size() < 4 || computer.faces.size() < 4) return nullptr;
    // The vertex average lies inside a convex hull, so every face fanned to it makes tetrahedra of
    // positive volume.
    btVector3 centre(0, 0, 0);
    for (int n = 0; n < computer.vertices.size(); ++n) centre += computer.vertices[n];
    centre /= static_cast<btScalar>(computer.vertices.size());
    btScalar volume = 0;
    for (int f = 0; f < computer.faces.size(); ++f) {
        // Each face is fanned from its first vertex a, and each triangle (a, b, c) forms a
        // tetrahedron with the centre whose volume is |(a−centre)·((b−centre)×(c−centre))|/6. For
        // a unit cube this gives six faces of two triangles each, summing to 1.
        const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[f]];
        const btVector3& a = computer.vertices[start->getSourceVertex()];
        const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
        int guard = 0;
        // The guard caps the walk round a face at the vertex count, so a face loop that never
        // closes still ends.
        while (edge->getTargetVertex() != start->getSourceVertex() && ++guard < computer.vertices.size()) {
            const btVector3& b = computer.vertices[edge->getSourceVertex()];
            const btVector3& c = computer.vertices[edge->getTargetVertex()];
            volume += std::fabs((a - centre).dot((b - centre).cross(c - centre))) / 6;
            edge = edge->getNextEdgeOfFace();
        }
    }
    // Below this volume the hull is treated as flat and no shape is made.
    if (volume < 1e-9f) return nullptr;
    auto* hull = new btConvexHullShape();
    // Bounds are recomputed once after all the points are in, not after each one.
    for (int n = 0; n < computer.vertices.size(); ++n) hull->addPoint(computer.vertices[n], false);
    hull->recalcLocalAabb();
    hull->setMargin(OuterMargin);
    // Polyhedral features give hull contacts from faces rather than from support points alone.
    hull->initializePolyhedralFeatures();
    return hull;
}

bool Finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

btCollisionShape* MakeMesh(const std::vector<float>& points, const std::vector<int>& indices,
                           const btVector3& scale) {
    // With no triangles at all the result is an empty shape rather than an empty mesh.
    if (indices.empty()) return new btEmptyShape();
    auto* mesh = new btTriangleMesh();
    // Each corner is scaled component-wise by scale, which may be negative to mirror the mesh.
    auto corner = [&](int index) {
        return btVector3(points[3 * index], points[3 * index + 1], points[3 * index + 2]) * scale;
    };
    // Trailing indices that make no whole triangle are ignored.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const btVector3 a = corner(indices[t]), b = corner(indices[t + 1]),
                        c = corner(indices[t + 2]);
        // A corner out at infinity left the library's tree with no finite bounds, and nothing of
        // the mesh could be hit; such a triangle has no place and is left out alone.
        if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
        mesh->addTriangle(a, b, c);
    }
    // When every triangle was dropped as non-finite, the mesh is freed and an empty shape stands
    // in its place.
    if (mesh->getNumTriangles() == 0) {
        delete mesh;
        return new btEmptyShape();
    }
    // The library's compressed tree numbers the triangles of a part in 21 bits: past that the
    // numbers ran into the part's and picks read parts that do not exist. A larger mesh is
    // split into parts over the same arrays.
    constexpr int PartTriangles = 1 << 21;
    IndexedMeshArray& parts = mesh->getIndexedMeshArray();
    // For example, 5,000,000 triangles split into parts of 2,097,152, 2,097,152 and 805,696.
    if (parts.size() == 1 && parts[0].m_numTriangles > PartTriangles) {
        const btIndexedMesh whole = parts[0];
        parts.clear();
        for (int first = 0; first < whole.m_numTriangles; first += PartTriangles) {
            btIndexedMesh part = whole;
            part.m_numTriangles = std::min(PartTriangles, whole.m_numTriangles - first);
            // Every part shares the one index and vertex array: only its index start moves, by
            // first triangles times the stride, so its indices still address the whole vertex
            // array.
            part.m_triangleIndexBase =
                whole.m_triangleIndexBase + size_t(first) * size_t(whole.m_triangleIndexStride);
            parts.push_back(part);
        }
    }
    // The shape deletes the mesh when it is destroyed.
    return new OwnedMeshShape(mesh);
}

// Through ToBullet the rotation rows are normalised, so the resulting transform carries no scale.
btTransform Offset(float x, float y, float z, float pitch, float yaw, float roll) {
    Mat4 m;
    m.SetRotation(pitch, yaw, roll);
    m.t = Vec4(x, y, z, 1);
    return bullet::ToBullet(m);
}

std::vector<float> Flatten(const std::vector<Vec3>& points) {
    std::vector<float> flat;
    flat.reserve(points.size() * 3);
    for (const Vec3& p : points) {
        flat.push_back(p.x);
        flat.push_back(p.y);
        flat.push_back(p.z);
    }
    return flat;
}

// A failed hull still yields a part with an empty shape and kind None, so callers always get a
// shape. The points are kept so that CreateScaledPart can rebuild the hull at any scale.
BulletShapePart HullPart(std::vector<float> points) {
    BulletShapePart part;
    part.points = std::move(points);
    part.shape = MakeHull(part.points);
    if (part.shape) {
        part.kind = Shape::ConvexHullType;
    } else {
        part.kind = Shape::None;
        part.shape = new btEmptyShape();
    }
    return part;
}

}  // namespace

// A width of 1 gives the pick sphere a radius of 0.5 at the origin.
BulletPhysicsDriver::BulletPhysicsDriver() { picksphere = CreateSphereShape(0, 0, 0, 0, 0, 0, 1, 1, 1); }

BulletPhysicsDriver::~BulletPhysicsDriver() = default;

std::string BulletPhysicsDriver::GetClassName() { return "BulletPhysicsDriver"; }

Simulation* BulletPhysicsDriver::CreateSimulation() { return new BulletSimulation(this); }

Shape* BulletPhysicsDriver::CreateShape() {
    auto* shape = new BulletShape(this);
    shape->owner = this;
    return shape;
}

Body* BulletPhysicsDriver::CreateBody() { return new BulletBody(this); }

CharacterController* BulletPhysicsDriver::CreateCharacterController() { return new BulletCharacterController(); }

Joint* BulletPhysicsDriver::CreateJoint() { return new BulletJoint(); }

namespace {

// A new shape of one primitive part; cylinders and cones stand along the shape's y axis.
Shape* Primitive(BulletPhysicsDriver* driver, int kind, float x, float y, float z, float pitch, float yaw,
                 float roll, float width, float height, float depth) {
    // The shape keeps the description as given, signs included; the part takes absolute sizes.
    auto* shape = static_cast<BulletShape*>(driver->CreateShape());
    shape->position = Vec3(x, y, z);
    shape->rotation = Vec3(pitch, yaw, roll);
    shape->size = Vec3(width, height, depth);
    shape->type = kind;
    BulletShapePart part;
    part.kind = kind;
    part.offset = Offset(x, y, z, pitch, yaw, roll);
    // Cylinders and cones take their one radius from width; depth only sizes boxes.
    part.radius = std::fabs(width) * 0.5f;
    part.height = std::fabs(height);
    switch (kind) {
        case Shape::BoxType:
            part.shape = MakeBox(btVector3(std::fabs(width), std::fabs(height), std::fabs(depth)) * 0.5f);
            break;
        case Shape::CylinderType:
            // The library cylinder takes half extents, so the height is halved here.
            part.shape = MakeCylinder(part.radius, part.height * 0.5f, part.radius);
            break;
        case Shape::ConeType:
            // The cone takes its full height.
            part.shape = MakeCone(part.radius, part.height);
            break;
        default:
            // Any kind other than box, cylinder or cone, sphere included, becomes a sphere.
            part.shape = new btSphereShape(part.radius);
            break;
    }
    shape->parts.push_back(std::move(part));
    shape->Finish();
    return shape;
}

}  // namespace

Shape* BulletPhysicsDriver::CreateBoxShape(float x, float y, float z, float pitch, float yaw, float roll,
                                           float width, float height, float depth) {
    return Primitive(this, Shape::BoxType, x, y, z, pitch, yaw, roll, width, height, depth);
}

Shape* BulletPhysicsDriver::CreateCylinderShape(float x, float y, float z, float pitch, float yaw, float roll,
                                                float width, float height, float depth) {
    return Primitive(this, Shape::CylinderType, x, y, z, pitch, yaw, roll, width, height, depth);
}

Shape* BulletPhysicsDriver::CreateConeShape(float x, float y, float z, float pitch, float yaw, float roll,
                                            float width, float height, float depth) {
    return Primitive(this, Shape::ConeType, x, y, z, pitch, yaw, roll, width, height, depth);
}

Shape* BulletPhysicsDriver::CreateSphereShape(float x, float y, float z, float pitch, float yaw, float roll,
                                              float width, float height, float depth) {
    return Primitive(this, Shape::SphereType, x, y, z, pitch, yaw, roll, width, height, depth);
}

Shape* BulletPhysicsDriver::CreateConvexHullShape(const std::vector<Vec3>& points, Shape* target) {
    // With a target, the new part is appended to whatever parts the target already holds.
    auto* shape = static_cast<BulletShape*>(target ? target : CreateShape());
    shape->owner = this;
    shape->type = Shape::ConvexHullType;
    shape->parts.push_back(HullPart(Flatten(points)));
    shape->Finish();
    return shape;
}

Shape* BulletPhysicsDriver::CreatePolyMeshShape(const std::vector<Vec3>& vertices, const std::vector<int>& triangles,
                                                Shape* target) {
    auto* shape = static_cast<BulletShape*>(target ? target : CreateShape());
    shape->owner = this;
    shape->type = Shape::PolyMeshType;
    BulletShapePart part;
    part.kind = Shape::PolyMeshType;
    part.points = Flatten(vertices);
    // Indices are cut to a multiple of three: 7 indices keep 6.
    part.indices.assign(triangles.begin(), triangles.end() - triangles.size() % 3);
    part.shape = MakeMesh(part.points, part.indices, btVector3(1, 1, 1));
    shape->parts.push_back(std::move(part));
    shape->Finish();
    return shape;
}

Shape* BulletPhysicsDriver::CreateConvexDecompositionShape(const std::vector<Vec3>& vertices,
                                                           const std::vector<int>& triangles) {
    // One hull per connected piece of the mesh: pieces that share no corner stay apart.
    const int count = static_cast<int>(vertices.size());
    // A union-find over vertex numbers; find shortens the paths it walks by pointing each visited
    // node at its grandparent.
    std::vector<int> root(count);
    std::iota(root.begin(), root.end(), 0);
    auto find = [&](int v) {
        while (root[v] != v) v = root[v] = root[root[v]];
        return v;
    };
    // Corners at one place join too: a flat-shaded mesh gives every face its own corners, and
    // each face alone is flat and makes no hull.
    std::vector<int> order;
    for (int v = 0; v < count; ++v) {
        // Non-finite vertices stay out of the sort, since comparisons with NaN are always false
        // and would break its ordering.
        if (vertices[v].IsFinite()) order.push_back(v);
    }
    auto before = [&](int a, int b) {
        const Vec3& p = vertices[a];
        const Vec3& q = vertices[b];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
    };
    std::sort(order.begin(), order.end(), before);
    for (size_t n = 1; n < order.size(); ++n) {
        // In sorted order, a pair where neither is before the other sits at the same place, so
        // they join.
        if (!before(order[n - 1], order[n])) root[find(order[n])] = find(order[n - 1]);
    }
    // The three corners of each triangle join one set, making each connected piece one root.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const int a = find(triangles[t]);
        root[find(triangles[t + 1])] = a;
        root[find(triangles[t + 2])] = a;
    }
    std::vector<std::vector<Vec3>> pieces;
    // The entry at a root's index gives its piece's position in pieces, or −1 until that piece is
    // first met.
    std::vector<int> piece(count, -1);
    // Corners shared by several triangles are pushed once per use; repeated points do not change a
    // hull.
    for (size_t t = 0; t < triangles.size() - triangles.size() % 3; ++t) {
        const int v = triangles[t];
        // A corner that is no number would leave its whole piece without a hull; the piece
        // keeps its other corners, as a mesh keeps its other triangles.
        if (!vertices[v].IsFinite()) continue;
        const int r = find(v);
        if (piece[r] < 0) {
            piece[r] = static_cast<int>(pieces.size());
            pieces.emplace_back();
        }
        pieces[piece[r]].push_back(vertices[v]);
    }
    auto* shape = static_cast<BulletShape*>(CreateShape());
    BulletShapePart compound;
    // Kind −1 marks a compound, which CreateScaledPart rebuilds child by child.
    compound.kind = -1;
    auto* library = new OwnedCompoundShape();
    for (std::vector<Vec3>& points : pieces) {
        BulletShapePart child = HullPart(Flatten(points));
        // Pieces that are flat or too small for a hull are left out of the compound.
        if (child.kind == Shape::None) continue;
        btTransform offset;
        // The compound holds a separate copy made at unit scale; the child part keeps its own hull
        // and points for later rescaling.
        library->addChildShape(child.offset, CreateScaledPart(child, btVector3(1, 1, 1), offset));
        compound.children.push_back(std::move(child));
    }
    compound.shape = library;
    shape->parts.push_back(std::move(compound));
    shape->Finish();
    return shape;
}


btCollisionShape* BulletPhysicsDriver::CreateScaledPart(const BulletShapePart& part, const btVector3& scalevalue,
                                                        btTransform& offset) {
    // A negative scale mirrors the part in the body's space (the body's pose turns those axes
    // back): its place is mirrored, and so is its turn, which stays a turn. Boxes, spheres and
    // cylinders are their own mirrors; a cone mirrored along its axis is the cone turned over.
    const btVector3 scale = scalevalue.absolute();
    // For scale (−2, 1, 1) the sign is (−1, 1, 1) and mirrored is (−2, 1, 1). For (−1, −1, 1) two
    // negatives only turn the body, so mirrored is (1, 1, 1).
    const btVector3 sign = bullet::MirrorSigns(scalevalue);
    const btVector3 mirrored = scale * sign;
    offset = part.offset;
    offset.setOrigin(part.offset.getOrigin() * mirrored);
    if (sign != btVector3(1, 1, 1)) {
        const btMatrix3x3 mirror(sign.x(), 0, 0, 0, sign.y(), 0, 0, 0, sign.z());
        // Conjugating by the diagonal mirror keeps the determinant positive, so the result is
        // still a rotation.
        btMatrix3x3 basis = mirror * part.offset.getBasis() * mirror;
        // Negating the y and z columns is a half turn about the cone's own x axis, which sets the
        // flipped cone back upright.
        if (part.kind == Shape::ConeType && sign.y() < 0) basis = basis.scaled(btVector3(1, -1, -1));
        offset.setBasis(basis);
    }
    switch (part.kind) {
        case Shape::BoxType:
            // The stored box's extents with margin are scaled, and the new box takes its own
            // margin for the new size.
            return MakeBox(static_cast<const btBoxShape*>(part.shape)->getHalfExtentsWithMargin() * scale);
        case Shape::CylinderType:
        case Shape::ConeType: {
            const btVector3 half(part.radius * scale.x(), part.height * 0.5f * scale.y(),
                                 part.radius * scale.z());
            if (half.x() != half.z()) {
                // The library's cylinder and cone are round: stretched across, they take one
                // radius.
                return new bullet::BulletStretchedShape(
                    part.kind == Shape::ConeType ? bullet::BulletStretchedShape::Cone
                                                 : bullet::BulletStretchedShape::Cylinder,
                    half, InnerMarginFor(half));
            }
            // The round cone takes its full scaled height, not the half extent.
            if (part.kind == Shape::ConeType) return MakeCone(half.x(), part.height * scale.y());
            return MakeCylinder(half.x(), half.y(), half.z());
        }
        case Shape::SphereType: {
            // Only a uniform scale keeps a library sphere; anything else becomes a stretched
            // ellipsoid.
            if (scale.x() == scale.y() && scale.y() == scale.z()) return new btSphereShape(part.radius * scale.x());
            const btVector3 half = scale * part.radius;
            return new bullet::BulletStretchedShape(bullet::BulletStretchedShape::Ellipsoid, half,
                                                    InnerMarginFor(half));
        }
        case Shape::ConvexHullType: {
            std::vector<float> points = part.points;
            // Index n modulo 3 picks the axis, so each coordinate is scaled and mirrored on its
            // own axis.
            for (size_t n = 0; n < points.size(); ++n) points[n] *= mirrored[static_cast<int>(n % 3)];
            btCollisionShape* hull = MakeHull(points);
            return hull ? hull : new btEmptyShape();
        }
        case Shape::PolyMeshType:
            // The mesh takes the signed scale, mirroring its corners directly.
            return MakeMesh(part.points, part.indices, mirrored);
        case -1: {
            auto* compound = new OwnedCompoundShape();
            for (const BulletShapePart& child : part.children) {
                btTransform childoffset;
                // Children get the signed scale, so each one mirrors its own offset and shape.
                btCollisionShape* copy = CreateScaledPart(child, scalevalue, childoffset);
                compound->addChildShape(childoffset, copy);
            }
            return compound;
        }
        // Kind None and any unknown kind give an empty shape.
        default:
            return new btEmptyShape();
    }
}

}  // namespace engine
