#pragma once

#include "physics/Joint.h"

class btRigidBody;
class btTransform;
class btTypedConstraint;

namespace engine {

// A joint over the library's constraints: a hinge, a point-to-point joint that becomes a
// cone-twist joint once it has limits, a slider and a fixed joint.
class BulletJoint : public Joint {
public:
    BulletJoint();
    ~BulletJoint() override;

    // Tells library constraints of engine joints from any others.
    static constexpr int Tag = 0x4a4e5401;

    // The body's frame moved by shift (old frame to new): the joint keeps holding the same
    // points of it. Called as a joined body's collision is rebuilt about another centre.
    void ShiftFrame(const btRigidBody* body, const btTransform& shift);

    // Owned; in the library world of the simulation while set.
    btTypedConstraint* constraint = nullptr;
    bool conetwist = false;

protected:
    void BuildLibraryJoint() override;
    bool IsSimulated(Entity* entity) override;
    void ReleaseLibraryJoint() override;

private:
    btRigidBody* LibraryBody(Entity* entity) const;
    void Add(btTypedConstraint* made);
};

}  // namespace engine
