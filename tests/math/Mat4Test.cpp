/*
 * Checks the 4×4 matrix held as rows i, j, k and the translation row t. The cases cover
 * construction from numbers, arrays and text, the product order and its exact double-precision
 * sums, inverses that ignore the w column, the rotation, frustum and orthographic builders, and
 * reading a quaternion and scale back. The read-back cases require bit-for-bit agreement among
 * GetQuaternion, RebuildRotation and GetSettledQuaternion. Random cases draw from seeded Numbers,
 * so every run meets the same values.
 */
#include "core/Stream.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include "MathExpect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

using namespace engine;
using engine::test::Near;
using engine::test::Numbers;
using engine::test::Same;
using engine::test::SameRotation;

namespace {

Mat4 Scale(float x, float y, float z) { return Mat4().MakeScale(Vec3(x, y, z)); }

Mat4 Translation(float x, float y, float z) { return Mat4().MakeTranslation(x, y, z); }

// Case n of a run of transforms: unit and non-unit rotations, unit and uneven scales, so that
// every branch and rounding of reading them back is met.
Mat4 RandomTransform(Numbers& numbers, int n) {
    // A raw quaternion with components in [-1, 1], not yet of unit length.
    Quat q(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
    // Odd cases take an uneven scale, where a negative y mirrors the matrix and z stays close to
    // 1; even cases keep unit scale.
    const Vec3 scale = n % 2 ? Vec3(numbers.Next(0.5f, 2), numbers.Next(-2, 2), numbers.Next(0.99f, 1.01f))
                             : Vec3(1, 1, 1);
    Mat4 m;
    // The rotation is normalized unless n is a multiple of 3; with the period-2 scale choice,
    // every six cases meet all four combinations.
    m.MakeTransform(Vec3(1, 2, 3), n % 3 ? q.Normalize() : q, scale);
    return m;
}

// A random affine matrix with w column (0, 0, 0, 1).
Mat4 RandomAffine(Numbers& numbers) {
    Mat4 m;
    for (int r = 0; r < 4; ++r) {
        // Only columns 0 to 2 are written, so the w column keeps the identity's (0, 0, 0, 1).
        for (int c = 0; c < 3; ++c) m[r][c] = numbers.Next(-3, 3);
    }
    return m;
}

TEST(Mat4, Constructors) {
    EXPECT_EQ(Mat4(), Mat4().MakeIdentity());
    EXPECT_EQ(Mat4(), Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    Mat4 two(2);
    EXPECT_EQ(two.i, Vec4(2, 0, 0, 0));
    // The single-number constructor leaves t at (0, 0, 0, 1).
    EXPECT_EQ(two.t, Vec4(0, 0, 0, 1));
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Mat4 fromArray(m);
    // The array is read row by row, so its entries 4 to 7 become j.
    EXPECT_EQ(fromArray.j, Vec4(5, 6, 7, 8));
    float back[16];
    fromArray.Get(back);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(back[n], m[n]);
    Mat4 rows(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9), Vec3(10, 11, 12));
    // Vec3 rows take w 0, except t, which takes w 1.
    EXPECT_EQ(rows.k, Vec4(7, 8, 9, 0));
    EXPECT_EQ(rows.t, Vec4(10, 11, 12, 1));
    EXPECT_EQ(Mat4(rows.i, rows.j, rows.k, rows.t), rows);
    Mat4 text(std::string("1,2,3"));
    // Text fills entries in order and leaves the rest at zero, diagonal included. Empty text gives
    // all zeros, and numbers past sixteen are ignored.
    EXPECT_EQ(text, Mat4(Vec4(1, 2, 3, 0), Vec4(0.0f), Vec4(0.0f), Vec4(0.0f)));
    EXPECT_EQ(Mat4(std::string("")), Mat4(Vec4(0.0f), Vec4(0.0f), Vec4(0.0f), Vec4(0.0f)));
    EXPECT_EQ(Mat4(std::string("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17")), fromArray);
}

TEST(Mat4, ProductAppliesTheRightOperandFirst) {
    Mat4 ab = Scale(2, 2, 2) * Translation(1, 0, 0);
    // Translation runs first and the scale doubles it: the origin goes to (1,0,0) and then to
    // (2,0,0), and (1,1,1) goes to (2,1,1) and then to (4,2,2).
    EXPECT_EQ(ab.t, Vec4(2, 0, 0, 1));
    EXPECT_TRUE(Same(ab * Vec3(0, 0, 0), Vec3(2, 0, 0)));
    EXPECT_TRUE(Same(ab * Vec3(1, 1, 1), Vec3(4, 2, 2)));
    Mat4 ba = Translation(1, 0, 0) * Scale(2, 2, 2);
    EXPECT_EQ(ba.t, Vec4(1, 0, 0, 1));
    EXPECT_TRUE(Same(ba * Vec3(0, 0, 0), Vec3(1, 0, 0)));
    // Here the scale runs first: (1,1,1) becomes (2,2,2), then (3,2,2).
    EXPECT_TRUE(Same(ba * Vec3(1, 1, 1), Vec3(3, 2, 2)));
    Mat4 self = Translation(1, 2, 3);
    // Both operands are the target, so the operands must be read before the result is stored; the
    // translations add to (2, 4, 6).
    self *= self;
    EXPECT_EQ(self, Translation(2, 4, 6));
}

// Each entry of a·b is a row of b mapped by a, summed in double left to right: the vector form
// some processors take must give the same floats.
TEST(Mat4, ProductSumsEachEntryInDouble) {
    Numbers numbers(11);
    for (int round = 0; round < 200; ++round) {
        Mat4 a, b;
        for (int n = 0; n < 16; ++n) {
            // Magnitudes far apart, so that the order of the sums shows in the last bits.
            float scale = std::pow(10.0f, numbers.Next(-6, 6));
            // Only a is scaled across twelve decades; b stays within [-1, 1].
            a[n / 4][n % 4] = numbers.Next(-1, 1) * scale;
            b[n / 4][n % 4] = numbers.Next(-1, 1);
        }
        Mat4 product = a * b;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Row r of b mapped by a, summed in double in this order and rounded to float
                // once, then compared exactly.
                double sum = static_cast<double>(b[r].x) * a.i[c] + static_cast<double>(b[r].y) * a.j[c] +
                             static_cast<double>(b[r].z) * a.k[c] + static_cast<double>(b[r].w) * a.t[c];
                EXPECT_EQ(product[r][c], static_cast<float>(sum)) << round << ": " << r << ", " << c;
            }
        }
    }
}

