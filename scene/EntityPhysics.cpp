// Entity physics settings: what an entity keeps of its own and forwards to its body.

#include "scene/Entity.h"

#include "core/Debug.h"
#include "core/ObjectHold.h"
#include "core/ScopedValue.h"
#include "core/System.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/Body.h"
#include "physics/CharacterController.h"
#include "physics/Collision.h"
#include "physics/Shape.h"
#include "scripting/Component.h"

#include <cmath>
#include <string>

namespace engine {

namespace {

// A NaN or infinity given to a body spreads through its contacts to every body touching it:
// such a value is refused with a line naming what it was, and nothing changes.
bool Refused(bool finite, const char* what) {
    if (!finite) System::Print(std::string("Error: ") + what + " is not a finite number.");
    return !finite;
}

// Sets a character's controller aside while the physics places the entity, and hands it back
// however the placing ends. A physics mode set meanwhile has let go of it, or given the entity
// another: it goes then, or it would walk on in the world with no entity to end it.
class ControllerAside {
public:
    explicit ControllerAside(Entity* entity)
        : entity(entity), controller(entity->charactercontroller) {
        entity->charactercontroller = nullptr;
    }
    ~ControllerAside() {
        if (!entity->charactercontroller && entity->GetPhysicsMode() == Entity::CharacterPhysics) {
            entity->charactercontroller = controller;
            return;
        }
        controller->Detach();
        controller->Release();
    }
    ControllerAside(const ControllerAside&) = delete;
    ControllerAside& operator=(const ControllerAside&) = delete;

private:
    Entity* entity;
    CharacterController* controller;
};

}  // namespace

void Entity::SetMass(float value) {
    if (Refused(std::isfinite(value), "Mass")) return;
    mass = value;
    if (body) body->SetMass(value);
}

void Entity::SetCollisionType(int type) {
    // The type indexes the response table on the stepping thread.
    if (!Collision::IsValidType(type)) {
        System::Print("Error: Invalid collision type.");
        return;
    }
    collisiontype = type;
    if (body) body->SetCollisionType(type);
}

int Entity::GetCollisionType() { return collisiontype; }

void Entity::SetPhysicsMode(int mode) {
    if (mode == physicsmode) return;
    physicsmode = mode;
    switch (mode) {
        case 0:
            ReleaseCharacterController();
            break;
        case RigidBodyPhysics:
            if (body) {
                body->SetMass(mass);
                // A character's body has left the library; the mass alone would not bring it back.
                body->Build();
            }
            ReleaseCharacterController();
            break;
        case CharacterPhysics:
            if (body) body->SetMass(0);
            // One left from before a refused mode would stay on the world's list without an owner.
            ReleaseCharacterController();
            charactercontroller = CharacterController::Create(this, 0.4f, 1.8f, 0.5f, 45, 1.2f);
            break;
        default:
            ReleaseCharacterController();
            Debug::Error("Invalid physics mode.");
    }
}

int Entity::GetPhysicsMode() { return physicsmode; }

void Entity::SetShape(Shape* value) {
    HoldAsOwner(value);
    ReleaseAsOwner(shape);
    shape = value;
    if (body) body->SetShape(value, Mat4());
    ShapeChanged();
}

void Entity::SetShape(Shape* value, const Mat4& matrix) {
    if (body) body->SetShape(value, matrix);
    ShapeChanged();
}

void Entity::ShapeChanged() {
    if (!body) return;
    // The global box holds the body's shape: the octree, and with it the navigation mesh's
    // gathering, find the entity by it. In navigation mode the tiles are rebuilt as well.
    UpdateAABB(GlobalAABB);
    MarkBoundsDirty();
}

Shape* Entity::GetShape() { return shape; }

void Entity::BuildShape(bool, bool) {}

void Entity::SetFriction(float staticfriction, float kineticfriction) {
    if (Refused(Math::AllFinite({staticfriction, kineticfriction}), "Friction")) return;
    if (body) body->SetFriction(staticfriction, kineticfriction);
}

void Entity::SetGravityMode(bool mode) {
    if (body) body->SetGravityMode(mode);
}

bool Entity::GetGravityMode() { return body && body->GetGravityMode(); }

void Entity::SetSweptCollisionMode(bool mode) {
    if (body) body->SetSweptCollisionMode(mode);
}

bool Entity::GetSweptCollisionMode() { return body && body->GetSweptCollisionMode(); }

void Entity::AddForce(float x, float y, float z, bool global) { AddForce(Vec3(x, y, z), global); }

void Entity::AddForce(const Vec3& localforce, bool global) {
    // Tested in world space: a sound local value goes through the entity's matrix, which may not
    // be sound.
    const Vec3 force = global ? localforce : Transform::Vector(localforce, this, nullptr);
    if (Refused(force.IsFinite(), "Force")) return;
    if (physicsmode != RigidBodyPhysics) {
        if (charactercontroller) charactercontroller->AddForce(force);
        return;
    }
    if (!body) return;
    body->AddForce(force);
}

void Entity::AddTorque(float x, float y, float z, bool global) { AddTorque(Vec3(x, y, z), global); }

void Entity::AddTorque(const Vec3& localtorque, bool global) {
    const Vec3 torque = global ? localtorque : Transform::Vector(localtorque, this, nullptr);
    if (Refused(torque.IsFinite(), "Torque")) return;
    if (!body) return;
    body->AddTorque(torque);
}

void Entity::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global) {
    AddPointForce(Vec3(fx, fy, fz), Vec3(px, py, pz), global);
}

