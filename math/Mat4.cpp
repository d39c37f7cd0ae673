#include "math/Mat4.h"

#include "core/Stream.h"
#include "core/String.h"
#include "math/Components.h"
#include "math/Math.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

float F(double value) { return static_cast<float>(value); }

// The xyz of v.x·a.i + v.y·a.j + v.z·a.k (+ a.t when point is set) into out, w untouched.
void MapAffine(const Vec4& v, const Mat4& a, bool point, Vec4& out) {
    double x = v.x, y = v.y, z = v.z, p = point ? 1.0 : 0.0;
    out.x = F(x * a.i.x + y * a.j.x + z * a.k.x + p * a.t.x);
    out.y = F(x * a.i.y + y * a.j.y + z * a.k.y + p * a.t.y);
    out.z = F(x * a.i.z + y * a.j.z + z * a.k.z + p * a.t.z);
}

// Row r mapped by a: r.x·a.i + r.y·a.j + r.z·a.k + r.w·a.t, summed in double left to right.
void MapRow(const Vec4& r, const Mat4& a, Vec4& out) {
    double x = r.x, y = r.y, z = r.z, w = r.w;
    out.x = F(x * a.i.x + y * a.j.x + z * a.k.x + w * a.t.x);
    out.y = F(x * a.i.y + y * a.j.y + z * a.k.y + w * a.t.y);
    out.z = F(x * a.i.z + y * a.j.z + z * a.k.z + w * a.t.z);
    out.w = F(x * a.i.w + y * a.j.w + z * a.k.w + w * a.t.w);
}

// Each row of b mapped by a, where the processor has no wide form.
Mat4 ProductNarrow(const Mat4& a, const Mat4& b) {
    Mat4 out;
    MapRow(b.i, a, out.i);
    MapRow(b.j, a, out.j);
    MapRow(b.k, a, out.k);
    MapRow(b.t, a, out.t);
    return out;
}

#if defined(__x86_64__)
static_assert(sizeof(Object) == sizeof(void*) + 32,
              "the header, user data and hooks fill 32 bytes");

// Writes the counts, flags, user data and hooks as Object() leaves them, in one 32-byte store
// instead of two of 16: the constructor's own stores to these bytes are then dead and dropped.
__attribute__((target("avx2,fma"))) inline void StoreFresh(Object& object) {
    __m256i fresh = _mm256_set_epi32(0, 0, 0, 0, 0, 0, 1, 0);
    // Opaque to the compiler, which would otherwise split the store in two again.
    asm("" : "+x"(fresh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&object.classid), fresh);
}

// MapRow for four rows, four doubles at a time. A product of two floats is exact in double,
// so each fused multiply-add rounds once, exactly like the separate multiply and add above:
// the same sixteen floats come out. The result is made here, in the caller's place, once a and
// b are read: the rows go straight from the registers into it, with nothing stored before.
__attribute__((target("avx2,fma"))) Mat4 ProductWide(const Mat4& a, const Mat4& b) {
    const __m256d ai = _mm256_cvtps_pd(_mm_loadu_ps(&a.i.x));
    const __m256d aj = _mm256_cvtps_pd(_mm_loadu_ps(&a.j.x));
    const __m256d ak = _mm256_cvtps_pd(_mm_loadu_ps(&a.k.x));
    const __m256d at = _mm256_cvtps_pd(_mm_loadu_ps(&a.t.x));
    const Vec4* rows[4] = {&b.i, &b.j, &b.k, &b.t};
    __m128 products[4];
    for (int n = 0; n < 4; ++n) {
        // The row widened in one step, then each component spread from the register: one
        // conversion for four components instead of one each.
        const __m256d r = _mm256_cvtps_pd(_mm_loadu_ps(&rows[n]->x));
        __m256d sum = _mm256_mul_pd(_mm256_permute4x64_pd(r, 0x00), ai);
        sum = _mm256_fmadd_pd(_mm256_permute4x64_pd(r, 0x55), aj, sum);
        sum = _mm256_fmadd_pd(_mm256_permute4x64_pd(r, 0xaa), ak, sum);
        sum = _mm256_fmadd_pd(_mm256_permute4x64_pd(r, 0xff), at, sum);
        products[n] = _mm256_cvtpd_ps(sum);
    }
    // Five objects: fourteen stores in all instead of nineteen.
    Mat4 out;
    for (Object* part :
         {static_cast<Object*>(&out), static_cast<Object*>(&out.i), static_cast<Object*>(&out.j),
          static_cast<Object*>(&out.k), static_cast<Object*>(&out.t)}) {
        StoreFresh(*part);
    }
    _mm_storeu_ps(&out.i.x, products[0]);
    _mm_storeu_ps(&out.j.x, products[1]);
    _mm_storeu_ps(&out.k.x, products[2]);
    _mm_storeu_ps(&out.t.x, products[3]);
    return out;
}