// A product is a new matrix: its five objects start as a new matrix's do, whatever the operands'
// counts, marks and user data, as the vector form writes them apart from the constructor.
TEST(Mat4, AProductsPartsStartAsNewObjects) {
    int data = 0;
    Mat4 a, b;
    for (Object* part :
         {static_cast<Object*>(&a), static_cast<Object*>(&a.i), static_cast<Object*>(&b.t)}) {
        // Give a, its row i and b's row t a reference, user data and both script marks, so any
        // copying of these from an operand would show.
        part->AddRef();
        part->SetUserData(&data);
        part->pushedtoscripts = part->scriptfield = true;
    }
    const Mat4 fresh;
    const Mat4 product = a * b;
    auto parts = [](const Mat4& m) {
        return std::vector<const Object*>{&m, &m.i, &m.j, &m.k, &m.t};
    };
    // Everything a new object sets: counts, marks, user data and hooks.
    auto header = [](const Object* o) {
        return std::make_tuple(o->classid, o->refcount, o->inobjecttable, o->deleted,
                               o->pushedtoscripts, o->scriptfield, o->userdata, o->hooks.get());
    };
    // All five objects of the product, the matrix and its four rows, must carry the same header as
    // a fresh matrix.
    for (int n = 0; n < 5; ++n) EXPECT_EQ(header(parts(product)[n]), header(parts(fresh)[n])) << n;
    for (Object* part :
         {static_cast<Object*>(&a), static_cast<Object*>(&a.i), static_cast<Object*>(&b.t)}) {
        // Clears the marks and user data set above; the added references stay.
        part->pushedtoscripts = part->scriptfield = false;
        part->SetUserData(nullptr);
    }
}

