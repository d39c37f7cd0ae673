#pragma once

#include "core/Object.h"
#include "math/Plane.h"
#include "math/Vec2.h"

#include <vector>

namespace engine {

class ConvexHull;
class Mat4;
class Material;
class Surface;
class Texture;

// One planar polygon of a convex hull: hull vertex indices in winding order and the outward
// plane through them, with the face's own surface (a triangle fan), its world-aligned texture
// mapping, material and lightmap. The vertex map gives, for every hull vertex, its position in
// this face (−1 when unused), so that moving a hull vertex finds the face's copy of it at once.
class Face : public Object {
public:
    ~Face() override;

    virtual Texture* GetLightmap();
    // Keeps a reference on the new lightmap (which may be NULL) and drops the old one.
    virtual void SetLightmap(Texture* lightmap);
    // From the face surface, which must exist.
    virtual Vec2 GetVertexTexCoords(int position, int set);
    // Writes the face surface and the face's places in the hull's solid and material surfaces.
    virtual void SetVertexTexCoords(int position, float u, float v, int set);
    virtual void SetSelected(bool selected);
    virtual bool GetSelected();
    virtual bool Hidden();
    virtual void Hide();
    virtual void Show();
    // Writes the face surface and the face's places in the hull's solid and material surfaces.
    virtual void SetVertexNormal(int position, float x, float y, float z);
    virtual void SetSmoothGroups(int groups);
    virtual int GetSmoothGroups();
    // No lightmap, lightmap coordinates or selection; the face's hull loses its material
    // surfaces when the copy takes the material.
    virtual Face* Copy();
    // A new material clears the hull's material surfaces, which hold faces by material.
    virtual void SetMaterial(Material* material);
    virtual Material* GetMaterial();
    // Reverses the face when another hull vertex lies more than 0.001 in front of its plane.
    virtual void Orient();
    // Texture coordinates, binormals and tangents from the world positions of the vertices;
    // matrix is the owner's global matrix.
    virtual void UpdateTexCoords(const Mat4& matrix);
    virtual void Flip();
    // Fills the face surface (made on first use through the hull's graphics driver) as a fan
    // from the first vertex, then maps its texture coordinates.
    virtual void BuildSurface(const Mat4& matrix);
    virtual void UpdatePlane();
    // The vertex's position in this face, −1 when the face does not use it.
    virtual int FindVertex(int index);
    virtual int CountVertices();
    // Appends a hull vertex index; returns the new vertex count.
    virtual int AddVertex(int index);
    virtual int GetVertex(int position);
    virtual void SetMappingOffset(float u, float v);
    virtual void SetMappingRotation(float u, float v);
    virtual void SetMappingScale(float u, float v);
    virtual Vec2 GetMappingOffset();
    virtual Vec2 GetMappingRotation();
    virtual Vec2 GetMappingScale();
    virtual void SetMappingPlane(const Plane& plane, int index);
    virtual Plane GetMappingPlane(int index);

    ConvexHull* hull = nullptr;
    // Outward, in hull space.
    Plane plane;
    std::vector<int> vertices;
    // Texture coordinates of set 1 by vertex position; may be shorter than the vertex list.
    std::vector<Vec2> lightmapcoords;
    Surface* surface = nullptr;
    std::vector<int> vertexmap;
    // World space: plane 0 gives u, plane 1 gives v.
    Plane mappingplanes[2];
    Vec2 mappingoffset = Vec2(0, 0);
    Vec2 mappingscale = Vec2(1, 1);
    // Degrees.
    Vec2 mappingrotation = Vec2(0, 0);
    int materialsurfaceindex = -1;
    int firstmaterialvertex = -1;
    int smoothgroups = 0;
    int firstsolidvertex = -1;
    bool shown = true;
    Material* material = nullptr;
    bool selected = false;
    Texture* lightmap = nullptr;

private:
    // The hull's material surface holding this face, NULL when none.
    Surface* MaterialSurface();
    // Calls write(surface, index) for the vertex at this position in the face surface, the
    // hull's solid surface and the face's material surface, where the face has a place.
    template <class Visit>
    void EachPlace(int position, Visit write);
};

}  // namespace engine
