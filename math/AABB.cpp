/*
 * The box is stored as min and max, and center, size and radius are derived from them by Update,
 * which the constructors, Read and Merge call. The tests work per axis with closed bounds, and a
 * radius or margin grows the box on every side.
 */
#include "math/AABB.h"

#include "core/String.h"
#include "math/Components.h"
#include "math/Math.h"
#include "math/Plane.h"

#include <cmath>

namespace engine {

AABB::AABB() = default;

AABB::AABB(const Vec3& min, const Vec3& max) : min(min), max(max) { Update(); }

// For example (5,0,0, 1,2,3) gives min (1,0,0) and max (5,2,3).
AABB::AABB(float x0, float y0, float z0, float x1, float y1, float z1)
    : min(Math::Min(x0, x1), Math::Min(y0, y1), Math::Min(z0, z1)),
      max(Math::Max(x0, x1), Math::Max(y0, y1), Math::Max(z0, z1)) {
    Update();
}

std::string AABB::GetClassName() { return "AABB"; }

std::string AABB::Debug() {
    return "{min=" + min.Debug() + ",max=" + max.Debug() + ",center=" + center.Debug() +
           ",size=" + size.Debug() + ",radius=" + String::FromNumber(static_cast<double>(radius)) +
           "}";
}

std::string AABB::ToString() {
    const double corners[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    return Components::Format(corners, 3, ", ") + "; " + Components::Format(corners + 3, 3, ", ");
}

void AABB::Write(Stream* stream) {
    min.Write(stream);
    max.Write(stream);
}

void AABB::Read(Stream* stream) {
    min.Read(stream);
    max.Read(stream);
    // Only the corners are stored, so the derived fields are worked out again here.
    Update();
}

bool AABB::IntersectsPoint(const Vec3& p, float radius) const {
    for (int a = 0; a < 3; ++a) {
        // The negated form makes a NaN coordinate fail the test.
        if (!(min[a] - radius <= p[a] && p[a] <= max[a] + radius)) return false;
    }
    return true;
}

bool AABB::IntersectsAABB(const AABB& other, float margin) const {
    for (int a = 0; a < 3; ++a) {
        if (!(other.min[a] <= max[a] + margin && other.max[a] >= min[a] - margin)) return false;
    }
    return true;
}

void AABB::Merge(const AABB& other) {
    min = Math::Min(min, other.min);
    max = Math::Max(max, other.max);
    Update();
}

// One equal bound on any axis is enough: two boxes sharing only min.x return true.
bool AABB::SharesBound(const AABB& other) const {
    for (int a = 0; a < 3; ++a) {
        if (min[a] == other.min[a]) return true;
    }
    for (int a = 0; a < 3; ++a) {
        if (max[a] == other.max[a]) return true;
    }
    return false;
}

bool AABB::ContainsAABB(const AABB& other) const {
    for (int a = 0; a < 3; ++a) {
        if (!(min[a] <= other.min[a] && max[a] >= other.max[a])) return false;
    }
    return true;
}

int AABB::IntersectsPlane(Plane plane) const {
    const Vec3 corners[8] = {
        Vec3(min.x, min.y, min.z), Vec3(max.x, min.y, min.z), Vec3(min.x, max.y, min.z),
        Vec3(min.x, min.y, max.z), Vec3(max.x, max.y, max.z), Vec3(min.x, max.y, max.z),
        Vec3(max.x, min.y, max.z), Vec3(max.x, max.y, min.z)};
    bool front = false, back = false;
    for (const Vec3& corner : corners) {
        float distance = plane.DistanceToPoint(corner);
        if (distance > 0) front = true;
        if (distance < 0) back = true;
        // Stops as soon as corners lie on both sides.
        if (front && back) return 0;
    }
    if (front) return 1;
    if (back) return -1;
    // Reached when every distance is 0, or NaN, which sets neither flag.
    return 0;
}

bool AABB::IntersectsLine(const Vec3& p0, const Vec3& p1, float radius) const {
    Vec3 lo = min - Vec3(radius), hi = max + Vec3(radius);
    // Both ends beyond the same face: the segment misses whatever the line does.
    for (int a = 0; a < 3; ++a) {
        if (p0[a] > hi[a] && p1[a] > hi[a]) return false;
    }
    for (int a = 0; a < 3; ++a) {
        if (p0[a] < lo[a] && p1[a] < lo[a]) return false;
    }
    // Slab test on the line. A zero difference gives an infinite inv, and a NaN from 0 × inf
    // never rejects.
    float t0[3], t1[3];
    for (int a = 0; a < 3; ++a) {
        // The sign of inv decides which grown face gives the entry value and which the exit value.
        float inv = 1.0f / (p0[a] - p1[a]);
        if (inv >= 0) {
            t0[a] = (lo[a] - p0[a]) * inv;
            t1[a] = (hi[a] - p0[a]) * inv;
        } else {
            t0[a] = (hi[a] - p0[a]) * inv;
            t1[a] = (lo[a] - p0[a]) * inv;
        }
    }
    // The x interval is narrowed by y, then z only needs to overlap the result.
    float tmin = t0[0], tmax = t1[0];
    if (t1[1] < tmin || tmax < t0[1]) return false;
    if (tmin < t0[1]) tmin = t0[1];
    if (tmax > t1[1]) tmax = t1[1];
    return !(t1[2] < tmin || tmax < t0[2]);
}

float AABB::DistanceToPoint(const Vec3& p, float radius) const {
    // Any point inside the grown box returns 0 before the square root.
    if (IntersectsPoint(p, radius)) return 0;
    double gap[3];
    for (int a = 0; a < 3; ++a) {
        // An axis on which p lies within the bounds adds no gap. For p=(3,0.5,0) and a unit box at
        // the origin the gap is (2,0,0), which gives 2 − radius.
        gap[a] = p[a] < min[a] ? min[a] - p[a] : (p[a] > max[a] ? p[a] - max[a] : 0.0f);
    }
    double distance = std::sqrt(gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2]) - radius;
    return Math::Max(0.0f, static_cast<float>(distance));
}

}  // namespace engine
