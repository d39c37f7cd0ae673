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

Camera::~Camera() {
    if (world && cameralist.member) {
        EntityWalk::Erase(world->cameras, cameralist.position);
        cameralist.member = false;
    }
}

void Camera::DetachFromWorld() {
    if (world && cameralist.member) {
        EntityWalk::Erase(world->cameras, cameralist.position);
        cameralist.member = false;
    }
    Entity::DetachFromWorld();
}

}  // namespace engine
