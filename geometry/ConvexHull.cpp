/*
 * Builds and queries convex polyhedra held as shared vertices, faces that list vertex indices, and
 * the edges between faces. Builders add vertices, then faces, then call Finish, which derives
 * planes and the box, turns faces that were wound inward, and builds the edges again. Each face
 * keeps a map with one slot per hull vertex, and AddVertex and AddFace keep these maps in step, so
 * the primitive builders check the vertex count times the face count before they build. Queries
 * test points against every face plane and combine box, vertex, edge and face-crossing tests for
 * segments, boxes and other hulls. BuildSurfaces lays the face surfaces into a wire surface and a
 * solid surface, and BuildMaterialSurfaces lays them into one surface per material; both record
 * where each face starts, so SetVertexPosition can move one vertex in all of them without a
 * rebuild.
 */
#include "geometry/ConvexHull.h"

#include "core/Debug.h"
#include "geometry/Edge.h"
#include "geometry/Face.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "scene/PickInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <unordered_map>

namespace engine {

namespace {

// Distance within which a crossing point still counts as lying on a face.
constexpr float OnFaceTolerance = 0.0001f;

// The corner of the box picked by the three low bits of the index.
Vec3 Corner(const AABB& box, int index) {
    // Bit 0 chooses x, bit 1 y and bit 2 z from max rather than min: index 6 (binary 110) gives
    // (min.x, max.y, max.z), and 0 and 7 are the min and max corners. Each BoxEdges pair differs
    // in exactly one bit.
    return Vec3(index & 1 ? box.max.x : box.min.x, index & 2 ? box.max.y : box.min.y,
                index & 4 ? box.max.z : box.min.z);
}

// The twelve edges of a box as pairs of corner indices.
constexpr int BoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                 {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The listed order is the face's winding. The box and wedge keep smooth group 0 for flat faces,
// and the round primitives pass 1 for their sides.
void AddPolygon(ConvexHull* hull, std::initializer_list<int> indices, int smoothgroups = 0) {
    Face* face = hull->AddFace();
    for (int index : indices) face->AddVertex(index);
    face->SetSmoothGroups(smoothgroups);
}

// The box's and the wedge's first five vertices: the bottom corners and (−x, +y, −z).
ConvexHull* BoxBase(float w, float h, float d) {
    ConvexHull* hull = ConvexHull::Create();
    // Half extents put the shape about the origin. Vertices 0–3 run around the bottom, and vertex
    // 4 stands above vertex 0.
    float x = w / 2, y = h / 2, z = d / 2;
    hull->AddVertex(-x, -y, -z);
    hull->AddVertex(x, -y, -z);
    hull->AddVertex(x, -y, z);
    hull->AddVertex(-x, -y, z);
    hull->AddVertex(-x, y, -z);
    return hull;
}

// Degrees of step i of n around a full turn, rounded to float as the builders want them.
float Step(int i, int n, float turn) { return float(double(turn) * i / n); }

// Every face maps every hull vertex, so the maps grow with vertices times faces: a sphere of 500
// segments would need some 60 GB. A count whose maps outgrow one array's reach is refused.
void CheckMapSize(double vertices, double faces) {
    // The product is taken in double, so it cannot overflow. For a cylinder of n sides (2n
    // vertices, n+2 faces), 16383 sides give 2,147,483,640 bytes and pass, while 16384 sides give
    // 2,147,745,792 and are refused.
    if (vertices * faces * sizeof(int) > INT_MAX) throw std::bad_alloc();
}

// A missing face counts as hidden, so an edge with no second face is drawn only when its first
// face is shown.
bool Shown(const Face* face) { return face && face->shown; }

// Whether the face's surface holds a vertex at this position: a face may have gained vertices
// since its surface was built.
bool SurfaceHolds(const Face* face, int position) {
    return face->surface && position < face->surface->CountVertices();
}

// NaN never equals itself, so without the isnan case a face with a NaN coordinate would never
// match its surface and would be rebuilt on every call.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whether the face's surface still holds the face's vertices in the face's order. Orient turns
// a face whose vertices were moved through its plane (a mirrored brush), and a face may gain
// vertices: either way only a new surface draws it outward and lets vertex moves find it.
bool SurfaceMatches(Face* face, const std::vector<Vec3>& vertices) {
    Surface* surface = face->surface;
    // A count that differs settles it before the loop reads surface positions that may not exist.
    if (surface->CountVertices() != face->CountVertices()) return false;
    for (int k = 0; k < face->CountVertices(); ++k) {
        const Vec3 p = surface->GetVertexPosition(k);
        const Vec3& q = vertices[face->GetVertex(k)];
        if (!Same(p.x, q.x) || !Same(p.y, q.y) || !Same(p.z, q.z)) return false;
    }
    return true;
}

}  // namespace

ConvexHull* ConvexHull::Create() { return new ConvexHull; }

// ClearMaterialSurfaces still walks the faces to reset their material places, so the faces are
// released only after it.
ConvexHull::~ConvexHull() {
    if (wiresurface) wiresurface->Release();
    if (solidsurface) solidsurface->Release();
    ClearMaterialSurfaces();
    for (Face* face : faces) face->Release();
    faces.clear();
    for (Edge* edge : edges) edge->Release();
    edges.clear();
}

// ---------------------------------------------------------------------------------------------
// Building

int ConvexHull::AddVertex(float x, float y, float z) {
    vertices.emplace_back(x, y, z);
    // Every face map gains a −1 slot for the new vertex, so each map stays as long as the vertex
    // list.
    for (Face* face : faces) face->vertexmap.push_back(-1);
    return int(vertices.size()) - 1;
}

Face* ConvexHull::AddFace() {
    auto* face = new Face;
    face->hull = this;
    // A face added after some vertices starts with one −1 slot for each of them.
    face->vertexmap.assign(vertices.size(), -1);
    faces.push_back(face);
    return face;
}

// This search is linear in the edge count; BuildEdges uses its own map so it does not search once
// per side.
Edge* ConvexHull::FindEdge(int a, int b) {
    for (Edge* edge : edges) {
        if ((edge->vertex0 == a && edge->vertex1 == b) ||
            (edge->vertex0 == b && edge->vertex1 == a)) {
            return edge;
        }
    }
    return nullptr;
}

void ConvexHull::BuildEdges() {
    for (Edge* edge : edges) edge->Release();
    edges.clear();
    // The first edge between each pair of vertices, as FindEdge would give it: searching the
    // list for every side grew with the square of the brush.
    std::unordered_map<std::uint64_t, Edge*> between;
    for (Face* face : faces) {
        int n = face->CountVertices();
        // A face with fewer than two vertices has no sides.
        if (n < 2) continue;
        for (int j = 0; j < n; ++j) {
            int a = face->GetVertex(j);
            // The last vertex closes the loop back to the face's first, so an n-gon gives n sides.
            int b = face->GetVertex(j + 1 < n ? j + 1 : 0);
            // The smaller index goes in the high half, so both directions give one key: sides 5→3
            // and 3→5 both give 3 << 32 | 5.
            const auto low = std::uint32_t(std::min(a, b)), high = std::uint32_t(std::max(a, b));
            Edge*& edge = between[std::uint64_t(low) << 32 | high];
            // When a side is seen again, a later face is recording it. The edge keeps the first
            // face's direction, and the later face becomes face1.
            if (edge) {
                edge->face1 = face;
            } else {
                edge = new Edge;
                edge->vertex0 = a;
                edge->vertex1 = b;
                edge->face0 = face;
                edges.push_back(edge);
            }
        }
    }
}

void ConvexHull::UpdatePlanes() {
    for (Face* face : faces) face->UpdatePlane();
}

void ConvexHull::UpdateAABB() {
    // With no vertices the loop does nothing, and the box keeps its old extents.
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec3& v = vertices[i];
        // The first vertex seeds both min and max, so no sentinel values are needed.
        if (i == 0) {
            box.min = v;
            box.max = v;
            continue;
        }
        if (v.x < box.min.x) box.min.x = v.x;
        if (v.y < box.min.y) box.min.y = v.y;
        if (v.z < box.min.z) box.min.z = v.z;
        if (v.x > box.max.x) box.max.x = v.x;
        if (v.y > box.max.y) box.max.y = v.y;
        if (v.z > box.max.z) box.max.z = v.z;
    }
    box.Update();
}

void ConvexHull::Build() {
    if (edges.empty()) BuildEdges();
    UpdatePlanes();
    UpdateAABB();
}

void ConvexHull::OrientFaces() {
    for (Face* face : faces) face->Orient();
}

void ConvexHull::Finish() {
    // Build first gives each face a plane, which Orient needs to find hull vertices in front of
    // the face. The edges are then built again, because a flipped face's winding sets the
    // direction of its edges.
    Build();
    OrientFaces();
    BuildEdges();
}

// ---------------------------------------------------------------------------------------------
// Reading and editing

int ConvexHull::CountVertices() { return int(vertices.size()); }

Vec3 ConvexHull::GetVertex(int index) { return vertices[index]; }

void ConvexHull::SetVertex(int index, const Vec3& position) { vertices[index] = position; }

void ConvexHull::SetVertex(int index, float x, float y, float z) {
    vertices[index] = Vec3(x, y, z);
}

void ConvexHull::SetVertexPosition(int index, float x, float y, float z, bool update) {
    // The stored position changes at once. Everything below only mirrors it into surfaces; planes
    // and box wait for Build.
    vertices[index] = Vec3(x, y, z);
    // The wire surface may predate vertices added since it was built.
    if (wiresurface && index < wiresurface->CountVertices()) {
        wiresurface->SetVertexPosition(index, x, y, z);
    }
    if (!update) return;
    if (solidsurface) {
        for (Face* face : faces) {
            // A hidden face, or one not laid in the solid surface since the last BuildSurfaces
            // (firstsolidvertex −1), has no vertices there to move.
            if (!face->shown || face->firstsolidvertex == -1) continue;
            int f = face->FindVertex(index);
            if (f != -1 && SurfaceHolds(face, f)) {
                // A face's vertices sit in face order from firstsolidvertex: if that is 12 and the
                // hull vertex is the face's third (f = 2), solid vertex 14 moves.
                solidsurface->SetVertexPosition(face->firstsolidvertex + f, x, y, z);
            }
        }
    }
    // Hidden faces keep their own surfaces in step too.
    for (Face* face : faces) {
        int f = face->FindVertex(index);
        if (f == -1 || !SurfaceHolds(face, f)) continue;
        face->surface->SetVertexPosition(f, x, y, z);
        // Material surfaces hold each face the same way, starting at firstmaterialvertex.
        if (face->materialsurfaceindex != -1) {
            materialsurfaces[face->materialsurfaceindex]->SetVertexPosition(
                face->firstmaterialvertex + f, x, y, z);
        }
    }
}

int ConvexHull::CountFaces() { return int(faces.size()); }

Face* ConvexHull::GetFace(int index) {
    if (index < 0 || index >= CountFaces()) Debug::Error("Face index out of range.");
    return faces[index];
}

void ConvexHull::Translate(float x, float y, float z) {
    Vec3 offset(x, y, z);
    // The box is moved by the same offset rather than rebuilt from the vertices. Planes, edges and
    // surfaces are left untouched.
    for (Vec3& v : vertices) v = v + offset;
    box.min = box.min + offset;
    box.max = box.max + offset;
    box.center = box.center + offset;
}

void ConvexHull::Rotate(float, float, float) {}

void ConvexHull::Scale(float x, float y, float z) {
    // The centre is read once, before any vertex moves. With c.x = 1 and x = 2, a vertex at x = 3
    // goes to 1 + 2·2 = 5.
    Vec3 c = box.center;
    for (int i = 0; i < CountVertices(); ++i) {
        const Vec3 v = vertices[i];
        SetVertexPosition(i, c.x + x * (v.x - c.x), c.y + y * (v.y - c.y), c.z + z * (v.z - c.z),
                          true);
    }
    // The box is scaled about the same centre instead of walking the vertices again.
    box.min = Vec3(c.x + x * (box.min.x - c.x), c.y + y * (box.min.y - c.y),
                   c.z + z * (box.min.z - c.z));
    box.max = Vec3(c.x + x * (box.max.x - c.x), c.y + y * (box.max.y - c.y),
                   c.z + z * (box.max.z - c.z));
    box.Update();
}

ConvexHull* ConvexHull::Copy() {
    auto* copy = new ConvexHull;
    copy->box = box;
    copy->vertices = vertices;
    copy->graphicsdriver = graphicsdriver;
    for (Face* face : faces) {
        Face* facecopy = face->Copy();
        // The face copy is reassigned to the new hull, so its faces belong to the copy.
        facecopy->hull = copy;
        copy->faces.push_back(facecopy);
    }
    // Copied faces sit at the same indices as the originals, so an index found here picks the
    // counterpart. A face not in the list, NULL included, maps to NULL. Each lookup is linear in
    // the face count.
    auto counterpart = [&](Face* face) -> Face* {
        for (size_t i = 0; i < faces.size(); ++i) {
            if (faces[i] == face) return copy->faces[i];
        }
        return nullptr;
    };
    for (Edge* edge : edges) {
        Edge* edgecopy = edge->Copy();
        edgecopy->face0 = counterpart(edge->face0);
        edgecopy->face1 = counterpart(edge->face1);
        copy->edges.push_back(edgecopy);
    }
    if (wiresurface) copy->wiresurface = wiresurface->Copy();
    if (solidsurface) copy->solidsurface = solidsurface->Copy();
    // The copy has no material surfaces of its own yet.
    copy->ClearMaterialSurfaces();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool ConvexHull::ContainsPoint(float x, float y, float z, float radius) {
    for (Face* face : faces) {
        // A point more than radius in front of any plane is outside. With radius 1, a point 0.5 in
        // front of every face still counts as inside.
        if (face->plane.DistanceToPoint(x, y, z) > radius) return false;
    }
    return true;
}

bool ConvexHull::ContainsPoint(const Vec3& p, float radius) {
    return ContainsPoint(p.x, p.y, p.z, radius);
}

bool ConvexHull::ContainsPoint(const Vec3& p) { return ContainsPoint(p.x, p.y, p.z, 0); }

bool ConvexHull::OnFace(const Vec3& q, const Face* face, float tolerance) {
    for (Face* other : faces) {
        // On a convex hull, a point on one face's plane lies within that face when it is behind,
        // or within tolerance of, every other plane. The face itself is skipped because q lies on
        // its plane.
        if (other != face && other->plane.DistanceToPoint(q) > tolerance) return false;
    }
    return true;
}

bool ConvexHull::Crosses(Face* face, const Vec3& p0, const Vec3& p1, Vec3& q) {
    // A plane crossing alone may fall outside the polygon. The tolerance keeps hits that land on
    // an edge after rounding.
    return face->plane.IntersectsLine(p0, p1, q) && OnFace(q, face, OnFaceTolerance);
}

bool ConvexHull::IntersectsSegment(const Vec3& p0, const Vec3& p1) {
    if (!box.IntersectsLine(p0, p1, 0)) return false;
    // A segment wholly inside crosses no face, so the endpoints are tested before any crossing.
    if (ContainsPoint(p0) || ContainsPoint(p1)) return true;
    Vec3 q;
    for (Face* face : faces) {
        if (Crosses(face, p0, p1, q)) return true;
    }
    return false;
}

bool ConvexHull::IntersectsAABB(const AABB& other) {
    if (!box.IntersectsAABB(other, 0)) return false;
    // A box whose centre lies more than its radius in front of some plane is rejected at once.
    if (!ContainsPoint(other.center, other.radius)) return false;
    // The cheaper tests run first: box centre, box corners, hull vertices in the box, box edges
    // through the hull, then hull edges through the box. The first success ends the search.
    if (ContainsPoint(other.center)) return true;
    for (int i = 0; i < 8; ++i) {
        if (ContainsPoint(Corner(other, i))) return true;
    }
    for (const Vec3& v : vertices) {
        if (other.IntersectsPoint(v, 0)) return true;
    }
    for (const auto& pair : BoxEdges) {
        if (IntersectsSegment(Corner(other, pair[0]), Corner(other, pair[1]))) return true;
    }
    for (Edge* edge : edges) {
        if (other.IntersectsLine(vertices[edge->vertex0], vertices[edge->vertex1], 0)) return true;
    }
    return false;
}

bool ConvexHull::ContainsAABB(const AABB& other) {
    // On a convex hull, the eight corners lying inside means the whole box does.
    for (int i = 0; i < 8; ++i) {
        if (!ContainsPoint(Corner(other, i))) return false;
    }
    return true;
}

bool ConvexHull::IntersectsHull(ConvexHull* other) {
    if (!box.IntersectsAABB(other->box, 0)) return false;
    // Vertex tests run both ways, and then edge tests; two hulls that cross with no vertex inside
    // the other are found only through edges, so both need built edges.
    for (const Vec3& v : vertices) {
        if (other->ContainsPoint(v)) return true;
    }
    for (const Vec3& v : other->vertices) {
        if (ContainsPoint(v)) return true;
    }
    for (Edge* edge : edges) {
        if (other->IntersectsSegment(vertices[edge->vertex0], vertices[edge->vertex1])) {
            return true;
        }
    }
    for (Edge* edge : other->edges) {
        if (IntersectsSegment(other->vertices[edge->vertex0], other->vertices[edge->vertex1])) {
            return true;
        }
    }
    return false;
}

bool ConvexHull::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float, bool,
                      bool castersonly) {
    Vec3 q;
    for (Face* face : faces) {
        // A face with no material counts as a shadow caster.
        if (castersonly && face->material && !face->material->GetShadowMode()) continue;
        if (!Crosses(face, p0, p1, q)) continue;
        // The first crossing in face order wins, which need not be the nearest.
        pick.face = face;
        pick.position = q;
        pick.normal = face->plane.GetNormal();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void ConvexHull::BuildSurfaces(const Mat4& matrix) {
    for (Face* face : faces) {
        // The reset makes faces hidden now report −1 for SetVertexPosition; shown faces get a
        // value again below.
        face->firstsolidvertex = -1;
        if (face->surface && SurfaceMatches(face, vertices)) {
            // The surface is kept, and only its texture coordinates follow the new matrix.
            face->UpdateTexCoords(matrix);
        } else {
            // Its place in a material surface holds the fan it had: a new fan of another size
            // or order would be written over its neighbours there, or past the end.
            if (face->materialsurfaceindex != -1) ClearMaterialSurfaces();
            face->BuildSurface(matrix);
        }
    }
    // The driver is needed only when a surface has to be created.
    if (!wiresurface || !solidsurface) Debug::Assert(graphicsdriver != nullptr);
    if (!wiresurface) wiresurface = graphicsdriver->CreateSurface();
    if (!solidsurface) solidsurface = graphicsdriver->CreateSurface();
    wiresurface->drawmode = Surface::Lines;
    // Both arrays are emptied first, so a repeat call refills the surfaces rather than appending
    // twice.
    wiresurface->ReleaseArrays();
    solidsurface->ReleaseArrays();
    // Wire vertex i is hull vertex i.
    for (const Vec3& v : vertices) wiresurface->AddVertex(v.x, v.y, v.z);
    for (Edge* edge : edges) {
        // An edge is drawn when at least one of its faces is shown.
        if (!Shown(edge->face0) && !Shown(edge->face1)) continue;
        wiresurface->AddIndice(edge->vertex0);
        wiresurface->AddIndice(edge->vertex1);
    }
    const Mat4 identity;
    for (Face* face : faces) {
        if (!face->shown) continue;
        // The vertex count before the append is where this face starts.
        face->firstsolidvertex = solidsurface->CountVertices();
        face->surface->Add(solidsurface, identity);
    }
}

void ConvexHull::UpdateTexCoords(const Mat4& matrix) {
    for (Face* face : faces) face->UpdateTexCoords(matrix);
}

void ConvexHull::ClearMaterialSurfaces() {
    // Faces lose their material places as well, so SetVertexPosition stops writing into released
    // surfaces.
    for (Surface* surface : materialsurfaces) surface->Release();
    materialsurfaces.clear();
    for (Face* face : faces) {
        face->materialsurfaceindex = -1;
        face->firstmaterialvertex = -1;
    }
}

int ConvexHull::FindMaterialSurface(Material* material) {
    for (size_t i = 0; i < materialsurfaces.size(); ++i) {
        // Pointers are compared, so faces with NULL material share one surface.
        if (materialsurfaces[i]->GetMaterial() == material) return int(i);
    }
    return -1;
}

void ConvexHull::BuildMaterialSurfaces() {
    ClearMaterialSurfaces();
    const Mat4 identity;
    for (Face* face : faces) {
        // A face without a surface has nothing to give until the hull builds its surfaces.
        if (!face->shown || !face->surface) continue;
        int i = FindMaterialSurface(face->material);
        if (i == -1) {
            Debug::Assert(graphicsdriver != nullptr);
            Surface* surface = graphicsdriver->CreateSurface();
            surface->SetMaterial(face->material);
            materialsurfaces.push_back(surface);
            i = int(materialsurfaces.size()) - 1;
        }
        Surface* surface = materialsurfaces[i];
        face->materialsurfaceindex = i;
        // As with the solid surface, the count before the append is the face's first vertex.
        face->firstmaterialvertex = surface->CountVertices();
        face->surface->Add(surface, identity);
    }
}

// ---------------------------------------------------------------------------------------------
// Primitives

ConvexHull* ConvexHull::Box(float w, float h, float d) {
    ConvexHull* hull = BoxBase(w, h, d);
    float x = w / 2, y = h / 2, z = d / 2;
    // Vertices 5–7 finish the top ring, so each of 4–7 stands directly above 0–3.
    hull->AddVertex(x, y, -z);
    hull->AddVertex(x, y, z);
    hull->AddVertex(-x, y, z);
    // Finish turns any face wound inward, so the listed order only has to go around each face.
    AddPolygon(hull, {3, 2, 1, 0});
    AddPolygon(hull, {4, 5, 6, 7});
    AddPolygon(hull, {0, 3, 7, 4});
    AddPolygon(hull, {1, 2, 6, 5});
    AddPolygon(hull, {0, 1, 5, 4});
    AddPolygon(hull, {6, 7, 3, 2});
    hull->Finish();
    return hull;
}

ConvexHull* ConvexHull::Wedge(float w, float h, float d) {
    ConvexHull* hull = BoxBase(w, h, d);
    // Vertex 5 stands above vertex 3, just as 4 stands above 0, so the ridge 4–5 runs along z at x
    // = −w/2.
    hull->AddVertex(-w / 2, h / 2, d / 2);
    AddPolygon(hull, {3, 2, 1, 0});
    AddPolygon(hull, {0, 3, 5, 4});
    // The slope rises from bottom edge 1–2 at +x to the ridge.
    AddPolygon(hull, {1, 2, 5, 4});
    AddPolygon(hull, {0, 1, 4});
    AddPolygon(hull, {3, 5, 2});
    hull->Finish();
    return hull;
}

ConvexHull* ConvexHull::Cylinder(float w, float h, float d, int n) {
    if (n < 3) return nullptr;
    // A cylinder has 2n vertices and n + 2 faces: both caps and n sides.
    CheckMapSize(2.0 * n, n + 2.0);
    ConvexHull* hull = Create();
    // The bottom ring takes 0..n−1 and the top ring n..2n−1 at the same angles, so vertex n+i
    // stands above vertex i.
    for (float y : {-h / 2, h / 2}) {
        for (int i = 0; i < n; ++i) {
            float a = Step(i, n, 360);
            hull->AddVertex(Math::Cos(a) * w / 2, y, Math::Sin(a) * d / 2);
        }
    }
    Face* bottom = hull->AddFace();
    for (int i = 0; i < n; ++i) bottom->AddVertex(i);
    Face* top = hull->AddFace();
    for (int i = 0; i < n; ++i) top->AddVertex(n + i);
    for (int i = 0; i < n; ++i) {
        int next = i + 1 < n ? i + 1 : 0;
        // The side index wraps: with n = 4, the last side is {3, 0, 4, 7}.
        AddPolygon(hull, {i, next, n + next, n + i}, 1);
    }
    hull->Finish();
    return hull;
}

ConvexHull* ConvexHull::Cone(float w, float h, float d, int n) {
    if (n < 3) return nullptr;
    // A cone has n + 1 vertices (the ring and the apex) and n + 1 faces (the base and n sides).
    CheckMapSize(n + 1.0, n + 1.0);
    ConvexHull* hull = Create();
    for (int i = 0; i < n; ++i) {
        float a = Step(i, n, 360);
        hull->AddVertex(Math::Cos(a) * w / 2, -h / 2, Math::Sin(a) * d / 2);
    }
    hull->AddVertex(0, h / 2, 0);
    Face* base = hull->AddFace();
    for (int i = 0; i < n; ++i) base->AddVertex(i);
    // Side i fans from ring vertex i to the next one and the apex, index n, wrapping at the end.
    for (int i = 0; i < n; ++i) AddPolygon(hull, {i, i + 1 < n ? i + 1 : 0, n}, 1);
    hull->Finish();
    return hull;
}

ConvexHull* ConvexHull::Sphere(float w, float h, float d, int s) {
    if (s < 4) return nullptr;
    int r = s / 2;
    // The sphere has two poles plus r − 1 rings of s vertices, and r·s faces: s triangles at each
    // pole and s quads in each of the r − 2 bands.
    CheckMapSize(2 + (r - 1.0) * s, r * double(s));
    ConvexHull* hull = Create();
    hull->AddVertex(0, h / 2, 0);
    for (int k = 1; k < r; ++k) {
        // The latitudes k/r of a half turn leave out the poles, which are added separately as
        // vertex 0 and the last vertex.
        float theta = Step(k, r, 180);
        for (int j = 0; j < s; ++j) {
            float phi = Step(j, s, 360);
            hull->AddVertex(Math::Sin(theta) * Math::Cos(phi) * w / 2, Math::Cos(theta) * h / 2,
                            Math::Sin(theta) * Math::Sin(phi) * d / 2);
        }
    }
    hull->AddVertex(0, -h / 2, 0);
    // With s = 8, r = 4: the rings hold 1–8, 9–16 and 17–24, last = 17 starts the lowest ring, and
    // bottom = 25 is the lower pole, for 26 vertices and 32 faces.
    int last = 1 + (r - 2) * s;
    int bottom = last + s;
    // Each top triangle joins the pole to two neighbours in the first ring, and the last one wraps
    // back to 1.
    for (int j = 1; j <= s; ++j) AddPolygon(hull, {0, j, j < s ? j + 1 : 1}, 1);
    for (int j = last; j < last + s; ++j) {
        AddPolygon(hull, {bottom, j, j + 1 < last + s ? j + 1 : last}, 1);
    }
    // Each band joins ring q to ring q + 1 with s quads, wrapping at the end of the ring.
    for (int q = 0; q <= r - 3; ++q) {
        int ring = 1 + q * s, next = 1 + (q + 1) * s;
        for (int j = 0; j < s; ++j) {
            int j1 = j + 1 < s ? j + 1 : 0;
            AddPolygon(hull, {ring + j, ring + j1, next + j1, next + j}, 1);
        }
    }
    hull->Finish();
    return hull;
}

}  // namespace engine
