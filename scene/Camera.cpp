#include "scene/Camera.h"

#include "core/System.h"
#include "geometry/ConvexHull.h"
#include "geometry/Face.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/OcclusionQuery.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Transform.h"
#include "math/Triangle.h"
#include "navigation/NavMesh.h"
#include "navigation/NavTile.h"
#include "scene/EntityWalk.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>

namespace engine {

Camera* Camera::Create(Entity* parent) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) {
        System::Print("Error: No graphics driver to make a camera.");
        return nullptr;
    }
    return driver->CreateCamera(parent);
}

Camera::Camera() {
    classid = CameraClass;
    occlusioncullingmode = false;
    frustum = ConvexHull::Box(1, 1, 1);
    if (world) {
        world->cameras.push_front(this);
        cameralist = {true, world->cameras.begin()};
    }
}

Camera::~Camera() {
    LeaveCameraList();
    if (frustum) frustum->Release();
    frustum = nullptr;
    // The camera goes first: its queries leave their owners' maps and die with it.
    while (!occlusionqueries.empty()) {
        OcclusionQuery* query = occlusionqueries.front();
        occlusionqueries.pop_front();
        if (query->entity) query->entity->occlusionqueries.erase(this);
        if (query->node) query->node->occlusionqueries.erase(this);
        query->camera = nullptr;
        query->Release();
    }
    queriestoissue.clear();
    if (boxsurface) boxsurface->Release();
    if (wireboxsurface) wireboxsurface->Release();
    boxsurface = nullptr;
    wireboxsurface = nullptr;
}

std::string Camera::GetClassName() { return "Camera"; }

void Camera::DetachFromWorld() {
    LeaveCameraList();
    Entity::DetachFromWorld();
}

void Camera::LeaveCameraList() {
    if (!world || !cameralist.member) return;
    EntityWalk::Erase(world->cameras, cameralist.position);
    cameralist.member = false;
}

void Camera::AdoptQuery(OcclusionQuery* query) {
    query->camera = this;
    occlusionqueries.push_front(query);
    query->listposition = occlusionqueries.begin();
}

void Camera::ForgetQuery(OcclusionQuery* query) {
    occlusionqueries.erase(query->listposition);
    queriestoissue.erase(std::remove(queriestoissue.begin(), queriestoissue.end(), query),
                         queriestoissue.end());
    query->queued = false;
    query->camera = nullptr;
}

void Camera::QueueQuery(OcclusionQuery* query) {
    if (query->queued) return;
    query->queued = true;
    queriestoissue.push_back(query);
}

void Camera::ClearQueryQueue() {
    for (OcclusionQuery* query : queriestoissue) query->queued = false;
    queriestoissue.clear();
}

// ---------------------------------------------------------------------------------------------
// Settings

float Camera::GetZoom() { return zoom; }

void Camera::SetZoom(float value) {
    zoom = value;
    projectionscale = Math::Tan(45.0f) / value;
}

void Camera::SetFOV(float fov) { SetZoom(1 / Math::Tan(fov / 2)); }

float Camera::GetFOV() { return 2 * Math::ATan(1 / zoom); }

Vec2 Camera::GetRange() { return range; }

void Camera::SetRange(float nearrange, float farrange) { range = Vec2(nearrange, farrange); }

void Camera::SetProjectionMode(int mode) { projectionmode = mode; }

int Camera::GetProjectionMode() { return projectionmode; }

void Camera::SetClearColor(const Vec4& color) { clearcolor = color; }

void Camera::SetClearColor(float r, float g, float b, float a) { clearcolor = Vec4(r, g, b, a); }

Vec4 Camera::GetClearColor() { return clearcolor; }

void Camera::SetRenderMode(int mode) { rendermode = mode; }

int Camera::GetRenderMode() { return rendermode; }

int Camera::GetLightmapMode() { return lightmapmode; }

void Camera::SetLightmapMode(int mode) { lightmapmode = mode; }

void Camera::SetFaceMode(int mode) { facemode = mode; }

void Camera::SetColorMode(int mode) { colormode = mode; }

void Camera::SetGridFlag(bool flag) { gridmode = flag; }

void Camera::SetDrawMode(int mode) { drawmode = mode; }

void Camera::SetDebugEntityBoxesMode(bool mode) { debugentityboxesmode = mode; }

bool Camera::GetDebugEntityBoxesMode() { return debugentityboxesmode; }

void Camera::SetDebugPhysicsMode(bool mode) { debugphysicsmode = mode; }

bool Camera::GetDebugPhysicsMode() { return debugphysicsmode; }

void Camera::SetDebugNavigationMode(bool mode) { debugnavigationmode = mode; }

bool Camera::GetDebugNavigationMode() { return debugnavigationmode; }

// ---------------------------------------------------------------------------------------------
// Copies

void Camera::CopyTo(Entity* entity, int mode) {
    if (auto* target = dynamic_cast<Camera*>(entity)) CopyCameraTo(target);
    Entity::CopyTo(entity, mode);
}

