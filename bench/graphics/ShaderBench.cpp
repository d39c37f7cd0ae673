// Uniform setters and array binding against the raw GL calls doing the same work. Needs a
// display (run under Xvfb).

#include "core/Bank.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Uniform.h"
#include "graphics/VertexArray.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

namespace {

using namespace engine;

// One linked program with a mat4 and a vec4, current on the background context.
Shader* BenchShader() {
    // The lambda runs once, on the first call from any benchmark, so every benchmark here shares
    // one linked program. If no driver is current at that first call, the null is kept and every
    // later call returns it, so each benchmark skips.
    static Shader* shader = [] {
        if (!GraphicsDriver::GetCurrent()) return static_cast<Shader*>(nullptr);
        Shader* made = Shader::Create();
        made->SetSource("#version 120\nattribute vec3 vertex_position;\nuniform mat4 m;\n"
                        "uniform vec4 c;\nvarying vec4 v;\n"
                        "void main() { v = c; gl_Position = m * vec4(vertex_position, 1.0); }",
                        Shader::Vertex);
        made->SetSource("#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }",
                        Shader::Pixel);
        made->Compile(Shader::Vertex);
        made->Compile(Shader::Pixel);
        made->Link();
        // Enable leaves the program current; BM_RawUniform4fByName reads GL_CURRENT_PROGRAM to
        // find the same program.
        made->Enable();
        return made;
    }();
    return shader;
}

void BM_UniformSetMat4(benchmark::State& state) {
    Shader* shader = BenchShader();
    if (!shader) return state.SkipWithError("no graphics device");
    Uniform* uniform = shader->GetUniform("m");
    Mat4 value;
    for (auto _ : state) {
        // The value changes on every pass, so each call sets a matrix different from the last. The
        // raw twin changes value[12], the same entry.
        value.t.x += 1.0f;
        benchmark::DoNotOptimize(uniform->SetMat4(value));
    }
}
BENCHMARK(BM_UniformSetMat4);

void BM_RawUniformMatrix4fv(benchmark::State& state) {
    Shader* shader = BenchShader();
    if (!shader) return state.SkipWithError("no graphics device");
    // The location is taken from the engine's uniform once, outside the loop, so the raw loop
    // times only the upload.
    GLint location = shader->GetUniform("m")->location;
    float value[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        // With GL_FALSE the array is read column-major, so index 12 is the x translation, matching
        // value.t.x above.
        value[12] += 1.0f;
        glUniformMatrix4fv(location, 1, GL_FALSE, value);
        // glUniformMatrix4fv returns nothing to hold, so ClobberMemory keeps the calls from being
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawUniformMatrix4fv);

void BM_ShaderSetVec4ByName(benchmark::State& state) {
    Shader* shader = BenchShader();
    if (!shader) return state.SkipWithError("no graphics device");
    Vec4 value(1, 2, 3, 4);
    // The name is passed on every pass, so whatever the setter does with it is part of the timing.
    for (auto _ : state) benchmark::DoNotOptimize(shader->SetVec4("c", value));
}
BENCHMARK(BM_ShaderSetVec4ByName);

void BM_RawUniform4fByName(benchmark::State& state) {
    Shader* shader = BenchShader();
    if (!shader) return state.SkipWithError("no graphics device");
    GLint program = 0;
    // The program is read once from GL; BenchShader left it current.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    for (auto _ : state) {
        // Binding the program and looking up "c" on every pass make the raw loop pay for a by-name
        // set, as the benchmark above pays for passing a name.
        glUseProgram(program);
        glUniform4f(glGetUniformLocation(program, "c"), 1, 2, 3, 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawUniform4fByName);

// An unchanged array only binds: no upload after the first Enable.
void BM_VertexArrayEnableUnchanged(benchmark::State& state) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return state.SkipWithError("no graphics device");
    VertexArray* array = driver->CreateVertexArray(0, VertexArray::Float, 3);
    // This is 3000 floats, or 1000 vertices of three components, the same count
    // BM_RawBindAttribute uploads.
    for (int i = 0; i < 3000; ++i) array->data->AddFloat(float(i));
    // The first Enable stays outside the loop, so the loop times only the unchanged case.
    array->Enable();
    for (auto _ : state) {
        array->Enable();
        benchmark::ClobberMemory();
    }
    array->Disable();
    delete array;
}
BENCHMARK(BM_VertexArrayEnableUnchanged);

void BM_RawBindAttribute(benchmark::State& state) {
    if (!GraphicsDriver::GetCurrent()) return state.SkipWithError("no graphics device");
    // The contents are zeros and do not matter; only binding is timed.
    std::vector<float> data(3000);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The data is uploaded once, outside the loop. Each pass then binds, enables and sets the
    // pointer, the raw form of an unchanged Enable.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data(), GL_STATIC_DRAW);
    for (auto _ : state) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        // With a buffer bound, the nullptr offset reads from the buffer's start; stride 0 means
        // three tightly packed floats per vertex.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        benchmark::ClobberMemory();
    }
    glDisableVertexAttribArray(0);
    glDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_RawBindAttribute);

}  // namespace
