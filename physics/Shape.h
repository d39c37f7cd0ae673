#pragma once

#include "core/Asset.h"
#include "math/AABB.h"
#include "math/Vec3.h"

#include <string>
#include <vector>

namespace engine {

class PickInfo;
class Surface;

// Collision geometry of bodies: one or more convex or triangle-mesh parts in the shape's own
// space, the triangles that show them to the rest of the engine, and a local bounding box.
// Shapes are assets, shared between bodies and cached by path.
class Shape : public Asset {
public:
    static constexpr int None = 0;
    static constexpr int BoxType = 1;
    static constexpr int CylinderType = 2;
    static constexpr int ConeType = 3;
    static constexpr int SphereType = 4;
    static constexpr int ConvexHullType = 5;
    static constexpr int PolyMeshType = 6;

    Shape();
    ~Shape() override;

    static Shape* Load(const std::string& path, int flags = 0);
    static Shape* Box(float x = 0, float y = 0, float z = 0, float pitch = 0, float yaw = 0, float roll = 0,
                      float width = 1, float height = 1, float depth = 1);
    static Shape* Cylinder(float x = 0, float y = 0, float z = 0, float pitch = 0, float yaw = 0,
                           float roll = 0, float width = 1, float height = 1, float depth = 1);
    static Shape* Cone(float x = 0, float y = 0, float z = 0, float pitch = 0, float yaw = 0, float roll = 0,
                       float width = 1, float height = 1, float depth = 1);
    static Shape* Sphere(float x = 0, float y = 0, float z = 0, float pitch = 0, float yaw = 0,
                         float roll = 0, float width = 1, float height = 1, float depth = 1);
    static Shape* ConvexHull(const std::vector<Vec3>& points);
    // Triangles are three vertex indices each; null, with an error line, when one is not a
    // vertex of the list.
    static Shape* PolyMesh(const std::vector<Vec3>& vertices, const std::vector<int>& triangles);
    static Shape* ConvexDecomposition(const std::vector<Vec3>& vertices, const std::vector<int>& triangles);
    // The same from a surface's vertex positions and triangles; null, with an error line, for
    // a null surface.
    static Shape* ConvexHull(Surface* surface);
    static Shape* PolyMesh(Surface* surface);
    static Shape* ConvexDecomposition(Surface* surface);

    std::string GetClassName() override;

    // Reads the shape file at the asset's path, replacing every part.
    bool Reload(int flags) override;
    void Reset() override;
    // The same type and nothing else: no parts, surface, box or path.
    Shape* Copy() override = 0;
    // The collision triangles as a surface, made on first use after each Finish (null before
    // the first, or without a graphics driver); the caller gets no reference.
    virtual Surface* GetSurface();
    // Rebuilds the collision triangles and the bounding box from the parts.
    virtual void Finish() = 0;
    // A ray (radius zero) or a swept ellipsoid of the given radii against the first part, in the
    // shape's space. A hit fills the pick's position and normal with the first contact, closest
    // or not.
    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool closest) = 0;
    // Sweeps the other shape's first part from p0 to p1 against this shape's first part.
    virtual bool Sweep(Shape* other, const Vec3& p0, const Vec3& p1, PickInfo& pick, bool closest) = 0;
    // Always null: nothing asks a polymesh for its triangles inside a box.
    virtual Surface* GetTrianglesInAABB(const AABB& box);
    virtual int CountParts() = 0;

    int type = None;
    Surface* surface = nullptr;
    Vec3 position;
    Vec3 rotation;
    Vec3 size;
    AABB aabb;

    // The triangles of every part, a flat-shaded fan per face with vertices of its own; the
    // collision surface shows the same.
    std::vector<Vec3> meshpositions;
    std::vector<Vec3> meshnormals;
    std::vector<int> meshindices;
    // How many of the references are held by entities and bodies: a script handed the shape by
    // an entity holds none of those, and may not give one back.
    int ownerreferences = 0;

protected:
    // Finish has changed the triangles since the surface was made.
    bool surfacestale = false;

private:
    void ReleaseSurface();
};

}  // namespace engine
