#include "physics/bullet/BulletJoint.h"

#include "math/Math.h"
#include "math/Transform.h"
#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletMath.h"
#include "physics/bullet/BulletSimulation.h"

#include <btBulletDynamicsCommon.h>

namespace engine {

using bullet::ToBullet;
using bullet::ToVec3;

namespace {

// A frame at the point whose x axis is the direction.
btTransform FrameAlong(const Vec3& point, const Vec3& direction) {
    const btVector3 x(1, 0, 0);
    const btVector3 axis = ToBullet(direction).normalized();
    btQuaternion turn = axis.dot(x) < -0.9999f ? btQuaternion(btVector3(0, 1, 0), SIMD_PI) : shortestArcQuat(x, axis);
    return btTransform(turn, ToBullet(point));
}

}  // namespace

BulletJoint::BulletJoint() = default;

BulletJoint::~BulletJoint() { ReleaseLibraryJoint(); }

btRigidBody* BulletJoint::LibraryBody(Entity* entity) const {
    auto* body = static_cast<BulletBody*>(entity->body);
    if (!body || !body->librarybody || body->GetSimulation() != simulation) return nullptr;
    return body->librarybody;
}

bool BulletJoint::IsSimulated(Entity* entity) { return LibraryBody(entity) != nullptr; }

void BulletJoint::ReleaseLibraryJoint() {
    if (!constraint) return;
    // A step may be running: the simulation removes it before its next step, before any body
    // it joins can go.
    constraint->setUserConstraintPtr(nullptr);
    if (auto* owner = static_cast<BulletSimulation*>(simulation)) {
        owner->constraintdeletions.push_back(constraint);
    } else {
        delete constraint;
    }
    constraint = nullptr;
    conetwist = false;
}

void BulletJoint::Add(btTypedConstraint* made) {
    constraint = made;
    constraint->setUserConstraintType(Tag);
    constraint->setUserConstraintPtr(this);
    // Joined bodies pass through each other, or every joint would push itself apart.
    static_cast<BulletSimulation*>(simulation)->dynamicsworld->addConstraint(constraint, true);
}

void BulletJoint::ShiftFrame(const btRigidBody* body, const btTransform& shift) {
    if (!constraint) return;
    // Each frame is kept about its body's centre of mass.
    const bool first = &constraint->getRigidBodyA() == body;
    auto shifted = [&](auto* joint, const btTransform& a, const btTransform& b) {
        joint->setFrames(first ? shift * a : a, first ? b : shift * b);
    };
    switch (type) {
        case HingeType: {
            auto* hinge = static_cast<btHingeConstraint*>(constraint);
            shifted(hinge, hinge->getAFrame(), hinge->getBFrame());
            break;
        }
        case SliderType: {
            auto* slider = static_cast<btSliderConstraint*>(constraint);
            shifted(slider, slider->getFrameOffsetA(), slider->getFrameOffsetB());
            break;
        }
        case FixedType: {
            auto* fixed = static_cast<btFixedConstraint*>(constraint);
            shifted(fixed, fixed->getFrameOffsetA(), fixed->getFrameOffsetB());
            break;
        }
        case BallType:
            if (conetwist) {
                auto* cone = static_cast<btConeTwistConstraint*>(constraint);
                shifted(cone, cone->getAFrame(), cone->getBFrame());
            } else {
                auto* point = static_cast<btPoint2PointConstraint*>(constraint);
                if (first) {
                    point->setPivotA(shift * point->getPivotInA());
                } else {
                    point->setPivotB(shift * point->getPivotInB());
                }
            }
            break;
        default:
            break;
    }
}

void BulletJoint::BuildLibraryJoint() {
    btRigidBody* a = LibraryBody(parententity);
    btRigidBody* b = LibraryBody(childentity);
    const btTransform& posea = a->getCenterOfMassTransform();
    const btTransform& poseb = b->getCenterOfMassTransform();
    switch (type) {
        case HingeType: {
            if (!constraint) {
                // One frame about the pin, at the pivot, carried into both bodies: the angle is
                // 0 as they stand now, and the limits count from there however either is turned.
                const btVector3 axis = ToBullet(pin).normalized();
                btVector3 across, up;
                btPlaneSpace1(axis, across, up);
                const btTransform frame(btMatrix3x3(across.x(), up.x(), axis.x(), across.y(),
                                                    up.y(), axis.y(), across.z(), up.z(), axis.z()),
                                        ToBullet(pivot));
                Add(new btHingeConstraint(*a, *b, posea.inverse() * frame,
                                          poseb.inverse() * frame));
            }
            auto* hinge = static_cast<btHingeConstraint*>(constraint);
            // A low limit above the high one leaves the hinge free. The library's angle grows as
            // the child turns the other way about the pin from the engine's turns, so the limits
            // go in negated and swapped.
            if (limitsenabled) {
                hinge->setLimit(Math::Radians(-limits[1]), Math::Radians(-limits[0]));
            } else {
                hinge->setLimit(1, -1);
            }
            break;
        }
        case SliderType: {
            if (!constraint) {
                const btTransform frame = FrameAlong(pivot, pin);
                // Distances are the parent's along the axis from the child.
                Add(new btSliderConstraint(*b, *a, poseb.inverse() * frame, posea.inverse() * frame, true));
            }
            auto* slider = static_cast<btSliderConstraint*>(constraint);
            slider->setLowerLinLimit(limitsenabled ? limits[0] : 1);
            slider->setUpperLinLimit(limitsenabled ? limits[1] : -1);
            break;
        }
        case FixedType:
            if (!constraint) {
                // The relative pose as it stands now.
                const btTransform frame = poseb;
                Add(new btFixedConstraint(*a, *b, posea.inverse() * frame, poseb.inverse() * frame));
            }
            break;
        case BallType: {
            if (!constraint) {
                // The cone opens from the child toward the parent as they stand at the first build.
                const Vec3 toward = (parententity->GetPosition(true) - childentity->GetPosition(true)).Normalize();
                // Two entities on one spot give no direction: the cone keeps the axis it has, or
                // every frame made from it would be NaN.
                if (!(toward == Vec3())) pin = Transform::Normal(toward, nullptr, childentity);
            }
            if (limitsenabled && !conetwist) {
                // A point joint cannot take limits: it becomes a cone-twist joint once, about the
                // points the point joint holds on each body, which have moved with them.
                Vec3 pointa = pivot;
                Vec3 pointb = pivot;
                if (constraint) {
                    auto* point = static_cast<btPoint2PointConstraint*>(constraint);
                    pointa = ToVec3(posea * point->getPivotInA());
                    pointb = ToVec3(poseb * point->getPivotInB());
                    static_cast<BulletSimulation*>(simulation)->dynamicsworld->removeConstraint(constraint);
                    delete constraint;
                    constraint = nullptr;
                }
                const Vec3 axis = Transform::Normal(pin, childentity, nullptr);
                Add(new btConeTwistConstraint(*a, *b, posea.inverse() * FrameAlong(pointa, axis),
                                              poseb.inverse() * FrameAlong(pointb, axis)));
                conetwist = true;
            } else if (!constraint) {
                const btVector3 point = ToBullet(pivot);
                Add(new btPoint2PointConstraint(*a, *b, posea.invXform(point), poseb.invXform(point)));
            }
            if (conetwist) {
                const float cone = Math::Radians(limits[0]);
                static_cast<btConeTwistConstraint*>(constraint)->setLimit(cone, cone, Math::Radians(limits[1]));
            }
            break;
        }
        default:
            break;
    }
    a->activate(true);
    b->activate(true);
}

}  // namespace engine
