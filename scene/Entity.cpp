#include "scene/Entity.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Hook.h"
#include "core/ObjectHold.h"
#include "core/Prefetch.h"
#include "core/QuietStore.h"
#include "core/String.h"
#include "geometry/Bone.h"
#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/OcclusionQuery.h"
#include "math/Components.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "navigation/NavTile.h"
#include "physics/Body.h"
#include "physics/CharacterController.h"
#include "physics/Joint.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/EntityWalk.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/PrefabBase.h"
#include "scene/ScriptHold.h"
#include "scene/World.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace engine {

namespace {

// The quaternion carried between spaces through Euler angles, as turning does.
Quat RotationThroughEuler(const Quat& q, Entity* src, Entity* dst) {
    return Quat(Transform::Rotation(Vec3(q), src, dst));
}

// Leaves a world list, if the entity is on it.
void Leave(std::list<Entity*>& list, Entity::Membership& membership) {
    if (!membership.member) return;
    membership.member = false;
    EntityWalk::Erase(list, membership.position);
}

// Taken out one by one: a script's "Cleanup" that runs as its last component goes may give the
// entity scripts again, which go too.
void ReleaseComponents(std::map<std::string, Component*>& components) {
    while (!components.empty()) {
        Component* component = components.begin()->second;
        components.erase(components.begin());
        ReleaseAsOwner(component);
    }
}

void Join(std::list<Entity*>& list, Entity::Membership& membership, Entity* entity) {
    if (membership.member) return;
    list.push_front(entity);
    membership = {true, list.begin()};
}

// The box's floats alone, for every re-filed entity: copying its five objects whole costs twice
// as much.
void CopyBounds(const AABB& from, AABB& to) {
    to.min.x = from.min.x, to.min.y = from.min.y, to.min.z = from.min.z;
    to.max.x = from.max.x, to.max.y = from.max.y, to.max.z = from.max.z;
    to.center.x = from.center.x, to.center.y = from.center.y, to.center.z = from.center.z;
    to.size.x = from.size.x, to.size.y = from.size.y, to.size.z = from.size.z;
    to.radius = from.radius;
}

// The first point of the segment p0-p1 on the sphere of the diameter about the centre, in the
// sphere's own units (diameter 1 at the origin); a segment that starts inside hits at its start.
// Scaled and solved in doubles along the unit direction: in floats a far end over a small
// diameter overflowed, and the quadratic of a far end lost the sphere in its cancellation.
bool PickUnitSphere(const Vec3& p0, const Vec3& p1, const Vec3& centre, float diameter,
                    Vec3& position, Vec3& normal) {
    const double r2 = 0.25;
    const double s = diameter;
    const double a[3] = {(double(p0.x) - centre.x) / s, (double(p0.y) - centre.y) / s,
                         (double(p0.z) - centre.z) / s};
    const double d[3] = {(double(p1.x) - p0.x) / s, (double(p1.y) - p0.y) / s,
                         (double(p1.z) - p0.z) / s};
    double c = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] - r2;
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double travel = 0;
    // NaN fails every test below and would be reported as a hit from inside.
    if (!std::isfinite(c + length)) return false;
    if (c > 0) {
        if (length == 0) return false;
        // Along the unit direction: the nearest approach and how far inside the sphere it lies.
        double along = -(a[0] * d[0] + a[1] * d[1] + a[2] * d[2]) / length;
        if (along <= 0) return false;
        double miss = 0;
        for (int k = 0; k < 3; ++k) {
            double q = a[k] + d[k] / length * along;
            miss += q * q;
        }
        if (miss > r2) return false;
        travel = along - std::sqrt(r2 - miss);
        if (!(travel <= length)) return false;
    }
    const double t = length > 0 ? travel / length : 0;
    position = Vec3(float(a[0] + d[0] * t), float(a[1] + d[1] * t), float(a[2] + d[2] * t));
    normal = position.Normalize();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

Entity::Entity() {
    graphicsdriver = GraphicsDriver::GetCurrent();
    world = World::GetCurrent();
    if (world) {
        world->entities.push_front(this);
        entitylist = {true, world->entities.begin()};
    }
    physicsdriver = PhysicsDriver::GetCurrent();
    if (physicsdriver) physicsdrivernaming = physicsdriver->AddNaming(&physicsdriver);
    if (world) {
        if (physicsdriver) {
            body = physicsdriver->CreateBody();
            body->entity = this;
            body->SetCollisionType(collisiontype);
        }
        Join(world->updateworldlist, updateworld, this);
        Join(world->updatephysicslist, updatephysics, this);
        Join(world->postrenderlist, postrender, this);
        // Made by a script a clear runs: the world holds it as it holds every root, and a
        // world going away would otherwise leave it to no one.
        world->TrackNewcomer(this);
    }
    Entity::UpdateOctreeNode(false);
}

int Entity::Release() {
    // Only the holds of a walk, a load or a script call are left: the entity was let go of
    // already and goes when they end. Releasing one of them would free it under that work.
    if (refcount > 0 && refcount <= scriptpins) return refcount;
    if (refcount == 1 && !destructionbegun) {
        // Held through the "Delete" scripts: one that lets go of the entity too must not free
        // it under this release, which then finds the count spent.
        ++refcount;
        BeginDestruction();
        --refcount;
    }
    return Object::Release();
}

void Entity::Destroy() { DeleteNow(); }

void Entity::DeleteNow() {
    if (scriptpins > 0) {
        destroypending = true;
        return;
    }
    if (!destructionbegun) {
        // Held through the "Delete" scripts: the end of their own hold must not free the
        // entity under this call.
        ++refcount;
        BeginDestruction();
    }
    refcount = 1;
    Object::Release();
}

void Entity::BeginDestruction() {
    destructionbegun = true;
    ReleaseCharacterController();
    if (world) {
        Leave(world->updateworldlist, updateworld);
        Leave(world->updatephysicslist, updatephysics);
        Leave(world->postrenderlist, postrender);
    }
    // Each stop takes the follower off the list.
    while (!followers.empty()) followers.front()->Stop();
    // Before any destructor runs, so that a script reaches the whole object.
    CallFunction("Delete", nullptr);
}

Entity::~Entity() {
    // Bones outliving their skeleton root must not reach back into its table.
    for (Bone* bone : bones) {
        if (bone && bone->skeleton == this) bone->skeleton = nullptr;
    }
    EntityWalk::Forget(this);
    PickInfo::Forget(this);
    ReleaseSoundSources();
    if (!destructionbegun) BeginDestruction();
    // A "Delete" script, or one that held the entity after its end began, may have given it a
    // controller or followers again: none may walk on with the freed entity.
    ReleaseCharacterController();
    while (!followers.empty()) followers.front()->Stop();
    Entity::UnlinkLights();
    // Joints die with either of their entities.
    while (!joints.empty()) {
        Joint* joint = joints.front();
        joint->Forget(this);
        joint->Destroy();
    }
    // The tiles it was built into are rebuilt without it, wherever it has moved since then.
    if (world) {
        for (NavTile* tile : navigationtiles) tile->Invalidate();
    }
    navigationtiles.clear();
    ReleaseComponents(components);
    if (body) {
        body->Free();
        body = nullptr;
    }
    ReleaseAsOwner(shape);
    shape = nullptr;
    Entity::SetMaterial(nullptr, false);
    // The entity goes before its cameras: its queries leave their cameras' lists and die.
    for (auto& [camera, query] : occlusionqueries) {
        if (camera) camera->ForgetQuery(query);
        query->Release();
    }
    occlusionqueries.clear();
    if (octreenode) octreenode->RemoveEntity(this);
    // Off the parent before the children go: their "Delete" scripts may walk the parent's
    // children and must not meet this half-destroyed entity there. Its global pose is kept, so
    // the children's stays as well.
    Entity::SetParent(nullptr, true);
    // Walked, since a child's "Delete" script may move its siblings out, or other entities in.
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) {
        child->SetParent(nullptr, true);
        // Its reference goes here, or went already: none is left for a clearing world.
        if (child->world) child->world->TrackRoot(child, false);
        // A child in its own destructor (whose children's scripts let go of this entity), one
        // whose end began (its "Delete" scripts let go of this entity), or one a script let go
        // of while it was held for a script or a render, is only taken off: the reference this
        // entity had is gone already, and the holds finish the child.
        if (!child->destructionbegun && child->refcount > child->scriptpins) child->Release();
    }
    // Those that came in meanwhile stay as roots, held as roots are.
    while (!kids.empty()) kids.front()->SetParent(nullptr, true);
    // A child's "Delete" script, or a "Cleanup" run as a script went above, may have copied
    // another entity onto this one after its own scripts, controller, shape or material went:
    // what it gave goes too, or a controller would walk on with the freed entity.
    ReleaseComponents(components);
    // Sounds it started here would name the freed entity to the driver.
    ReleaseSoundSources();
    ReleaseCharacterController();
    // Characters sent after it meanwhile would walk on toward the freed entity.
    while (!followers.empty()) followers.front()->Stop();
    // A pick made of it meanwhile would name the freed entity.
    PickInfo::Forget(this);
    ReleaseAsOwner(shape);
    shape = nullptr;
    Entity::SetMaterial(nullptr, false);
    Entity::SetParent(nullptr, false);
    // Children let go above may carry lights that met this entity again through its parent.
    Entity::UnlinkLights();
    if (octreenode) octreenode->RemoveEntity(this);
    if (world) {
        world->TrackRoot(this, false);
        if (navigationmode) world->InvalidateNavMesh(globalaabb);
        // Scripts given to it since its end began (a copy onto it from a "Delete" script, its own
        // or a child's) put it back on the lists the world walks.
        Leave(world->updateworldlist, updateworld);
        Leave(world->updatephysicslist, updatephysics);
        Leave(world->navigationdirtylist, navigationdirty);
        Leave(world->entities, entitylist);
        Leave(world->pendingoctreelist, pendingoctree);
    }
    world = nullptr;
    // A prefab instance holds its base (a template root lets go of its field first). A template
    // root a script let go of holds nothing: its base is left without a root to place.
    if (auto* base = static_cast<PrefabBase*>(prefabbase); base && base->root == this) {
        base->root = nullptr;
    } else if (prefabbase) {
        prefabbase->Release();
    }
    if (physicsdriver) physicsdriver->RemoveNaming(physicsdrivernaming);
    physicsdriver = nullptr;
}

