#pragma once

#include "core/Object.h"
#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <list>
#include <string>
#include <vector>

namespace engine {

class Agent;
class Entity;
class Shape;
class World;

// Moves an entity in character physics mode. The character is an upright cylinder standing on
// its position (the feet) that is not simulated as a body: once per physics step, on the
// calling thread after the library's step, the controller integrates its own velocity from
// input or from its navigation agent and gravity, then settles the cylinder against the world
// with casts and contact queries that the back end answers. It climbs steps, stands on ground
// up to its maximum slope, pushes bodies and other characters, and sleeps when idle.
// Angles in degrees; speeds in units per second.
class CharacterController : public Object {
public:
    // The new controller of the entity, on the current physics driver; NULL without one.
    static CharacterController* Create(Entity* entity, float radius, float height, float stepheight,
                                       float maxslope, float crouchheight);
    ~CharacterController() override;

    std::string GetClassName() override;

    virtual void Sleep();
    virtual void Wake();
    // Changes the velocity by force / the entity's mass; ignored while the mass is not above 0.
    virtual void AddForce(const Vec3& force);
    // World space.
    virtual Vec3 GetVelocity();
    // World space, or with local true in the entity's space.
    virtual Vec3 GetLocalVelocity(bool local);
    virtual void SetRotation(float pitch, float yaw, float roll, bool global);
    // Rebuilds the entity's matrix from its local values without moving the controller.
    virtual void ApplyPose(float);
    // The angle is added to the entity's character controller angle; strafe moves along the
    // character's own x axis, move along its z axis.
    virtual void SetInput(float angle, float move, float strafe, float jump, bool crouch, float maxacceleration);
    virtual bool GetCrouched();
    virtual bool GetAirborne();
    // One physics step.
    virtual void Update();
    virtual void SetMatrix(const Mat4& matrix);
    // Walks to the point over the navigation mesh; false (and asleep) when no path can be asked.
    // A speed or acceleration that is not finite is refused with a line: false, nothing changed.
    virtual bool GoToPoint(float x, float y, float z, float speed, float acceleration);
    // Walks after the target, planning again every second or so as it moves.
    virtual bool Follow(Entity* target, float speed, float acceleration);
    virtual void Stop();
    // The sizes are kept; the cylinders made at creation keep theirs.
    virtual void SetRadius(float radius);
    virtual float GetRadius();
    virtual void SetHeight(float height);
    // The crouch height while crouched.
    virtual float GetHeight();
    virtual void SetCrouchHeight(float height);
    virtual float GetCrouchHeight();
    virtual void SetStepHeight(float height);
    virtual float GetStepHeight();
    virtual void SetMaxSlope(float slope);
    virtual float GetMaxSlope();

    // Moves the character (and its agent) to where the entity was placed.
    void SetPosition(float x, float y, float z);
    // Stops, leaves the world's list and lets the agent go: the entity is ending or leaving its
    // world. A step walking the world's controllers skips a detached one.
    void Detach();
    Vec3 GetPosition() const { return matrix.GetTranslation(); }

    // Controllers of a world take one step each, in creation order: called by the simulation
    // after the library's step. Character contacts reach scripts in DeliverContacts, after the
    // step's collisions went out, so that no script runs while characters move.
    static void UpdateAll(World* world);
    static void DeliverContacts();
    // Places every awake character between its two latest poses.
    static void InterpolateAll(World* world, float t);

    // One hit of a cylinder cast: the point touched and the surface's normal there, facing the
    // cylinder.
    struct CastHit {
        Vec3 point;
        Vec3 normal;
        Entity* entity = nullptr;
    };
    // One contact of the cylinder: a point, a normal of either sign and a penetration depth.
    struct Contact {
        Vec3 point;
        Vec3 normal;
        float depth = 0;
    };