// Mat4::MapPoint four doubles at a time, with the same results for the reason above.
__attribute__((target("avx2,fma"))) Vec3 MapPointWide(const Mat4& a, const Vec3& p) {
    __m256d sum = _mm256_mul_pd(_mm256_set1_pd(p.x), _mm256_cvtps_pd(_mm_loadu_ps(&a.i.x)));
    sum = _mm256_fmadd_pd(_mm256_set1_pd(p.y), _mm256_cvtps_pd(_mm_loadu_ps(&a.j.x)), sum);
    sum = _mm256_fmadd_pd(_mm256_set1_pd(p.z), _mm256_cvtps_pd(_mm_loadu_ps(&a.k.x)), sum);
    sum = _mm256_add_pd(sum, _mm256_cvtps_pd(_mm_loadu_ps(&a.t.x)));
    const __m128 xyzw = _mm256_cvtpd_ps(sum);
    return Vec3(_mm_cvtss_f32(xyzw), _mm_cvtss_f32(_mm_shuffle_ps(xyzw, xyzw, 1)),
                _mm_cvtss_f32(_mm_movehl_ps(xyzw, xyzw)));
}

bool HasWideDoubles() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Read once at start-up; a product taken before that uses the narrow form, with equal results.
const bool widedoubles = HasWideDoubles();
#endif

float Length3(float x, float y, float z) {
    return std::sqrt(F(static_cast<double>(x) * x + static_cast<double>(y) * y +
                       static_cast<double>(z) * z));
}

float Length3(const Vec4& v) { return Length3(v.x, v.y, v.z); }

// The xyz of rows i, j and k of the rotation q (x, y, z, w), in that order. Every product of
// two components is rounded to float before it is used.
void RotationRows(const float* q, float* r) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double xx = F(x * x), yy = F(y * y), zz = F(z * z);
    double xy = F(x * y), xz = F(x * z), yz = F(y * z);
    double xw = F(x * w), yw = F(y * w), zw = F(z * w);
    r[0] = F(1 - 2 * (yy + zz));
    r[1] = F(2 * (xy - zw));
    r[2] = F(2 * (xz + yw));
    r[3] = F(2 * (xy + zw));
    r[4] = F(1 - 2 * (zz + xx));
    r[5] = F(2 * (yz - xw));
    r[6] = F(2 * (xz - yw));
    r[7] = F(2 * (yz + xw));
    r[8] = F(1 - 2 * (yy + xx));
}

void RotationRows(const Quat& q, float* r) {
    const float components[4] = {q.x, q.y, q.z, q.w};
    RotationRows(components, r);
}

void SetComponents(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void SetRow(Vec4& row, float x, float y, float z, float w) {
    row.x = x;
    row.y = y;
    row.z = z;
    row.w = w;
}

// The lengths of rows i, j and k (xyz each, in that order): the matrix's scale.
void RowLengths(const float* r, float* lengths) {
    lengths[0] = Length3(r[0], r[1], r[2]);
    lengths[1] = Length3(r[3], r[4], r[5]);
    lengths[2] = Length3(r[6], r[7], r[8]);
}

// The rotation (x, y, z, w) of rows i, j and k (xyz each, in that order) once each is divided by
// its length.
void RowsQuaternion(const float* r, const float* lengths, float* out) {
    // Scale is removed first: each axis divided by its own length, with no test for zero.
    const float li = lengths[0], lj = lengths[1], lk = lengths[2];
    double ix = r[0] / li, iy = r[1] / li, iz = r[2] / li;
    double jx = r[3] / lj, jy = r[4] / lj, jz = r[5] / lj;
    double kx = r[6] / lk, ky = r[7] / lk, kz = r[8] / lk;
    // The largest candidate wins; ties keep the earlier one.
    float candidates[4] = {F(ix + jy + kz), F(ix - jy - kz), F(jy - ix - kz), F(kz - ix - jy)};
    int best = 0;
    for (int n = 1; n < 4; ++n) {
        if (candidates[n] > candidates[best]) best = n;
    }
    double c = F(std::sqrt(candidates[best] + 1.0) * 0.5);
    double d = F(0.25 / c);
    switch (best) {
    case 0:
        SetComponents(out, F(-d * (jz - ky)), F(-d * (kx - iz)), F(-d * (iy - jx)), F(c));
        break;
    case 1:
        SetComponents(out, F(c), F(d * (iy + jx)), F(d * (kx + iz)), F(-d * (jz - ky)));
        break;
    case 2:
        SetComponents(out, F(d * (iy + jx)), F(c), F(d * (jz + ky)), F(-d * (kx - iz)));
        break;
    default:
        // The negated quaternion of the same rotation.
        SetComponents(out, F(-d * (kx + iz)), F(-d * (jz + ky)), F(-c), F(d * (iy - jx)));
        break;
    }
}

void RowsQuaternion(const float* r, const float* lengths, Quat& out) {
    float q[4];
    RowsQuaternion(r, lengths, q);
    out = Quat(q[0], q[1], q[2], q[3]);
}

// RowsQuaternion of q's own rotation rows: Mat4::RebuildRotation on plain floats.
void Rebuild(const float* q, float* out) {
    float r[9];
    RotationRows(q, r);
    float lengths[3];
    RowLengths(r, lengths);
    RowsQuaternion(r, lengths, out);
}

}  // namespace

