/*
 * Provides gtest assertion helpers and a seeded number source that the math tests share. Each Near
 * overload compares component by component against one absolute tolerance and, on failure, prints
 * both values through Show; the Mat4 form checks row by row and reports the first row that fails.
 * SameRotation accepts either sign of a quaternion, and Same demands bit-level agreement including
 * the sign of zero. Numbers feeds reproducible inputs to the property loops.
 */
#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace engine::test {

inline std::string Show(float x, float y, float z, float w) {
    char text[160];
    // %.9g prints enough significant digits to tell any two distinct floats apart, so a failure
    // message shows the stored values exactly.
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g, %.9g)", x, y, z, w);
    return text;
}

// Any NaN makes the comparison false, so a NaN component always fails Near.
inline bool Close(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

inline testing::AssertionResult Near(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    if (Close(a.x, b.x, tolerance) && Close(a.y, b.y, tolerance) && Close(a.z, b.z, tolerance)) {
        return testing::AssertionSuccess();
    }
    // Vec3 values print with 0 as the fourth component.
    return testing::AssertionFailure()
           << Show(a.x, a.y, a.z, 0) << " is not within " << tolerance << " of "
           << Show(b.x, b.y, b.z, 0);
}

inline testing::AssertionResult Near(const Vec4& a, const Vec4& b, float tolerance = 1e-5f) {
    if (Close(a.x, b.x, tolerance) && Close(a.y, b.y, tolerance) && Close(a.z, b.z, tolerance) &&
        Close(a.w, b.w, tolerance)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << Show(a.x, a.y, a.z, a.w) << " is not within "
                                       << tolerance << " of " << Show(b.x, b.y, b.z, b.w);
}

inline testing::AssertionResult Near(const Quat& a, const Quat& b, float tolerance = 1e-5f) {
    return Near(Vec4(a.x, a.y, a.z, a.w), Vec4(b.x, b.y, b.z, b.w), tolerance);
}

// Equal as rotations: q or -q.
inline testing::AssertionResult SameRotation(const Quat& a, const Quat& b,
                                             float tolerance = 1e-5f) {
    // q and -q describe the same rotation, so b is tried with all four signs flipped as well.
    if (Near(a, b, tolerance) || Near(a, Quat(-b.x, -b.y, -b.z, -b.w), tolerance)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << Show(a.x, a.y, a.z, a.w) << " is not the rotation "
                                       << Show(b.x, b.y, b.z, b.w);
}

inline testing::AssertionResult Near(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        // The failure message of the row carries its component values, and the row index is
        // prefixed to it.
        testing::AssertionResult row = Near(a[r], b[r], tolerance);
        if (!row) return testing::AssertionFailure() << "row " << r << ": " << row.message();
    }
    return testing::AssertionSuccess();
}

// Bit-for-bit equality, negative zeros told from positive ones.
inline testing::AssertionResult Same(const Vec3& a, const Vec3& b) {
    auto same = [](float u, float v) {
        // NaN never equals itself, so two NaNs are accepted in a separate test; their signs are
        // not compared.
        return (u == v && std::signbit(u) == std::signbit(v)) || (std::isnan(u) && std::isnan(v));
    };
    if (same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << Show(a.x, a.y, a.z, 0) << " is not exactly " << Show(b.x, b.y, b.z, 0);
}

// A few fixed-seed pseudo-random numbers for property tables.
class Numbers {
public:
    explicit Numbers(unsigned seed) : state(seed) {}
    float Next(float lo, float hi) {
        // This is a linear congruential step; unsigned arithmetic wraps instead of overflowing.
        state = state * 1664525u + 1013904223u;
        // With a 32-bit unsigned, state >> 8 keeps the top 24 bits, which convert to float
        // exactly; dividing by 2^24 maps them into [0, 1) before scaling by hi - lo.
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }

private:
    unsigned state;
};

}  // namespace engine::test