void Entity::DetachFromWorld() {
    if (!world) return;
    Leave(world->updateworldlist, updateworld);
    Leave(world->updatephysicslist, updatephysics);
    Leave(world->postrenderlist, postrender);
    Leave(world->navigationdirtylist, navigationdirty);
    Leave(world->pendingoctreelist, pendingoctree);
    Leave(world->entities, entitylist);
    LeaveOctree();
    // A controller walks only in its own world.
    ReleaseCharacterController();
    if (body) {
        body->Free();
        body = nullptr;
    }
    world = nullptr;
}

void Entity::ReleaseCharacterController() {
    if (!charactercontroller) return;
    CharacterController* controller = charactercontroller;
    charactercontroller = nullptr;
    // A physics step that still holds the controller finds it without an entity.
    controller->Detach();
    controller->Release();
}

void Entity::AddHook(int id, void* function) {
    if (world) {
        if (id == Hook::UpdateWorld) {
            Join(world->updateworldlist, updateworld, this);
        } else if (id == Hook::UpdatePhysics) {
            Join(world->updatephysicslist, updatephysics, this);
        }
    }
    Object::AddHook(id, function);
}

void Entity::AddLightCount(int delta) {
    for (Entity* entity = this; entity; entity = entity->parent) entity->lightcount += delta;
}

void Entity::MarkNavigationDirty() {
    if (world) Join(world->navigationdirtylist, navigationdirty, this);
}

Vec3 Entity::GetVelocity(bool global) {
    if (physicsmode == RigidBodyPhysics) {
        if (!body) return Vec3(0, 0, 0);
        Vec3 v = body->GetVelocity();
        return global ? v : Transform::Vector(v, nullptr, this);
    }
    // A character's velocity is always in world space.
    return charactercontroller ? charactercontroller->GetVelocity() : Vec3(0, 0, 0);
}

float Entity::GetMass() { return mass; }

// ---------------------------------------------------------------------------------------------
// Transform and hierarchy

void Entity::UpdateGlobalMatrix() {
    if (!parent) {
        // Built where it stays: every moving root entity comes through here.
        mat.MakeTransform(position, quat, scale);
        return;
    }
    Mat4 local;
    local.MakeTransform(position, quat, scale);
    Mat4 out = local;
    Mat4::MultiplyAffine(parent->mat, local, out);
    mat = out;
}

Mat4 Entity::RotationRows(const Mat4& m) {
    Vec3 rows[3] = {m.i.xyz(), m.j.xyz(), m.k.xyz()};
    const Vec3 lengths = m.GetScale();
    int zero = 0, kept = 0;
    for (int n = 0; n < 3; ++n) {
        if (lengths[n] == 0) {
            ++zero;
        } else {
            kept = n;
        }
    }
    if (zero == 0) return m;
    if (zero == 1) {
        // Crossed in turn (j x k, k x i, i x j), so that the rows stay right-handed.
        for (int n = 0; n < 3; ++n) {
            if (lengths[n] == 0) rows[n] = rows[(n + 1) % 3].Cross(rows[(n + 2) % 3]).Normalize();
        }
        // Two rows along one line leave the third without a direction too.
        if (rows[0].Length() != 0 && rows[1].Length() != 0 && rows[2].Length() != 0) {
            return Mat4(rows[0], rows[1], rows[2], m.t.xyz());
        }
        zero = 2;
    }
    if (zero == 3) return Mat4(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), m.t.xyz());
    // One row left: any unit row square to it, then the third row from the two.
    const Vec3 u = rows[kept].Normalize();
    const Vec3 axis = std::fabs(u.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    rows[(kept + 1) % 3] = u.Cross(axis).Normalize();
    rows[(kept + 2) % 3] = u.Cross(rows[(kept + 1) % 3]).Normalize();
    return Mat4(rows[0], rows[1], rows[2], m.t.xyz());
}