Mat4::Mat4(const Vec3& i, const Vec3& j, const Vec3& k, const Vec3& t)
    : i(i, 0), j(j, 0), k(k, 0), t(t, 1) {}

Mat4::Mat4(const std::string& text) : i(0.0f), j(0.0f), k(0.0f), t(0.0f) {
    // Unlike the vector types, a missing entry stays 0 instead of repeating the one before.
    std::vector<std::string> parts = String::Split(text, ",");
    for (int n = 0; n < 16 && n < static_cast<int>(parts.size()); ++n) {
        (*this)[n / 4][n % 4] = F(Components::Number(parts[n]));
    }
}

std::string Mat4::GetClassName() { return "Mat4"; }

std::string Mat4::Debug() {
    return "{[0]=" + i.Debug() + ",[1]=" + j.Debug() + ",[2]=" + k.Debug() + ",[3]=" + t.Debug() +
           "}";
}

std::string Mat4::ToString() {
    return i.ToString() + ";\n" + j.ToString() + ";\n" + k.ToString() + ";\n" + t.ToString() +
           ";";
}

void Mat4::Write(Stream* stream) {
    i.Write(stream);
    j.Write(stream);
    k.Write(stream);
    t.Write(stream);
}

void Mat4::Read(Stream* stream) {
    i.Read(stream);
    j.Read(stream);
    k.Read(stream);
    t.Read(stream);
}

Mat4& Mat4::MakeOrthographic(float left, float right, float bottom, float top, float near,
                             float far) {
    // The y terms divide by bottom - top and k.z has no minus sign: the camera picks the flips.
    double w = static_cast<double>(right) - left;
    double h = static_cast<double>(bottom) - top;
    double d = static_cast<double>(far) - near;
    i = Vec4(F(2 / w), 0, 0, 0);
    j = Vec4(0, F(2 / h), 0, 0);
    k = Vec4(0, 0, F(2 / d), 0);
    t = Vec4(F(-(static_cast<double>(right) + left) / w), F(-(static_cast<double>(bottom) + top) / h),
             F(-(static_cast<double>(far) + near) / d), 1);
    return *this;
}

Mat4& Mat4::MakeFrustum(float left, float right, float bottom, float top, float near, float far) {
    double w = static_cast<double>(right) - left;
    double h = static_cast<double>(bottom) - top;
    double d = static_cast<double>(far) - near;
    i = Vec4(F(2.0 * near / w), 0, 0, 0);
    j = Vec4(0, F(2.0 * near / h), 0, 0);
    k = Vec4(F((static_cast<double>(right) + left) / w), F((static_cast<double>(bottom) + top) / h),
             F((static_cast<double>(far) + near) / d), -1);
    t = Vec4(0, 0, F(2.0 * far * near / d), 0);
    return *this;
}

Mat4 Mat4::Multiply(const Mat4& m) const { return *this * m; }

Mat4 Mat4::Product(const Mat4& a, const Mat4& b) {
#if defined(__x86_64__)
    if (widedoubles) return ProductWide(a, b);
#endif
    return ProductNarrow(a, b);
}

Vec3 Mat4::MapPoint(const Mat4& a, const Vec3& p) {
#if defined(__x86_64__)
    if (widedoubles) return MapPointWide(a, p);
#endif
    double x = p.x, y = p.y, z = p.z;
    return Vec3(F(x * a.i.x + y * a.j.x + z * a.k.x + a.t.x),
                F(x * a.i.y + y * a.j.y + z * a.k.y + a.t.y),
                F(x * a.i.z + y * a.j.z + z * a.k.z + a.t.z));
}

