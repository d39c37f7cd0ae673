/*
 * Implements the mesh entity, which holds an ordered list of surfaces and keeps one owner
 * reference on each. Every model is made through the current graphics driver. A model joins the
 * current world's model list when it is built and leaves it when it is destroyed. File loads go
 * through a ModelFactory, which can be cached by path, and every instance of that factory holds
 * one reference to it. Instances share surfaces, while copies duplicate them. Collapse, picking
 * and the surface transforms all work in the model's local space, and each of them refreshes the
 * boxes that world picks and culling rely on.
 */
#include "geometry/Model.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/ObjectHold.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "geometry/ModelFactory.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Shape.h"
#include "scene/PickInfo.h"
#include "scene/World.h"

namespace engine {

namespace {

// Only the xyz part of each row is tested, so the fourth column never makes a matrix count as
// non-finite.
bool IsFinite(const Mat4& m) {
    return m.i.xyz().IsFinite() && m.j.xyz().IsFinite() && m.k.xyz().IsFinite() &&
           m.t.xyz().IsFinite();
}

// The local matrices from the entity up to the ancestor, multiplied: what carries the entity's
// space into the ancestor's. The given fallback when the ancestor is not above the entity.
Mat4 LocalMatrixBelow(Entity* ancestor, Entity* entity, const Mat4& fallback) {
    // The loop climbs from the entity by parent links, and each local matrix is applied outside
    // the product gathered so far. When the entity is the ancestor, the starting matrix comes back
    // unchanged.
    Mat4 chain;
    for (Entity* e = entity; e != ancestor; e = e->GetParent()) {
        if (!e) return fallback;
        Mat4 product;
        Mat4::MultiplyAffine(e->GetMatrix(false), chain, product);
        chain = product;
    }
    return chain;
}

}  // namespace

// The renderable count goes up once per model. The iterator is kept so the destructor can erase
// this model without searching the list, and inworldlist records whether there is anything to
// erase.
Model::Model() {
    classid = ModelClass;
    pickmode = PolygonPick;
    renderable = true;
    AddRenderableCount(1);
    receiveslighting = true;
    pickclass = 1;
    if (world) {
        world->models.push_front(this);
        worldposition = world->models.begin();
        inworldlist = true;
    }
}

// Surfaces lose this model's owner reference, not necessarily their last one, because instances
// may still share them.
Model::~Model() {
    for (Surface* surface : surfaces) ReleaseAsOwner(surface);
    surfaces.clear();
    if (world && inworldlist) world->models.erase(worldposition);
    inworldlist = false;
    if (factory) {
        factory->Release();
        factory = nullptr;
    }
}

// Returns null without a driver. The parent is attached only after the driver has built the
// concrete model.
Model* Model::Create(Entity* parent) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Model* model = driver->CreateModel();
    if (model && parent) model->SetParent(parent, false);
    return model;
}

// A managed load that finds a cached factory returns a new instance of it and never touches the
// file. Otherwise the new factory's own reference is dropped at the end. What remains is the
// instance's reference, plus the driver's entry when the factory was stored.
Model* Model::Load(const std::string& path, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    const std::string real = FileSystem::RealPath(path);
    const bool managed = !(flags & Asset::Unmanaged);
    if (managed) {
        if (auto* cached = dynamic_cast<ModelFactory*>(driver->FindAsset(real))) return cached->Instance();
    }
    auto* factory = new ModelFactory;
    factory->owner = driver;
    factory->path = real;
    // A file that reads without a model (no nodes, a bone or a pivot first) fails too: there
    // is nothing to instance.
    Model* instance = nullptr;
    if (factory->Reload(flags)) {
        if (managed) driver->StoreAsset(String::Lower(real), factory);
        instance = factory->Instance();
    }
    factory->Release();
    if (!instance) {
        System::Print("Error: Failed to load model \"" + real + "\".");
        return nullptr;
    }
    Debug::Assert(static_cast<ModelFactory*>(instance->factory)->GetRefCount() == 1);
    return instance;
}

// The factory has no path and is never stored, so the returned model holds the only reference to
// it.
Model* Model::Load(Stream* stream, int flags) {
    if (!GraphicsDriver::GetCurrent()) return nullptr;
    auto* factory = new ModelFactory;
    Model* instance = factory->ReadStream(stream, flags) ? factory->Instance() : nullptr;
    factory->Release();
    return instance;
}

int Model::GetClass() { return ModelClass; }

std::string Model::GetClassName() { return "Model"; }

// Pairs with ReleaseAsOwner in the destructor.
Surface* Model::AddSurface() {
    Surface* surface = Surface::Create();
    if (!surface) {
        System::Print("Graphics driver does not exist.");
        return nullptr;
    }
    // The model keeps the reference the surface was made with.
    ++surface->ownerreferences;
    surfaces.push_back(surface);
    return surface;
}