// Likewise each coordinate of a mapped point: x·i + y·j + z·k + t, summed in double left to right,
// signed zeros included.
TEST(Mat4, PointSumsEachCoordinateInDouble) {
    Numbers numbers(13);
    // A quarter of the entries are zeros of either sign.
    auto entry = [&](float scale) {
        float pick = numbers.Next(0, 8);
        // Picks below 1 give +0, below 2 give -0, out of a range of 8.
        if (pick < 1) return 0.0f;
        if (pick < 2) return -0.0f;
        return numbers.Next(-1, 1) * scale;
    };
    for (int round = 0; round < 500; ++round) {
        Mat4 a;
        for (int n = 0; n < 16; ++n) a[n / 4][n % 4] = entry(std::pow(10.0f, numbers.Next(-6, 6)));
        Vec3 p(entry(1), entry(1), entry(1));
        Vec3 q = a * p;
        Vec3 expected;
        for (int c = 0; c < 3; ++c) {
            // t is added with no factor, as the point's w is taken as 1 and the w column takes no
            // part.
            double sum = static_cast<double>(p.x) * a.i[c] + static_cast<double>(p.y) * a.j[c] +
                         static_cast<double>(p.z) * a.k[c] + a.t[c];
            expected[c] = static_cast<float>(sum);
        }
        EXPECT_TRUE(Same(q, expected)) << round;
    }
}

TEST(Mat4, ProductProperties) {
    Numbers numbers(5);
    for (int n = 0; n < 50; ++n) {
        Mat4 a = RandomAffine(numbers), b = RandomAffine(numbers);
        Vec3 p(numbers.Next(-5, 5), numbers.Next(-5, 5), numbers.Next(-5, 5));
        // Grouping changes the rounding, so only near agreement is asked.
        EXPECT_TRUE(Near((a * b) * p, a * (b * p), 1e-3f));
        EXPECT_EQ(a * b, a.Multiply(b));
        Mat4 affine = b;
        Mat4::MultiplyAffine(a, b, affine);
        // MultiplyAffine rounds differently from the operator, so only closeness to a * b is
        // required.
        EXPECT_TRUE(Near(affine, a * b, 1e-4f));
        EXPECT_TRUE(Near(a * a.Inverse(), Mat4(), 1e-4f));
        EXPECT_TRUE(Near(a.Inverse() * a, Mat4(), 1e-4f));
        EXPECT_EQ(a.Transpose().Transpose(), a);
    }
}

TEST(Mat4, MultiplyAffineKeepsTheWOfOut) {
    Mat4 out(Vec4(0, 0, 0, 5), Vec4(0, 0, 0, 6), Vec4(0, 0, 0, 7), Vec4(0, 0, 0, 8));
    Mat4::MultiplyAffine(Scale(2, 2, 2), Translation(1, 2, 3), out);
    // The xyz parts come from the product, Scale(2) applied after Translation(1,2,3) giving t (2,
    // 4, 6), while each row's w in out stays at 5, 6, 7 and 8.
    EXPECT_EQ(out, Mat4(Vec4(2, 0, 0, 5), Vec4(0, 2, 0, 6), Vec4(0, 0, 2, 7), Vec4(2, 4, 6, 8)));
}

TEST(Mat4, Inverse) {
    Mat4 m;
    m.MakeTransform(Vec3(1, -2, 3), Quat(Vec3(10, 20, 30)), Vec3(2, 3, 4));
    EXPECT_TRUE(Near(m * m.Inverse(), Mat4(), 1e-6f));
    // Two calls give equal results, which also rules out a NaN.
    EXPECT_EQ(m.GetDeterminant(), m.GetDeterminant());
    // A rotation adds nothing, so the determinant is the product of the scales, 2·3·4 = 24.
    EXPECT_NEAR(m.GetDeterminant(), 24.0f, 1e-4f);
    // The w components take no part, and the w column comes back as (0, 0, 0, 1).
    Mat4 projective = m;
    projective.i.w = 3;
    projective.t.w = 9;
    Mat4 inverse = projective.Inverse();
    EXPECT_EQ(inverse, m.Inverse());
    EXPECT_EQ(inverse.i.w, 0.0f);
    EXPECT_EQ(inverse.t.w, 1.0f);
    // A zero scale on y makes the inverse non-finite, with no error reported.
    Mat4 singular = Scale(1, 0, 1).Inverse();
    EXPECT_FALSE(std::isfinite(singular.i.x));
}

