// Entity character control, movement orders an entity in character physics mode hands to its
// controller, and navigation mode.

#include "scene/Entity.h"

#include "physics/CharacterController.h"

namespace engine {

namespace {

// A new order this close to the one being walked is the same order.
constexpr float SameGoal = 0.1f;

}  // namespace

// Returns false outside character physics mode or without a controller; otherwise it hands back
// the controller's own result.
bool Entity::GoToPoint(float x, float y, float z, float speed, float acceleration) {
    if (physicsmode != CharacterPhysics || !charactercontroller) return false;
    CharacterController* controller = charactercontroller;
    // A repeated order for the goal already being walked, such as a point 0.05 away, reports
    // success without restarting the path; with no path, every order goes through.
    if (controller->haspath && controller->goalpoint.DistanceToPoint(Vec3(x, y, z)) < SameGoal) return true;
    return controller->GoToPoint(x, y, z, speed, acceleration);
}

bool Entity::GoToPoint(const Vec3& point, float speed, float acceleration) {
    return GoToPoint(point.x, point.y, point.z, speed, acceleration);
}

bool Entity::Follow(Entity* target, float speed, float acceleration) {
    if (physicsmode != CharacterPhysics || !charactercontroller) return false;
    return charactercontroller->Follow(target, speed, acceleration);
}

void Entity::Stop() {
    if (physicsmode == CharacterPhysics && charactercontroller) charactercontroller->Stop();
}

void Entity::SetInput(float angle, float move, float strafe, float jump, bool crouch, float maxacceleration) {
    if (physicsmode != CharacterPhysics || !charactercontroller) return;
    charactercontroller->SetInput(angle, move, strafe, jump, crouch, maxacceleration);
}

// Outside character physics mode this reads false without asking any controller; GetCrouched works
// the same way.
bool Entity::GetAirborne() {
    return physicsmode == CharacterPhysics && charactercontroller && charactercontroller->GetAirborne();
}

bool Entity::GetCrouched() {
    return physicsmode == CharacterPhysics && charactercontroller && charactercontroller->GetCrouched();
}

void Entity::SetNavigationMode(bool mode, bool recursive) {
    // Navigation is marked dirty only on a real change, so setting the same mode again does
    // nothing here.
    if (mode != navigationmode) {
        navigationmode = mode;
        MarkNavigationDirty();
    }
    // Children are visited even when this entity was already in the mode, so a subtree with mixed
    // modes is brought into line.
    if (!recursive) return;
    for (Entity* child : kids) child->SetNavigationMode(mode, true);
}

bool Entity::GetNavigationMode() { return navigationmode; }

}  // namespace engine
