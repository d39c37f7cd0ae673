#include "physics/bullet/BulletCharacterController.h"

#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletShape.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using CastHit = CharacterController::CastHit;
using Contact = CharacterController::Contact;
using bullet::ToBullet;
using bullet::ToVec3;

namespace {

// Slices of about this height; a contact lies at the top of what it touches of its slice.
constexpr float SliceHeight = 0.1f;
// The whole cylinder counts as touching a body this close, so that no slice that touches it is
// missed for the slices' own rounding.
constexpr float SliceSlack = 0.01f;
// How far to either side of a cast's hit on a mesh the face there is looked for.
constexpr float FaceReach = 0.05f;
// Ray casts stop taking hits after this many, as the cast's record holds no more.
constexpr int MaxRayHits = 9;

BulletBody* BodyOf(const btCollisionObject* object) {
    if (!object || object->getUserIndex() != BulletBody::Tag) return nullptr;
    return static_cast<BulletBody*>(object->getUserPointer());
}

Entity* EntityOf(const btCollisionObject* object) {
    BulletBody* body = BodyOf(object);
    return body ? body->entity : nullptr;
}

btTransform At(const Vec3& position) { return btTransform(btQuaternion::getIdentity(), ToBullet(position)); }

// Every body the filter accepts reports where the cast first touches it.
class CastCallback : public btCollisionWorld::ConvexResultCallback {
public:
    CastCallback(std::vector<CastHit>& hits, std::function<bool(Entity*)> accepts)
        : hits(hits), accepts(std::move(accepts)) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return accepts(EntityOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalinworld) override {
        const btCollisionObject* object = result.m_hitCollisionObject;
        btVector3 normal = result.m_hitNormalLocal;
        if (!normalinworld) normal = object->getWorldTransform().getBasis() * normal;
        const btVector3& point = result.m_hitPointLocal;
        // Where the cast meets a mesh at an edge between its triangles, the normal leans between
        // them: a character sliding down a wall took the diagonal of the wall's face for a slope
        // and stood on it. The face's own normal there is taken, from a short ray through it.
        if (object->getCollisionShape()->isConcave() && !normal.fuzzyZero()) {
            const btVector3 reach = normal.normalized() * FaceReach;
            btCollisionWorld::ClosestRayResultCallback face(point + reach, point - reach);
            // The library only reads the object.
            btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), point + reach),
                                            btTransform(btQuaternion::getIdentity(), point - reach),
                                            const_cast<btCollisionObject*>(object),
                                            object->getCollisionShape(),
                                            object->getWorldTransform(), face);
            if (face.hasHit()) normal = face.m_hitNormalWorld;
        }
        hits.push_back({ToVec3(point), ToVec3(normal), EntityOf(object)});
        // The fraction stays at 1, so that every body and triangle touched reports.
        return 1;
    }

private:
    std::vector<CastHit>& hits;
    std::function<bool(Entity*)> accepts;
};

}  // namespace

BulletCharacterController::BulletCharacterController() : query(std::make_unique<btCollisionObject>()) {}

BulletCharacterController::~BulletCharacterController() = default;

btDiscreteDynamicsWorld* BulletCharacterController::LibraryWorld() const {
    if (!world || !world->simulation) return nullptr;
    return static_cast<BulletSimulation*>(world->simulation)->dynamicsworld;
}

btRigidBody* BulletCharacterController::LibraryBody(Entity* other) const {
    auto* body = static_cast<BulletBody*>(other->body);
    if (!body || !body->librarybody || !world || body->GetSimulation() != world->simulation) return nullptr;
    return body->librarybody;
}

bool BulletCharacterController::IsSimulated(Entity* other) { return LibraryBody(other) != nullptr; }

void BulletCharacterController::CastCylinder(const Vec3& start, const Vec3& end, std::vector<CastHit>& found) {
    btDiscreteDynamicsWorld* library = LibraryWorld();
    auto* shape = static_cast<BulletShape*>(GetCurrentShape());
    if (!library || !shape || shape->parts.empty()) return;
    const BulletShapePart& part = shape->parts[0];
    // Each reports once: the hits of one cast never hold the same record twice.
    CastCallback callback(found, [this](Entity* other) { return AcceptsCast(other); });
    library->convexSweepTest(static_cast<const btConvexShape*>(part.shape), At(start) * part.offset,
                             At(end) * part.offset, callback);
}

