#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <string>

namespace engine {

class Mat4;

// 3×3 float matrix, a rotation-and-scale block in the row layout of Mat4: i, j and k are the
// images of the x, y and z axes.
class Mat3 : public Object {
public:
    // The identity.
    Mat3();
    Mat3(const Vec3& i, const Vec3& j, const Vec3& k);
    // The upper-left block of m: the w column and the translation are dropped.
    explicit Mat3(const Mat4& m);
    Mat3(const Mat3& other) = default;
    Mat3& operator=(const Mat3& other) = default;

    std::string GetClassName() override;

    // No test for a zero determinant.
    virtual Mat3 Inverse() const;

    Mat3 Transpose() const;
    // this·b, b applying first.
    Mat3 operator*(const Mat3& b) const;
    // 1 gives j, 2 k and every other index i.
    Vec3& operator[](int n);
    const Vec3& operator[](int n) const;
    // "%f, %f, %f; %f, %f, %f; %f, %f, %f;". Object's ToString stays in place.
    // Hidden on purpose: a using-declaration would send calls on a non-const value to
    // Object's form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    std::string ToString() const;
#pragma GCC diagnostic pop

    Vec3 i;
    Vec3 j;
    Vec3 k;
};

}  // namespace engine
