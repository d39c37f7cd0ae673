#pragma once

#include "scene/Entity.h"

#include <vector>

namespace engine {

class ConvexHull;
class Face;

// An entity shaped by a convex hull: level geometry with a material, texture mapping, lightmap
// and smoothing groups per face. The hull lives in the brush's local space; the brush keeps its
// boxes, its collision shape and its vertex normals in step with it. Vertex edits move the
// drawn geometry at once; planes, normals and the shape wait for the next Build.
class Brush : public Entity {
public:
    static constexpr int BrushClass = 13;

    // An empty brush with an empty hull.
    static Brush* Create(Entity* parent = nullptr);
    // The shape creators build their hull, surfaces, boxes and shape; NULL when the hull cannot
    // be made (fewer than 3 sides, fewer than 4 segments).
    static Brush* Box(float width, float height, float depth, Entity* parent = nullptr);
    static Brush* Wedge(float width, float height, float depth, Entity* parent = nullptr);
    static Brush* Cylinder(float width, float height, float depth, int sides,
                           Entity* parent = nullptr);
    static Brush* Cone(float width, float height, float depth, int sides, Entity* parent = nullptr);
    static Brush* Sphere(float width, float height, float depth, int segments,
                         Entity* parent = nullptr);

    ~Brush() override;
    int GetClass() override;
    std::string GetClassName() override;

    // A convex-hull shape of every hull vertex for the body; nothing without a body.
    void BuildShape(bool, bool) override;
    // Against the face planes in the brush's space; the hit comes back in world space.
    bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius = 0,
              bool closest = false, bool recursive = false, int collisiontype = 0) override;
    // The global box is the exact box of the vertices carried to world space.
    void UpdateAABB(int flags) override;
    Entity* Copy(bool recursive = true) override;
    Entity* Instance(bool recursive = true) override;
    // Every face takes the material.
    void SetMaterial(Material* material, bool recursive = false) override;
    void Draw(Camera* camera, bool recursive, bool sorted) override;

    // Texture coordinates again from the faces' world positions, so the texture stays put in
    // the world when the brush has moved.
    virtual void UpdateTexCoords();
    // Mode 1 copies, 0 instances; both give the target its own copy of the hull.
    virtual void CopyBrushTo(Brush* target, int mode);
    virtual Face* GetFace(int index);
    // Moves the origin to the centre of the global box, the geometry staying where it is (for
    // a brush without rotation or scale).
    virtual void CenterOrigin();
    // Bakes the global matrix into the vertices and resets the matrix to identity.
    virtual void ApplyTransform();
    virtual void SetVertexPosition(int index, float x, float y, float z);
    virtual Vec3 GetVertex(int index);
    virtual int AddVertex(float x, float y, float z);
    // A new face with the brush's material.
    virtual Face* AddFace();
    // Edges, outward planes, surfaces, boxes, normals, texture coordinates and shape.
    virtual void Build();
    virtual int CountFaces();
    // About the centre of the hull's box, which is scaled too; the brush's boxes, planes, normals
    // and shape stay as they were.
    virtual void ScaleHull(float x, float y, float z);
    virtual void TranslateVertices(float x, float y, float z);
    // Has no effect.
    virtual void RotateVertices(float pitch, float yaw, float roll);
    // About the brush's origin, not the box centre.
    virtual void ScaleVertices(float x, float y, float z);
    // Vertex normals: flat for faces without smoothing groups; otherwise the sum of the
    // normals of the faces around the vertex (this brush's and its neighbours') that share a
    // group and lie within the smoothing angle.
    virtual void UpdateNormals();

    // Never NULL once a creator has returned; one reference held.
    ConvexHull* hull = nullptr;
    // Degrees; the threshold of UpdateNormals is angle / 180 · 2 − 1.
    float smoothingangle = 45;

protected:
    Brush();

private:
    // A brush around a built hull, as the shape creators finish; NULL when the hull is NULL.
    static Brush* Around(ConvexHull* hull, bool smooth, bool placenow, Entity* parent);
    // The faces holding hull vertex h are holders[first[h]] up to holders[first[h + 1]], in
    // face order.
    void ListFacesByVertex(std::vector<int>& first, std::vector<Face*>& holders);
};

}  // namespace engine