void BulletCharacterController::CastRays(const Vec3& start, const Vec3& end, std::vector<CastHit>& found) {
    btDiscreteDynamicsWorld* library = LibraryWorld();
    if (!library) return;
    struct RayCallback : btCollisionWorld::RayResultCallback {
        RayCallback(BulletCharacterController* owner, const Vec3& start, const Vec3& end, std::vector<CastHit>& hits)
            : owner(owner), start(start), end(end), hits(hits) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return owner->AcceptsCast(EntityOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalinworld) override {
            if (static_cast<int>(hits.size()) >= MaxRayHits) return -1;
            btVector3 normal = result.m_hitNormalLocal;
            if (!normalinworld) normal = result.m_collisionObject->getWorldTransform().getBasis() * normal;
            const float t = result.m_hitFraction;
            hits.push_back({start * (1 - t) + end * t, ToVec3(normal), EntityOf(result.m_collisionObject)});
            // Later hits must be nearer.
            m_closestHitFraction = t;
            return t;
        }
        BulletCharacterController* owner;
        Vec3 start, end;
        std::vector<CastHit>& hits;
    };
    const Vec3 shifts[] = {Vec3(), Vec3(radius, 0, 0), Vec3(0, 0, radius), Vec3(-radius, 0, 0),
                           Vec3(0, 0, -radius)};
    RayCallback callback(this, start, end, found);
    for (const Vec3& shift : shifts) {
        callback.m_closestHitFraction = 1;
        library->rayTest(ToBullet(start + shift), ToBullet(end + shift), callback);
    }
}

void BulletCharacterController::FindBodies(const AABB& box, std::vector<Entity*>& entities) {
    btDiscreteDynamicsWorld* library = LibraryWorld();
    if (!library) return;
    struct BoxCallback : btBroadphaseAabbCallback {
        explicit BoxCallback(std::vector<Entity*>& entities) : entities(entities) {}
        bool process(const btBroadphaseProxy* proxy) override {
            Entity* entity = EntityOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (entity && entity->GetPhysicsMode() == Entity::RigidBodyPhysics) entities.push_back(entity);
            return true;
        }
        std::vector<Entity*>& entities;
    };
    BoxCallback callback(entities);
    library->getBroadphase()->aabbTest(ToBullet(box.min), ToBullet(box.max), callback);
}

BulletCharacterController::Slices& BulletCharacterController::CurrentSlices() {
    Slices& slices = crouched ? crouching : standing;
    if (slices.shape) return slices;
    const BulletShapePart& part = static_cast<BulletShape*>(GetCurrentShape())->parts[0];
    slices.count = std::max(1, static_cast<int>(std::ceil(part.height / SliceHeight - 0.001f)));
    slices.thickness = part.height / static_cast<float>(slices.count);
    slices.shape = std::make_unique<btCylinderShape>(btVector3(part.radius, slices.thickness / 2, part.radius));
    slices.shape->setMargin(std::min(0.04f, 0.2f * slices.thickness / 2));
    return slices;
}

