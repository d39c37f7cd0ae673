#pragma once

#include "physics/CharacterController.h"

#include <memory>

class btCollisionObject;
class btCollisionShape;
class btCylinderShape;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace engine {

class BulletShape;
struct BulletShapePart;

// A character controller whose queries are casts and contact tests in its world's library
// world. The cylinder never enters the library world: queries carry it in a collision object
// of their own.
class BulletCharacterController : public CharacterController {
public:
    BulletCharacterController();
    ~BulletCharacterController() override;

protected:
    void CastCylinder(const Vec3& start, const Vec3& end, std::vector<CastHit>& hits) override;
    void CastRays(const Vec3& start, const Vec3& end, std::vector<CastHit>& hits) override;
    void FindBodies(const AABB& box, std::vector<Entity*>& entities) override;
    bool IsSimulated(Entity* other) override;
    void FindContacts(Entity* other, std::vector<Contact>& contacts) override;
    bool Overlaps(Entity* other) override;

private:
    // Contacts are found slice by slice, so that each lies at the height where it touches:
    // one test of the whole cylinder yields a single point at an arbitrary height.
    struct Slices {
        std::unique_ptr<btCylinderShape> shape;
        int count = 0;
        float thickness = 0;
    };

    btDiscreteDynamicsWorld* LibraryWorld() const;
    btRigidBody* LibraryBody(Entity* other) const;
    Slices& CurrentSlices();
    // Whether the cylinder part at the feet position comes within slack of the body.
    bool Touches(btRigidBody* body, const BulletShapePart& part, float slack);

    std::unique_ptr<btCollisionObject> query;
    Slices standing;
    Slices crouching;
};

}  // namespace engine
