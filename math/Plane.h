#pragma once

#include "core/Object.h"

namespace engine {

class Triangle;
class Vec3;

// The plane a·x + b·y + c·z + d = 0. (a, b, c) is the normal and points to the front, where the
// signed distance is positive. The normal is not kept at unit length.
class Plane : public Object {
public:
    Plane();
    Plane(float a, float b, float c, float d);
    // The normal is taken as it is, not normalised.
    Plane(const Vec3& point, const Vec3& normal);
    // Unit normal (v2 - v1) × (v0 - v1): counter-clockwise vertices face the viewer. A
    // degenerate triangle gives the normal (0, 0, 0) and d = 0.
    explicit Plane(const Triangle& t);
    Plane(const Plane& other) = default;
    Plane& operator=(const Plane& other) = default;

    std::string GetClassName() override;

    Vec3 GetNormal() const;
    // Signed: a true distance only for a unit normal.
    float DistanceToPoint(const Vec3& p) const;
    float DistanceToPoint(float x, float y, float z) const;
    // Negates all four numbers in place.
    void Invert();
    Plane Inverse() const;
    // Divides the normal by its length in place and leaves d, so a plane with a non-unit
    // normal moves.
    void Normalize();
    // The point where the segment passes from the front to the back; out is written only on
    // success.
    bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out) const;
    // The point common to three planes; parallel planes give infinite or NaN components.
    Vec3 IntersectsPlanes(const Plane& p2, const Plane& p3) const;

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

}  // namespace engine
