#pragma once

#include "core/Object.h"

#include <cmath>
#include <string>

namespace engine {

class Vec3;

// Rotation quaternion, (x, y, z) the vector part and w the scalar part. Not kept normalised:
// every operation uses the four numbers as stored. For unit quaternions a·b turns by a first,
// then by b.
class Quat : public Object {
public:
    Quat() = default;
    Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // From Euler angles in degrees on the quaternion path: a positive yaw turns +z towards +x,
    // the opposite of Mat4::SetRotation.
    explicit Quat(const Vec3& euler);
    // The angle is not reduced and the axis not normalised. About a coordinate axis this turns
    // the opposite way from the Euler constructor.
    Quat(float angle, const Vec3& axis);
    // "x,y,z,w"; a missing component takes the one before it.
    explicit Quat(const std::string& text);
    Quat(const Quat& other) = default;
    Quat& operator=(const Quat& other) = default;

    std::string GetClassName() override;
    // "%f,%f,%f,%f", with bare commas.
    std::string ToString() override;

    // The conjugate: the inverse rotation only for a unit quaternion.
    Quat Inverse() const { return Quat(-x, -y, -z, w); }
    // Hamilton product this·q.
    Quat Multiply(const Quat& q) const {
        double ax = x, ay = y, az = z, aw = w;
        return Quat(static_cast<float>(aw * q.x + ax * q.w + ay * q.z - az * q.y),
                    static_cast<float>(aw * q.y + ay * q.w + az * q.x - ax * q.z),
                    static_cast<float>(aw * q.z + az * q.w + ax * q.y - ay * q.x),
                    static_cast<float>(aw * q.w - ax * q.x - ay * q.y - az * q.z));
    }
    Quat operator*(const Quat& q) const { return Multiply(q); }
    float Dot(const Quat& q) const {
        return static_cast<float>(static_cast<double>(x) * q.x + static_cast<double>(y) * q.y +
                                  static_cast<double>(z) * q.z + static_cast<double>(w) * q.w);
    }
    // No test for zero.
    Quat Normalize() const {
        float l = std::sqrt(Dot(*this));
        return Quat(x / l, y / l, z / l, w / l);
    }
    // No component is NaN or infinite.
    bool IsFinite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    }
    // Along the shorter arc; t is not clamped and the result is not normalised.
    Quat Slerp(const Quat& q, float t) const;
    // Degrees per unit of time that turn this orientation into q within time.
    Vec3 GetAngularVelocity(const Quat& q, double time) const;
    void ToAxisAngle(float& angle, Vec3& axis) const;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

}  // namespace engine
