#include "physics/CharacterController.h"

#include "core/System.h"
#include "core/Time.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "navigation/Agent.h"
#include "navigation/NavMesh.h"
#include "physics/Body.h"
#include "physics/Collision.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <list>

namespace engine {

namespace {

// Ground this far above the feet still counts as under them; steps are climbed to this margin
// above the step height.
constexpr float FeetMargin = 0.01f;
// How far the ground probe starts above the feet, in step heights, and reaches below them.
constexpr float ProbeReach = 1.05f;
constexpr float ProbeDepth = 0.1f;
// Below this a velocity is still.
constexpr float StillSpeed = 0.01f;
// The part of the agent's lead a navigating character closes each second, over 60 steps.
constexpr float AgentPull = 60.0f * 0.2f;
// Kept from each step's velocity: a character on flat ground slows by itself.
constexpr float Drag = 0.985f;
// Degrees a navigating character turns per step towards where it goes.
constexpr float TurnRate = 5.0f;
// Pushes on bodies: mass times this, along the contact normal.
constexpr float PushFactor = 10.0f;
// The agent is moved back to the character when it strays farther than this.
constexpr float AgentLeash = 1.0f;
// Following re-plans every 750 to 1250 ms, when the target went farther than this from the goal.
constexpr int RetargetTime = 1000;
constexpr float RetargetJitter = 250.0f;
constexpr float RetargetDistance = 1.0f;

constexpr float StepsPerSecond = 60.0f;

// A clock reading the given milliseconds on. Past 2^31 ms the readings are negative as ints and
// the clock wraps at 2^32, so the sum wraps as the clock does.
int ClockAfter(int time, int milliseconds) {
    return static_cast<int>(static_cast<std::uint32_t>(time) +
                            static_cast<std::uint32_t>(milliseconds));
}

Vec3 ComponentMin(const Vec3& a, const Vec3& b) {
    return Vec3(Math::Min(a.x, b.x), Math::Min(a.y, b.y), Math::Min(a.z, b.z));
}

Vec3 ComponentMax(const Vec3& a, const Vec3& b) {
    return Vec3(Math::Max(a.x, b.x), Math::Max(a.y, b.y), Math::Max(a.z, b.z));
}

// Degrees between the surface and the horizontal, for a unit normal.
float SlopeOf(const Vec3& normal) { return 90.0f - Math::ASin(Math::Clamp(normal.y, -1.0f, 1.0f)); }

int CollisionList(Entity* entity) {
    World* world = entity->world;
    return world && world->simulation ? world->simulation->thread : 0;
}

// A value that is not a number would stay in the velocity, and so in the position, for good:
// such input is refused with a line, and nothing changes.
bool Refused(std::initializer_list<float> values) {
    if (Math::AllFinite(values)) return false;
    System::Print("Error: Character input is not a finite number.");
    return true;
}

struct ControllerWalk;

ControllerWalk* innermostwalk = nullptr;

// A walk placing a world's controllers, whose placing may take any of them off the list: one
// that leaves moves every walk that would visit it next past it, as entity walks do. Walks nest
// when a hook updates another world. One ended by an engine error thrown through it is off the
// chain too.
struct ControllerWalk {
    explicit ControllerWalk(std::list<CharacterController*>& list)
        : list(&list), next(list.begin()), outer(innermostwalk) {
        innermostwalk = this;
    }
    ~ControllerWalk() { innermostwalk = outer; }
    ControllerWalk(const ControllerWalk&) = delete;
    ControllerWalk& operator=(const ControllerWalk&) = delete;

