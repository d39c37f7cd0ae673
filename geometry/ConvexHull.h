#pragma once

#include "core/Object.h"
#include "math/AABB.h"
#include "math/Vec3.h"

#include <vector>

namespace engine {

class Edge;
class Face;
class GraphicsDriver;
class Mat4;
class Material;
class PickInfo;
class Surface;

// A convex polyhedron of shared vertices and planar faces, with the edges between the faces,
// the outward plane of each face and the box of the vertices. Everything is in hull space (the
// owning brush's local space). With a graphics driver it also makes surfaces: one per face,
// a wire surface of the edges, a solid surface of every shown face, and one surface per
// material holding the shown faces of that material. A camera keeps one as its view frustum: it moves the eight
// vertices of a box hull and rebuilds planes and box, so SetVertex and Build never touch
// edges or surfaces.
class ConvexHull : public Object {
public:
    static ConvexHull* Create();
    // Centred at the origin.
    static ConvexHull* Box(float width, float height, float depth);
    // The ridge runs along z at x = −width/2; the slope falls towards +x.
    static ConvexHull* Wedge(float width, float height, float depth);
    // NULL when sides < 3.
    static ConvexHull* Cylinder(float width, float height, float depth, int sides);
    static ConvexHull* Cone(float width, float height, float depth, int sides);
    // NULL when segments < 4.
    static ConvexHull* Sphere(float width, float height, float depth, int segments);

    ~ConvexHull() override;

    // The first face, in face order, crossed from front to back; radius and closest are
    // accepted and unused. Castersonly skips faces whose material casts no shadows.
    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius,
                      bool closest, bool castersonly);
    // Releases the material surfaces; no face has a place in one afterwards.
    virtual void ClearMaterialSurfaces();
    // One surface per distinct face material (NULL included), each holding the shown faces of
    // that material in face order.
    virtual void BuildMaterialSurfaces();
    // The first material surface whose material is exactly this one; −1 when none.
    virtual int FindMaterialSurface(Material* material);
    virtual ConvexHull* Copy();
    virtual void Translate(float x, float y, float z);
    // Has no effect.
    virtual void Rotate(float pitch, float yaw, float roll);
    // About the box centre; planes are left for the next Build.
    virtual void Scale(float x, float y, float z);
    virtual Face* GetFace(int index);
    virtual int CountVertices();
    virtual int AddVertex(float x, float y, float z);
    virtual Face* AddFace();
    // The first edge joining the two vertices, in either direction; NULL when none.
    virtual Edge* FindEdge(int a, int b);
    virtual void UpdateAABB();
    virtual void UpdatePlanes();
    // Edges when there are none, then planes and box.
    virtual void Build();
    virtual int CountFaces();
    // A point is inside when its distance to every face plane is at most radius.
    virtual bool ContainsPoint(float x, float y, float z, float radius);
    virtual bool ContainsPoint(const Vec3& p, float radius);
    virtual bool ContainsPoint(const Vec3& p);
    virtual bool IntersectsSegment(const Vec3& p0, const Vec3& p1);
    virtual bool IntersectsAABB(const AABB& box);
    virtual bool ContainsAABB(const AABB& box);
    // Both hulls must be in the same space.
    virtual bool IntersectsHull(ConvexHull* other);
    // Stores the position only: planes, box, edges and surfaces stay as they were.
    virtual void SetVertex(int index, const Vec3& position);
    virtual void SetVertex(int index, float x, float y, float z);
    virtual Vec3 GetVertex(int index);
    // Builds the faces whose surface is missing or no longer holds their vertices (the material
    // surfaces go when such a face had a place in one) and maps the others' texture
    // coordinates again, then refills the wire and solid surfaces. The matrix is the owner's global
    // matrix; it affects only texture coordinates.
    virtual void BuildSurfaces(const Mat4& matrix);
    virtual void UpdateTexCoords(const Mat4& matrix);
    // Stores the position and moves the vertex in the surfaces that show it (all of them when
    // update is true, else the wire surface only); planes and box wait for the next Build.
    virtual void SetVertexPosition(int index, float x, float y, float z, bool update);
    // Flips every face that has a hull vertex in front of it.
    virtual void OrientFaces();
    virtual void BuildEdges();

    GraphicsDriver* graphicsdriver = nullptr;
    AABB box;
    std::vector<Face*> faces;
    std::vector<Edge*> edges;
    std::vector<Vec3> vertices;
    // Lines over all vertices, one per edge of a shown face; no material.
    Surface* wiresurface = nullptr;
    // The surfaces of the shown faces appended in face order; no material.
    Surface* solidsurface = nullptr;
    std::vector<Surface*> materialsurfaces;

protected:
    ConvexHull() = default;

private:
    // True when the point lies within tolerance of every face plane but the one given.
    bool OnFace(const Vec3& q, const Face* face, float tolerance);
    // The face crossed from front to back by the segment at q.
    bool Crosses(Face* face, const Vec3& p0, const Vec3& p1, Vec3& q);
    // Adds the listed faces, then builds, orients and rebuilds edges.
    void Finish();
};

}  // namespace engine
