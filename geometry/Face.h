#pragma once

#include "core/Object.h"
#include "math/Plane.h"
#include "math/Vec2.h"

#include <vector>

namespace engine {

class ConvexHull;

// One planar polygon of a convex hull: hull vertex indices in winding order and the outward
// plane through them. The vertex map gives, for every hull vertex, its position in this face
// (−1 when unused), so that moving a hull vertex finds the face's copy of it at once.
class Face : public Object {
public:
    virtual int GetSmoothGroups();
    virtual void SetSmoothGroups(int groups);
    virtual bool Hidden();
    virtual void Hide();
    virtual void Show();
    virtual bool GetSelected();
    virtual void SetSelected(bool selected);
    virtual Face* Copy();
    // Reverses the face when another hull vertex lies more than 0.001 in front of its plane.
    virtual void Orient();
    virtual void Flip();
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
    std::vector<Vec2> lightmapcoords;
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
    bool selected = false;
};

}  // namespace engine