    std::list<CharacterController*>* list;
    std::list<CharacterController*>::iterator next;
    ControllerWalk* outer;
};

}  // namespace

std::vector<CharacterController::CharacterContact> CharacterController::pending;

CharacterController::CharacterController() = default;

CharacterController::~CharacterController() {
    Detach();
    if (standingshape) standingshape->Release();
    if (crouchedshape) crouchedshape->Release();
    standingshape = crouchedshape = nullptr;
}

std::string CharacterController::GetClassName() { return "CharacterController"; }

CharacterController* CharacterController::Create(Entity* entity, float radius, float height, float stepheight,
                                                 float, float crouchheight) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    if (!driver) return nullptr;
    CharacterController* controller = driver->CreateCharacterController();
    if (!controller) return nullptr;
    controller->entity = entity;
    // Upright cylinders standing on the feet.
    controller->standingshape =
        driver->CreateCylinderShape(0, height / 2, 0, 0, 0, 0, 2 * radius, height, 2 * radius);
    controller->crouchedshape =
        driver->CreateCylinderShape(0, crouchheight / 2, 0, 0, 0, 0, 2 * radius, crouchheight, 2 * radius);
    World* world = entity->world;
    if (world && world->navmesh) controller->agent = new Agent(world->navmesh, entity->GetPosition(true));
    controller->radius = radius;
    controller->height = height;
    controller->crouchheight = crouchheight;
    controller->stepheight = stepheight;
    // The slope given is not taken: characters keep the default, which lets a 45-degree slope
    // count as walkable however its normal rounds.
    if (world) {
        controller->world = world;
        world->charactercontrollers.push_back(controller);
        controller->worldposition = std::prev(world->charactercontrollers.end());
    }
    entity->UpdateOctreeNode(false);
    entity->SetCollisionType(Collision::Character);
    const Vec4& k = entity->mat.k;
    // The yaw of the way the entity faces, its z axis, as a heading of 0 walks and faces along z.
    controller->angle = Math::ATan2(k.x, k.z);
    // An entity turned or scaled by NaN has no heading: the character takes an unturned one's,
    // or the NaN would stay in every step and pose it is given.
    if (!std::isfinite(controller->angle)) controller->angle = 0;
    controller->rotation = controller->previousrotation = Quat(Vec3(0, controller->angle, 0));
    const Vec3 feet = entity->GetPosition(true);
    controller->SetPosition(feet.x, feet.y, feet.z);
    return controller;
}

void CharacterController::Detach() {
    Stop();
    if (world) {
        for (ControllerWalk* walk = innermostwalk; walk; walk = walk->outer) {
            if (walk->list == &world->charactercontrollers && walk->next == worldposition)
                ++walk->next;
        }
        world->charactercontrollers.erase(worldposition);
        world = nullptr;
    }
    delete agent;
    agent = nullptr;
    entity = nullptr;
}

void CharacterController::SetPosition(float x, float y, float z) {
    matrix.t = Vec4(x, y, z, 1);
    previousmatrix.t = Vec4(x, y, z, 1);
    // A step from a position that was not a number left the velocity NaN, and each later step
    // adds it to the position: the character goes on from here at rest.
    if (!velocity.IsFinite()) velocity = Vec3();
    if (agent && entity) {
        const Vec3 at = entity->GetPosition(true);
        agent->SetPosition(at.x, at.y, at.z);
    }
}

void CharacterController::Sleep() {
    asleep = true;
    placedasleep = false;
    delete agent;
    agent = nullptr;
}

void CharacterController::Wake() {
    asleep = false;
    if (agent || !entity || !entity->world || !entity->world->navmesh) return;
    agent = new Agent(entity->world->navmesh, entity->GetPosition(true));
}

void CharacterController::AddForce(const Vec3& force) {
    // Without mass a force would give an infinite velocity.
    const float mass = entity ? entity->GetMass() : 0;
    if (mass <= 0) return;
    velocity += force / mass;
}

Vec3 CharacterController::GetVelocity() { return velocity; }

Vec3 CharacterController::GetLocalVelocity(bool local) {
    return local && entity ? Transform::Vector(velocity, nullptr, entity) : velocity;
}

void CharacterController::SetRotation(float pitch, float yaw, float roll, bool global) {
    angle = yaw;
    if (!entity) return;
    const bool locked = entity->matrixlocked;
    entity->matrixlocked = true;
    entity->SetRotation(pitch, yaw, roll, global);
    entity->matrixlocked = locked;
    if (!locked) entity->UpdateChildMatrices();
}

