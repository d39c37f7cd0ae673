// Our value types against GLM doing the same work. Ours carry an Object header per vector and
// round through double, so a gap is expected; the point is to see how large it is.
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

using namespace engine;

namespace {

Mat4 SpaceA() { return Mat4().MakeTransform(Vec3(1, 2, 3), Quat(Vec3(10, 20, 30)), Vec3(2, 3, 4)); }

Mat4 SpaceB() {
    return Mat4().MakeTransform(Vec3(-4, 5, 0.5f), Quat(Vec3(-35, 60, 5)), Vec3(1, 3, 0.5f));
}

glm::mat4 Glm(const Mat4& m) {
    float entries[16];
    m.Get(entries);
    return glm::make_mat4(entries);
}

void Mat4Product(benchmark::State& state) {
    Mat4 a = SpaceA(), b = SpaceB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        Mat4 c = a * b;
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(Mat4Product);

void GlmProduct(benchmark::State& state) {
    glm::mat4 a = Glm(SpaceA()), b = Glm(SpaceB());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        glm::mat4 c = a * b;
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(GlmProduct);

void Mat4Inverse(benchmark::State& state) {
    Mat4 a = SpaceA();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        Mat4 c = a.Inverse();
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(Mat4Inverse);

void GlmAffineInverse(benchmark::State& state) {
    glm::mat4 a = Glm(SpaceA());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        glm::mat4 c = glm::affineInverse(a);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(GlmAffineInverse);

void GlmInverse(benchmark::State& state) {
    glm::mat4 a = Glm(SpaceA());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        glm::mat4 c = glm::inverse(a);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(GlmInverse);

void Mat4Point(benchmark::State& state) {
    Mat4 a = SpaceA();
    Vec3 p(0.7f, -1.2f, 2.5f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        Vec3 q = a * p;
        benchmark::DoNotOptimize(&q);
    }
}
BENCHMARK(Mat4Point);

void GlmPoint(benchmark::State& state) {
    glm::mat4 a = Glm(SpaceA());
    glm::vec3 p(0.7f, -1.2f, 2.5f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        glm::vec3 q = glm::vec3(a * glm::vec4(p, 1));
        benchmark::DoNotOptimize(&q);
    }
}
BENCHMARK(GlmPoint);

void QuatSlerp(benchmark::State& state) {
    Quat a(Vec3(10, 20, 30)), b(Vec3(-35, 60, 5));
    float t = 0.3f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&t);
        Quat c = a.Slerp(b, t);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(QuatSlerp);

void GlmSlerp(benchmark::State& state) {
    Quat a(Vec3(10, 20, 30)), b(Vec3(-35, 60, 5));
    glm::quat ga(a.w, a.x, a.y, a.z), gb(b.w, b.x, b.y, b.z);
    float t = 0.3f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&t);
        glm::quat c = glm::slerp(ga, gb, t);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(GlmSlerp);

// The floor under the operations above: making and destroying the result alone, from a value
// the compiler cannot see. make builds the value from it.
template <typename Make>
void MakeAlone(benchmark::State& state, Make make) {
    float e = 0.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&e);
        auto c = make(e);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK_CAPTURE(MakeAlone, Mat4,
                  [](float e) { return Mat4(e, e, e, e, e, e, e, e, e, e, e, e, e, e, e, e); });
BENCHMARK_CAPTURE(MakeAlone, Vec3, [](float e) { return Vec3(e, e, e); });
BENCHMARK_CAPTURE(MakeAlone, Quat, [](float e) { return Quat(e, e, e, e); });

// A copy made and destroyed at once, as values passed on are: its destruction reads the flags
// its construction has only just written. With assigned, the copy is of a value assigned just
// before, and reads what the assignment has only just written.
template <typename Value>
void CopyAlone(benchmark::State& state, Value value, bool assigned) {
    Value target = value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&value);
        if (assigned) target = value;
        const Value& source = assigned ? target : value;
        benchmark::DoNotOptimize(&source);
        Value c = source;
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK_CAPTURE(CopyAlone, Mat4, SpaceA(), false);
BENCHMARK_CAPTURE(CopyAlone, GlmMat4, Glm(SpaceA()), false);
BENCHMARK_CAPTURE(CopyAlone, Vec3, Vec3(2, 3, 4), false);
BENCHMARK_CAPTURE(CopyAlone, GlmVec3, glm::vec3(2, 3, 4), false);
BENCHMARK_CAPTURE(CopyAlone, AssignedMat4, SpaceA(), true);
BENCHMARK_CAPTURE(CopyAlone, AssignedGlmMat4, Glm(SpaceA()), true);
BENCHMARK_CAPTURE(CopyAlone, AssignedVec3, Vec3(2, 3, 4), true);
BENCHMARK_CAPTURE(CopyAlone, AssignedGlmVec3, glm::vec3(2, 3, 4), true);

}  // namespace
