#include "scene/Camera.h"

#include "scene/EntityWalk.h"
#include "scene/World.h"

namespace engine {

Camera::Camera() {
    classid = CameraClass;
    if (world) {
        world->cameras.push_front(this);
        cameralist = {true, world->cameras.begin()};
    }
}

Camera::~Camera() { LeaveCameraList(); }

void Camera::DetachFromWorld() {
    LeaveCameraList();
    Entity::DetachFromWorld();
}

void Camera::LeaveCameraList() {
    if (!world || !cameralist.member) return;
    EntityWalk::Erase(world->cameras, cameralist.position);
    cameralist.member = false;
}

}  // namespace engine
