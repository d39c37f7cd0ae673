#pragma once

#include "math/Vec2.h"
#include "scene/Entity.h"

#include <list>
#include <vector>

namespace engine {

class ConvexHull;
class OcclusionQuery;

// A viewpoint that renders its world. The graphics back end's camera implements the pass;
// here is what the world, the octree and the entities call. A camera joins its world's camera
// list at the front, so the newest camera renders first.
class Camera : public Entity {
public:
    ~Camera() override;
    void DetachFromWorld() override;

    // One render of the camera's view (the back end's pass).
    virtual void Render() = 0;
    // True when the entity is not to be drawn by this camera.
    virtual bool IsCulled(Entity* entity) = 0;
    // Draws a box in the current pass.
    virtual void DrawBox(const AABB& box, bool global) = 0;

    // Takes a new query into the camera's list (at the front).
    void AdoptQuery(OcclusionQuery* query);
    // Takes a query that its owner deletes out of the list and the queue.
    void ForgetQuery(OcclusionQuery* query);

    bool debugentityboxesmode = false;
    Membership cameralist;
    // The view volume in world space; the octree walk culls node boxes with it.
    ConvexHull* frustum = nullptr;
    // Near and far distances.
    Vec2 range = Vec2(0.1f, 1000);
    // Queries queued by this render's walks, issued by the back end's occlusion pass.
    std::vector<OcclusionQuery*> queriestoissue;
    // Every query made for this camera, newest first.
    std::list<OcclusionQuery*> occlusionqueries;

protected:
    Camera();

private:
    void LeaveCameraList();
};

}  // namespace engine