namespace {

// Whether the entity's matrix mirrors: its rows then hold no rotation to read.
bool Mirrors(const Entity* entity) { return entity && entity->mat.GetDeterminant() < 0; }

// The rows turned back on each axis the scale's sign mirrors.
Mat4 WithoutSigns(Mat4 m, const Vec3& scale) {
    if (scale.x < 0) m.i = m.i * -1.0f;
    if (scale.y < 0) m.j = m.j * -1.0f;
    if (scale.z < 0) m.k = m.k * -1.0f;
    return m;
}

// Rows scaled to nothing have no direction, and a turn made through them is NaN. A locked matrix
// is not rebuilt after the turn: it keeps what it held rather than NaN, which it would hand to
// the children placed under it.
void KeepLockedRows(Entity* entity, const Mat4& held) {
    if (!entity->matrixlocked) return;
    for (const Vec4* row : {&entity->mat.i, &entity->mat.j, &entity->mat.k}) {
        if (!row->xyz().IsFinite()) {
            entity->mat = held;
            return;
        }
    }
}

// A local value worked out through a space scaled to nothing comes out NaN, which would stay in
// the entity once the scale came back: it is taken only when it is a number, or when the caller's
// own arguments were not numbers (theirs to give).
template <typename Value>
void TakeIfWorkedOut(Value& field, const Value& worked, bool arguments) {
    if (worked.IsFinite() || !arguments) field = worked;
}

// The turn of a global matrix: rows scaled to nothing take it from the others, as a local matrix
// does; with every row scaled to nothing there is none (NaN).
Quat GlobalTurn(const Mat4& m) {
    const Quat q = m.GetQuaternion();
    if (q.IsFinite()) return q;
    const Vec3 lengths = m.GetScale();
    if (lengths.x == 0 && lengths.y == 0 && lengths.z == 0) return q;
    return Entity::RotationRows(m).GetQuaternion();
}

}  // namespace

void Entity::UpdateLocalTransform() {
    // Row lengths carry no sign and the rows of a mirror hold no rotation: under a mirror the
    // local matrix is taken apart on its own.
    if (Mirrors(this) || Mirrors(parent)) {
        const Vec3 kept = position;
        UpdateMirroredLocalTransform(parent ? parent->mat.Inverse() * mat : mat);
        // A parent scaled to nothing has no space to carry a place into, as below.
        if (!position.IsFinite() && mat.GetTranslation().IsFinite()) position = kept;
        // A body's child is posed by its scale times its parent's row lengths: its own scale is
        // their ratio, as below, with the signs just read.
        if (parent) {
            const Vec3 own = mat.GetScale() / parent->mat.GetScale();
            if (own.IsFinite()) {
                scale = Vec3(std::copysign(own.x, scale.x), std::copysign(own.y, scale.y),
                             std::copysign(own.z, scale.z));
            }
        }
        return;
    }
    if (parent) {
        // A parent scaled to nothing has no space to carry a place into, and rows scaled to
        // nothing hold no rotation: NaN kept in the local values would stay once the scales
        // came back, so what cannot be worked out stays as it was.
        TakeIfWorkedOut(position, Transform::Point(mat.GetTranslation(), nullptr, parent),
                        mat.GetTranslation().IsFinite());
        const Quat turn = Transform::Rotation(GlobalTurn(mat), nullptr, parent);
        if (turn.IsFinite()) quat = turn;
    } else {
        // Every physics body lands here each step: the same values as the general path, without
        // building and comparing the two identity spaces: the rotation read back out of its
        // own matrix twice, once for each space. Written component by component, with no
        // temporary values to make and destroy.
        position.x = mat.t.x + 0.0f, position.y = mat.t.y + 0.0f, position.z = mat.t.z + 0.0f;
        // Rows scaled to nothing, or by NaN, hold no rotation: the one the entity has stays,
        // or its body would be handed NaN with it. Rows of NaN hold no scale either: read as
        // NaN, it would stay in every matrix built from it once the rotation was set right.
        const Quat kept = quat;
        const Vec3 keptscale = scale;
        mat.GetSettledQuaternion(quat, scale);
        if (!quat.IsFinite()) quat = GlobalTurn(mat);
        if (!quat.IsFinite()) quat = kept;
        if (!scale.IsFinite()) scale = keptscale;
        Components::Euler(quat, true, rotation.x, rotation.y, rotation.z);
        return;
    }
    rotation = Vec3(quat);
    // A parent scaled to nothing, or by NaN, tells nothing of the child's own scale: 0 / 0 would
    // stay in it for good, since a body's child is posed with its scale and read back from it.
    const Vec3 own = mat.GetScale() / parent->mat.GetScale();
    if (own.IsFinite()) scale = own;
}

Quat Entity::BodyTurn() const {
    const bool turnsonly = ScaleTurnsBody();
    if (!parent && !turnsonly) return quat;
    // A child's local turn is read in its parent's space, while the body's poses are in the
    // world's: its first step would start from the local turn and swing it for a frame.
    const Quat q = GlobalTurn(turnsonly ? mat : UnmirroredRows());
    return q.IsFinite() ? q : quat;
}

bool Entity::BodyMirrorMoved() const {
    const Vec3& held = body->scale;
    const Vec3 wanted = BodyScale();
    return (held.x < 0) != (wanted.x < 0) || (held.y < 0) != (wanted.y < 0) ||
           (held.z < 0) != (wanted.z < 0);
}

bool Entity::ScaleTurnsBody() const {
    const Vec3 signs = BodyScale();
    return (signs.x < 0) + (signs.y < 0) + (signs.z < 0) == 2;
}

Mat4 Entity::UnmirroredRows() const { return WithoutSigns(mat, BodyScale()); }

void Entity::UpdateMirroredLocalTransform(const Mat4& local) {
    // The axes mirrored before stay mirrored when the local matrix still mirrors as they do, so
    // a body's pose read back keeps its scale; otherwise a mirror goes on the first axis.
    Vec3 signs(scale.x < 0 ? -1.0f : 1.0f, scale.y < 0 ? -1.0f : 1.0f, scale.z < 0 ? -1.0f : 1.0f);
    // A matrix scaled to nothing on an axis tells no mirror: the signs held stay.
    const float determinant = local.GetDeterminant();
    const bool mirrored = determinant < 0;
    if (determinant != 0 && (signs.x * signs.y * signs.z < 0) != mirrored) {
        signs = Vec3(mirrored ? -1.0f : 1.0f, 1, 1);
    }
    const Mat4 turned = WithoutSigns(local, signs);
    position = local.GetTranslation();
    const Quat kept = quat;
    const Vec3 keptscale = scale;
    // Only the turn is read from the turned rows; the scale is the local rows' lengths, signed.
    Vec3 lengths;
    RotationRows(turned).GetSettledQuaternion(quat, lengths);
    if (!quat.IsFinite()) quat = kept;
    scale = local.GetScale() * signs;
    if (!scale.IsFinite()) scale = keptscale;
    rotation = Vec3(quat);
}

void Entity::UpdateChildMatrices() {
    if (kids.empty()) return;
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) {
        // Children with mass follow their bodies, not their parent.
        if (child->GetMass() == 0) child->UpdateMatrix();
    }
}

void Entity::UpdateMatrix() {
    // The body's pose is written below: its lines load while the matrix is worked out.
    if (body) Prefetch::RangeForWriting(&body->matrix, &body->entity);
    // Moves mostly come in loops over entities made one after another: what the move after next
    // will touch starts loading now (see PrefetchStride). Only the local box's centre, size and
    // radius are read.
    thread_local PrefetchStride entities, bodies;
    if (const std::ptrdiff_t ahead = entities.Ahead(this, 2)) {
        PrefetchStride::RangeForWriting(this, &localaabb.min, ahead);
        PrefetchStride::RangeForWriting(&localaabb.center, &recursiveaabb, ahead);
    }
    if (body) {
        if (const std::ptrdiff_t ahead = bodies.Ahead(body, 2)) {
            PrefetchStride::RangeForWriting(body, &body->entity, ahead);
        }
    }
    bool locked = matrixlocked;
    UpdateGlobalMatrix();
    // Flags written quietly (see QuietStore): mostly they hold these values already.
    QuietStore::Value(matrixlocked, false);
    UpdateChildMatrices();
    QuietStore::Value(matrixlocked, locked);
    QuietStore::Value(lightingdirty, true);
    if (body) {
        body->SetMatrix(mat, BodyTurn());
        body->SetScale(BodyScale());
    }
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
    if (!parent) UpdateOctreeNode(false);
    if (navigationmode) MarkNavigationDirty();
    UpdateSoundSources();
    CallHooks(Hook::UpdateMatrix, this);
}

