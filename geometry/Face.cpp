#include "geometry/Face.h"

#include "geometry/ConvexHull.h"
#include "math/Triangle.h"

#include <algorithm>

namespace engine {

int Face::GetSmoothGroups() { return smoothgroups; }

void Face::SetSmoothGroups(int groups) { smoothgroups = groups; }

bool Face::Hidden() { return !shown; }

void Face::Hide() { shown = false; }

void Face::Show() { shown = true; }

bool Face::GetSelected() { return selected; }

void Face::SetSelected(bool flag) { selected = flag; }

Face* Face::Copy() {
    auto* face = new Face;
    face->hull = hull;
    face->plane = plane;
    face->vertexmap = vertexmap;
    face->vertices = vertices;
    face->mappingplanes[0] = mappingplanes[0];
    face->mappingplanes[1] = mappingplanes[1];
    face->mappingoffset = mappingoffset;
    face->mappingscale = mappingscale;
    face->mappingrotation = mappingrotation;
    face->materialsurfaceindex = materialsurfaceindex;
    face->firstmaterialvertex = firstmaterialvertex;
    face->firstsolidvertex = firstsolidvertex;
    face->smoothgroups = smoothgroups;
    face->shown = shown;
    return face;
}

void Face::Orient() {
    int count = hull->CountVertices();
    for (int i = 0; i < count; ++i) {
        if (FindVertex(i) != -1) continue;
        if (plane.DistanceToPoint(hull->vertices[i]) > 0.001f) {
            Flip();
            return;
        }
    }
}

void Face::Flip() {
    int n = int(vertices.size());
    for (int j = 0; j < n; ++j) {
        int& entry = vertexmap[vertices[j]];
        entry = n - 1 - entry;
    }
    plane.Invert();
    std::reverse(vertices.begin(), vertices.end());
}

void Face::UpdatePlane() {
    if (vertices.size() < 3) {
        plane = Plane(0, 0, 0, 0);
    } else {
        const std::vector<Vec3>& points = hull->vertices;
        plane = Plane(Triangle(points[vertices[0]], points[vertices[1]], points[vertices[2]]));
    }
}

int Face::FindVertex(int index) { return vertexmap[index]; }

int Face::CountVertices() { return int(vertices.size()); }

int Face::AddVertex(int index) {
    vertices.push_back(index);
    vertexmap[index] = int(vertices.size()) - 1;
    return int(vertices.size());
}

int Face::GetVertex(int position) { return vertices[position]; }

void Face::SetMappingOffset(float u, float v) { mappingoffset = Vec2(u, v); }

void Face::SetMappingRotation(float u, float v) { mappingrotation = Vec2(u, v); }

void Face::SetMappingScale(float u, float v) { mappingscale = Vec2(u, v); }

Vec2 Face::GetMappingOffset() { return mappingoffset; }

Vec2 Face::GetMappingRotation() { return mappingrotation; }

Vec2 Face::GetMappingScale() { return mappingscale; }

void Face::SetMappingPlane(const Plane& p, int index) { mappingplanes[index] = p; }

Plane Face::GetMappingPlane(int index) { return mappingplanes[index]; }

}  // namespace engine