void CharacterController::ApplyPose(float) {
    if (!entity) return;
    Mat4 local;
    local.MakeTransform(entity->position, entity->quat, entity->scale);
    Mat4 global = local;
    if (entity->parent) Mat4::MultiplyAffine(entity->parent->mat, local, global);
    Body* body = entity->body;
    Agent* own = agent;
    entity->body = nullptr;
    agent = nullptr;
    entity->SetMatrix(global, true);
    entity->body = body;
    agent = own;
}

void CharacterController::SetInput(float newangle, float move, float strafe, float jump, bool crouch,
                                   float acceleration) {
    if (Refused({newangle, move, strafe, jump, acceleration})) return;
    const float offset = entity ? entity->GetCharacterControllerAngle() : 0;
    if (asleep && (std::fabs(move) > 0.01f || std::fabs(strafe) > 0.01f || std::fabs(jump) > 0.01f ||
                   std::fabs(newangle + offset - angle) > 0.05f)) {
        Wake();
    }
    // A negative step would move the velocity away from its target, faster each step.
    maxacceleration = std::max(acceleration, 0.0f);
    angle = newangle + offset;
    input = Vec3(strafe, jump, move);
    crouched = crouch;
}

bool CharacterController::GetCrouched() { return crouched; }

bool CharacterController::GetAirborne() { return airborne; }

void CharacterController::SetMatrix(const Mat4& value) {
    if (!entity) return;
    entity->SetMatrix(value, true);
    if (agent) agent->SetPosition(value.t.x, value.t.y, value.t.z);
}

bool CharacterController::GoToPoint(float x, float y, float z, float speed, float acceleration) {
    // Such an agent would stand still, or walk away, while the call said it was on its way.
    if (Refused({speed, acceleration})) return false;
    Wake();
    // A new goal ends following.
    LeaveFollowTarget();
    goalpoint = Vec3(x, y, z);
    haspath = false;
    if (agent) {
        agent->SetMovement(std::max(speed, 0.0f), std::max(acceleration, 0.0f),
                           agent->updateflags | Agent::ObstacleAvoidance);
        haspath = agent->GoToPoint(x, y, z);
    }
    if (!haspath) Sleep();
    return haspath;
}

bool CharacterController::Follow(Entity* target, float speed, float acceleration) {
    if (!target) {
        Stop();
        return false;
    }
    if (target == followtarget) return false;
    if (Refused({speed, acceleration})) return false;
    LeaveFollowTarget();
    const Vec3 p = target->GetPosition(true);
    maxacceleration = std::max(acceleration, 0.0f);
    followspeed = speed;
    if (!GoToPoint(p.x, p.y, p.z, speed, acceleration)) return false;
    followtarget = target;
    // The first re-plan is due at once, whatever the clock reads: a base left from an earlier
    // follow, or the 0 of a new controller, may lie more than 2^31 ms off, and then it never
    // would be.
    nextretargettime = ClockAfter(Time::GetCurrent(), -RetargetTime - 1);
    target->followers.push_back(this);
    followposition = std::prev(target->followers.end());
    return true;
}

void CharacterController::LeaveFollowTarget() {
    if (!followtarget) return;
    followtarget->followers.erase(followposition);
    followtarget = nullptr;
}

void CharacterController::Stop() {
    LeaveFollowTarget();
    haspath = false;
    if (agent) agent->Stop();
}

void CharacterController::SetRadius(float value) { radius = value; }

float CharacterController::GetRadius() { return radius; }

void CharacterController::SetHeight(float value) { height = value; }

float CharacterController::GetHeight() { return crouched ? crouchheight : height; }

void CharacterController::SetCrouchHeight(float value) { crouchheight = value; }

float CharacterController::GetCrouchHeight() { return crouchheight; }

void CharacterController::SetStepHeight(float value) { stepheight = value; }

float CharacterController::GetStepHeight() { return stepheight; }

void CharacterController::SetMaxSlope(float value) { maxslope = value; }