void Entity::AddPointForce(const Vec3& localforce, const Vec3& localpoint, bool global) {
    const Vec3 force = global ? localforce : Transform::Vector(localforce, this, nullptr);
    const Vec3 point = global ? localpoint : Transform::Point(localpoint, this, nullptr);
    if (Refused(force.IsFinite() && point.IsFinite(), "Point force")) return;
    if (!body) return;
    const Vec3 r = point - body->matrix.GetTranslation();
    const Vec3 turn = r.Cross(force);
    const Vec3 torque(Math::Degrees(turn.x), Math::Degrees(turn.y), Math::Degrees(turn.z));
    // A far point can turn a sound force into more torque than a float holds: all or nothing.
    if (Refused(torque.IsFinite(), "Point force")) return;
    AddForce(force, true);
    AddTorque(torque, true);
}

Vec3 Entity::GetOmega(bool global) {
    if (!body) return Vec3(0, 0, 0);
    const Vec3 omega = body->GetOmega();
    return global ? omega : Transform::Rotation(omega, nullptr, this);
}

Vec3 Entity::GetPointVelocity(float x, float y, float z) { return GetPointVelocity(Vec3(x, y, z)); }

Vec3 Entity::GetPointVelocity(const Vec3& point) {
    if (!body) return Vec3(0, 0, 0);
    const Vec3 omega = GetOmega(true);
    const Vec3 r = point - body->matrix.GetTranslation();
    return GetVelocity(true) - r.Cross(omega);
}

void Entity::PhysicsSetPosition(float x, float y, float z, float blend) {
    if (Refused(Math::AllFinite({x, y, z, blend}), "Position or strength")) return;
    if (!body) return;
    Vec3 d = (Vec3(x, y, z) - body->matrix.GetTranslation()) * 60.0f;
    d = d - GetVelocity(true);
    const Vec3 force = d * (GetMass() * 60.0f * blend);
    // A far target, a large mass or a large strength can ask for more than a float holds.
    if (Refused(force.IsFinite(), "Force")) return;
    // Forces added earlier in this step are dropped.
    body->force = Vec3(0, 0, 0);
    body->AddForce(force);
}

void Entity::PhysicsSetRotation(float pitch, float yaw, float roll, float blend) {
    if (Refused(Math::AllFinite({pitch, yaw, roll, blend}), "Rotation or strength")) return;
    if (!body) return;
    const Quat target(Vec3(pitch, yaw, roll));
    const Vec3 omega = target.GetAngularVelocity(body->rotation, blend);
    const Vec3 torque = omega * (GetMass() * 60.0f);
    // The strength divides the turn, so a strength of 0 (or near it) makes no finite torque.
    if (Refused(torque.IsFinite(), "Torque")) return;
    body->AddTorque(torque);
    body->SetOmega(0, 0, 0);
}

