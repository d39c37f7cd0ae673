#pragma once

#include "math/Vec2.h"
#include "scene/Entity.h"

#include <list>

namespace engine {

// The base of the light classes. A light sits on its world's light list; point and spot lights
// (class ids 6 and 5) also sit on their octree node's light list, and link themselves to the
// models and brushes their box touches, each of which lists them back (see Entity::lights).
// Directional lights light everything and are never linked.
class Light : public Entity {
public:
    ~Light() override;
    std::string GetClassName() override;
    void UnlinkLights() override;
    // Links the light to every model and brush its global box touches.
    void UpdateLighting() override;
    void SetMatrix(const Mat4& m, bool global = true) override;
    void SetParent(Entity* parent, bool global = true) override;
    void Show() override;
    void UpdateMatrix() override;
    void DetachFromWorld() override;

    // Reach in world units; resizes the box of point and spot lights at once.
    virtual void SetRange(float range);
    virtual float GetRange();

    bool inlightlist = false;
    std::list<Light*>::iterator lightposition;
    // Where the light stands on its world's light list.
    bool inworldlights = false;
    std::list<Light*>::iterator worldlightposition;
    // Models and brushes this light is linked to; not owned.
    std::list<Entity*> litentities;
    float range = 5;
    // Degrees; used by spot lights.
    Vec2 coneangles = Vec2(0, 90);
    // Written by the SortLights of the entity being sorted.
    float sortdistance = 0;

protected:
    Light();

    // Point and spot lights link to entities; directional lights do not.
    bool Links() const;
    // The range box as the local box, then the rest of the flags as any entity.
    void UpdateRangeAABB(int flags);

private:
    void LeaveLightList();
};

}  // namespace engine
