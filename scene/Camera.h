#pragma once

#include "scene/Entity.h"

namespace engine {

// A viewpoint that renders its world. The graphics back end's camera implements the pass;
// here is what the world and the entities call. A camera joins its world's camera list at the
// front, so the newest camera renders first.
class Camera : public Entity {
public:
    ~Camera() override;
    void DetachFromWorld() override;

    // One render of the camera's view (the back end's pass).
    virtual void Render() = 0;
    // True when the entity lies outside the camera's view.
    virtual bool IsCulled(Entity* entity) = 0;
    // Draws a box in the current pass.
    virtual void DrawBox(const AABB& box, bool global) = 0;

    bool debugentityboxesmode = false;
    Membership cameralist;

protected:
    Camera();

private:
    void LeaveCameraList();
};

}  // namespace engine
