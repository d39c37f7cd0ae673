// An independent check of products, inverses and quaternion rotation against GLM, where the
// conventions agree: our rows i, j, k, t are GLM's columns, and A·B applies B first in both.
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include "MathExpect.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

using namespace engine;
using engine::test::Near;
using engine::test::Numbers;

namespace {

glm::mat4 ToGlm(const Mat4& m) {
    float entries[16];
    m.Get(entries);
    return glm::make_mat4(entries);
}

Mat4 FromGlm(const glm::mat4& m) { return Mat4(glm::value_ptr(m)); }

Mat4 RandomSpace(Numbers& n) {
    return Mat4().MakeTransform(Vec3(n.Next(-9, 9), n.Next(-9, 9), n.Next(-9, 9)),
                                Quat(Vec3(n.Next(-80, 80), n.Next(-170, 170), n.Next(-170, 170))),
                                Vec3(n.Next(0.5f, 2), n.Next(0.5f, 2), n.Next(0.5f, 2)));
}

TEST(Glm, ProductsAndPoints) {
    Numbers n(61);
    for (int c = 0; c < 50; ++c) {
        Mat4 a = RandomSpace(n), b = RandomSpace(n);
        EXPECT_TRUE(Near(a * b, FromGlm(ToGlm(a) * ToGlm(b)), 2e-5f));
        Vec3 p(n.Next(-5, 5), n.Next(-5, 5), n.Next(-5, 5));
        glm::vec4 q = ToGlm(a) * glm::vec4(p.x, p.y, p.z, 1);
        EXPECT_TRUE(Near(a * p, Vec3(q.x, q.y, q.z), 2e-5f));
    }
    // A general matrix, w column included.
    Mat4 g(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Mat4 h(0.5f, -1, 2, 0, 3, 0.25f, -2, 1, 1, 1, 1, 2, -3, 4, 0, 1);
    EXPECT_TRUE(Near(g * h, FromGlm(ToGlm(g) * ToGlm(h)), 0));
}

TEST(Glm, Inverses) {
    Numbers n(67);
    for (int c = 0; c < 50; ++c) {
        Mat4 a = RandomSpace(n);
        EXPECT_TRUE(Near(a.Inverse(), FromGlm(glm::inverse(ToGlm(a))), 2e-5f));
        EXPECT_TRUE(Near(a.Inverse(), FromGlm(glm::affineInverse(ToGlm(a))), 2e-5f));
        EXPECT_NEAR(a.GetDeterminant(), glm::determinant(ToGlm(a)), 2e-4f);
    }
}

// Our MakeRotation(q) turns by the conjugate of GLM's reading of the same four numbers: the
// quaternion path turns yaw the other way from the usual right-handed convention.
TEST(Glm, QuaternionRotationOfVectors) {
    Numbers n(71);
    for (int c = 0; c < 50; ++c) {
        Quat q = Quat(Vec3(n.Next(-80, 80), n.Next(-170, 170), n.Next(-170, 170)));
        glm::quat g(q.w, q.x, q.y, q.z);
        Vec3 v(n.Next(-5, 5), n.Next(-5, 5), n.Next(-5, 5));
        glm::vec3 turned = glm::conjugate(g) * glm::vec3(v.x, v.y, v.z);
        EXPECT_TRUE(Near(Mat4().MakeRotation(q) * v, Vec3(turned.x, turned.y, turned.z), 2e-5f));
        Quat r = Quat(Vec3(n.Next(-80, 80), n.Next(-170, 170), n.Next(-170, 170)));
        glm::quat product = g * glm::quat(r.w, r.x, r.y, r.z);
        EXPECT_TRUE(Near(q * r, Quat(product.x, product.y, product.z, product.w), 2e-6f));
        // GLM takes the shorter arc as well.
        glm::quat middle = glm::slerp(g, glm::quat(r.w, r.x, r.y, r.z), 0.3f);
        EXPECT_TRUE(engine::test::SameRotation(q.Slerp(r, 0.3f),
                                               Quat(middle.x, middle.y, middle.z, middle.w), 2e-5f));
    }
    // The axis-angle form holds the same four numbers as GLM's, so it too turns the other way.
    glm::quat about = glm::angleAxis(glm::radians(50.0f), glm::normalize(glm::vec3(1, 2, 3)));
    Quat ours(50, Vec3(1, 2, 3).Normalize());
    EXPECT_TRUE(Near(ours, Quat(about.x, about.y, about.z, about.w), 1e-6f));
}

}  // namespace
