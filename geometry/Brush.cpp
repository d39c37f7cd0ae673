#include "geometry/Brush.h"

#include "geometry/ConvexHull.h"
#include "geometry/Face.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Body.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/PickInfo.h"
#include "scene/World.h"

#include <vector>

namespace engine {

namespace {

// Vertices of neighbouring brushes closer than this are one vertex for smoothing.
constexpr float SeamTolerance = 0.01f;
// How far around its box a brush looks for neighbours to smooth across.
constexpr float NeighbourMargin = 0.1f;

// The brushes a smoothing pass found around its brush, and the box it searched.
class Neighbours : public Object {
public:
    AABB box;
    std::vector<Brush*> brushes;
};

bool Touches(Entity* entity, const AABB& box) {
    return entity->GetAABB(Entity::GlobalAABB).IntersectsAABB(box, 0);
}

// Takes the entity when it is a brush in the box, then looks through its children in the box.
void Collect(Entity* entity, Object* extra) {
    auto* found = static_cast<Neighbours*>(extra);
    if (entity->GetClass() == Brush::BrushClass && Touches(entity, found->box)) {
        found->brushes.push_back(static_cast<Brush*>(entity));
    }
    for (Entity* child : entity->kids) {
        if (Touches(child, found->box)) Collect(child, extra);
    }
}

}  // namespace

Brush::Brush() {
    classid = BrushClass;
    pickclass = 1;
    navigationmode = true;
    receiveslighting = true;
    renderable = true;
    AddRenderableCount(1);
}

Brush::~Brush() {
    if (hull) hull->Release();
    hull = nullptr;
}

int Brush::GetClass() { return BrushClass; }

std::string Brush::GetClassName() { return "Brush"; }

// ---------------------------------------------------------------------------------------------
// Creators

Brush* Brush::Create(Entity* parent) {
    auto* brush = new Brush;
    brush->hull = ConvexHull::Create();
    brush->hull->graphicsdriver = brush->graphicsdriver;
    if (parent) brush->SetParent(parent, false);
    return brush;
}

Brush* Brush::Around(ConvexHull* hull, bool smooth, bool placenow, Entity* parent) {
    if (!hull) return nullptr;
    auto* brush = new Brush;
    brush->hull = hull;
    hull->graphicsdriver = brush->graphicsdriver;
    if (hull->graphicsdriver) hull->BuildSurfaces(brush->mat);
    if (smooth) brush->UpdateNormals();
    brush->UpdateAABB(LocalAABB);
    brush->UpdateAABB(GlobalAABB | RecursiveAABB);
    brush->UpdateOctreeNode(placenow);
    if (parent) brush->SetParent(parent, false);
    brush->BuildShape(false, false);
    return brush;
}

Brush* Brush::Box(float width, float height, float depth, Entity* parent) {
    return Around(ConvexHull::Box(width, height, depth), false, true, parent);
}

Brush* Brush::Wedge(float width, float height, float depth, Entity* parent) {
    return Around(ConvexHull::Wedge(width, height, depth), false, false, parent);
}

Brush* Brush::Cylinder(float width, float height, float depth, int sides, Entity* parent) {
    return Around(ConvexHull::Cylinder(width, height, depth, sides), true, false, parent);
}

Brush* Brush::Cone(float width, float height, float depth, int sides, Entity* parent) {
    return Around(ConvexHull::Cone(width, height, depth, sides), true, false, parent);
}

Brush* Brush::Sphere(float width, float height, float depth, int segments, Entity* parent) {
    return Around(ConvexHull::Sphere(width, height, depth, segments), true, false, parent);
}

// ---------------------------------------------------------------------------------------------
// Hull editing

int Brush::AddVertex(float x, float y, float z) { return hull->AddVertex(x, y, z); }

Face* Brush::AddFace() {
    Face* face = hull->AddFace();
    face->SetMaterial(GetMaterial());
    return face;
}

Vec3 Brush::GetVertex(int index) { return hull->GetVertex(index); }

void Brush::SetVertexPosition(int index, float x, float y, float z) {
    hull->SetVertexPosition(index, x, y, z, true);
    MarkNavigationDirty();
}

Face* Brush::GetFace(int index) { return hull->GetFace(index); }

int Brush::CountFaces() { return hull->CountFaces(); }

void Brush::Build() {
    hull->Build();
    hull->OrientFaces();
    if (hull->graphicsdriver) hull->BuildSurfaces(mat);
    localaabb = hull->box;
    UpdateAABB(GlobalAABB | RecursiveAABB);
    UpdateNormals();
    UpdateTexCoords();
    BuildShape(false, false);
    MarkBoundsDirty();
}

void Brush::UpdateTexCoords() { hull->UpdateTexCoords(mat); }

void Brush::ScaleHull(float x, float y, float z) { hull->Scale(x, y, z); }

void Brush::TranslateVertices(float x, float y, float z) {
    const Vec3 offset(x, y, z);
    localaabb.min = localaabb.min + offset;
    localaabb.max = localaabb.max + offset;
    localaabb.center = localaabb.center + offset;
    for (int i = 0; i < hull->CountVertices(); ++i) {
        const Vec3 v = hull->vertices[i] + offset;
        hull->SetVertexPosition(i, v.x, v.y, v.z, true);
    }
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
}

void Brush::ScaleVertices(float x, float y, float z) {
    const Vec3 factor(x, y, z);
    localaabb.min = localaabb.min * factor;
    localaabb.max = localaabb.max * factor;
    localaabb.center = localaabb.center * factor;
    localaabb.Update();
    for (int i = 0; i < hull->CountVertices(); ++i) {
        const Vec3 v = hull->vertices[i] * factor;
        hull->SetVertexPosition(i, v.x, v.y, v.z, true);
    }
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
}

void Brush::RotateVertices(float, float, float) {}

void Brush::CenterOrigin() {
    const Vec3 c = globalaabb.center;
    const Vec3 d = c - GetPosition(true);
    for (int i = 0; i < hull->CountVertices(); ++i) {
        const Vec3 v = hull->vertices[i] - d;
        SetVertexPosition(i, v.x, v.y, v.z);
    }
    for (AABB* box : {&hull->box, &localaabb}) {
        box->min = box->min - d;
        box->max = box->max - d;
        box->center = box->center - d;
    }
    SetPosition(c, true);
    hull->Build();
}

void Brush::ApplyTransform() {
    for (int i = 0; i < hull->CountVertices(); ++i) {
        const Vec3 w = Transform::Point(hull->vertices[i], this, nullptr);
        hull->SetVertexPosition(i, w.x, w.y, w.z, true);
    }
    for (Face* face : hull->faces) face->UpdatePlane();
    SetMatrix(Mat4(), true);
}

// ---------------------------------------------------------------------------------------------
// Bounds, shape and normals

void Brush::UpdateAABB(int flags) {
    if (flags & LocalAABB) localaabb = hull->box;
    if ((flags & GlobalAABB) && hull->CountVertices() > 0) {
        for (int i = 0; i < hull->CountVertices(); ++i) {
            const Vec3 w = Transform::Point(hull->vertices[i], this, nullptr);
            if (i == 0) {
                globalaabb.min = w;
                globalaabb.max = w;
            } else {
                globalaabb.min = Math::Min(globalaabb.min, w);
                globalaabb.max = Math::Max(globalaabb.max, w);
            }
        }
        globalaabb.Update();
    }
    if (int rest = flags & ~(LocalAABB | GlobalAABB)) Entity::UpdateAABB(rest);
}

void Brush::BuildShape(bool, bool) {
    if (!body) return;
    // The wire surface holds every hull vertex, so the hull's own list is the same point set.
    Shape* built = Shape::ConvexHull(hull->vertices);
    body->SetShape(built, Mat4());
    if (built) built->Release();
}

void Brush::UpdateNormals() {
    const float threshold = smoothingangle / 180 * 2 - 1;
    Neighbours neighbours;
    neighbours.box = globalaabb;
    const Vec3 margin(NeighbourMargin, NeighbourMargin, NeighbourMargin);
    neighbours.box.min = neighbours.box.min - margin;
    neighbours.box.max = neighbours.box.max + margin;
    neighbours.box.Update();
    bool searched = false;
    // The faces holding each hull vertex, in face order, so that a vertex's smoothing meets
    // only its own faces: scanning every face for each vertex grew with the square of the brush.
    std::vector<int> first;
    std::vector<Face*> holders;

    for (Face* face : hull->faces) {
        const Vec3 n = face->plane.GetNormal();
        if (!face->surface) continue;
        const int count = face->surface->CountVertices();
        if (face->smoothgroups == 0) {
            for (int k = 0; k < count; ++k) face->SetVertexNormal(k, n.x, n.y, n.z);
            continue;
        }
        if (!searched) {
            searched = true;
            if (world) world->ForEachEntityOfAnyRangeInAABBDo(neighbours.box, Collect, &neighbours);
            ListFacesByVertex(first, holders);
        }
        for (int k = 0; k < count && k < face->CountVertices(); ++k) {
            const int h = face->GetVertex(k);
            const Vec3 p = face->surface->GetVertexPosition(k);
            Vec3 sum = n;
            const int from = h >= 0 && h + 1 < int(first.size()) ? first[h] : 0;
            const int to = h >= 0 && h + 1 < int(first.size()) ? first[h + 1] : 0;
            for (int o = from; o < to; ++o) {
                Face* other = holders[o];
                if (other == face || !(other->smoothgroups & face->smoothgroups)) continue;
                const Vec3 m = other->plane.GetNormal();
                if (m.Dot(n) >= threshold) sum = sum + m;
            }
            for (Brush* brush : neighbours.brushes) {
                if (brush == this) continue;
                ConvexHull* theirs = brush->hull;
                for (int i = 0; i < theirs->CountVertices(); ++i) {
                    const Vec3 q = Transform::Point(theirs->vertices[i], brush, this);
                    if (q.DistanceToPoint(p) > SeamTolerance) continue;
                    // Their normals are in their own space: bring them into ours so that
                    // neighbours turned differently still blend the right way. A normal goes by
                    // the transpose of the map from our space to theirs, so that one scaled
                    // unevenly, or sheared, stays square to its face.
                    const Vec3 ax = Transform::Vector(Vec3(1, 0, 0), this, brush);
                    const Vec3 ay = Transform::Vector(Vec3(0, 1, 0), this, brush);
                    const Vec3 az = Transform::Vector(Vec3(0, 0, 1), this, brush);
                    for (Face* other : theirs->faces) {
                        if (!(other->smoothgroups & face->smoothgroups)) continue;
                        if (other->FindVertex(i) == -1) continue;
                        const Vec3 theirnormal = other->plane.GetNormal();
                        const Vec3 carried(theirnormal.Dot(ax), theirnormal.Dot(ay),
                                           theirnormal.Dot(az));
                        if (!(carried.Length() > 0)) continue;
                        const Vec3 m = carried.Normalize();
                        if (m.Dot(n) >= threshold) sum = sum + m;
                    }
                }
            }
            const Vec3 smoothed = sum.Length() > 0 ? sum.Normalize() : Vec3(0, 0, 0);
            face->SetVertexNormal(k, smoothed.x, smoothed.y, smoothed.z);
        }
    }
}

void Brush::ListFacesByVertex(std::vector<int>& first, std::vector<Face*>& holders) {
    const int count = hull->CountVertices();
    first.assign(count + 1, 0);
    // Each face once for each vertex it holds: at the place its vertex map gives, the last of a
    // vertex it names twice.
    auto each = [&](auto&& visit) {
        for (Face* face : hull->faces) {
            const int n = face->CountVertices();
            for (int k = 0; k < n; ++k) {
                const int h = face->GetVertex(k);
                if (h >= 0 && h < count && face->FindVertex(h) == k) visit(face, h);
            }
        }
    };
    each([&](Face*, int h) { ++first[h + 1]; });
    for (int h = 0; h < count; ++h) first[h + 1] += first[h];
    holders.assign(first[count], nullptr);
    std::vector<int> fill(first.begin(), first.end() - 1);
    each([&](Face* face, int h) { holders[fill[h]++] = face; });
}

// ---------------------------------------------------------------------------------------------
// Copies and materials

void Brush::CopyBrushTo(Brush* target, int mode) {
    ConvexHull* copy = hull->Copy();
    if (target->hull) target->hull->Release();
    target->hull = copy;
    Entity::CopyTo(target, mode);
    // The body's shape was built from the hull, not given as the entity's shape, so the copy
    // would otherwise have a body that collides with nothing. A brush in no world (a prefab's
    // template) has no body to hold one, but would collide wherever it stood.
    const bool collides = body ? body->GetShape() != nullptr : !hull->faces.empty();
    if (target->body && !target->GetShape() && collides) target->BuildShape(false, false);
}

Entity* Brush::Copy(bool recursive) {
    Brush* brush = Create(nullptr);
    CopyBrushTo(brush, 1);
    if (recursive) CopyKids(brush, 1);
    return brush;
}

Entity* Brush::Instance(bool recursive) {
    Brush* brush = Create(nullptr);
    CopyBrushTo(brush, 0);
    if (recursive) CopyKids(brush, 0);
    brush->UpdateOctreeNode(false);
    return brush;
}

void Brush::SetMaterial(Material* newmaterial, bool recursive) {
    for (Face* face : hull->faces) face->SetMaterial(newmaterial);
    Entity::SetMaterial(newmaterial, recursive);
}

// ---------------------------------------------------------------------------------------------
// Picking and drawing

bool Brush::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                 bool recursive, int collisiontype) {
    // Picks for shadows (type −1) see only brushes of pick class 1, and only faces that cast.
    const bool casters = collisiontype == -1;
    const bool test = !casters || pickclass == 1;
    const Vec3 a = Transform::Point(p0, nullptr, this);
    const Vec3 b = Transform::Point(p1, nullptr, this);
    if (!test || !hull->Pick(a, b, pick, radius, closest, casters)) {
        return Entity::Pick(p0, p1, pick, radius, closest, recursive, collisiontype);
    }
    pick.entity = this;
    pick.position = Transform::Point(pick.position, this, nullptr);
    pick.normal = Transform::SurfaceNormal(pick.normal, mat);
    if (closest) {
        const Vec3 hit = pick.position;
        Entity::Pick(p0, hit, pick, radius, closest, recursive, collisiontype);
    }
    return true;
}