void Entity::SetPosition(float x, float y, float z, bool global) {
    if (global) {
        // Under a parent scaled to nothing a place in the world has no local one.
        TakeIfWorkedOut(position, Transform::Point(Vec3(x, y, z), nullptr, parent),
                        Vec3(x, y, z).IsFinite());
    } else {
        position = Vec3(x, y, z);
    }
    if (!matrixlocked) UpdateMatrix();
    FollowWithController();
}

void Entity::SetPosition(const Vec3& p, bool global) { SetPosition(p.x, p.y, p.z, global); }

void Entity::Translate(float x, float y, float z, bool global) {
    Vec3 p = GetPosition(global);
    double px = double(p.x) + double(x);
    double py = double(p.y) + double(y);
    double pz = double(p.z) + double(z);
    SetPosition(float(px), float(py), float(pz), global);
}

void Entity::Move(float x, float y, float z, bool global) {
    if (x == 0 && y == 0 && z == 0) return;
    // Axes scaled to nothing, its own or its parent's, give a move no direction: the entity
    // stays where it was rather than at NaN.
    const bool finite = Vec3(x, y, z).IsFinite();
    if (!global) {
        const Vec3 d = Transform::Vector(Vec3(x, y, z), this, parent);
        if (d.IsFinite() || !finite) position += d;
    } else {
        Vec3 offset(x, y, z);
        float length = offset.Length();
        Vec3 n = Transform::Normal(offset.Normalize(), this, nullptr);
        mat.t.x += n.x * length;
        mat.t.y += n.y * length;
        mat.t.z += n.z * length;
        TakeIfWorkedOut(position, Transform::Point(mat.GetTranslation(), nullptr, parent), finite);
    }
    // Moves rebuild the matrix even while it is locked.
    UpdateMatrix();
    FollowWithController();
}

void Entity::Move(const Vec3& offset, bool global) { Move(offset.x, offset.y, offset.z, global); }

void Entity::Turn(float pitch, float yaw, float roll, bool global) {
    if (pitch == 0 && yaw == 0 && roll == 0) return;
    Quat turn(Vec3(pitch, yaw, roll));
    // Axes scaled to nothing, its own or its parent's, hold no rotation to turn from: the
    // entity keeps the one it has rather than NaN.
    const bool finite = Vec3(pitch, yaw, roll).IsFinite();
    // A negative scale puts its sign in the rows, where no turn can be read: the turn the
    // entity has is its local one, and its new one is read from the turned local matrix.
    // A mirrored parent counts too: rows scaled to nothing hide the mirror from the determinant.
    const bool signs =
        scale.x < 0 || scale.y < 0 || scale.z < 0 || Mirrors(this) || Mirrors(parent);
    if (!global) {
        if (signs) {
            quat = (turn * quat).Normalize();
        } else {
            Quat q = (turn * mat.GetQuaternion()).Normalize();
            if (parent) q = RotationThroughEuler(q, nullptr, parent);
            // Rows scaled to nothing give no turn to start from, but the local one is still
            // there to turn, as under a mirror.
            quat = q.IsFinite() || !finite ? q : (turn * quat).Normalize();
        }
        rotation = Vec3(quat);
    } else {
        Vec3 s = mat.GetScale();
        Mat4 r;
        r.MakeRotation(turn);
        const Mat4 held = mat;
        // A row scaled to nothing has no direction to normalize: it is made from the other two,
        // which still hold the turn. With fewer rows left the turn is not there to read.
        if ((s.x == 0) + (s.y == 0) + (s.z == 0) == 1) mat = RotationRows(mat);
        mat = mat.Normalize();
        mat = r * mat;
        if (!signs) {
            Quat q = mat.GetQuaternion();
            if (parent) q = RotationThroughEuler(q, nullptr, parent);
            TakeIfWorkedOut(quat, q, finite);
            rotation = Vec3(quat);
        }
        mat.i = mat.i * s.x;
        mat.j = mat.j * s.y;
        mat.k = mat.k * s.z;
        if (signs) {
            const Vec3 keptposition = position, keptscale = scale;
            UpdateMirroredLocalTransform(parent ? parent->mat.Inverse() * mat : mat);
            position = keptposition;
            scale = keptscale;
        }
        KeepLockedRows(this, held);
    }
    if (!matrixlocked) UpdateMatrix();
}

void Entity::Turn(const Vec3& angles, bool global) { Turn(angles.x, angles.y, angles.z, global); }

void Entity::SetRotation(float pitch, float yaw, float roll, bool global) {
    if (global) {
        pitch = float(Math::Mod(pitch, 360));
        yaw = float(Math::Mod(yaw, 360));
        roll = float(Math::Mod(roll, 360));
        // Under a parent scaled to nothing a turn in the world has no local one.
        TakeIfWorkedOut(rotation, Transform::Rotation(Vec3(pitch, yaw, roll), nullptr, parent),
                        Vec3(pitch, yaw, roll).IsFinite());
    } else {
        rotation = Vec3(pitch, yaw, roll);
    }
    quat = Quat(rotation);
    if (!matrixlocked) UpdateMatrix();
}

void Entity::SetRotation(const Quat& q, bool global) {
    // A mirrored parent's rows hold no rotation to carry a quaternion through: it would come
    // out as no unit quaternion and shear the entity. Its angles are carried as angles are.
    if (global && Mirrors(parent) && q.IsFinite()) {
        SetRotation(Vec3(q), true);
        return;
    }
    TakeIfWorkedOut(quat, global ? Transform::Rotation(q, nullptr, parent) : q, q.IsFinite());
    rotation = Vec3(quat);
    if (!matrixlocked) UpdateMatrix();
}

void Entity::SetRotation(const Vec3& angles, bool global) {
    SetRotation(angles.x, angles.y, angles.z, global);
}

void Entity::SetScale(float x, float y, float z) {
    scale = Vec3(x, y, z);
    if (!matrixlocked) UpdateMatrix();
}

void Entity::SetScale(const Vec3& s) { SetScale(s.x, s.y, s.z); }

void Entity::SetScale(float s) { SetScale(s, s, s); }

Vec3 Entity::GetPosition(bool global) { return global ? mat.GetTranslation() : position; }

Vec3 Entity::GetRotation(bool global) {
    if (!global) return rotation;
    const Quat turn = GlobalQuaternion();
    return turn.IsFinite() ? Vec3(turn) : mat.GetRotation();
}

Quat Entity::GlobalQuaternion() const {
    const Vec3 signs = BodyScale();
    if (!(signs.x < 0 || signs.y < 0 || signs.z < 0)) return mat.GetQuaternion();
    // A mirror's rows hold no turn to read: the signs of the entity's own scale come out, and a
    // mirror a parent leaves is turned back on x, where a global rotation given under it puts
    // the mirror (see Transform::Rotation).
    return GlobalTurn(UnmirroredRows());
}

Vec3 Entity::GetScale(bool global) { return global ? mat.GetScale() : scale; }

Mat4 Entity::GetMatrix(bool global) {
    if (global) return mat;
    Mat4 local;
    local.MakeTransform(position, quat, scale);
    return local;
}