int Model::CountSurfaces() { return static_cast<int>(surfaces.size()); }

Surface* Model::GetSurface(int index) {
    if (index < 0 || index >= CountSurfaces()) Debug::Error("Surface index out of range.");
    return surfaces[index];
}

Surface* Model::FindSurface(Material* m, Texture* lightmap) {
    for (Surface* surface : surfaces) {
        if (surface->material == m && surface->lightmap == lightmap) return surface;
    }
    return nullptr;
}

// The surfaces change first, and then the entity's material, along with any recursion into
// children, is handled by the base class.
void Model::SetMaterial(Material* m, bool recursive) {
    for (Surface* surface : surfaces) surface->SetMaterial(m);
    Entity::SetMaterial(m, recursive);
}

void Model::FlipNormals() {
    for (Surface* surface : surfaces) surface->FlipNormals();
}

// Copy passes 1 and Instance passes 0, both to CopyKids and, through CopyModelTo, to
// Entity::CopyTo. That choice decides whether children are duplicated or share data.
Entity* Model::Copy(bool recursive) {
    Model* result = Create(nullptr);
    CopyModelTo(result, true);
    if (recursive) CopyKids(result, 1);
    return result;
}

Entity* Model::Instance(bool recursive) {
    Model* result = Create(nullptr);
    CopyModelTo(result, false);
    if (recursive) CopyKids(result, 0);
    return result;
}

// Surfaces are appended to whatever the target already holds. In the shared case, the new factory
// is referenced before the target's old one is released.
void Model::CopyModelTo(Model* target, bool duplicate) {
    if (duplicate) {
        for (Surface* surface : surfaces) {
            // The target keeps the reference the copy was made with.
            Surface* copy = surface->Copy();
            ++copy->ownerreferences;
            target->surfaces.push_back(copy);
        }
    } else {
        if (factory && target->factory != factory) {
            factory->AddRef();
            if (target->factory) target->factory->Release();
            target->factory = factory;
        }
        for (Surface* surface : surfaces) {
            HoldAsOwner(surface);
            target->surfaces.push_back(surface);
        }
    }
    Entity::CopyTo(target, duplicate ? 1 : 0);
}

void Model::Collapse(Entity* target) {
    // Into itself is into no target: its own surfaces would otherwise be merged into themselves.
    if (target == this) target = nullptr;
    CheckCollapseTarget(target);
    if (auto* into = dynamic_cast<Model*>(target)) {
        // The carry matrix is the inverse of the target's global matrix times this model's global
        // matrix, so it maps this model's vertices into the target's local space.
        Mat4 m = GetMatrix(true);
        Mat4 carry;
        Mat4::MultiplyAffine(into->GetMatrix(true).Inverse(), m, carry);
        // A target scaled to nothing has no inverse, but an ancestor still holds this model by
        // the local matrices between them: NaN would replace every merged vertex.
        if (!IsFinite(carry)) carry = LocalMatrixBelow(into, this, carry);
        for (Surface* s : std::vector<Surface*>(surfaces)) {
            // Geometry is merged by material into a target surface with no lightmap. A surface the
            // target cannot get a new surface for is skipped.
            Surface* d = into->FindSurface(s->material, nullptr);
            if (!d) {
                d = into->AddSurface();
                if (!d) continue;
                d->SetMaterial(s->material);
            }
            s->Add(d, carry);
        }
        // The target's boxes must take in what it was given: a world pick and the culling go
        // by them, and nothing else works them out again.
        if (!surfaces.empty()) {
            into->UpdateAABB(LocalAABB | GlobalAABB);
            into->MarkBoundsDirty();
        }
    }
    // With no target, or with this model as the target, the base class collapses into this model.
    // The local box is then rebuilt from the surfaces.
    Entity::Collapse(target ? target : this);
    UpdateAABB(LocalAABB | GlobalAABB);
}