void BulletCharacterController::FindContacts(Entity* other, std::vector<Contact>& found) {
    btDiscreteDynamicsWorld* library = LibraryWorld();
    btRigidBody* body = LibraryBody(other);
    if (!library || !body || !GetCurrentShape()) return;
    Slices& slices = CurrentSlices();
    const Vec3 feet = GetPosition();
    btVector3 lo, hi;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), lo, hi);
    // Most bodies near a character do not touch it: one box test and one test of the whole
    // cylinder spare them the slices.
    const BulletShapePart& part = static_cast<BulletShape*>(GetCurrentShape())->parts[0];
    const float r = part.radius;
    if (lo.x() > feet.x + r || hi.x() < feet.x - r || lo.z() > feet.z + r || hi.z() < feet.z - r)
        return;
    // Each contact keeps the piece of the body it touches: a triangle of a mesh, a part of a
    // compound.
    using Piece = std::pair<int, int>;
    struct ContactCallback : btCollisionWorld::ContactResultCallback {
        ContactCallback(std::vector<Contact>& contacts, std::vector<Piece>& pieces,
                        const btCollisionObject* other)
            : contacts(contacts), pieces(pieces), other(other) {}
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first,
                                 int firstpart, int firstindex, const btCollisionObjectWrapper*,
                                 int secondpart, int secondindex) override {
            if (point.getDistance() <= m_closestDistanceThreshold) near = true;
            if (point.getDistance() >= 0) return 0;
            // The point on the other body's surface, whichever side the pair put it.
            const bool otherfirst = first->getCollisionObject() == other;
            const btVector3 at = otherfirst ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
            contacts.push_back({ToVec3(at), ToVec3(point.m_normalWorldOnB), -point.getDistance()});
            pieces.push_back(otherfirst ? Piece(firstpart, firstindex)
                                        : Piece(secondpart, secondindex));
            return 0;
        }
        std::vector<Contact>& contacts;
        std::vector<Piece>& pieces;
        const btCollisionObject* other;
        // Whether any point came within the threshold.
        bool near = false;
    };
    // The whole cylinder first: a body it does not come near spares the slices. A slice that
    // reaches just over the top of a ledge finds its shortest way out upwards, and a running
    // character took the ledge's side for ground and was lifted onto ledges above its step:
    // each slice's contact takes the normal and depth of the whole cylinder with the same piece.
    std::vector<Contact> whole;
    std::vector<Piece> wholepieces;
    ContactCallback wholecallback(whole, wholepieces, body);
    wholecallback.m_closestDistanceThreshold = SliceSlack;
    query->setCollisionShape(part.shape);
    query->setWorldTransform(At(feet) * part.offset);
    library->contactPairTest(query.get(), body, wholecallback);
    if (!wholecallback.near) return;
    const float top = hi.y();
    // Bounded as floats: a body reaching far above or below the character (a tall wall) is
    // more slices away than an int holds.
    const float below = std::floor((lo.y() - feet.y) / slices.thickness);
    const float above = std::floor((top - feet.y) / slices.thickness);
    const int first = below > 0 ? static_cast<int>(std::min(below, float(slices.count))) : 0;
    const int last = above < float(slices.count - 1) ? static_cast<int>(std::max(above, -1.0f))
                                                     : slices.count - 1;
    std::vector<Piece> pieces;
    const size_t start = found.size();
    query->setCollisionShape(slices.shape.get());
    ContactCallback callback(found, pieces, body);
    for (int n = first; n <= last; ++n) {
        const float bottom = feet.y + slices.thickness * static_cast<float>(n);
        query->setWorldTransform(At(Vec3(feet.x, bottom + slices.thickness / 2, feet.z)));
        const size_t before = found.size();
        library->contactPairTest(query.get(), body, callback);
        // A contact stands at the top of what it touches in its slice, as a face clipped
        // against the cylinder would.
        const float ceiling = std::min(bottom + slices.thickness, top);
        for (size_t c = before; c < found.size(); ++c) found[c].point.y = ceiling;
    }
    for (size_t c = start; c < found.size(); ++c) {
        const Contact* deepest = nullptr;
        for (size_t w = 0; w < whole.size(); ++w) {
            if (wholepieces[w] == pieces[c - start] &&
                (!deepest || whole[w].depth > deepest->depth)) {
                deepest = &whole[w];
            }
        }
        if (!deepest) continue;
        found[c].normal = deepest->normal;
        found[c].depth = deepest->depth;
    }
}

bool BulletCharacterController::Overlaps(Entity* other) {
    btRigidBody* body = LibraryBody(other);
    auto* shape = static_cast<BulletShape*>(GetCurrentShape());
    if (!body || !shape || shape->parts.empty()) return false;
    return Touches(body, shape->parts[0], 0);
}

bool BulletCharacterController::Touches(btRigidBody* body, const BulletShapePart& part, float slack) {
    btDiscreteDynamicsWorld* library = LibraryWorld();
    if (!library) return false;
    struct OverlapCallback : btCollisionWorld::ContactResultCallback {
        explicit OverlapCallback(float slack) : slack(slack) {}
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            if (point.getDistance() <= slack) overlaps = true;
            return 0;
        }
        float slack;
        bool overlaps = false;
    };
    query->setCollisionShape(part.shape);
    query->setWorldTransform(At(GetPosition()) * part.offset);
    OverlapCallback callback(slack);
    callback.m_closestDistanceThreshold = slack;
    library->contactPairTest(query.get(), body, callback);
    return callback.overlaps;
}

}  // namespace engine
