#include "scene/Camera.h"

#include "graphics/OcclusionQuery.h"
#include "scene/EntityWalk.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <algorithm>

namespace engine {

Camera::Camera() {
    classid = CameraClass;
    if (world) {
        world->cameras.push_front(this);
        cameralist = {true, world->cameras.begin()};
    }
}

Camera::~Camera() {
    // The camera goes first: its queries leave their owners' maps and die with it.
    while (!occlusionqueries.empty()) {
        OcclusionQuery* query = occlusionqueries.front();
        occlusionqueries.pop_front();
        if (query->entity) query->entity->occlusionqueries.erase(this);
        if (query->node) query->node->occlusionqueries.erase(this);
        query->camera = nullptr;
        query->Release();
    }
    queriestoissue.clear();
    LeaveCameraList();
}

void Camera::DetachFromWorld() {
    LeaveCameraList();
    Entity::DetachFromWorld();
}

void Camera::LeaveCameraList() {
    if (!world || !cameralist.member) return;
    EntityWalk::Erase(world->cameras, cameralist.position);
    cameralist.member = false;
}

void Camera::AdoptQuery(OcclusionQuery* query) {
    query->camera = this;
    occlusionqueries.push_front(query);
    query->listposition = occlusionqueries.begin();
}

void Camera::ForgetQuery(OcclusionQuery* query) {
    occlusionqueries.erase(query->listposition);
    queriestoissue.erase(std::remove(queriestoissue.begin(), queriestoissue.end(), query),
                         queriestoissue.end());
    query->camera = nullptr;
}

}  // namespace engine