bool Model::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                 bool recursive, int collisiontype) {
    // Polygon picking applies when a collision type is given, or when pickclass is 1 for a
    // collisiontype of -1. Every other case falls to Entity::Pick.
    bool takespart = pickmode == PolygonPick && (collisiontype != -1 || pickclass == 1);
    if (!takespart) return Entity::Pick(p0, p1, pick, radius, closest, recursive, collisiontype);

    Vec3 start = Transform::Point(p0, nullptr, this);
    Vec3 end = Transform::Point(p1, nullptr, this);
    Vec3 localradius(0, 0, 0);
    if (radius != 0) {
        // The radius is divided per axis by the global scale. For example, a radius of 1 with a
        // scale of (2, 2, 4) gives (0.5, 0.5, 0.25) in local units.
        Vec3 s = GetMatrix(true).GetScale();
        localradius = Vec3(radius / s.x, radius / s.y, radius / s.z);
    }
    bool hit = false;
    for (Surface* surface : surfaces) {
        // For collisiontype -1, surfaces whose material has shadow mode off are ignored.
        if (collisiontype == -1 && surface->material && !surface->material->GetShadowMode()) continue;
        if (!surface->Pick(start, end, pick, localradius, closest)) continue;
        pick.entity = this;
        pick.surface = surface;
        // A non-closest pick returns the first surface hit, with its position and normal converted
        // back to world space.
        if (!closest) {
            pick.position = Transform::Point(pick.position, this, nullptr);
            pick.normal = Transform::SurfaceNormal(pick.normal, mat);
            return true;
        }
        hit = true;
        // Later surfaces must be nearer than this hit.
        end = pick.position;
    }
    if (hit) {
        pick.position = Transform::Point(pick.position, this, nullptr);
        pick.normal = Transform::SurfaceNormal(pick.normal, mat);
        Vec3 position = pick.position;
        // Children are then tested only along the segment up to this hit. True is returned
        // whatever they report, because the model's own hit stands.
        Entity::Pick(p0, position, pick, radius, closest, recursive, collisiontype);
        return true;
    }
    return Entity::Pick(p0, p1, pick, radius, closest, recursive, collisiontype);
}

void Model::UpdateAABB(int flags) {
    // The local box is the union of the surface boxes, and each surface's box is refreshed first
    // if it is stale. A model with no surfaces leaves the box to the base class.
    if (flags & LocalAABB) {
        if (surfaces.empty()) {
            Entity::UpdateAABB(LocalAABB);
        } else {
            bool first = true;
            for (Surface* surface : surfaces) {
                if (surface->boundsstale || surface->boundschanged) surface->UpdateAABB();
                AABB box = surface->GetAABB();
                if (first) {
                    localaabb = box;
                    first = false;
                } else {
                    localaabb.min = Math::Min(localaabb.min, box.min);
                    localaabb.max = Math::Max(localaabb.max, box.max);
                }
            }
            localaabb.Update();
        }
    }
    // Every flag except LocalAABB goes on to the base class. For example, LocalAABB | GlobalAABB
    // is handled here for the local part and by Entity for the global part.
    if (int rest = flags & ~LocalAABB) Entity::UpdateAABB(rest);
}

// The vertices themselves move, so both boxes are rebuilt and then marked dirty.
void Model::TranslateSurfaces(float x, float y, float z) {
    for (Surface* surface : surfaces) surface->Translate(x, y, z);
    UpdateAABB(LocalAABB | GlobalAABB);
    MarkBoundsDirty();
}

void Model::RotateSurfaces(float pitch, float yaw, float roll) {
    for (Surface* surface : surfaces) surface->Rotate(pitch, yaw, roll);
    UpdateAABB(LocalAABB | GlobalAABB);
    MarkBoundsDirty();
}

void Model::ScaleSurfaces(float x, float y, float z) {
    for (Surface* surface : surfaces) surface->Scale(x, y, z);
    UpdateAABB(LocalAABB | GlobalAABB);
    MarkBoundsDirty();
}

void Model::BuildPolyMeshShape() {
    // Without a driver nothing is built. All surfaces are merged untransformed into a temporary
    // surface, and the shape is built from that.
    Surface* all = graphicsdriver ? graphicsdriver->CreateSurface() : nullptr;
    if (!all) return;
    const Mat4 identity;
    for (Surface* surface : surfaces) surface->Add(all, identity);
    if (Shape* built = all->BuildShape()) {
        // The model's own reference on the shape comes from SetShape, so the reference from the
        // build is dropped.
        SetShape(built);
        built->Release();
    }
    all->Release();
}

void Model::Write(Stream* stream) {
    // The order is entity data, surface count, surfaces, then children. Read follows exactly this
    // order.
    Entity::Write(stream);
    stream->WriteInt(CountSurfaces());
    for (Surface* surface : surfaces) surface->Write(stream);
    WriteChildren(stream);
}

void Model::Read(Stream* stream) {
    Entity::Read(stream);
    const int count = stream->ReadInt();
    // Every surface holds at least two counts: a count the stream cannot hold is refused before
    // it makes surfaces.
    if (count > (stream->GetSize() - stream->GetPos()) / 8) Debug::Error("Stream read error.");
    // Reading stops early at the end of the stream, or when no surface can be added.
    for (int n = 0; n < count && !stream->Eof(); ++n) {
        Surface* surface = AddSurface();
        if (!surface) break;
        surface->Read(stream);
    }
    ReadChildren(stream);
    UpdateAABB(GlobalAABB);
}

}  // namespace engine
