#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

class Vec3;
class Quat;

// Three-component double vector, for positions that need more than float precision. Several
// results round to float on the way, and the stream form stores floats.
class dVec3 : public Object {
public:
    dVec3();
    dVec3(const Vec3& v);
    explicit dVec3(const double& v);
    dVec3(const double& x, const double& y);
    dVec3(const double& x, const double& y, const double& z);
    // Euler angles, as Vec3(const Quat&) computes them but without the pole branch.
    explicit dVec3(const Quat& q);
    explicit dVec3(const std::string& text);
    dVec3(const dVec3& other) = default;
    dVec3& operator=(const dVec3& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    std::string ToString() override;
    // Twelve bytes: three floats, as a Vec3 writes them.
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual bool operator<(dVec3 v);
    virtual float Length() const;
    virtual dVec3 Normalize() const;
    virtual dVec3 Inverse() const;
    virtual double DistanceToPoint(const Vec3& p) const;
    virtual double DistanceToPoint(const dVec3& p) const;
    virtual dVec3 Cross(const dVec3& v) const;
    virtual dVec3 Add(const dVec3& v) const;
    virtual dVec3 Subtract(const dVec3& v) const;
    virtual dVec3 Multiply(float f) const;
    virtual dVec3 Multiply(const dVec3& v) const;
    virtual dVec3 Divide(float f) const;
    virtual dVec3 Divide(const dVec3& v) const;
    virtual float Dot(const dVec3& v) const;
    virtual void PushToLua();
    using Object::PushToLua;

    dVec3 operator+(const dVec3& v) const;
    dVec3 operator-(const dVec3& v) const;
    dVec3 operator*(const dVec3& v) const;
    dVec3 operator/(const dVec3& v) const;
    // The factor is rounded to float first.
    dVec3 operator*(double f) const;
    dVec3 operator/(double f) const;
    dVec3 operator+(const Vec3& v) const;
    dVec3 operator-(const Vec3& v) const;
    dVec3 operator-() const;
    dVec3& operator+=(const dVec3& v);
    dVec3& operator-=(const dVec3& v);
    dVec3& operator*=(const dVec3& v);
    dVec3& operator/=(const dVec3& v);
    // The factor stays a double.
    dVec3& operator*=(double f);
    dVec3& operator/=(double f);
    bool operator==(const dVec3& v) const;
    bool operator!=(const dVec3& v) const;
    bool operator>(dVec3 v);
    // 1 gives y, 2 z and every other index x.
    double& operator[](int i);
    double operator[](int i) const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

bool operator<(const dVec3& a, const dVec3& b);
bool operator>(const dVec3& a, const dVec3& b);

}  // namespace engine