TEST(Mat4, RotationBuilders) {
    // Angles are in degrees; a positive turn about y takes row i toward z, about x takes j toward
    // z, and about z takes i toward y.
    EXPECT_TRUE(Near(Mat4().MakeRotationY(90).i, Vec4(0, 0, 1, 0), 1e-6f));
    EXPECT_TRUE(Near(Mat4().MakeRotationY(90).k, Vec4(-1, 0, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(Mat4().MakeRotationX(90).j, Vec4(0, 0, 1, 0), 1e-6f));
    EXPECT_TRUE(Near(Mat4().MakeRotationX(90).k, Vec4(0, -1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(Mat4().MakeRotationZ(90).i, Vec4(0, 1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(Mat4().MakeRotationZ(90).j, Vec4(-1, 0, 0, 0), 1e-6f));
    // Make operations write all sixteen entries.
    Mat4 m(Vec4(9.0f), Vec4(9.0f), Vec4(9.0f), Vec4(9.0f));
    // Every entry, the w column and t included, is overwritten, giving the exact identity.
    EXPECT_EQ(m.MakeRotationX(0), Mat4());
}

TEST(Mat4, SetRotationIsTheMatrixPath) {
    Mat4 m = Translation(5, 6, 7);
    // Replaces only the 3×3 block, with angles in degrees; t stays.
    m.SetRotation(10, 20, 30);
    EXPECT_TRUE(Near(m.i, Vec4(0.7841f, 0.4924f, 0.3778f, 0), 1e-4f));
    EXPECT_TRUE(Near(m.j, Vec4(-0.5213f, 0.8529f, -0.0297f, 0), 1e-4f));
    EXPECT_TRUE(Near(m.k, Vec4(-0.3368f, -0.1736f, 0.9254f, 0), 1e-4f));
    EXPECT_EQ(m.t, Vec4(5, 6, 7, 1));
    // The same block as Z applied first, then X, then Y.
    Mat4 composed = Mat4().MakeRotationY(20) * Mat4().MakeRotationX(10) * Mat4().MakeRotationZ(30);
    EXPECT_TRUE(Near(Mat4(composed.i, composed.j, composed.k, m.t), m, 1e-6f));
    m.SetRotation(0, 0, 0);
    EXPECT_EQ(m, Translation(5, 6, 7));
    Mat4 fromVector;
    fromVector.SetRotation(Vec3(10, 20, 30));
    Mat4 fromAngles;
    fromAngles.SetRotation(10, 20, 30);
    EXPECT_EQ(fromVector, fromAngles);
}

TEST(Mat4, FrustumAndOrthographic) {
    Mat4 f;
    // With l -1, r 2, b -3, t 4, n 0.5, f 100: i.x = 2n/(r−l) = 1/3, j.y = −2n/(t−b) = −1/7, k =
    // (1/3, −1/7, (f+n)/(f−n), −1), and t.z = 2fn/(f−n) = 100/99.5.
    f.MakeFrustum(-1, 2, -3, 4, 0.5f, 100);
    EXPECT_TRUE(Near(f.i, Vec4(1 / 3.0f, 0, 0, 0)));
    EXPECT_TRUE(Near(f.j, Vec4(0, -1 / 7.0f, 0, 0)));
    EXPECT_TRUE(Near(f.k, Vec4(1 / 3.0f, -1 / 7.0f, 100.5f / 99.5f, -1)));
    EXPECT_TRUE(Near(f.t, Vec4(0, 0, 100 / 99.5f, 0)));
    Mat4 o;
    o.MakeOrthographic(-1, 2, -3, 4, 0.5f, 100);
    EXPECT_TRUE(Near(o.i, Vec4(2 / 3.0f, 0, 0, 0)));
    EXPECT_TRUE(Near(o.j, Vec4(0, -2 / 7.0f, 0, 0)));
    EXPECT_TRUE(Near(o.k, Vec4(0, 0, 2 / 99.5f, 0)));
    // Offsets: −(r+l)/(r−l) = −1/3, (t+b)/(t−b) = 1/7, −(f+n)/(f−n) = −100.5/99.5.
    EXPECT_TRUE(Near(o.t, Vec4(-1 / 3.0f, 1 / 7.0f, -100.5f / 99.5f, 1)));
}

TEST(Mat4, QuaternionOfTheRotationPart) {
    Quat q = Quat(Vec3(10, 20, 30));
    Mat4 m;
    m.MakeTransform(Vec3(1, 2, 3), q, Vec3(2, 3, 4));
    Mat4 before = m;
    // The rotation is recovered up to sign despite the (2, 3, 4) scale, and m is left unchanged.
    EXPECT_TRUE(SameRotation(m.GetQuaternion(), q, 1e-6f));
    EXPECT_EQ(m, before);
    Quat out;
    m.GetQuaternion(out);
    EXPECT_EQ(out.x, m.GetQuaternion().x);
    EXPECT_TRUE(Near(m.GetScale(), Vec3(2, 3, 4), 1e-6f));
    EXPECT_TRUE(Same(m.GetTranslation(), Vec3(1, 2, 3)));
    // A half turn about z takes the last branch, which gives the negated quaternion.
    Mat4 half(Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0));
    Quat z = half.GetQuaternion();
    // Both zeros come back negative.
    EXPECT_TRUE(std::signbit(z.x) && z.x == 0);
    EXPECT_TRUE(std::signbit(z.y) && z.y == 0);
    EXPECT_EQ(z.z, -1.0f);
    EXPECT_EQ(z.w, 0.0f);
    // A quarter turn about x ties the first two candidates: the first is kept, with w positive.
    Mat4 quarter(Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0), Vec3(0, 0, 0));
    Quat x = quarter.GetQuaternion();
    EXPECT_EQ(x.w, std::sqrt(0.5f));
    EXPECT_EQ(x.x, -std::sqrt(0.5f));
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
    // Each branch rebuilds the rotation it came from.
    const Vec3 eulers[] = {Vec3(0, 0, 0), Vec3(170, 5, 5), Vec3(5, 175, 5), Vec3(5, 5, 178),
                           Vec3(-60, 120, 45), Vec3(89, -89, 30)};
    // The near half turns about each axis steer the read-back into each of its branches.
    for (const Vec3& e : eulers) {
        Mat4 r;
        r.MakeRotation(Quat(e));
        EXPECT_TRUE(Near(Mat4().MakeRotation(r.GetQuaternion()), r, 2e-6f)) << Vec3(e).ToString();
    }
}

TEST(Mat4, RebuildRotationReadsBackTheMatrixToTheBit) {
    Numbers numbers(31);
    for (int n = 0; n < 2000; ++n) {
        // Unit and non-unit quaternions, so every branch and rounding of the read-back is met.
        Quat q(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
        if (n % 2) q = q.Normalize();
        const Quat viamatrix = Mat4().MakeRotation(q).GetQuaternion();
        const Quat rebuilt = Mat4::RebuildRotation(q);
        // memcmp compares bits, so the sign of each zero must match too.
        ASSERT_EQ(std::memcmp(&rebuilt.x, &viamatrix.x, sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&rebuilt.y, &viamatrix.y, sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&rebuilt.z, &viamatrix.z, sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&rebuilt.w, &viamatrix.w, sizeof(float)), 0) << n;
    }
}

TEST(Mat4, QuaternionWithScaleIsBothReadsToTheBit) {
    Numbers numbers(37);
    for (int n = 0; n < 2000; ++n) {
        const Mat4 m = RandomTransform(numbers, n);
        Quat rotation;
        Vec3 lengths;
        m.GetQuaternion(rotation, lengths);
        const Quat alone = m.GetQuaternion();
        const Vec3 scalealone = m.GetScale();
        // Compares x, y, z, w as one block of adjacent floats: the combined read must equal the
        // separate reads bit for bit.
        ASSERT_EQ(std::memcmp(&rotation.x, &alone.x, 4 * sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&lengths.x, &scalealone.x, 3 * sizeof(float)), 0) << n;
    }
}

TEST(Mat4, SettledQuaternionIsTheReadRebuiltUntilItHolds) {
    Numbers numbers(41);
    // Counts cases where the read quaternion is not already fixed under RebuildRotation.
    int rebuilttwice = 0;
    for (int n = 0; n < 2000; ++n) {
        const Mat4 m = RandomTransform(numbers, n);
        Quat read;
        Vec3 lengths;
        m.GetQuaternion(read, lengths);
        const Quat once = Mat4::RebuildRotation(read);
        const bool held = std::memcmp(&once.x, &read.x, 4 * sizeof(float)) == 0;
        if (!held) ++rebuilttwice;
        // The expected result is the read rebuilt once, or twice when the first rebuild changed
        // it.
        const Quat expected = held ? once : Mat4::RebuildRotation(once);
        // Only the components are written: what else the values carry stays.
        Quat settled;
        Vec3 settledscale;
        int tag = 0;
        settled.SetUserData(&tag);
        settledscale.SetUserData(&tag);
        m.GetSettledQuaternion(settled, settledscale);
        ASSERT_EQ(std::memcmp(&settled.x, &expected.x, 4 * sizeof(float)), 0) << n;
        ASSERT_EQ(std::memcmp(&settledscale.x, &lengths.x, 3 * sizeof(float)), 0) << n;
        // User data set before the call survives it.
        ASSERT_EQ(settled.GetUserData(), &tag);
        ASSERT_EQ(settledscale.GetUserData(), &tag);
    }
    // Both ways through are met.
    EXPECT_GT(rebuilttwice, 0);
    EXPECT_LT(rebuilttwice, 2000);
}

TEST(Mat4, NormalizeAndAlign) {
    Mat4 m(Vec4(2, 0, 0, 5), Vec4(0, 3, 0, 0), Vec4(0, 0, 4, 0), Vec4(7, 8, 9, 1));
    // Each of i, j, k is divided by its own four-component length, w included: i = (2,0,0,5) by
    // sqrt(29), j = (0,3,0,0) to (0,1,0,0). t stays.
    Mat4 n = m.Normalize();
    EXPECT_TRUE(Near(n.i, Vec4(2, 0, 0, 5) / std::sqrt(29.0f), 1e-7f));
    EXPECT_EQ(n.j, Vec4(0, 1, 0, 0));
    EXPECT_EQ(n.t, m.t);
    Vec3 direction = Vec3(1, 2, 3) / std::sqrt(14.0f);
    Mat4 a = Translation(4, 5, 6);
    // Axis 2 turns row k onto the direction, keeping t and a determinant of 1.
    a.AlignToVector(Vec3(1, 2, 3), 2);
    EXPECT_TRUE(Near(a.k.xyz(), direction, 1e-6f));
    EXPECT_EQ(a.t, Vec4(4, 5, 6, 1));
    EXPECT_NEAR(a.GetDeterminant(), 1.0f, 1e-6f);
    a.AlignToVector(Vec3(1, 2, 3), 0);
    EXPECT_TRUE(Near(a.i.xyz(), direction, 1e-6f));
    EXPECT_NEAR(a.GetDeterminant(), 1.0f, 1e-6f);
    EXPECT_TRUE(std::signbit(a.j.w));
    a.AlignToVector(Vec3(1, 2, 3), 1);
    EXPECT_TRUE(Near(a.j.xyz(), direction, 1e-6f));
    EXPECT_NEAR(a.GetDeterminant(), 1.0f, 1e-6f);
    Mat4 kept = a;
    // Axis 3 changes nothing.
    a.AlignToVector(Vec3(5, 0, 0), 3);
    EXPECT_EQ(a, kept);
    Mat4 zero = Translation(1, 1, 1);
    // A zero vector changes nothing.
    zero.AlignToVector(Vec3(0, 0, 0), 2);
    EXPECT_EQ(zero, Translation(1, 1, 1));
}

TEST(Mat4, IndexComparisonAndText) {
    Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(&m[1], &m.j);
    EXPECT_EQ(&m[2], &m.k);
    EXPECT_EQ(&m[3], &m.t);
    EXPECT_EQ(&m[0], &m.i);
    // Indices past t, or negative, fall back to row i.
    EXPECT_EQ(&m[4], &m.i);
    EXPECT_EQ(&m[-1], &m.i);
    Mat4 other = m;
    other.t.w = 0;
    other.i.x = 5;
    EXPECT_TRUE(m != other);
    // Both hold here, as other has the larger i.x and the smaller t.w; a matrix is neither above
    // nor below itself.
    EXPECT_TRUE(m > other && m < other);
    EXPECT_FALSE(m > m || m < m);
    EXPECT_EQ(Mat4().ToString(),
              "1.000000, 0.000000, 0.000000, 0.000000;\n0.000000, 1.000000, 0.000000, "
              "0.000000;\n0.000000, 0.000000, 1.000000, 0.000000;\n0.000000, 0.000000, "
              "0.000000, 1.000000;");
    EXPECT_EQ(m.Debug(), "{[0]=_{1,2,3,4},[1]=_{5,6,7,8},[2]=_{9,10,11,12},[3]=_{13,14,15,16}}");
    EXPECT_EQ(m.GetClassName(), "Mat4");
    EXPECT_EQ(m.GetClass(), 0);
}

TEST(Mat4, StreamFormIsSixtyFourBytes) {
    auto stream = std::make_unique<Stream>(std::tmpfile(), Stream::ModeReadWrite);
    // A negative zero and a denormal check that the raw bits are kept.
    Mat4 m(1, -0.0f, 3e-40f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0.1f);
    m.Write(stream.get());
    // Sixty-four bytes are sixteen floats.
    EXPECT_EQ(stream->GetPos(), 64);
    stream->Seek(0);
    // Starts as all zeros, so every entry must come from the stream.
    Mat4 back(std::string(""));
    back.Read(stream.get());
    EXPECT_EQ(back, m);
    EXPECT_TRUE(std::signbit(back.i.y));
}

}  // namespace
