/*
 * The 3×3 math widens each float to double and rounds each result entry to float once, through F.
 * Rows are mapped as row vectors, so in a product b applies first. ToString lays the rows out with
 * Components::Format.
 */
#include "math/Mat3.h"

#include "math/Components.h"
#include "math/Mat4.h"

namespace engine {

namespace {

float F(double value) { return static_cast<float>(value); }

// Row r of a product: r mapped by the rows of a.
Vec3 MapRow(const Vec3& r, const Mat3& a) {
    // The row's components weight the rows of a: x·a.i + y·a.j + z·a.k.
    double x = r.x, y = r.y, z = r.z;
    return Vec3(F(x * a.i.x + y * a.j.x + z * a.k.x), F(x * a.i.y + y * a.j.y + z * a.k.y),
                F(x * a.i.z + y * a.j.z + z * a.k.z));
}

}  // namespace

Mat3::Mat3() : i(1, 0, 0), j(0, 1, 0), k(0, 0, 1) {}

Mat3::Mat3(const Vec3& i, const Vec3& j, const Vec3& k) : i(i), j(j), k(k) {}

Mat3::Mat3(const Mat4& m) : i(m.i.xyz()), j(m.j.xyz()), k(m.k.xyz()) {}

std::string Mat3::GetClassName() { return "Mat3"; }

Mat3 Mat3::Inverse() const {
    double ix = i.x, iy = i.y, iz = i.z, jx = j.x, jy = j.y, jz = j.z, kx = k.x, ky = k.y,
           kz = k.z;
    // The determinant is rounded to float, then its reciprocal is rounded again. A zero
    // determinant gives infinite or NaN entries.
    float d = F(ix * (jy * kz - jz * ky) - iy * (jx * kz - jz * kx) + iz * (jx * ky - jy * kx));
    double f = F(1.0 / d);
    // Each entry is a cofactor, transposed into place and scaled by f.
    return Mat3(Vec3(F(f * (jy * kz - jz * ky)), F(-f * (iy * kz - iz * ky)), F(f * (iy * jz - iz * jy))),
                Vec3(F(-f * (jx * kz - jz * kx)), F(f * (ix * kz - iz * kx)), F(-f * (ix * jz - iz * jx))),
                Vec3(F(f * (jx * ky - jy * kx)), F(-f * (ix * ky - iy * kx)), F(f * (ix * jy - iy * jx))));
}

Mat3 Mat3::Transpose() const {
    return Mat3(Vec3(i.x, j.x, k.x), Vec3(i.y, j.y, k.y), Vec3(i.z, j.z, k.z));
}

Mat3 Mat3::operator*(const Mat3& b) const {
    // Row n of the result is row n of b mapped by this matrix, so an identity b gives this matrix
    // back.
    return Mat3(MapRow(b.i, *this), MapRow(b.j, *this), MapRow(b.k, *this));
}

Vec3& Mat3::operator[](int n) {
    // An out-of-range index such as −1 or 3 returns i.
    if (n == 1) return j;
    if (n == 2) return k;
    return i;
}

const Vec3& Mat3::operator[](int n) const { return const_cast<Mat3&>(*this)[n]; }

std::string Mat3::ToString() const {
    double c[9] = {i.x, i.y, i.z, j.x, j.y, j.z, k.x, k.y, k.z};
    return Components::Format(c, 3, ", ") + "; " + Components::Format(c + 3, 3, ", ") + "; " +
           Components::Format(c + 6, 3, ", ") + ";";
}

}  // namespace engine