void Camera::CopyCameraTo(Camera* target) {
    target->clearcolor = clearcolor;
    target->clearmode = clearmode;
    target->range = range;
    target->projectionscale = projectionscale;
    target->projectionmatrix = projectionmatrix;
}

namespace {

// Rebuilds each frustum face that holds a near corner (0, 1, 4 or 5) from the given corners,
// as Face::UpdatePlane does from the hull's: corners rounded on the scale of a far range of
// 1e8 moved the sides by units, and past some 1e10 their normals overflowed to nothing, so
// what stood in view was culled, or nothing was. The corners are offsets from the eye: a
// narrow view's near corners, added to a position far from the origin, lay only a few
// roundings apart and tilted the sides as much.
void SpanSides(ConvexHull* frustum, const Vec3& eye, const Vec3 offsets[8]) {
    for (int index = 0; index < frustum->CountFaces(); ++index) {
        Face* face = frustum->GetFace(index);
        const std::vector<int>& corners = face->vertices;
        const int count = int(corners.size());
        const bool near = std::any_of(corners.begin(), corners.end(),
                                      [](int c) { return c == 0 || c == 1 || c == 4 || c == 5; });
        if (!near) continue;
        for (int i = 0; i < count; ++i) {
            const Vec3& on = offsets[corners[(i + 1) % count]];
            const Plane spanned(
                Triangle(offsets[corners[i]], on, offsets[corners[(i + 2) % count]]));
            const Vec3 normal = spanned.GetNormal();
            if (!(normal.Length() > 0.5f)) continue;
            const double d = -(double(normal.x) * (double(eye.x) + on.x) +
                               double(normal.y) * (double(eye.y) + on.y) +
                               double(normal.z) * (double(eye.z) + on.z));
            if (!std::isfinite(d)) continue;
            face->plane = Plane(normal.x, normal.y, normal.z, float(d));
            break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Screen points

bool Camera::TargetSize(float& width, float& height) {
    Buffer* target = Buffer::GetCurrent();
    if (!target) {
        System::Print("Error: No current render target.");
        return false;
    }
    width = float(target->GetWidth());
    height = float(target->GetHeight());
    return true;
}

Vec3 Camera::Project(const Vec3& point) {
    Vec3 c = Transform::Point(point, nullptr, this);
    float w, h;
    if (!TargetSize(w, h)) return Vec3(0, 0, 0);
    float a = w / h;
    if (projectionmode == Perspective) {
        return Vec3(w / 2 + (c.x / c.z) * w * 0.5f / a / projectionscale,
                    h / 2 - (c.y / c.z) * h * 0.5f / projectionscale, c.z);
    }
    if (projectionmode == Orthographic) return Vec3(c.x * zoom + w / 2, -c.y * zoom + h / 2, c.z);
    return c;
}

Vec3 Camera::UnProject(const Vec3& point) {
    float w, h;
    if (!TargetSize(w, h)) return Vec3(0, 0, 0);
    float a = w / h;
    float nx = (point.x - w / 2) / w * 2 * a;
    float ny = (point.y - h / 2) / h * 2;
    float z = point.z;
    Vec3 c(nx, ny, z);
    if (projectionmode == Perspective) {
        c = Vec3(nx * z * projectionscale, -ny * z * projectionscale, z);
    } else if (projectionmode == Orthographic) {
        c = Vec3(nx * h * 0.5f / zoom, -ny * h * 0.5f / zoom, z);
    }
    return Transform::Point(c, this, nullptr);
}

bool Camera::Pick(int x, int y, PickInfo& pick, float radius, bool closest, int collisiontype) {
    if (!world) return false;
    Vec3 p0 = UnProject(Vec3(float(x), float(y), range.x));
    Vec3 p1 = UnProject(Vec3(float(x), float(y), range.y));
    // Off the view axis a far range near the largest float puts the far end past what a float
    // holds, and a pick to it hits nothing: the end comes in along its ray until it fits.
    if (std::isfinite(range.y)) {
        for (float far = range.y * 0.5f; !p1.IsFinite() && far > range.x && far > 0; far *= 0.5f) {
            p1 = UnProject(Vec3(float(x), float(y), far));
        }
    }
    return world->Pick(p0, p1, pick, radius, closest, collisiontype);
}

// ---------------------------------------------------------------------------------------------
// The visibility pass

void Camera::UpdateFrustum() {
    float n = range.x, f = range.y;
    float xn = 0, yn = 0, xf = 0, yf = 0;
    bool known = true;
    if (projectionmode == Perspective) {
        xn = n * aspect * projectionscale;
        yn = n * projectionscale;
        xf = f * aspect * projectionscale;
        yf = f * projectionscale;
    } else if (projectionmode == Orthographic) {
        float w, h;
        known = TargetSize(w, h);
        if (known) {
            xn = xf = w / zoom * 0.5f;
            yn = yf = h / zoom * 0.5f;
        }
    } else {
        known = false;
    }
    // The corners as offsets from the eye, the near ones here and the far ones below.
    Vec3 offsets[8];
    if (known) {
        // A mirrored camera would turn the hull inside out, its planes facing in, and cull all
        // it sees: the corners trade sides so that the faces keep facing out.
        if (mat.GetDeterminant() < 0) {
            xn = -xn;
            xf = -xf;
        }
        const Vec3 corners[8] = {Vec3(-xn, -yn, n), Vec3(xn, -yn, n), Vec3(xf, -yf, f),
                                 Vec3(-xf, -yf, f), Vec3(-xn, yn, n), Vec3(xn, yn, n),
                                 Vec3(xf, yf, f),   Vec3(-xf, yf, f)};
        for (int index : {4, 5, 1, 0, 7, 6, 2, 3}) {
            frustum->SetVertex(index, Transform::Point(corners[index], this, nullptr));
        }
        // Measured in the world, where the camera's scale moves the near plane; carried as
        // offsets from the eye, which a far position would round.
        nearreach = 0;
        for (int index : {0, 1, 4, 5}) {
            offsets[index] = Transform::Vector(corners[index], this, nullptr);
            nearreach = Math::Max(nearreach, offsets[index].Length());
        }
        const Mat4 view = mat.Inverse();
        depthaxis = Vec3(view.i.z, view.j.z, view.k.z);
    }
    frustum->Build();
    if (known) {
        // The sides again, through far corners brought to one near range (or one unit) beyond
        // the near ones: the same planes, but not rounded on the scale of the far range.
        const float m = n + Math::Max(1.0f, Math::Abs(n));
        float xm = xf, ym = yf;
        if (projectionmode == Perspective) {
            xm = m * aspect * projectionscale;
            ym = m * projectionscale;
            if (mat.GetDeterminant() < 0) xm = -xm;
        }
        const Vec3 shortened[4] = {Vec3(xm, -ym, m), Vec3(-xm, -ym, m), Vec3(xm, ym, m),
                                   Vec3(-xm, ym, m)};
        const int far[4] = {2, 3, 6, 7};
        for (int k = 0; k < 4; ++k) {
            offsets[far[k]] = Transform::Vector(shortened[k], this, nullptr);
        }
        SpanSides(frustum, mat.GetTranslation(), offsets);
    }
    UpdateAABB(GlobalAABB);
    // That leaves the camera's bounds dirty: unless its ancestors and the octree hear of it, a
    // later change below the camera stops at it, and the root keeps a box without that change.
    MarkBoundsDirty();
}

bool Camera::NearPlaneMayCut(const AABB& box) {
    const Vec3 eye = GetPosition(true);
    if (projectionmode != Orthographic) return box.IntersectsPoint(eye, nearreach);
    // An orthographic near plane is as wide as the view, so its reach from the eye says nothing
    // of depth: it would take boxes deep in the view for cut, and never cull them. The plane
    // cuts only a box that reaches in front of it.
    const Vec3 centre = (box.min + box.max) * 0.5f - eye;
    const Vec3 half = (box.max - box.min) * 0.5f;
    const float depth = depthaxis.x * centre.x + depthaxis.y * centre.y + depthaxis.z * centre.z;
    const float reach = Math::Abs(depthaxis.x) * half.x + Math::Abs(depthaxis.y) * half.y +
                        Math::Abs(depthaxis.z) * half.z;
    // A face lying on the plane may be clipped too.
    const float margin = 1e-3f * Math::Max(Math::Abs(range.x), 1.0f);
    return !(depth - reach > range.x + margin);
}

float Camera::GetFarReach() const {
    return range.y * std::sqrt(mat.k.x * mat.k.x + mat.k.y * mat.k.y + mat.k.z * mat.k.z);
}

bool Camera::IsCulled(Entity* entity) {
    if (entity->boundsdirty) entity->UpdateAABB(RecursiveAABB);
    const AABB& box = entity->recursiveaabb;
    // The sphere first: it is the cheaper test.
    if (!frustum->ContainsPoint(box.center, box.radius)) return true;
    if (!frustum->IntersectsAABB(box)) return true;
    float d = GetPosition(true).DistanceToPoint(box.center);
    int viewrange = entity->viewrange;
    if (viewrange == MaxViewRange) {
        if (d > GetFarReach() + box.radius) return true;
    } else if (viewrange < MaxViewRange && world) {
        if (d > world->viewrange[viewrange]) return true;
    }
    return entity->IsOccluded(this);
}

void Camera::DrawNavMesh() {
    NavMesh* mesh = world ? world->navmesh : nullptr;
    if (!mesh) return;
    const Mat4 identity;
    // A surface without a material keeps the colour used last.
    Vec4 color(1, 1, 1, 1);
    const int side = mesh->CountTilesPerSide();
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            NavTile* tile = mesh->GetTile(row, column);
            if (!tile) continue;
            for (Surface* surface : tile->GetDebugSurfaces()) {
                if (Material* material = surface->GetMaterial()) color = material->GetColor();
                if (surface->batch) surface->batch->AddInstance(this, identity, color, nullptr);
            }
        }
    }
}

}  // namespace engine