Vec3 Entity::ScaleInWorld() const {
    // The scale is kept relative to the parent: a global matrix made with it alone would
    // shrink or grow a child by its parent's scale on every step.
    // The row lengths carry no sign: a mirroring parent's mirror comes with the body's scale.
    return parent ? BodyScale() * parent->mat.GetScale() : scale;
}

Vec3 Entity::BodyScale() const {
    // A mirroring parent mirrors its children in the world once more. Left out, the library
    // would take that mirror for a turn, and a pose built without it would flip the entity's
    // mirror at every step.
    if (!parent || !(parent->mat.GetDeterminant() < 0)) return scale;
    return Vec3(-scale.x, scale.y, scale.z);
}

void Entity::InterpolatePhysicsPose(float t) {
    // The matrix hooks of the children carried along may let go of the entity: it goes once its
    // body or controller is handed back.
    ScriptPin pin(this);
    if (physicsmode != RigidBodyPhysics) {
        InterpolateCharacterPose(t);
        return;
    }
    if (!body) return;
    const Vec4& from = body->previousmatrix.t;
    const Vec4& to = body->matrix.t;
    const float u = 1.0f - t;
    const Vec3 place(from.x * u + to.x * t, from.y * u + to.y * t, from.z * u + to.z * t);
    quat = body->previousrotation.Slerp(body->rotation, t);
    // The library's turn of a scale negative on two axes holds those signs already.
    Vec3 size = ScaleInWorld();
    if (ScaleTurnsBody()) size = Vec3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    // Built where SetMatrix would copy it to; SetMatrix reads its matrix before anything else.
    mat.MakeTransform(place, quat, size);
    {
        // Placing the entity must not feed the pose back into the body. It is handed back however
        // the placing ends: an engine error from a hook would leave the body with no entity to
        // free it.
        ScopedValue<Body*> aside(body, nullptr);
        SetMatrix(mat, true);
    }
    // A hook that made the entity a character meanwhile found no body to keep still.
    if (physicsmode == CharacterPhysics) body->SetMass(0);
}

void Entity::SetCharacterControllerAngle(float angle) {
    // Added to every heading and turned into every pose: one that is not a number would make
    // the character's rotation NaN and send it off in no direction at all.
    if (Refused(std::isfinite(angle), "Character controller angle")) return;
    charactercontrollerangle = angle;
}

float Entity::GetCharacterControllerAngle() { return charactercontrollerangle; }

void Entity::InterpolateCharacterPose(float t) {
    CharacterController* controller = charactercontroller;
    if (!controller) return;
    const Vec3 from = controller->previousmatrix.GetTranslation();
    const Vec3 to = controller->matrix.GetTranslation();
    const Vec3 place = from * (1.0f - t) + to * t;
    quat = Quat(Vec3(controller->previousrotation.Slerp(controller->rotation, t)));
    Mat4 m;
    m.MakeTransform(place, quat, ScaleInWorld());
    // Placing the entity must not move the controller back, nor its agent.
    ControllerAside aside(this);
    SetMatrix(m, true);
    if (charactercontrollerangle != 0) Turn(0, charactercontrollerangle, 0, false);
}

bool Entity::GetBodyMoved() { return body && body->GetMoved(); }

bool Entity::CallFunction(const std::string& name, Entity* other, const Vec3& position, const Vec3& normal,
                          float speed) {
    if (components.empty()) return false;
    bool answered = false;
    for (auto& [key, component] : components) {
        if (component->CallFunction(name, other, position, normal, speed)) answered = true;
    }
    return answered;
}

void Entity::OnCollision(Entity*, const Vec3&, const Vec3&, float) {}

Vec3 Entity::CalcAverageOmega(const Quat& from, const Quat& to, double time) {
    if (from.Dot(to) < 0) return CalcAverageOmega(from, Quat(-to.x, -to.y, -to.z, -to.w), time);
    const Quat delta = from.Inverse() * to;
    const Vec3 a(delta.x, delta.y, delta.z);
    const float length2 = a.Dot(a);
    if (length2 < 0.00001f * 0.00001f) return Vec3(0, 0, 0);
    const float length = std::sqrt(length2);
    return a * static_cast<float>(2.0 * Math::ATan2(length, delta.w) / time) / length;
}

}  // namespace engine