void Brush::Draw(Camera* camera, bool recursive, bool sorted) {
    const Vec3 eye = Transform::Point(camera->GetPosition(true), nullptr, this);
    if (lightingdirty) UpdateLighting();

    Vec4 color(1, 0, 0, 1);
    // A selected brush shows red unless faces are drawn one by one, where the shader marks it
    // through a negative alpha.
    if (!GetSelected() || camera->facemode != 0) {
        const int kind = camera->colormode;
        if (kind == 0 || kind == 1 || kind == 2) {
            const int slot = kind == 2 ? 2 : 0;
            color = colors[slot] * intensities[slot];
        } else {
            color = Vec4(0, 0, 0, 0);
        }
        if (GetSelected()) color.w -= 10;
    }
    bool queued = false;
    auto queue = [&]() {
        if (queued) return;
        queued = true;
        const float distance = (globalaabb.center - camera->GetPosition(true)).Length();
        camera->sortedobjects.push_back({this, nullptr, distance});
    };
    if (!sorted && GetSelected()) queue();

    // The sorted pass comes after the camera's batches are drawn: it draws at once.
    auto submit = [&](Batch* batch) {
        if (sorted) {
            batch->DrawOne(camera, mat, color, this);
        } else {
            batch->AddInstance(camera, mat, color, this);
        }
    };
    const Mat4 identity;
    if (camera->drawmode == 2) {
        if (!hull->wiresurface) hull->BuildSurfaces(identity);
        if (hull->wiresurface->batch) submit(hull->wiresurface->batch);
    } else if (camera->facemode == 1) {
        // The faces' planes are in the brush's space: an orthographic view's direction is
        // carried there too, as the eye is for a perspective one.
        const bool orthographic = camera->GetProjectionMode() == Camera::Orthographic;
        const Vec3 look(camera->mat.k.x, camera->mat.k.y, camera->mat.k.z);
        const Vec3 forward = orthographic ? Transform::Vector(look, nullptr, this) : look;
        for (Face* face : hull->faces) {
            if (!face->shown || !face->surface) continue;
            // A face blended over what lies behind it waits for the sorted pass, after the
            // opaque surfaces; that pass draws only such faces unless the brush is selected.
            Material* material = face->surface->GetMaterial();
            const bool blended = material && material->GetSortMode();
            if (!sorted && blended) {
                queue();
                continue;
            }
            if (sorted && !blended && !GetSelected()) continue;
            const bool visible = orthographic ? face->plane.GetNormal().Dot(forward) < 0
                                              : face->plane.DistanceToPoint(eye) > 0;
            if (!visible) continue;
            Vec4 facecolor = color;
            if (face->selected) facecolor.w = -10;
            // The face's own lightmap stands in for the material's for this one draw.
            const bool swap = face->lightmap && camera->lightmapmode == 1 && material;
            Texture* kept = swap ? material->textures[Texture::Lightmap] : nullptr;
            if (swap) material->textures[Texture::Lightmap] = face->lightmap;
            if (face->surface->batch) face->surface->batch->DrawOne(camera, mat, facecolor, this);
            if (swap) material->textures[Texture::Lightmap] = kept;
        }
    } else {
        if (!hull->solidsurface) hull->BuildSurfaces(identity);
        if (hull->solidsurface->batch) submit(hull->solidsurface->batch);
    }

    if (sorted) {
        if (recursive) DrawChildren(camera, sorted);
    } else {
        Entity::Draw(camera, recursive, sorted);
    }
}

}  // namespace engine