Mat4 Mat4::Transpose() const {
    return Mat4(i.x, j.x, k.x, t.x, i.y, j.y, k.y, t.y, i.z, j.z, k.z, t.z, i.w, j.w, k.w, t.w);
}

Mat4 Mat4::Inverse() const {
    // No test for a zero determinant: a singular matrix gives infinite or NaN entries.
    double s = F(1.0 / GetDeterminant());
    double ix = i.x, iy = i.y, iz = i.z, jx = j.x, jy = j.y, jz = j.z, kx = k.x, ky = k.y,
           kz = k.z;
    Mat4 r(F(s * (jy * kz - jz * ky)), F(-s * (iy * kz - iz * ky)), F(s * (iy * jz - iz * jy)), 0,
           F(-s * (jx * kz - jz * kx)), F(s * (ix * kz - iz * kx)), F(-s * (ix * jz - iz * jx)), 0,
           F(s * (jx * ky - jy * kx)), F(-s * (ix * ky - iy * kx)), F(s * (ix * jy - iy * jx)), 0,
           0, 0, 0, 1);
    double tx = t.x, ty = t.y, tz = t.z;
    r.t.x = F(-(tx * r.i.x + ty * r.j.x + tz * r.k.x));
    r.t.y = F(-(tx * r.i.y + ty * r.j.y + tz * r.k.y));
    r.t.z = F(-(tx * r.i.z + ty * r.j.z + tz * r.k.z));
    return r;
}

float Mat4::GetDeterminant() const {
    double ix = i.x, iy = i.y, iz = i.z, jx = j.x, jy = j.y, jz = j.z, kx = k.x, ky = k.y,
           kz = k.z;
    return F(ix * (jy * kz - jz * ky) - iy * (jx * kz - jz * kx) + iz * (jx * ky - jy * kx));
}

Vec3 Mat4::GetTranslation() const { return Vec3(t.x, t.y, t.z); }

Vec3 Mat4::GetRotation() const { return Vec3(GetQuaternion()); }

Vec3 Mat4::GetScale() const { return Vec3(Length3(i), Length3(j), Length3(k)); }

Quat Mat4::GetQuaternion() const {
    Quat q;
    GetQuaternion(q);
    return q;
}

void Mat4::GetQuaternion(Quat& out) const {
    const float r[9] = {i.x, i.y, i.z, j.x, j.y, j.z, k.x, k.y, k.z};
    float lengths[3];
    RowLengths(r, lengths);
    RowsQuaternion(r, lengths, out);
}

void Mat4::GetQuaternion(Quat& out, Vec3& scale) const {
    const float r[9] = {i.x, i.y, i.z, j.x, j.y, j.z, k.x, k.y, k.z};
    float lengths[3];
    RowLengths(r, lengths);
    RowsQuaternion(r, lengths, out);
    scale = Vec3(lengths[0], lengths[1], lengths[2]);
}

Quat Mat4::RebuildRotation(const Quat& q) {
    const float components[4] = {q.x, q.y, q.z, q.w};
    float out[4];
    Rebuild(components, out);
    return Quat(out[0], out[1], out[2], out[3]);
}

void Mat4::GetSettledQuaternion(Quat& out, Vec3& scale) const {
    const float r[9] = {i.x, i.y, i.z, j.x, j.y, j.z, k.x, k.y, k.z};
    float lengths[3];
    RowLengths(r, lengths);
    float read[4], once[4];
    RowsQuaternion(r, lengths, read);
    Rebuild(read, once);
    // A rotation that comes back from its rows unchanged comes back unchanged again.
    const float* settled = once;
    if (std::memcmp(once, read, sizeof once) != 0) {
        Rebuild(once, read);
        settled = read;
    }
    out.x = settled[0], out.y = settled[1], out.z = settled[2], out.w = settled[3];
    scale.x = lengths[0], scale.y = lengths[1], scale.z = lengths[2];
}

Mat4 Mat4::Normalize() const { return Mat4(i.Normalize(), j.Normalize(), k.Normalize(), t); }

Mat4& Mat4::AlignToVector(const Vec3& direction, int axis) {
    if (axis < 0 || axis > 2) return *this;
    double dx = direction.x, dz = direction.z;
    float h = std::sqrt(F(dx * dx + dz * dz));
    Mat4 m;
    m.SetRotation(Math::ATan2(-direction.y, h), Math::ATan2(-direction.x, direction.z), 0);
    // Two rows swap and one is negated, so the rows keep a determinant of +1.
    if (axis == 2) {
        i = m.i;
        j = m.j;
        k = m.k;
    } else if (axis == 1) {
        k = m.j;
        j = m.k;
        i = m.i * -1.0f;
    } else {
        k = m.i;
        i = m.k;
        j = m.j * -1.0f;
    }
    return *this;
}