    Entity* entity = nullptr;
    // Heading (yaw).
    float angle = 0;
    bool airborne = false;
    bool crouched = false;
    // x strafe, y jump, z move.
    Vec3 input;
    // Largest change of horizontal velocity per step.
    float maxacceleration = 1;
    float height = 0;
    // The translation is the position of the feet.
    Mat4 matrix;
    Mat4 previousmatrix;
    Quat rotation;
    Quat previousrotation;
    // One reference each.
    Shape* standingshape = nullptr;
    Shape* crouchedshape = nullptr;
    float radius = 0;
    float maxslope = 45.1f;
    float crouchheight = 0;
    // The world whose controller list holds this one, NULL when on none.
    World* world = nullptr;
    std::list<CharacterController*>::iterator worldposition;
    float stepheight = 0.5f;
    // Owned; none while asleep or without a navigation mesh.
    Agent* agent = nullptr;
    bool haspath = false;
    Entity* followtarget = nullptr;
    std::list<CharacterController*>::iterator followposition;
    Vec3 goalpoint;
    // Milliseconds of the application clock.
    int nextretargettime = 0;
    float followspeed = 0;
    bool asleep = false;
    // Whether its entity has had the pose it fell asleep in: the step that put it to sleep moved
    // it last (a snap to the ground), and asleep it is placed no more.
    bool placedasleep = false;
    // World space.
    Vec3 velocity;
    // The smallest and the largest push-out of the step, per component.
    Vec3 corrections[2];
    // Candidates for contact in the current step.
    std::vector<Entity*> nearby;

protected:
    CharacterController();

    // The back end's queries, made on the calling thread while the library is not stepping.
    // The cylinder is the current one, standing on the feet position.
    // Casts the cylinder from start to end (feet positions); every body the cast filter accepts
    // reports where the cast first touches it.
    virtual void CastCylinder(const Vec3& start, const Vec3& end, std::vector<CastHit>& hits) = 0;
    // Five vertical rays, from start to end and shifted by the radius along +x, +z, -x and -z;
    // each hit is placed on the unshifted segment.
    virtual void CastRays(const Vec3& start, const Vec3& end, std::vector<CastHit>& hits) = 0;
    // The entities of the library bodies whose boxes touch the box.
    virtual void FindBodies(const AABB& box, std::vector<Entity*>& entities) = 0;
    // True when the entity's body is in the library world.
    virtual bool IsSimulated(Entity* other) = 0;
    // The contacts of the cylinder at the feet position with the entity's body.
    virtual void FindContacts(Entity* other, std::vector<Contact>& contacts) = 0;
    // True when the cylinder at the feet position overlaps the entity's body.
    virtual bool Overlaps(Entity* other) = 0;

    // Whether a cast may hit the entity's body: the character's collision with its type.
    bool AcceptsCast(Entity* other);
    Shape* GetCurrentShape() const { return crouched ? crouchedshape : standingshape; }

    // Ground up to 1.05 step heights above the feet lifts the character; ground up to 0.1 below
    // keeps it down.
    bool GroundProbe();
    bool ConvexProbe(const Vec3& start, const Vec3& end, CastHit& hit);
    bool RayProbe(const Vec3& start, const Vec3& end, CastHit& hit);
    void GatherNearby();
    void Collide();

private:
    struct CharacterContact {
        Entity* self;
        Entity* other;
        Vec3 position;
        Vec3 push;
    };

    // The base part of a step: the agent kept near the character, following re-planned.
    void UpdateFollow();
    void Move();
    bool PickGroundHit(const Vec3& start, const Vec3& end, const std::vector<CastHit>& hits, CastHit& best);
    void CollideWithBody(Entity* other, const Vec3& centre);
    void CollideWithCharacter(Entity* other);
    void LeaveFollowTarget();

    std::vector<CastHit> hits;
    std::vector<Contact> contacts;
    // Character contacts of the current steps, delivered to scripts after the collisions;
    // each pins both entities.
    static std::vector<CharacterContact> pending;
};

}  // namespace engine