void Entity::SetMatrix(const Mat4& m, bool global) {
    bool locked = matrixlocked;
    // Interpolated poses are built in place.
    if (&m != &mat) mat = m;
    if (global) {
        UpdateLocalTransform();
    } else if (m.GetDeterminant() < 0) {
        UpdateMirroredLocalTransform(m);
        UpdateGlobalMatrix();
    } else {
        position = m.GetTranslation();
        quat = m.GetQuaternion();
        // An axis scaled to nothing keeps its zero scale, but its row gives the rotation no
        // direction: NaN would stay in the entity once it was scaled back.
        if (!quat.IsFinite()) quat = RotationRows(m).GetQuaternion();
        rotation = Vec3(quat);
        scale = m.GetScale();
        UpdateGlobalMatrix();
    }
    matrixlocked = true;
    lightingdirty = true;
    UpdateChildMatrices();
    matrixlocked = locked;
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
    if (!parent) UpdateOctreeNode(false);
    if (body) {
        body->SetMatrix(mat, BodyTurn());
        // The body's pose is turned back on the axes its scale mirrors: a matrix that mirrors
        // other axes than the body's scale does would reach the library as a mirrored turn.
        if (BodyMirrorMoved()) body->SetScale(BodyScale());
    }
    if (navigationmode) MarkNavigationDirty();
    FollowWithController();
    // The simulation places what its bodies carry this way: their sounds go along.
    UpdateSoundSources();
}

void Entity::FollowWithController() {
    if (!charactercontroller) return;
    const Vec3 t = mat.GetTranslation();
    charactercontroller->SetPosition(t.x, t.y, t.z);
}

namespace {

// Swaps the chosen axis with z (axis 0 or 1); its own inverse.
void SwapAxisIntoZ(Mat4& m, int axis) {
    Vec4 i = m.i, j = m.j, k = m.k;
    if (axis == 0) {
        m.k = i;
        m.i = k;
        m.j = j * -1.0f;
    } else if (axis == 1) {
        m.k = j;
        m.j = k;
        m.i = i * -1.0f;
    }
}

// The rows of an entity's matrix with the signs of its own scale taken out, and the chosen axis
// swapped into z: the turn they hold.
Mat4 TurnRows(const Mat4& rows, const Vec3& scale, int axis) {
    Mat4 m = WithoutSigns(rows, scale);
    SwapAxisIntoZ(m, axis);
    return m;
}

// The entity after this one in a walk through the subtree under top, or NULL past its end.
Entity* NextBelow(const Entity* entity, const Entity* top) {
    if (!entity->kids.empty()) return entity->kids.front();
    for (; entity != top; entity = entity->parent) {
        auto sibling = std::next(entity->childposition);
        if (sibling != entity->parent->kids.end()) return *sibling;
    }
    return nullptr;
}

}  // namespace

void Entity::AlignToVector(float x, float y, float z, int axis, float rate, float roll) {
    const Quat before = quat;
    float pitch = -Math::ATan2(y, std::sqrt(x * x + z * z));
    float yaw = Math::ATan2(x, z);
    const Mat4 held = mat;
    mat = mat.Normalize();
    // A negative scale puts its sign in the rows, where no turn can be read: it is taken out.
    // Under a mirrored parent the rows keep the parent's mirror, which no sign of its own undoes.
    const bool undermirror = Mirrors(parent);
    const bool signs = (scale.x < 0 || scale.y < 0 || scale.z < 0) && !undermirror;
    if (rate == 1) {
        SetRotation(pitch, yaw, roll, true);
    } else {
        Mat4 rows = signs || undermirror ? TurnRows(mat, scale, axis) : Mat4();
        // Under a mirrored parent the mirror shows on x, as a global rotation leaves it.
        if (undermirror && rows.GetDeterminant() < 0) rows.i = rows.i * -1.0f;
        SwapAxisIntoZ(mat, axis);
        const Quat target(Vec3(pitch, yaw, roll));
        Quat from = (signs || undermirror ? rows : mat).GetQuaternion();
        // A turn that is no number (an entity placed or scaled by NaN, or scaled to nothing) has
        // nothing to turn from: the entity takes the target's at once, or every later turn at a
        // rate would start from NaN and stay NaN.
        if (!from.IsFinite()) from = target;
        Quat q = from.Slerp(target, rate);
        quat = q;
        SetRotation(Vec3(q), true);
    }
    if (axis == 2) {
        KeepLockedRows(this, held);
        return;
    }
    // Under a mirrored parent the global rows hold the mirror and no turn: the turn is read from
    // the local rows, which hold only the signs of the entity's own scale. Either way the rows
    // read hold no mirror.
    Mat4 rows;
    if (signs) {
        rows = TurnRows(mat, scale, axis);
    } else if (undermirror) {
        rows = TurnRows(parent->mat.Inverse() * mat, scale, axis);
    }
    SwapAxisIntoZ(mat, axis);
    if (!signs && !undermirror) rows = mat;
    // A row scaled to nothing is made from the other two, which hold the turn just set. With
    // fewer rows left there is no axis to swap: the entity keeps the turn it had.
    const Vec3 lengths = rows.GetScale();
    if ((lengths.x == 0) + (lengths.y == 0) + (lengths.z == 0) == 1) rows = RotationRows(rows);
    const Quat q = undermirror ? rows.GetQuaternion()
                               : Transform::Rotation(rows.GetQuaternion(), nullptr, parent);
    quat = q.IsFinite() || !quat.IsFinite() ? q : before;
    rotation = Vec3(quat);
    KeepLockedRows(this, held);
    if (!matrixlocked) UpdateMatrix();
}

void Entity::AlignToVector(const Vec3& v, int axis, float rate, float roll) {
    AlignToVector(v.x, v.y, v.z, axis, rate, roll);
}

void Entity::Point(Entity* target, int axis, float rate, float roll) {
    Vec3 d = (target->GetPosition(true) - GetPosition(true)).Normalize();
    AlignToVector(d.x, d.y, d.z, axis, rate, roll);
}

void Entity::SetParent(Entity* newparent, bool global) {
    if (newparent == this) Debug::Error("Cannot parent an entity to itself.");
    if (newparent == parent) return;
    // A descendant as parent would close a loop that every walk up or down follows forever.
    if (IsAncestorOf(newparent)) Debug::Error("Cannot parent an entity to its own descendant.");
    if (parent) {
        if (lightcount > 0) parent->AddLightCount(-lightcount);
        parent->AddRenderableCount(-renderablecount);
        parent->MarkBoundsDirty();
        EntityWalk::Erase(parent->kids, childposition);
        parent->childcursorindex = -1;
        parent = nullptr;
        if (global) {
            UpdateLocalTransform();
        } else {
            UpdateGlobalMatrix();
        }
    }
    parent = newparent;
    if (newparent) {
        if (lightcount > 0) newparent->AddLightCount(lightcount);
        newparent->AddRenderableCount(renderablecount);
        newparent->MarkBoundsDirty();
        newparent->kids.push_front(this);
        childposition = newparent->kids.begin();
        if (newparent->childcursorindex >= 0) ++newparent->childcursorindex;
        if (global) {
            UpdateLocalTransform();
        } else {
            UpdateGlobalMatrix();
        }
    }
    // A clearing world now owes this entity's reference to the new parent, or owns it again.
    if (world && world->clearing && !destructionbegun) world->TrackRoot(this, !parent);
    // Keeping the local values moves the entity: its box, its lights, its body, its character
    // and its sounds must follow.
    if (!global) {
        lightingdirty = true;
        UpdateAABB(GlobalAABB);
        if (body) {
            body->SetMatrix(mat, BodyTurn());
            body->SetScale(BodyScale());
        }
        FollowWithController();
        UpdateSoundSources();
    } else if (body && BodyMirrorMoved()) {
        // The entity stays where it is, but its own scale and its parent's now share its mirror
        // otherwise: the body's pose held the old one, which its next step would read back as
        // a turn of half a turn.
        body->SetMatrix(mat, BodyTurn());
        body->SetScale(BodyScale());
    }
    // Out of the octree before the subtree's lights look around: still filed there, a new
    // child would be met both through its new parent and on its own, and linked twice.
    UpdateOctreeNode(false);
    if (this != subtreeworkedoutlater) UpdateChildMatrices();
    // Only roots are built into the navigation mesh: a root that became a child, or a child
    // that became a root, changes the tiles around it even where it stays in place.
    if (navigationmode) MarkNavigationDirty();
}

