#include "geometry/Face.h"

#include "core/Debug.h"
#include "core/ObjectHold.h"
#include "geometry/ConvexHull.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "math/Triangle.h"
#include "scene/PickInfo.h"

#include <algorithm>

namespace engine {

namespace {

// Rows i and j of the mapping basis for each dominant axis (x, y, z) and sign (+, −).
constexpr float MappingBasis[3][2][2][3] = {
    {{{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}},
    {{{-1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}},
    {{{1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}}},
};

// Below this sine a corner counts as straight: its two sides lie on one line within rounding.
constexpr float StraightCorner = 1e-5f;

}  // namespace

Face::~Face() {
    PickInfo::Forget(this);
    if (lightmap) lightmap->Release();
    if (surface) surface->Release();
    ReleaseAsOwner(material);
}

// ---------------------------------------------------------------------------------------------
// Material, lightmap and flags

Texture* Face::GetLightmap() { return lightmap; }

void Face::SetLightmap(Texture* texture) {
    if (texture) texture->AddRef();
    if (lightmap) lightmap->Release();
    lightmap = texture;
}

void Face::SetMaterial(Material* m) {
    if (m == material) return;
    HoldAsOwner(m);
    ReleaseAsOwner(material);
    material = m;
    if (surface) surface->SetMaterial(material);
    if (hull) hull->ClearMaterialSurfaces();
}

Material* Face::GetMaterial() { return material; }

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
    face->SetMaterial(material);
    if (surface) face->surface = surface->Copy();
    return face;
}

// ---------------------------------------------------------------------------------------------
// Vertices and plane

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
    plane.Invert();
    std::reverse(vertices.begin(), vertices.end());
    // Set again from the new order, as AddVertex would (the last place of a vertex named twice):
    // turning each entry around would turn a twice-named vertex back to where it was.
    for (int j = 0; j < n; ++j) vertexmap[vertices[j]] = j;
    // The lightmap coordinates belong to the vertices, so they follow them; positions without
    // one read (0, 0) as before.
    if (!lightmapcoords.empty()) {
        if (int(lightmapcoords.size()) < n) lightmapcoords.resize(n, Vec2(0, 0));
        std::reverse(lightmapcoords.begin(), lightmapcoords.begin() + n);
    }
}

void Face::UpdatePlane() {
    plane = Plane(0, 0, 0, 0);
    const int n = int(vertices.size());
    const std::vector<Vec3>& points = hull->vertices;
    // The first corner that turns: a corner on a straight edge (a vertex put on an edge to meet
    // a neighbour's) spans no plane, or only one that rounding tilted anywhere, and the face
    // could then be neither turned outward nor picked.
    for (int i = 0; n >= 3 && i < n; ++i) {
        const Vec3& p0 = points[vertices[i]];
        const Vec3& p1 = points[vertices[(i + 1) % n]];
        const Vec3& p2 = points[vertices[(i + 2) % n]];
        const Vec3 a = p2 - p1, b = p0 - p1;
        if (!(a.Cross(b).Length() <= StraightCorner * a.Length() * b.Length())) {
            plane = Plane(Triangle(p0, p1, p2));
            break;
        }
    }
    if (!surface) return;
    int count = surface->CountVertices();
    for (int k = 0; k < count; ++k) surface->SetVertexNormal(k, plane.a, plane.b, plane.c);
}

int Face::FindVertex(int index) { return vertexmap[index]; }

int Face::CountVertices() { return int(vertices.size()); }

int Face::AddVertex(int index) {
    vertices.push_back(index);
    vertexmap[index] = int(vertices.size()) - 1;
    return int(vertices.size());
}

int Face::GetVertex(int position) { return vertices[position]; }

// ---------------------------------------------------------------------------------------------
// Surface and texture mapping

Surface* Face::MaterialSurface() {
    if (!hull || materialsurfaceindex < 0 ||
        materialsurfaceindex >= int(hull->materialsurfaces.size())) {
        return nullptr;
    }
    return hull->materialsurfaces[materialsurfaceindex];
}

void Face::BuildSurface(const Mat4& matrix) {
    Debug::Assert(hull && hull->graphicsdriver);
    if (!surface) surface = hull->graphicsdriver->CreateSurface();
    surface->ReleaseArrays();
    const Vec3 n = plane.GetNormal();
    int count = CountVertices();
    for (int i = 0; i < count; ++i) {
        const Vec3& p = hull->vertices[vertices[i]];
        surface->AddVertex(p.x, p.y, p.z, n.x, n.y, n.z, 0, 0, 0, 0, 1, 1, 1, 1);
        if (i < int(lightmapcoords.size())) surface->SetVertexTexCoords(i, lightmapcoords[i], 1);
        if (i > 1) surface->AddTriangle(0, i - 1, i);
    }
    surface->SetMaterial(material);
    UpdateTexCoords(matrix);
}

void Face::UpdateTexCoords(const Mat4& matrix) {
    const Mat4 identity;
    const Vec3 n = Transform::Plane(plane, matrix, identity).GetNormal();
    // The dominant axis; ties go to y over x and to z over both.
    float ax = Math::Abs(n.x), ay = Math::Abs(n.y), az = Math::Abs(n.z);
    int axis = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
    float component = axis == 0 ? n.x : axis == 1 ? n.y : n.z;
    const auto& rows = MappingBasis[axis][Math::Sgn(component) < 0 ? 1 : 0];
    const Vec3 bi(rows[0][0], rows[0][1], rows[0][2]);
    const Vec3 bj(rows[1][0], rows[1][1], rows[1][2]);

    // Each texture axis turns on its own within the face's basis plane.
    const float rx = mappingrotation.x, ry = mappingrotation.y;
    const Vec3 u = bi * Math::Cos(rx) + bj * Math::Sin(rx);
    const Vec3 v = bi * -Math::Sin(ry) + bj * Math::Cos(ry);
    const float sx = mappingscale.x, sy = mappingscale.y;
    mappingplanes[0] = Plane(-u.x / sx, -u.y / sx, -u.z / sx, mappingoffset.x);
    mappingplanes[1] = Plane(-v.x / sy, -v.y / sy, -v.z / sy, mappingoffset.y);

    if (!surface) return;
    const Plane& p0 = mappingplanes[0];
    const Plane& p1 = mappingplanes[1];
    const Vec3 binormal(p0.a, p0.b, p0.c);
    const Vec3 tangent(p1.a, p1.b, p1.c);
    Surface* shared = MaterialSurface();
    int count = surface->CountVertices();
    for (int k = 0; k < count; ++k) {
        const Vec3 w = Transform::Point(surface->GetVertexPosition(k), matrix, identity);
        // The u offset is subtracted and the v offset added.
        float tu = p0.a * w.x + p0.b * w.y + p0.c * w.z - p0.d;
        float tv = p1.a * w.x + p1.b * w.y + p1.c * w.z + p1.d;
        surface->SetVertexTexCoords(k, tu, tv, 0);
        surface->SetVertexBinormal(k, binormal);
        surface->SetVertexTangent(k, tangent);
        if (shared) {
            int j = firstmaterialvertex + k;
            shared->SetVertexTexCoords(j, tu, tv, 0);
            shared->SetVertexBinormal(j, binormal);
            shared->SetVertexTangent(j, tangent);
        }
    }
}

template <class Visit>
void Face::EachPlace(int position, Visit write) {
    if (surface) write(surface, position);
    if (firstsolidvertex != -1 && hull && hull->solidsurface) {
        write(hull->solidsurface, firstsolidvertex + position);
    }
    if (Surface* shared = MaterialSurface()) write(shared, firstmaterialvertex + position);
}

void Face::SetVertexNormal(int position, float x, float y, float z) {
    EachPlace(position, [&](Surface* s, int i) { s->SetVertexNormal(i, x, y, z); });
}

void Face::SetVertexTexCoords(int position, float u, float v, int set) {
    EachPlace(position, [&](Surface* s, int i) { s->SetVertexTexCoords(i, u, v, set); });
}

Vec2 Face::GetVertexTexCoords(int position, int set) {
    Debug::Assert(surface != nullptr);
    return surface->GetVertexTexCoords(position, set);
}

void Face::SetMappingOffset(float u, float v) { mappingoffset = Vec2(u, v); }

void Face::SetMappingRotation(float u, float v) { mappingrotation = Vec2(u, v); }

void Face::SetMappingScale(float u, float v) { mappingscale = Vec2(u, v); }

Vec2 Face::GetMappingOffset() { return mappingoffset; }

Vec2 Face::GetMappingRotation() { return mappingrotation; }

Vec2 Face::GetMappingScale() { return mappingscale; }

void Face::SetMappingPlane(const Plane& p, int index) { mappingplanes[index] = p; }

Plane Face::GetMappingPlane(int index) { return mappingplanes[index]; }

}  // namespace engine