float CharacterController::GetMaxSlope() { return maxslope; }

// ---------------------------------------------------------------------------------------------
// The step

void CharacterController::UpdateAll(World* world) {
    // Nothing a step does can end a controller: scripts hear of character contacts only later.
    for (CharacterController* controller : world->charactercontrollers) {
        if (controller->entity) controller->Update();
    }
}

void CharacterController::DeliverContacts() {
    std::vector<CharacterContact> contacts;
    contacts.swap(pending);
    for (CharacterContact& contact : contacts) {
        contact.self->CallFunction("Collision", contact.other, contact.position, contact.push, 0);
        contact.other->Unpin();
        contact.self->Unpin();
    }
}

void CharacterController::InterpolateAll(World* world, float t) {
    std::list<CharacterController*>& controllers = world->charactercontrollers;
    ControllerWalk walk(controllers);
    // The walk moves on first: an entity let go of while it was placed takes its controller along.
    while (walk.next != controllers.end()) {
        CharacterController* controller = *walk.next++;
        Entity* entity = controller->entity;
        if (!entity || entity->GetPhysicsMode() != Entity::CharacterPhysics) continue;
        if (!controller->asleep) {
            entity->InterpolatePhysicsPose(t);
        } else if (!controller->placedasleep) {
            controller->placedasleep = true;
            entity->InterpolatePhysicsPose(1);
        }
    }
}

void CharacterController::Update() {
    UpdateFollow();
    Move();
}

void CharacterController::UpdateFollow() {
    if (!entity || (!haspath && !followtarget)) return;
    const Vec3 here = entity->GetPosition(true);
    if (agent && agent->GetPosition().DistanceToPoint(here) > AgentLeash) agent->SetPosition(here.x, here.y, here.z);
    const int now = Time::GetCurrent();
    if (!followtarget || Time::Between(nextretargettime, now) <= RetargetTime) return;
    // Whole milliseconds of jitter: as a float, a time of days has lost them.
    nextretargettime =
        ClockAfter(now, static_cast<int>(std::floor(Math::Rnd(-RetargetJitter, RetargetJitter))));
    const Vec3 target = followtarget->GetPosition(true);
    if (target.DistanceToPoint(goalpoint) > RetargetDistance && agent) {
        haspath = agent->GoToPoint(target.x, target.y, target.z);
        goalpoint = target;
    }
}

void CharacterController::Move() {
    const float c = Math::Cos(angle);
    const float s = Math::Sin(angle);
    if (asleep || !entity) return;
    previousmatrix = matrix;
    previousrotation = rotation;
    Vec3 position = GetPosition();
    float vx, vz;
    if (haspath && agent) {
        const Vec3 lead = agent->GetPosition() - position;
        vx = lead.x * AgentPull;
        vz = lead.z * AgentPull;
    } else {
        // Along the character's own axes: move along z, strafe along x.
        vx = c * input.x + s * input.z;
        vz = -s * input.x + c * input.z;
    }
    // Held, a jump keeps adding.
    if (input.y > 0) velocity.y += input.y;
    if (entity->GetMass() <= 0) {
        // Without mass the character stands; its agent stays with it.
        if (!haspath && !followtarget && agent) agent->GoToPoint(position.x, position.y, position.z);
        return;
    }
    velocity.x = Math::Inc(vx, velocity.x, maxacceleration);
    velocity.z = Math::Inc(vz, velocity.z, maxacceleration);
    if (haspath && velocity.Length() > StillSpeed) {
        angle = Math::IncAngle(Math::ATan2(velocity.x, velocity.z), angle, TurnRate);
    }
    // As for bodies, a gravity that is not a number counts as none (see Simulation::PreStep).
    const Vec3 fall = (world && world->gravity.IsFinite() ? world->gravity : Vec3()) / StepsPerSecond;
    velocity += fall;
    airborne = true;
    Vec3 old = position;
    const Vec3 lead = agent ? agent->GetPosition() : Vec3();
    // An agent without ground stays where it was placed, perhaps in the air: drawn to it, the
    // character would hang there rather than fall, and never come near enough ground for the
    // agent to be placed on it.
    if (haspath && agent && !agent->Stranded() && !std::isnan(lead.x) && !std::isnan(lead.y) &&
        !std::isnan(lead.z)) {
        position = position * 0.5f + (lead + fall) * 0.5f;
    } else {
        position += velocity / StepsPerSecond;
    }
    matrix.t = Vec4(position.x, position.y, position.z, 1);
    GatherNearby();
    // A snap to the ground is not vertical motion.
    if (velocity.y <= 0 && GroundProbe()) old.y = GetPosition().y;
    corrections[0] = corrections[1] = Vec3();
    Collide();
    position = GetPosition() + corrections[0] + corrections[1];
    matrix.t = Vec4(position.x, position.y, position.z, 1);
    velocity = (position - old) * (StepsPerSecond * Drag);
    if (!airborne) velocity.y = Math::Min(velocity.y, 0);
    // Still in the air is the top of a jump or a bump against a ceiling, not rest: asleep there
    // the character would hang until someone moved it.
    if (!haspath && !followtarget && !airborne && velocity.Length() < StillSpeed &&
        input.Length() == 0) {
        Sleep();
    }
    nearby.clear();
    if (agent && !haspath && !followtarget) agent->GoToPoint(position.x, position.y, position.z);
    rotation = Quat(Vec3(0, angle, 0));
}

