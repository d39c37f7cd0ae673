#include "math/Math.h"

#include "math/Vec3.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

// Fixed conversion factors, deliberately not the exact values of pi / 180 and 180 / pi.
constexpr double DegreesToRadians = 0.0174532925;
constexpr double RadiansToDegrees = 57.2957795785523;
constexpr double LogDivisor = 0.693147;
constexpr float RandomDivisor = 32767.0f;
constexpr double FullTurn = 360.0;

// The inverse functions round twice: once the radians, once the degrees.
float ToDegrees(double radians) {
    return static_cast<float>(static_cast<float>(radians) * RadiansToDegrees);
}

// Brings two angles within half a turn of each other by adding a full turn to the smaller.
void Unwrap(float& a, float& b) {
    if (static_cast<double>(a) - b > b + FullTurn - a) b = static_cast<float>(b + FullTurn);
    if (static_cast<double>(b) - a > a + FullTurn - b) a = static_cast<float>(a + FullTurn);
}

}  // namespace

float Math::Abs(float x) { return x < 0 ? -x : x; }

float Math::Sgn(float x) { return x < 0 ? -1.0f : 1.0f; }

float Math::Min(float a, float b) { return a < b ? a : b; }

float Math::Max(float a, float b) { return a < b ? b : a; }

Vec3 Math::Min(const Vec3& a, const Vec3& b) {
    return Vec3(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}

Vec3 Math::Max(const Vec3& a, const Vec3& b) {
    return Vec3(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z);
}

float Math::Clamp(float v, float lo, float hi) {
    v = v < lo ? lo : v;
    return hi < v ? hi : v;
}

float Math::Lerp(float a, float b, float t) {
    return static_cast<float>((1.0 - t) * a + static_cast<double>(t) * b);
}

float Math::Radians(float degrees) { return static_cast<float>(degrees * DegreesToRadians); }

float Math::Degrees(float radians) { return static_cast<float>(radians * RadiansToDegrees); }

float Math::Sin(float angle) { return static_cast<float>(std::sin(angle * DegreesToRadians)); }

float Math::Cos(float angle) { return static_cast<float>(std::cos(angle * DegreesToRadians)); }

float Math::Tan(float angle) { return static_cast<float>(std::tan(angle * DegreesToRadians)); }

double Math::Sin(double& angle) { return std::sin(angle * DegreesToRadians); }

double Math::Cos(double& angle) { return std::cos(angle * DegreesToRadians); }

double Math::Tan(double& angle) { return std::tan(angle * DegreesToRadians); }

float Math::ASin(float x) { return ToDegrees(std::asin(static_cast<double>(x))); }

float Math::ACos(float x) { return ToDegrees(std::acos(static_cast<double>(x))); }

float Math::ATan(float x) { return ToDegrees(std::atan(static_cast<double>(x))); }

float Math::ATan2(float y, float x) {
    return ToDegrees(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float Math::Log2(float x) {
    float natural = static_cast<float>(std::log(static_cast<double>(x)));
    return static_cast<float>(natural / LogDivisor);
}

bool Math::AllFinite(std::initializer_list<float> values) {
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

int Math::Pow2(int n) {
    // The logarithm of 0 or less is not a number an integer can hold.
    if (n <= 0) return 0;
    int m = static_cast<int>(Log2(static_cast<float>(n)));
    // Near the top of the range the float logarithm rounds up to 31, a power no int holds.
    if (m > 30) m = 30;
    double p = std::pow(2.0, m);
    return static_cast<int>(Round(static_cast<float>(p)));
}

float Math::Round(float x) {
    float f = static_cast<float>(std::floor(x));
    if (static_cast<float>(x - f) < 0.5f) return f;
    return static_cast<float>(std::ceil(x));
}

float Math::Rnd(float min, float max) {
    // glibc's generator yields 31 bits; the top 15 give the range 0 to 32767 this relies on.
    int value = std::rand() >> 16;
    // A float division: the same rounded value as dividing in double and rounding, for every
    // value there is, and nothing an optimiser can merge into the double sum below (g++ 12
    // with link-time optimisation was seen to drop that rounding when it vectorised callers).
    float r = static_cast<float>(value) / RandomDivisor;
    return static_cast<float>(min + (static_cast<double>(max) - min) * r);
}

float Math::Inc(float target, float current, float step) {
    if (target > current) {
        double sum = static_cast<double>(current) + step;
        return target < sum ? target : static_cast<float>(sum);
    }
    double difference = static_cast<double>(current) - step;
    return target > difference ? target : static_cast<float>(difference);
}

float Math::Curve(float target, float current, float divisions) {
    double difference = static_cast<double>(target) - current;
    return static_cast<float>(current + difference / Max(divisions, 1.0f));
}

double Math::Mod(double a, double b) {
    double whole;
    double r = b * std::modf(a / b, &whole);
    if (r < 0) r += b;
    return r;
}

float Math::DeltaAngle(float a, float b) {
    float from = static_cast<float>(Mod(a, FullTurn));
    float to = static_cast<float>(Mod(b, FullTurn));
    Unwrap(from, to);
    return static_cast<float>(static_cast<double>(to) - from);
}

float Math::IncAngle(float target, float current, float step) {
    float d = DeltaAngle(target, current);
    float magnitude = Abs(step);
    if (d > 0) return static_cast<float>(static_cast<double>(current) - Min(d, magnitude));
    if (d < 0) return static_cast<float>(static_cast<double>(current) + Min(-d, magnitude));
    return current;
}

float Math::CurveAngle(float target, float current, float divisions) {
    float t = static_cast<float>(Mod(target, FullTurn));
    float c = static_cast<float>(Mod(current, FullTurn));
    Unwrap(t, c);
    double difference = static_cast<double>(c) - t;
    return static_cast<float>(c - difference / Max(divisions, 1.0f));
}

std::string Math::Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned int>(value));
    return text;
}

}  // namespace engine