Mat4& Mat4::MakeIdentity() {
    i = Vec4(1, 0, 0, 0);
    j = Vec4(0, 1, 0, 0);
    k = Vec4(0, 0, 1, 0);
    t = Vec4(0, 0, 0, 1);
    return *this;
}

Mat4& Mat4::MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale) {
    // Every moving entity comes through here: each entry is written once, as a float.
    float r[9];
    RotationRows(rotation, r);
    SetRow(i, r[0] * scale.x, r[1] * scale.x, r[2] * scale.x, 0);
    SetRow(j, r[3] * scale.y, r[4] * scale.y, r[5] * scale.y, 0);
    SetRow(k, r[6] * scale.z, r[7] * scale.z, r[8] * scale.z, 0);
    SetRow(t, position.x, position.y, position.z, 1);
    return *this;
}

Mat4& Mat4::MakeTranslation(float x, float y, float z) {
    MakeIdentity();
    t = Vec4(x, y, z, 1);
    return *this;
}

Mat4& Mat4::MakeTranslation(const Vec3& v) { return MakeTranslation(v.x, v.y, v.z); }

Mat4& Mat4::MakeRotation(const Quat& q) {
    SetRotation(q);
    t = Vec4(0, 0, 0, 1);
    return *this;
}

Mat4& Mat4::SetRotation(float pitch, float yaw, float roll) {
    // A zero angle contributes nothing; a NaN one is applied.
    Mat4 m, factor;
    if (yaw != 0) m.MakeRotationY(yaw);
    if (pitch != 0) m = m * factor.MakeRotationX(pitch);
    if (roll != 0) m = m * factor.MakeRotationZ(roll);
    i = m.i;
    j = m.j;
    k = m.k;
    return *this;
}

Mat4& Mat4::SetRotation(const Vec3& euler) { return SetRotation(euler.x, euler.y, euler.z); }

Mat4& Mat4::SetRotation(const Quat& q) {
    float r[9];
    RotationRows(q, r);
    i = Vec4(r[0], r[1], r[2], 0);
    j = Vec4(r[3], r[4], r[5], 0);
    k = Vec4(r[6], r[7], r[8], 0);
    return *this;
}

Mat4& Mat4::MakeScale(const Vec3& s) {
    i = Vec4(s.x, 0, 0, 0);
    j = Vec4(0, s.y, 0, 0);
    k = Vec4(0, 0, s.z, 0);
    t = Vec4(0, 0, 0, 1);
    return *this;
}

Mat4& Mat4::MakeRotationX(float angle) {
    MakeIdentity();
    float c = Math::Cos(angle), s = Math::Sin(angle);
    j = Vec4(0, c, s, 0);
    k = Vec4(0, -s, c, 0);
    return *this;
}

Mat4& Mat4::MakeRotationY(float angle) {
    MakeIdentity();
    float c = Math::Cos(angle), s = Math::Sin(angle);
    i = Vec4(c, 0, s, 0);
    k = Vec4(-s, 0, c, 0);
    return *this;
}

Mat4& Mat4::MakeRotationZ(float angle) {
    MakeIdentity();
    float c = Math::Cos(angle), s = Math::Sin(angle);
    i = Vec4(c, s, 0, 0);
    j = Vec4(-s, c, 0, 0);
    return *this;
}

Mat4& Mat4::operator*=(const Mat4& m) {
    // The product is complete before it is stored, so m may be this matrix.
    *this = *this * m;
    return *this;
}

void Mat4::Get(float* m) const {
    const Vec4* rows[4] = {&i, &j, &k, &t};
    for (int r = 0; r < 4; ++r) {
        m[r * 4 + 0] = rows[r]->x;
        m[r * 4 + 1] = rows[r]->y;
        m[r * 4 + 2] = rows[r]->z;
        m[r * 4 + 3] = rows[r]->w;
    }
}

void Mat4::MultiplyAffine(const Mat4& a, const Mat4& b, Mat4& out) {
    MapAffine(b.i, a, false, out.i);
    MapAffine(b.j, a, false, out.j);
    MapAffine(b.k, a, false, out.k);
    MapAffine(b.t, a, true, out.t);
}

bool operator>(const Mat4& a, const Mat4& b) {
    for (int n = 0; n < 16; ++n) {
        if (a[n / 4][n % 4] > b[n / 4][n % 4]) return true;
    }
    return false;
}

bool operator<(const Mat4& a, const Mat4& b) { return b > a; }

}  // namespace engine