void CharacterController::GatherNearby() {
    nearby.clear();
    const Vec3 p = GetPosition();
    const float r = radius + 1;
    const AABB box(p.x - r, p.y - 1, p.z - r, p.x + r, p.y + height + 1, p.z + r);
    const Vec3 here = entity->GetPosition(true);
    if (world) {
        for (CharacterController* other : world->charactercontrollers) {
            Entity* e = other->entity;
            if (!e || e == entity || e->GetPhysicsMode() != Entity::CharacterPhysics) continue;
            if (e->GetPosition(true).DistanceToPoint(here) < 2 * height) nearby.push_back(e);
        }
    }
    FindBodies(box, nearby);
}

bool CharacterController::AcceptsCast(Entity* other) {
    if (!other || other == entity || !entity->physicsdriver) return false;
    return entity->physicsdriver->GetCollisionResponse(entity->GetCollisionType(), other->GetCollisionType()) ==
           Collision::Collide;
}

bool CharacterController::GroundProbe() {
    Vec3 feet = GetPosition();
    CastHit hit;
    if (!ConvexProbe(feet + Vec3(0, ProbeReach * stepheight, 0), feet - Vec3(0, ProbeDepth, 0), hit)) return false;
    feet.y = hit.point.y;
    matrix.t.y = feet.y;
    airborne = false;
    velocity.y = Math::Max(velocity.y, 0);
    return true;
}

bool CharacterController::ConvexProbe(const Vec3& start, const Vec3& end, CastHit& hit) {
    hits.clear();
    CastCylinder(start, end, hits);
    return PickGroundHit(start, end, hits, hit);
}

bool CharacterController::RayProbe(const Vec3& start, const Vec3& end, CastHit& hit) {
    hits.clear();
    CastRays(start, end, hits);
    return PickGroundHit(start, end, hits, hit);
}

bool CharacterController::PickGroundHit(const Vec3& start, const Vec3& end, const std::vector<CastHit>& found,
                                        CastHit& best) {
    bool picked = false;
    for (const CastHit& hit : found) {
        if (!hit.entity || hit.point.y < end.y || hit.point.y > start.y || hit.normal.y <= 0) continue;
        if (SlopeOf(hit.normal) > maxslope) continue;
        if (picked && hit.point.y <= best.point.y) continue;
        best = hit;
        picked = true;
    }
    return picked;
}

void CharacterController::Collide() {
    const Vec3 centre = GetPosition() + Vec3(0, height / 2, 0);
    for (Entity* other : nearby) {
        if (other->GetPhysicsMode() == Entity::RigidBodyPhysics) {
            CollideWithBody(other, centre);
        } else if (other->GetPhysicsMode() == Entity::CharacterPhysics) {
            CollideWithCharacter(other);
        }
    }
}