Entity* Entity::GetParent() { return parent; }

bool Entity::IsAncestorOf(const Entity* entity) const {
    // The entity's ancestors and this subtree are walked in step, so the answer costs the shorter
    // walk: building a deep chain one leaf at a time stays linear.
    const Entity* down = this;
    for (const Entity* up = entity ? entity->parent : nullptr; up; up = up->parent) {
        if (up == this) return true;
        down = NextBelow(down, this);
        if (!down) return false;
        if (down == entity) return true;
    }
    return false;
}

int Entity::CountChildren() { return int(kids.size()); }

Entity* Entity::GetChild(int index) {
    const int count = CountChildren();
    if (index < 0 || index >= count) Debug::Error("Child index out of range.");
    // From the nearest of the front, the back and the child found last: readers and scripts
    // go through long child lists index by index.
    auto it = kids.begin();
    int at = 0;
    if (count - 1 - index < index) it = std::prev(kids.end()), at = count - 1;
    if (childcursorindex >= 0 && std::abs(index - childcursorindex) < std::abs(index - at)) {
        it = childcursor;
        at = childcursorindex;
    }
    std::advance(it, index - at);
    childcursor = it;
    childcursorindex = index;
    return *it;
}

void Entity::LockMatrix() { matrixlocked = true; }

void Entity::UnlockMatrix() {
    matrixlocked = false;
    UpdateMatrix();
}

void Entity::SetQuaternion(const Quat& q, bool global) {
    if (global) {
        Mat4 rotation;
        rotation.MakeRotation(q);
        Mat4 m = mat;
        m.i = rotation.i;
        m.j = rotation.j;
        m.k = rotation.k;
        SetMatrix(m, true);
        return;
    }
    quat = q;
    // The angles read back must turn the entity as the quaternion does.
    rotation = Vec3(quat);
    if (!matrixlocked) UpdateMatrix();
}

Quat Entity::GetQuaternion(bool global) { return global ? GlobalQuaternion() : quat; }

// ---------------------------------------------------------------------------------------------
// Bounds, visibility and drawing

void Entity::UpdateAABB(int flags) {
    if (flags & LocalAABB) {
        localaabb = AABB();
        if (pickmode == SpherePick) {
            float r = pickradius;
            localaabb.min = Vec3(-r, -r, -r);
            localaabb.max = Vec3(r, r, r);
            localaabb.size = Vec3(2 * r, 2 * r, 2 * r);
            localaabb.radius = r;
        }
    }
    if (flags & GlobalAABB) {
        boundsdirty = true;
        const Vec3 t = mat.GetTranslation();
        // Written a component at a time: this runs for every move, and a vector made for each
        // step costs more than the arithmetic.
        Vec3& lo = globalaabb.min;
        Vec3& hi = globalaabb.max;
        if (localaabb.radius > 0) {
            // The cube Transform::AABB gives around the local box's sphere, made in place. Its
            // centre, size and radius are worked out once, at the end.
            const Vec3 c = Transform::Point(localaabb.center, &mat, nullptr);
            const float r = Transform::BoundingRadius(localaabb.size / 2, mat);
            lo.x = c.x - r;
            lo.y = c.y - r;
            lo.z = c.z - r;
            hi.x = c.x + r;
            hi.y = c.y + r;
            hi.z = c.z + r;
        } else {
            globalaabb.min = t;
            globalaabb.max = t;
            globalaabb.center = t;
            globalaabb.size = Vec3(0, 0, 0);
            globalaabb.radius = 0;
        }
        if (pickmode == SpherePick) {
            const float r = pickradius;
            lo.x = std::min(lo.x, t.x - r);
            lo.y = std::min(lo.y, t.y - r);
            lo.z = std::min(lo.z, t.z - r);
            hi.x = std::max(hi.x, t.x + r);
            hi.y = std::max(hi.y, t.y + r);
            hi.z = std::max(hi.z, t.z + r);
        }
        if (body) {
            if (Shape* shape = body->GetShape()) {
                const AABB box = Transform::AABB(shape->aabb, this, nullptr);
                globalaabb.min = Math::Min(globalaabb.min, box.min);
                globalaabb.max = Math::Max(globalaabb.max, box.max);
            }
        }
        // Only the corners above decide these, so one update does for every step.
        if (localaabb.radius > 0 || pickmode == SpherePick || body) globalaabb.Update();
    }
    if ((flags & RecursiveAABB) && boundsdirty) UpdateRecursiveAABB();
    if (navigationmode) MarkNavigationDirty();
}

void Entity::UpdateRecursiveAABB() {
    // Walked with a stack of its own: a script can nest children deeper than the thread's stack
    // would take one call per level. Every class leaves this box to the entity, so a stale
    // child's box is made here as its own update would make it.
    struct Step {
        Entity* entity;
        std::list<Entity*>::iterator next;
    };
    CopyBounds(globalaabb, recursiveaabb);
    if (kids.empty()) {
        // Most entities have no children: no walk, and no allocation for one.
        recursiveaabb.Update();
        boundsdirty = false;
        return;
    }
    std::vector<Step> path;
    path.push_back({this, kids.begin()});
    while (!path.empty()) {
        Entity* entity = path.back().entity;
        std::list<Entity*>::iterator& next = path.back().next;
        if (next != entity->kids.end()) {
            Entity* child = *next;
            if (child->boundsdirty) {
                CopyBounds(child->globalaabb, child->recursiveaabb);
                path.push_back({child, child->kids.begin()});
            } else {
                entity->recursiveaabb.Merge(child->recursiveaabb);
                ++next;
            }
            continue;
        }
        entity->recursiveaabb.Update();
        entity->boundsdirty = false;
        path.pop_back();
        if (path.empty()) break;
        if (entity->navigationmode) entity->MarkNavigationDirty();
        path.back().entity->recursiveaabb.Merge(entity->recursiveaabb);
        ++path.back().next;
    }
}

AABB Entity::GetAABB(int kind) {
    if (kind == LocalAABB) return localaabb;
    if (kind == RecursiveAABB) {
        if (boundsdirty) UpdateAABB(RecursiveAABB);
        return recursiveaabb;
    }
    return globalaabb;
}

void Entity::MarkBoundsDirty() {
    if (!parent) {
        UpdateOctreeNode(false);
    } else if (!parent->boundsdirty) {
        parent->MarkBoundsDirty();
    }
    boundsdirty = true;
}

