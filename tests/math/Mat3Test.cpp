/*
 * Checks the 3×3 matrix held as rows i, j, k: its constructors, including the one taking a Mat4's
 * upper-left block, its text forms, inverse, product, transpose and row indexing. Several cases
 * build the same block in a Mat4 and require the same floats, so the two types must keep one rule
 * for inverting and multiplying.
 */
#include "math/Mat3.h"
#include "math/Mat4.h"

#include "MathExpect.h"

#include <cmath>

using namespace engine;
using engine::test::Near;
using engine::test::Numbers;
using engine::test::Same;

namespace {

// Compares every row exactly.
bool Rows(const Mat3& m, const Vec3& i, const Vec3& j, const Vec3& k) {
    return Same(m.i, i) && Same(m.j, j) && Same(m.k, k);
}

TEST(Mat3, Constructors) {
    EXPECT_TRUE(Rows(Mat3(), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)));
    EXPECT_TRUE(Rows(Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)), Vec3(1, 2, 3),
                     Vec3(4, 5, 6), Vec3(7, 8, 9)));
    Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 5, 6, 7, 1);
    // Rows i, j, k of the Mat4 lose their w, and its t row is dropped.
    EXPECT_TRUE(Rows(Mat3(m), Vec3(1, 2, 3), Vec3(5, 6, 7), Vec3(9, 10, 11)));
    Mat3 a;
    EXPECT_EQ(a.GetClass(), 0);
    EXPECT_EQ(a.GetClassName(), "Mat3");
    EXPECT_EQ(a.ToString(),
              "1.000000, 0.000000, 0.000000; 0.000000, 1.000000, 0.000000; 0.000000, 0.000000, "
              "1.000000;");
    Object& object = a;
    // Called through the Object base, ToString gives the object's address instead of the numbers.
    EXPECT_EQ(object.ToString(), Object::GetAddress(&a));
    EXPECT_EQ(a.Debug(), "{}");
}

TEST(Mat3, Inverse) {
    Mat3 identity;
    Mat3 inverse = identity.Inverse();
    EXPECT_TRUE(Near(inverse.i, Vec3(1, 0, 0), 0) && Near(inverse.j, Vec3(0, 1, 0), 0) &&
                Near(inverse.k, Vec3(0, 0, 1), 0));
    Mat3 d(Vec3(2, 0, 0), Vec3(0, 4, 0), Vec3(0, 0, 8));
    Mat3 di = d.Inverse();
    EXPECT_TRUE(Near(di.i, Vec3(0.5f, 0, 0), 0) && Near(di.j, Vec3(0, 0.25f, 0), 0) &&
                Near(di.k, Vec3(0, 0, 0.125f), 0));
    Mat3 singular(Vec3(1, 2, 3), Vec3(0, 0, 0), Vec3(4, 5, 6));
    // A zero row leaves the determinant zero; the inverse then holds non-finite values and no
    // error is reported.
    EXPECT_FALSE(std::isfinite(singular.Inverse().i.x));
    Numbers numbers(9);
    for (int n = 0; n < 30; ++n) {
        Mat3 m(Vec3(numbers.Next(-2, 2), numbers.Next(-2, 2), numbers.Next(-2, 2)),
               Vec3(numbers.Next(-2, 2), numbers.Next(-2, 2), numbers.Next(-2, 2)),
               Vec3(numbers.Next(-2, 2), numbers.Next(-2, 2), numbers.Next(-2, 2)));
        // The same block inside a Mat4 inverts the same way.
        Mat4 wide(m.i, m.j, m.k, Vec3(0, 0, 0));
        Mat3 fromWide(wide.Inverse());
        Mat3 inv = m.Inverse();
        // The Mat3 inverse must match the block of the Mat4 inverse bit for bit.
        EXPECT_TRUE(Same(fromWide.i, inv.i) && Same(fromWide.j, inv.j) && Same(fromWide.k, inv.k));
        Mat3 p = m * inv;
        // Loose, as random entries in [-2, 2] can give nearly singular matrices.
        float tolerance = 1e-3f;
        EXPECT_TRUE(Near(p.i, Vec3(1, 0, 0), tolerance) && Near(p.j, Vec3(0, 1, 0), tolerance) &&
                    Near(p.k, Vec3(0, 0, 1), tolerance));
    }
}

TEST(Mat3, ProductAndTranspose) {
    Mat3 a(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1));
    Mat3 b(Vec3(2, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    // Row n of a * b is b's row n mapped by a: b.i = (2, 0, 0) gives 2·a.i = (0, 2, 0), so
    // swapping the operands changes the result.
    EXPECT_TRUE(Rows(a * b, Vec3(0, 2, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)));
    EXPECT_TRUE(Rows(b * a, Vec3(0, 1, 0), Vec3(-2, 0, 0), Vec3(0, 0, 1)));
    Mat3 m(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9));
    EXPECT_TRUE(Rows(m.Transpose(), Vec3(1, 4, 7), Vec3(2, 5, 8), Vec3(3, 6, 9)));
    Mat3 twice = m.Transpose().Transpose();
    EXPECT_TRUE(Rows(twice, m.i, m.j, m.k));
    // The same rule as Mat4's product on the 3×3 part.
    Mat4 a4(a.i, a.j, a.k, Vec3(0, 0, 0)), m4(m.i, m.j, m.k, Vec3(0, 0, 0));
    Mat3 product(a4 * m4);
    EXPECT_TRUE(Rows(a * m, product.i, product.j, product.k));
}

TEST(Mat3, IndexGivesRows) {
    Mat3 m;
    EXPECT_EQ(&m[1], &m.j);
    EXPECT_EQ(&m[2], &m.k);
    EXPECT_EQ(&m[0], &m.i);
    // Indices past the last row, or negative, fall back to row i.
    EXPECT_EQ(&m[3], &m.i);
    EXPECT_EQ(&m[-1], &m.i);
}

}  // namespace
