#pragma once

#include "core/Object.h"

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
    Quat Inverse() const;
    // Hamilton product this·q.
    Quat Multiply(const Quat& q) const;
    Quat operator*(const Quat& q) const;
    float Dot(const Quat& q) const;
    // No test for zero.
    Quat Normalize() const;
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