void Entity::UpdateOctreeNode(bool now) {
    // In its destructor an entity has no references left: what its children do as they let go
    // of it must not file it again, when its own class's part is already gone.
    if (refcount == 0) return;
    if (parent) {
        LeaveOctree();
        return;
    }
    if (!now) {
        if (world && !pendingoctree.member) {
            std::list<Entity*>& spare = world->spareoctreenodes;
            // Made in batches, so that the entries of entities made together lie together.
            if (spare.empty()) spare.resize(64);
            spare.front() = this;
            world->pendingoctreelist.splice(world->pendingoctreelist.begin(), spare, spare.begin());
            pendingoctree = {true, world->pendingoctreelist.begin()};
        }
        return;
    }
    if (boundsdirty) UpdateAABB(RecursiveAABB);
    if (world) Leave(world->pendingoctreelist, pendingoctree);
    if (!world) return;
    if (Hidden()) {
        LeaveOctree();
        return;
    }
    // Most moves keep an entity in its node: that is settled from the entity's own memory.
    if (octreenode && octreefit.valid && octreefit.Keeps(recursiveaabb)) return;
    OctreeNode* target = nullptr;
    OctreeFit fit;
    if (octreenode) {
        // A valid fit knows the node's box, so the node itself is not read.
        const bool holds = octreefit.valid
                               ? octreefit.root || octreefit.Holds(recursiveaabb)
                               : octreenode->box.ContainsAABB(recursiveaabb) || !octreenode->parent;
        if (holds) {
            target = octreenode->FindNodeAndFit(recursiveaabb, octreefit, fit);
            if (target == octreenode) {
                octreefit = fit;
                return;
            }
        }
    }
    if (!target) target = world->octree->FindNodeAndFit(recursiveaabb, OctreeFit(), fit);
    if (octreenode) {
        octreenode->MoveEntity(this, target);
    } else {
        target->AddEntity(this);
    }
    octreefit = fit;
}

void Entity::LeaveOctree() {
    if (octreenode) octreenode->RemoveEntity(this);
}

void Entity::Hide() {
    if (hidden) return;
    hidden = true;
    UnlinkLights();
    LeaveOctree();
    // The navigation mesh is gathered from the octree: the tiles it covered lose it.
    if (navigationmode) MarkNavigationDirty();
}

void Entity::Show() {
    if (!hidden) return;
    lightingdirty = true;
    hidden = false;
    UpdateOctreeNode(false);
    RelinkShownChildren();
    if (navigationmode) MarkNavigationDirty();
}

bool Entity::Hidden() {
    for (Entity* entity = this; entity; entity = entity->parent) {
        if (entity->hidden) return true;
    }
    return false;
}

void Entity::SetViewRange(int range) {
    // The octree keeps one list per range.
    if (range < NearViewRange || range > AnyViewRange) Debug::Error("Invalid view range.");
    if (OctreeNode* node = octreenode) {
        node->RemoveEntity(this);
        viewrange = range;
        node->AddEntity(this);
    } else {
        viewrange = range;
    }
}

int Entity::GetViewRange() { return viewrange; }

void Entity::SetOcclusionCullingMode(bool mode) { occlusioncullingmode = mode; }

bool Entity::GetOcclusionCullingMode() { return occlusioncullingmode; }

OcclusionQuery* Entity::GetOcclusionQuery(Camera* camera) {
    auto found = occlusionqueries.find(camera);
    if (found != occlusionqueries.end()) return found->second;
    OcclusionQuery* query = graphicsdriver ? graphicsdriver->CreateOcclusionQuery() : nullptr;
    if (!query) return nullptr;
    occlusionqueries[camera] = query;
    query->entity = this;
    camera->AdoptQuery(query);
    return query;
}

bool Entity::IsOccluded(Camera* camera) {
    if (!occlusioncullingmode) return false;
    OcclusionQuery* query = GetOcclusionQuery(camera);
    if (!query) return false;
    query->Visit(world ? world->renderindex : 0);
    const AABB& box = GetAABB(RecursiveAABB);
    // A box around the eye, or as near to it as the near plane, is cut by that plane, and a
    // point or a line (a sprite's box is its centre) covers no pixel: their queries would not
    // find them in view.
    const int flat = (box.size.x == 0) + (box.size.y == 0) + (box.size.z == 0);
    if (flat >= 2 || camera->NearPlaneMayCut(box)) {
        query->Reset();
        return false;
    }
    int state = query->Update();
    if (state == 0 || state == 3) {
        camera->QueueQuery(query);
        query->bounds = recursiveaabb;
    }
    return query->GetSamples() < 5;
}

void Entity::AddRenderableCount(int delta) {
    if (delta == 0) return;
    renderablecount += delta;
    if (parent) parent->AddRenderableCount(delta);
    if (renderablecount < 0) Debug::Error("Renderable entity count error.");
}

namespace {

void CheckColorIndex(int index) {
    if (index < 0 || index > 2) Debug::Error("Color index out of range.");
}

}  // namespace

void Entity::SetColor(float r, float g, float b, float a, int index, bool recursive) {
    CheckColorIndex(index);
    colors[index] = Vec4(r, g, b, a);
    if (!recursive) return;
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) child->SetColor(r, g, b, a, index, true);
}

void Entity::SetColor(const Vec4& color, int index, bool recursive) {
    SetColor(color.x, color.y, color.z, color.w, index, recursive);
}

void Entity::SetColor(float r, float g, float b) {
    SetColor(r, g, b, colors[Color::Diffuse].w, Color::Diffuse, false);
}

Vec4 Entity::GetColor(int index) {
    CheckColorIndex(index);
    return colors[index];
}

void Entity::SetIntensity(float intensity, int index, bool recursive) {
    CheckColorIndex(index);
    intensities[index] = intensity;
    if (!recursive) return;
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) child->SetIntensity(intensity, index, true);
}

float Entity::GetIntensity(int index) {
    CheckColorIndex(index);
    return intensities[index];
}

void Entity::SetMaterial(Material* newmaterial, bool recursive) {
    // Referenced before the old one goes, so setting the same material keeps it alive.
    HoldAsOwner(newmaterial);
    ReleaseAsOwner(material);
    material = newmaterial;
    if (!recursive) return;
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) child->SetMaterial(newmaterial, true);
}

Material* Entity::GetMaterial() { return material; }

void Entity::SetSelected(bool flag) { selected = flag; }

bool Entity::GetSelected() { return selected; }

void Entity::SetPickMode(int mode) {
    if (mode == pickmode) return;
    pickmode = mode;
    UpdateAABB(LocalAABB);
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
}

int Entity::GetPickMode() { return pickmode; }

void Entity::SetPickRadius(float radius) {
    if (radius == pickradius) return;
    pickradius = radius;
    UpdateAABB(LocalAABB);
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
}

float Entity::GetPickRadius() { return pickradius; }

bool Entity::GetCulled() { return world && lastdrawn != world->renderindex; }

namespace {

const Vec4 MovingShapeColor(1, 0.5f, 0, 0);
const Vec4 RestingShapeColor(0.5f, 0.5f, 1, 1);

// Drawn at once, as the entity boxes are, so nothing stays queued on the camera.
void DrawShape(Shape* shape, Camera* camera, const Mat4& matrix, const Vec4& color, Entity* entity) {
    Surface* surface = shape ? shape->GetSurface() : nullptr;
    if (surface && surface->batch) surface->batch->DrawOne(camera, matrix, color, entity);
}

}  // namespace

