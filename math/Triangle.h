#pragma once

#include "core/Object.h"
#include "math/AABB.h"
#include "math/Plane.h"
#include "math/Vec3.h"

namespace engine {

// Three vertices with the plane and box derived from them. Counter-clockwise vertices seen
// from the front face the viewer. Whoever moves a vertex calls Update before IntersectsLine.
class Triangle : public Object {
public:
    Triangle();
    // Plane and box stay at their defaults until Update.
    Triangle(const Vec3& v0, const Vec3& v1, const Vec3& v2);
    Triangle(const Triangle& other) = default;
    Triangle& operator=(const Triangle& other) = default;

    virtual void Update();
    // Whether the segment from p0 to p1 (radius 0), or a sphere of that radius moving from p0
    // to p1, meets the front of the triangle; on a hit out holds the segment's crossing or the
    // sphere centre at first contact. out may be written on a miss too. The moving-sphere test
    // moves the stored plane for the length of the call.
    virtual bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, float radius);
    // 1 gives v1, 2 v2 and every other index v0.
    virtual Vec3& GetVertex(int index);
    // From the current vertices, not the stored plane.
    virtual Vec3 GetNormal() const;

    Vec3 vertices[3];
    Plane plane;
    AABB box;
    int tag = 0;

private:
    bool IntersectsSegment(const Vec3& p0, const Vec3& p1, Vec3& out) const;
    bool IntersectsSphere(const Vec3& p0, const Vec3& p1, Vec3& out, float radius);
};

}  // namespace engine
