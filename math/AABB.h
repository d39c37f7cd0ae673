#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <string>

namespace engine {

class Plane;

// Integer triple: octree cell coordinates, integer triples read from shape files.
struct iVec3 {
    iVec3() = default;
    iVec3(int x, int y, int z) : x(x), y(y), z(z) {}
    int x = 0;
    int y = 0;
    int z = 0;
};

// Axis-aligned bounding box. center, size and radius are derived by Update; whoever writes min
// or max directly calls Update afterwards. Corners are never reordered, except by the
// six-number constructor.
class AABB : public Object {
public:
    AABB();
    // Stores the corners as given.
    AABB(const Vec3& min, const Vec3& max);
    // Orders each axis.
    AABB(float x0, float y0, float z0, float x1, float y1, float z1);
    AABB(const AABB& other) = default;
    AABB& operator=(const AABB& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    // "%f, %f, %f; %f, %f, %f" of min and max.
    std::string ToString() override;
    // min, then max; the derived fields are not written.
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual void Update() {
        size = max - min;
        center = min + size * 0.5f;
        radius = size.Length() / 2;
    }
    // The box grown by radius on every side, bounds included: not a sphere test.
    virtual bool IntersectsPoint(const Vec3& p, float radius = 0) const;
    // Touching boxes intersect; a negative margin demands overlap.
    virtual bool IntersectsAABB(const AABB& other, float margin = 0) const;
    virtual void Merge(const AABB& other);
    // True when any of the six bounds equals the same bound of other.
    virtual bool SharesBound(const AABB& other) const;
    virtual bool ContainsAABB(const AABB& other) const;
    // 1 in front, -1 behind, 0 across the plane or within it.
    virtual int IntersectsPlane(Plane plane) const;
    // Whether the closed segment meets the box grown by radius.
    virtual bool IntersectsLine(const Vec3& p0, const Vec3& p1, float radius = 0) const;
    // Distance from a sphere at p to the box, 0 when p lies in the box grown by radius.
    virtual float DistanceToPoint(const Vec3& p, float radius = 0) const;

    Vec3 min;
    Vec3 max;
    Vec3 center;
    Vec3 size;
    float radius = 0.0f;
};

}  // namespace engine
