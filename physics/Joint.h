#pragma once

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "scene/Entity.h"

#include <list>
#include <string>

namespace engine {

class Simulation;

// Connects the bodies of two entities, a parent and a child: a hinge, a ball and socket, a
// slider or a fixed joint. The joint is an entity of its world so that scripts can reach it,
// but it is neither drawn nor moved. Its description is built into a library joint by the
// simulation before a step, when it is new and whenever its limits change. Positions and axes
// are in world space, angles in degrees.
class Joint : public Entity {
public:
    static constexpr int HingeType = 1;
    static constexpr int BallType = 2;
    static constexpr int SliderType = 3;
    static constexpr int FixedType = 4;

    // Each returns the new joint, or NULL without a physics driver, and with an error line for
    // a pivot that is not finite, an axis that is no finite direction, or anything but two
    // entities with bodies in the current world.
    static Joint* Hinge(float x, float y, float z, float pinx, float piny, float pinz, Entity* parent, Entity* child);
    // Limits in degrees about the pin.
    static Joint* Hinge(float x, float y, float z, float pinx, float piny, float pinz, Entity* parent, Entity* child,
                        float low, float high);
    static Joint* Ball(float x, float y, float z, Entity* parent, Entity* child);
    static Joint* Ball(float x, float y, float z, Entity* parent, Entity* child, float coneangle);
    static Joint* Ball(float x, float y, float z, Entity* parent, Entity* child, float coneangle, float twistangle);
    static Joint* Slider(float x, float y, float z, float axisx, float axisy, float axisz, Entity* parent,
                         Entity* child);
    // Limits are distances along the axis.
    static Joint* Slider(float x, float y, float z, float axisx, float axisy, float axisz, Entity* parent,
                         Entity* child, float low, float high);
    static Joint* Fixed(float x, float y, float z, Entity* parent, Entity* child);

    ~Joint() override;

    std::string GetClassName() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
    void DetachFromWorld() override;

    // Slider: the least and the most distance; ball: the cone and the twist angle; hinge: the
    // low and the high angle. Applied at the next step.
    virtual void SetLimits(float a, float b);
    virtual Vec2 GetLimits();

    // Puts the joint on its simulation's queue once.
    void Queue();
    // Called by the simulation for a queued joint, while no step runs.
    void Build();
    // An entity that ends lets go of its joints first.
    void Forget(Entity* entity);

    Entity* parententity = nullptr;
    Entity* childentity = nullptr;
    // Hinge and slider: the axis, normalised. Ball: the cone axis in the child's space.
    Vec3 pin = Vec3(0, 0, 1);
    int type = 0;
    bool limitsenabled = false;
    float limits[2] = {0, 0};
    Vec3 pivot;
    std::list<Joint*>::iterator worldposition;
    std::list<Joint*>::iterator parentposition;
    std::list<Joint*>::iterator childposition;
    Simulation* simulation = nullptr;
    std::list<Joint*>::iterator queueposition;
    bool queued = false;

protected:
    Joint();

    // The back end's part of a build: makes the library joint on the first build and updates
    // its limits on later ones. Both entities have library bodies.
    virtual void BuildLibraryJoint() = 0;
    // True when the entity's body is in the library world.
    virtual bool IsSimulated(Entity* entity) = 0;
    // Lets go of the library joint; the simulation removes it before the next step.
    virtual void ReleaseLibraryJoint() = 0;

private:
    static Joint* Create(int type, const Vec3& pivot, Entity* parent, Entity* child);
    // The position is not copied: once its entity has let the joint go it names nothing.
    void LeaveEntity(Entity*& entity, std::list<Joint*>::iterator& position);
};

}  // namespace engine
