#pragma once

#include "core/Object.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <string>

namespace engine {

class Quat;

// 4×4 float matrix. Rows i, j, k are the images of the x, y and z axes and t the translation,
// so a point p maps to p.x·i + p.y·j + p.z·k + t, with no perspective divide. The sixteen
// floats in the order i.x … t.w are OpenGL's column-major order; copy them out with Get, since
// the rows are whole objects and not one float array. A·B applies B first.
class Mat4 : public Object {
public:
    // The identity.
    Mat4() : i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), t(0, 0, 0, 1) {}
    // The sixteen entries in memory order; each missing one takes the identity's value.
    explicit Mat4(float ix, float iy = 0, float iz = 0, float iw = 0, float jx = 0, float jy = 1,
                  float jz = 0, float jw = 0, float kx = 0, float ky = 0, float kz = 1,
                  float kw = 0, float tx = 0, float ty = 0, float tz = 0, float tw = 1)
        : i(ix, iy, iz, iw), j(jx, jy, jz, jw), k(kx, ky, kz, kw), t(tx, ty, tz, tw) {}
    // m[0] … m[15] in memory order.
    explicit Mat4(const float* m)
        : i(m[0], m[1], m[2], m[3]),
          j(m[4], m[5], m[6], m[7]),
          k(m[8], m[9], m[10], m[11]),
          t(m[12], m[13], m[14], m[15]) {}
    // w is 0 for i, j and k and 1 for t.
    Mat4(const Vec3& i, const Vec3& j, const Vec3& k, const Vec3& t);
    Mat4(const Vec4& i, const Vec4& j, const Vec4& k, const Vec4& t) : i(i), j(j), k(k), t(t) {}
    // Up to sixteen comma-separated entries in memory order over a zero matrix.
    explicit Mat4(const std::string& text);
    Mat4(const Mat4& other) = default;
    Mat4& operator=(const Mat4& other) = default;

    std::string GetClassName() override;
    std::string Debug() override;
    std::string ToString() override;
    // 64 bytes: i, j, k, t as four floats each.
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual Mat4& MakeOrthographic(float left, float right, float bottom, float top, float near,
                                   float far);
    virtual Mat4& MakeFrustum(float left, float right, float bottom, float top, float near,
                              float far);
    virtual Mat4 Multiply(const Mat4& m) const;
    virtual Mat4 Transpose() const;
    // The inverse of the affine part; the result's w column is (0, 0, 0, 1).
    virtual Mat4 Inverse() const;
    // Of the 3×3 part.
    virtual float GetDeterminant() const;
    virtual Vec3 GetTranslation() const;
    // Euler angles in the quaternion convention: after SetRotation(p, y, r) this gives
    // (p, -y, r).
    virtual Vec3 GetRotation() const;
    virtual Vec3 GetScale() const;
    // The rotation of the normalised rows; the matrix is unchanged.
    virtual Quat GetQuaternion() const;
    virtual Mat4 Normalize() const;
    // Turns the axis (0 x, 1 y, 2 z) along direction on the matrix path; t is kept, and any
    // other axis leaves the matrix as it is.
    virtual Mat4& AlignToVector(const Vec3& direction, int axis);
    virtual Mat4& MakeIdentity();
    virtual Mat4& MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale);
    virtual Mat4& MakeTranslation(float x, float y, float z);
    virtual Mat4& MakeTranslation(const Vec3& v);
    virtual Mat4& MakeRotation(const Quat& q);
    // The matrix path: RotationY(yaw)·RotationX(pitch)·RotationZ(roll), yaw turning +z
    // towards -x, the opposite of Quat(Vec3). t is kept.
    virtual Mat4& SetRotation(float pitch, float yaw, float roll);
    virtual Mat4& SetRotation(const Vec3& euler);
    virtual Mat4& SetRotation(const Quat& q);
    virtual Mat4& MakeScale(const Vec3& s);
    // Positive angles turn +y towards +z (X), +z towards -x (Y) and +x towards +y (Z).
    virtual Mat4& MakeRotationX(float angle);
    virtual Mat4& MakeRotationY(float angle);
    virtual Mat4& MakeRotationZ(float angle);

    // Runs for every entity and body: the wide form of Product where the processor has one.
    Mat4 operator*(const Mat4& m) const { return Product(*this, m); }
    // The point p mapped by this matrix.
    Vec3 operator*(const Vec3& p) const { return MapPoint(*this, p); }
    Mat4& operator*=(const Mat4& m);
    void GetQuaternion(Quat& out) const;
    // GetQuaternion and GetScale at once: the rows' lengths are worked out for both.
    void GetQuaternion(Quat& out, Vec3& scale) const;
    // GetQuaternion of MakeRotation(q), to the bit, without building the matrix.
    static Quat RebuildRotation(const Quat& q);
    // GetQuaternion and GetScale at once, the rotation then rebuilt (see RebuildRotation) once,
    // or twice when the first rebuild changes it. Only the components of out and scale are
    // written.
    void GetSettledQuaternion(Quat& out, Vec3& scale) const;
    bool operator==(const Mat4& m) const { return i == m.i && j == m.j && k == m.k && t == m.t; }
    bool operator!=(const Mat4& m) const { return !(*this == m); }
    // 1 gives j, 2 k, 3 t and every other index i.
    Vec4& operator[](int index) { return index == 1 ? j : index == 2 ? k : index == 3 ? t : i; }
    const Vec4& operator[](int index) const {
        return index == 1 ? j : index == 2 ? k : index == 3 ? t : i;
    }
    // The sixteen floats in memory order, for libraries that want a plain array.
    void Get(float* m) const;

    // out = a·b for the xyz of every row, w left as out had it. out must be a third matrix.
    static void MultiplyAffine(const Mat4& a, const Mat4& b, Mat4& out);

    Vec4 i;
    Vec4 j;
    Vec4 k;
    Vec4 t;

private:
    // a·b: each row r of b mapped by a as a four-component vector, summed in double.
    static Mat4 Product(const Mat4& a, const Mat4& b);
    // p mapped by a, summed in double.
    static Vec3 MapPoint(const Mat4& a, const Vec3& p);
};

// True when any entry of a is greater (less) than that of b: not an ordering.
bool operator>(const Mat4& a, const Mat4& b);
bool operator<(const Mat4& a, const Mat4& b);

}  // namespace engine
