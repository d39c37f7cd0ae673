#pragma once

#include <initializer_list>
#include <string>

namespace engine {

class Vec3;

// Scalar helpers; every angle is in degrees. Float forms widen their arguments, compute in
// double and round the result to float once, unless a function says otherwise.
class Math {
public:
    static float Abs(float x);
    // -1 below zero, else 1 (zero gives 1).
    static float Sgn(float x);
    // On a tie or a NaN, Min returns b and Max returns a.
    static float Min(float a, float b);
    static float Max(float a, float b);
    static Vec3 Min(const Vec3& a, const Vec3& b);
    static Vec3 Max(const Vec3& a, const Vec3& b);
    // The upper bound is applied last, so lo > hi gives hi.
    static float Clamp(float v, float lo, float hi);
    static float Lerp(float a, float b, float t);
    static float Radians(float degrees);
    static float Degrees(float radians);
    static float Sin(float angle);
    static float Cos(float angle);
    static float Tan(float angle);
    // Double forms: the angle is only read, and the result is not rounded to float.
    static double Sin(double& angle);
    static double Cos(double& angle);
    static double Tan(double& angle);
    // No clamping: arguments outside [-1, 1] give NaN.
    static float ASin(float x);
    static float ACos(float x);
    static float ATan(float x);
    static float ATan2(float y, float x);
    static float Log2(float x);
    // False when any of the values is NaN or infinite.
    static bool AllFinite(std::initializer_list<float> values);
    // 2 to the whole part of n's logarithm taken in float, so n just below a power of two gives
    // that power; 0 for n <= 0, and never above 2^30, the largest power an int holds.
    static int Pow2(int n);
    // Halves go up, towards positive infinity.
    static float Round(float x);
    // Draws from the C library's generator, which Lua's math.random shares.
    static float Rnd(float min = 0.0f, float max = 1.0f);
    // Moves current towards target by at most step.
    static float Inc(float target, float current, float step);
    static float Curve(float target, float current, float divisions);
    // Signed shortest turn from a to b, in [-180, 180].
    static float DeltaAngle(float a, float b);
    static float IncAngle(float target, float current, float step);
    static float CurveAngle(float target, float current, float divisions);
    // b times the signed fractional part of a / b, moved up by b when negative.
    static double Mod(double a, double b);
    // "0x" and eight lower-case hexadecimal digits of the value's 32 bits.
    static std::string Hex(int value);
};

}  // namespace engine