void CharacterController::CollideWithBody(Entity* other, const Vec3& centre) {
    PhysicsDriver* driver = entity->physicsdriver;
    if (!driver || !IsSimulated(other)) return;
    const int response = driver->GetCollisionResponse(other->GetCollisionType(), entity->GetCollisionType());
    if (response == Collision::None) return;
    const int list = CollisionList(entity);
    if (response == Collision::Trigger && Overlaps(other)) {
        driver->AddCollision(entity->body, other->body, Vec3(), Vec3(), 0, list);
    }
    contacts.clear();
    FindContacts(other, contacts);
    const Vec3 feet = GetPosition();
    for (const Contact& contact : contacts) {
        if (contact.depth == 0) continue;
        const Vec3& point = contact.point;
        Vec3 normal = contact.normal.Normalize();
        // Facing the character.
        if ((centre - point).Dot(normal) < 0) normal = normal * -1.0f;
        if (response == Collision::Collide && other->GetMass() > 0) {
            const Vec3 push = normal * (-entity->GetMass() * PushFactor);
            if (!(push == Vec3())) other->AddPointForce(push, point, true);
        }
        const float slope = SlopeOf(normal);
        // Standing on ground is the ground probe's; so is climbing a step.
        if (point.y <= feet.y + FeetMargin) continue;
        if (point.y <= feet.y + stepheight + FeetMargin && slope > maxslope) continue;
        if (normal.y >= 0.001f) {
            if (slope < maxslope) {
                airborne = false;
                normal = Vec3(0, 1, 0);
            } else {
                // A steep surface pushes only sideways.
                normal.y = 0;
            }
        }
        if (normal == Vec3()) continue;
        normal = normal * contact.depth;
        if (response == Collision::Collide) {
            // Overlaps in one direction push once, by the deepest.
            corrections[0] = ComponentMin(corrections[0], normal);
            corrections[1] = ComponentMax(corrections[1], normal);
        }
        driver->AddCollision(entity->body, other->body, point, normal, contact.depth, list);
    }
}

void CharacterController::CollideWithCharacter(Entity* other) {
    CharacterController* them = other->charactercontroller;
    PhysicsDriver* driver = entity->physicsdriver;
    if (!them || !driver) return;
    const Vec3 mine = GetPosition();
    const Vec3 theirs = them->GetPosition();
    if (theirs.y > mine.y + GetHeight() || mine.y > theirs.y + them->GetHeight()) return;
    const Vec3 apart(mine.x - theirs.x, 0, mine.z - theirs.z);
    const float distance = apart.Length();
    const float overlap = radius + them->radius - distance;
    if (overlap <= 0) return;
    them->Wake();
    const int response = driver->GetCollisionResponse(entity->GetCollisionType(), other->GetCollisionType());
    if (response == Collision::None) return;
    // Pinned, not merely held: a parent dying before delivery must not take a pin for its own
    // reference to a child.
    entity->Pin();
    other->Pin();
    entity->Pin();
    other->Pin();
    if (response == Collision::Trigger) {
        pending.push_back({other, entity, Vec3(), Vec3()});
        pending.push_back({entity, other, Vec3(), Vec3()});
        return;
    }
    // Two characters on one spot part along x rather than not at all.
    const Vec3 direction = distance > 0 ? apart / distance : Vec3(1, 0, 0);
    const Vec3 push = direction * (overlap / 2);
    if (!haspath) {
        const Vec3 flat(push.x, 0, push.z);
        corrections[0] = ComponentMin(corrections[0], flat);
        corrections[1] = ComponentMax(corrections[1], flat);
    }
    other->AddForce(push * -StepsPerSecond, true);
    const Vec3 at = entity->GetPosition(true) + push;
    pending.push_back({other, entity, at, push});
    pending.push_back({entity, other, at, push});
}

}  // namespace engine