void Entity::DrawPhysicsShape(Camera* camera) {
    if (physicsmode == RigidBodyPhysics) {
        DrawShape(body->GetShape(), camera, mat, body->GetMoved() ? MovingShapeColor : RestingShapeColor,
                  this);
    } else if (CharacterController* controller = charactercontroller) {
        // The character's cylinder stays upright whatever the entity's rotation.
        Mat4 upright;
        upright.t = mat.t;
        DrawShape(controller->crouched ? controller->crouchedshape : controller->standingshape, camera, upright,
                  controller->asleep ? RestingShapeColor : MovingShapeColor, this);
    }
}

void Entity::Draw(Camera* camera, bool recursive, bool transparent) {
    ScriptPin pin(this);
    // What the draw queued on the camera points here until the camera's pass is over.
    camera->KeepDrawn(this);
    int renderindex = world ? world->renderindex : 0;
    bool scripted = false;
    if (lastdrawn != renderindex) {
        lastdrawn = renderindex;
        scripted = CallFunction("Draw", camera) || HasHooks(Hook::Draw);
        CallHooks(Hook::Draw, this);
    }
    scripted = CallFunction("DrawEach", nullptr) || HasHooks(Hook::DrawEach) || scripted;
    CallHooks(Hook::DrawEach, this, camera);
    // What scripts drew or cleared elsewhere leaves this pass's target in 2D drawing's state:
    // what the walk draws next at once (sprites, emitters) needs the pass's own.
    if (scripted) camera->ResumePass();
    if (receiveslighting && lightingdirty) UpdateLighting();
    if (camera->debugentityboxesmode) camera->DrawBox(globalaabb, true);
    if (camera->debugphysicsmode && body) DrawPhysicsShape(camera);
    if (recursive) DrawChildren(camera, transparent);
}

void Entity::DrawChildren(Camera* camera, bool transparent) {
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) {
        if (child->hidden || child->renderablecount == 0 || camera->IsCulled(child)) continue;
        child->Draw(camera, true, transparent);
    }
}

// ---------------------------------------------------------------------------------------------
// Picking

bool Entity::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                  bool recursive, int type) {
    Vec3 b = p1;
    bool hit = false;
    float s = 2 * pickradius + 2 * radius;
    // A sphere of no size cannot be hit (and would divide by zero); one of no finite size has
    // no place to give a hit.
    if (type >= 0 && pickmode == SpherePick && s > 0 && std::isfinite(s)) {
        Vec3 t = mat.GetTranslation();
        Vec3 position, normal;
        if (PickUnitSphere(p0, b, t, s, position, normal)) {
            pick.entity = this;
            // Back to world space for either answer.
            pick.position = position * s + t;
            pick.normal = normal;
            if (!closest) return true;
            hit = true;
            b = pick.position;
        } else {
            b = p1;
        }
    }
    if (!recursive) return hit;
    EntityWalk walk(kids);
    while (Entity* child = walk.Next()) {
        if (type > 0 && physicsdriver &&
            physicsdriver->GetCollisionResponse(child->collisiontype, type) != 1) {
            continue;
        }
        if (child->hidden) continue;
        if (child->boundsdirty) child->UpdateAABB(RecursiveAABB);
        // Thickened as the octree's test is: a swept pick must reach a child it touches.
        if (child->recursiveaabb.IntersectsLine(p0, b, radius) &&
            child->Pick(p0, b, pick, radius, closest, true, type)) {
            if (!closest) return true;
            b = pick.position;
            if (b == p0) return true;
            hit = true;
        }
    }
    return hit;
}

// ---------------------------------------------------------------------------------------------
// Scripts

void Entity::Pin() {
    ++scriptpins;
    // An entity in its destructor, reached by a script its end runs, lasts until that script
    // returns: no reference can be taken on it any more.
    if (refcount > 0) AddRef();
}

void Entity::Unpin() {
    if (refcount == 0) {
        --scriptpins;
        return;
    }
    // A destruction under way (its "Delete" scripts hold the entity) finishes by itself.
    if (--scriptpins == 0 && destroypending && !destructionbegun) {
        DeleteNow();
    } else {
        Release();
    }
}

Entity::ScriptPin::ScriptPin(Entity* pinned) : entity(pinned) { entity->Pin(); }

Entity::ScriptPin::~ScriptPin() { entity->Unpin(); }

bool Entity::CallFunction(const std::string& name, Object* extra) {
    if (components.empty()) return false;
    ScriptPin pin(this);
    // One script may let go of the extra object before the next is handed it, even with one
    // script to begin with: a copy onto the entity may give it more. An entity is pinned: its
    // parent dying meanwhile must not take the hold for its own reference to it.
    ScriptHold hold(extra);
    bool answered = false;
    for (auto& [key, component] : components) {
        if (component->CallFunction(name, extra)) answered = true;
    }
    return answered;
}

bool Entity::CallFunction(const std::string& name, int a, int b) {
    if (components.empty()) return false;
    ScriptPin pin(this);
    bool answered = false;
    for (auto& [key, component] : components) {
        if (component->CallFunction(name, a, b)) answered = true;
    }
    return answered;
}

bool Entity::CallFunction(int, Object*) { return false; }

Component* Entity::AttachComponent(const std::string& path) {
    Component* component = Component::Load(path, 0);
    if (!component) return nullptr;
    std::string name = String::Lower(FileSystem::StripAll(path));
    if (components.count(name)) {
        component->Release();
        return nullptr;
    }
    // The entity keeps the reference the component was loaded with.
    components[name] = component;
    ++component->ownerreferences;
    int size = Interpreter::GetStackSize();
    // instance.entity = the entity
    if (component->PushInstance()) {
        PushToLua(false);
        Interpreter::SetField("entity", -2);
    }
    Interpreter::SetStackSize(size);
    // entity.<name> = the instance, kept with the entity's script value. A name the entity's
    // class declares as a field (position, world, ...) refuses the table: the field keeps its
    // value and the instance stays reachable through GetComponent.
    if (!component->PushInstance()) Debug::Error("Err");
    PushToLua(false);
    Interpreter::PushValue(-2);
    if (!Interpreter::IsTable(-1)) Debug::Error("Err");
    Interpreter::TrySetField(name, -2);
    Interpreter::SetStackSize(size);
    if (!renderable && (component->HasFunction("Draw") || component->HasFunction("DrawEach"))) {
        renderable = true;
        AddRenderableCount(1);
    }
    if (world) {
        Join(world->updateworldlist, updateworld, this);
        Join(world->updatephysicslist, updatephysics, this);
    }
    return component;
}

Component* Entity::GetComponent(const std::string& name) {
    auto found = components.find(String::Lower(name));
    return found == components.end() ? nullptr : found->second;
}

std::string Entity::Debug() {
    std::string text = "{0xhexaddress=" + GetAddress(this) + ",position=" + position.Debug() +
                       ",rotation=" + rotation.Debug() + ",scale=" + scale.Debug() +
                       ",mat=" + mat.Debug() + ",localaabb=" + localaabb.Debug() +
                       ",aabb=" + globalaabb.Debug() +
                       ",recursiveaabb=" + GetAABB(RecursiveAABB).Debug() +
                       ",color={0=" + colors[0].Debug() + ",1=" + colors[1].Debug() +
                       ",2=" + colors[2].Debug() + "},parent=" + GetAddress(parent) + ",kids={";
    int index = 0;
    for (Entity* child : kids) {
        if (index > 0) text += ",";
        text += "[" + String::FromNumber(index++) + "]=" + GetAddress(child);
    }
    return text + "}}";
}

void Entity::SetString(const std::string&, const std::string&) {}

void Entity::SetFloat(const std::string&, float) {}

void Entity::SetObject(const std::string&, Object*) {}

}  // namespace engine
