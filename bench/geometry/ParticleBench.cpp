// 10,000 live particles stepped and drawn each frame: an emitter rendered by a camera against
// the same work written straight onto OpenGL (a plain particle array, billboards built from the
// camera's axes, one streamed buffer, one draw). Both wait for the device at the end of each
// frame. Needs a display (run under Xvfb) and the build's data folder.

#include "core/FileSystem.h"
#include "geometry/Emitter.h"
#include "graphics/Buffer.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "math/Mat4.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace engine;

// Particles on each side; the raw arrays hold 4 corners per particle, so each particle takes 12
// position floats, 8 texture floats, 16 colour bytes and 6 indices.
constexpr int Count = 10000;
// Width and height of the offscreen buffer that both sides render into.
constexpr int Size = 256;

// The frame both sides draw into, current, with a camera looking at the emitter's spot.
struct Scene {
    World* world = nullptr;
    Camera* camera = nullptr;
    Buffer* target = nullptr;
    Material* material = nullptr;
    bool ready = false;

    Scene() {
        if (!GraphicsDriver::GetCurrent()) return;
        const char* data = std::getenv("ENGINE_DATA_DIR");
        // Changes the working directory for the rest of the process so material paths resolve
        // against the data folder; ENGINE_DATA_DIR overrides the default "data".
        FileSystem::ChangeDir(data ? data : "data");
        target = Buffer::Create(Size, Size);
        if (!target) return;
        Buffer::SetCurrent(target);
        world = World::Create();
        camera = Camera::Create();
        // Camera placed at (0, 2, -12).
        camera->SetPosition(0, 2, -12);
        // The particle material without sorting, so each render steps once and draws at once.
        material = Material::Load("Materials/Effects/default.mat");
        if (!material) return;
        material->SetSortMode(false);
        ready = true;
    }
};

Scene& TheScene() {
    // One scene for the whole process, built on first use and shared by all four benchmarks.
    static Scene scene;
    return scene;
}

// Every particle released at once and alive for the whole run.
Emitter* StillEmitter(Scene& scene) {
    // Room for Count particles.
    Emitter* emitter = Emitter::Create(Count);
    emitter->SetMaterial(scene.material);
    // A duration far longer than any run; StepAndBuild uses the same 1000000 for its particles.
    emitter->SetDuration(1000000);
    emitter->SetReleaseQuantity(Count);
    // Still particles stay in view for as long as the benchmark runs.
    emitter->SetVelocity(0, 0, 0, 0);
    emitter->SetEmissionVolume(3, 3, 3);
    emitter->SetParticleColor(1, 0.8f, 0.2f, 1, 0);
    emitter->SetParticleColor(1, 0.1f, 0, 1, 1);
    // Fully opaque over the whole life, so that every quad reaches the pixels.
    emitter->ClearAlphaControlPoints();
    emitter->AddAlphaControlPoint(0, 1);
    emitter->AddAlphaControlPoint(1, 1);
    return emitter;
}

void BM_EmitterFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) return state.SkipWithError("no graphics device or data");
    Buffer::SetCurrent(scene.target);
    Emitter* emitter = StillEmitter(scene);
    // One untimed render first, so the timed frames start after the emitter's first step.
    scene.world->Render();
    for (auto _ : state) {
        scene.world->Render();
        // glFinish waits until the device has drawn the frame, so each timed frame includes the
        // device's work, as on the raw side.
        glFinish();
    }
    // Checked after timing: a live count other than Count marks the result as an error.
    if (emitter->livecount != Count) state.SkipWithError("particles not all alive");
    state.SetItemsProcessed(state.iterations() * Count);
    emitter->Release();
}
BENCHMARK(BM_EmitterFrame)->Unit(benchmark::kMillisecond);

// The simulation and the quads alone, without the device.
void BM_EmitterStepAndQuads(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) return state.SkipWithError("no graphics device or data");
    Emitter* emitter = StillEmitter(scene);
    // One untimed update first, to match the untimed render in BM_EmitterFrame.
    emitter->Update();
    for (auto _ : state) {
        emitter->Update();
        // Each particle's Draw with the camera and no device; ClobberMemory keeps the written
        // quads from being dropped.
        for (Particle& particle : emitter->particles) particle.Draw(scene.camera);
        benchmark::ClobberMemory();
    }
    if (emitter->livecount != Count) state.SkipWithError("particles not all alive");
    state.SetItemsProcessed(state.iterations() * Count);
    emitter->Release();
}
BENCHMARK(BM_EmitterStepAndQuads)->Unit(benchmark::kMillisecond);

// The raw side: the same per-particle work in plain arrays.
struct RawParticle {
    // age is in milliseconds, since StepAndBuild adds 1000/60 per step; hue is in degrees; value
    // is on a 0..255 scale, which HsvToRgb divides back out.
    float age;
    float x, y, z;
    float vx, vy, vz;
    float hue, saturation, value, alpha;
};

// Multiplies each position by projectioncameramatrix and passes the texture coordinate and colour
// on; BM_RawGLFrame binds the three attribute names to slots 0, 2 and 5 before linking.
const char* const RawVertex =
    "#version 120\nuniform mat4 projectioncameramatrix;\nattribute vec3 vertex_position;\n"
    "attribute vec2 vertex_texcoords0;\nattribute vec4 vertex_color;\nvarying vec2 t;\n"
    "varying vec4 c;\nvoid main() { t = vertex_texcoords0; c = vertex_color;\n"
    "gl_Position = projectioncameramatrix * vec4(vertex_position, 1.0); }";
// The texture sample multiplied by the vertex colour.
const char* const RawFragment =
    "#version 120\nuniform sampler2D texture0;\nvarying vec2 t;\nvarying vec4 c;\n"
    "void main() { gl_FragColor = texture2D(texture0, t) * c; }";

// Creates, sources and compiles a shader of the given kind and returns its name.
GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The emitter's curve: opaque from start to end.
float Alpha(float f) { return 1 + (1 - 1) * f; }

// HSV to RGB with h in degrees, s in 0..1 and v on a 0..255 scale, giving 0..1. For h = 40, s =
// 0.8, v = 255: c = 204, hh is about 0.667, x = 136, case 0 gives r = 204, g = 136, and m = 51, so
// rgb is 1, 0.733, 0.2. h = 360 gives case 6, the default, so only m remains.
void HsvToRgb(float h, float s, float v, float* rgb) {
    const float c = v * s, hh = h / 60;
    const float x = c * (1 - std::fabs(hh - 2 * std::floor(hh / 2) - 1));
    float r = 0, g = 0, b = 0;
    switch (int(hh)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        case 5: r = c, b = x; break;
        default: break;
    }
    const float m = v - c;
    rgb[0] = (r + m) / 255, rgb[1] = (g + m) / 255, rgb[2] = (b + m) / 255;
}

// Still particles in a box of 6 around the origin.
std::vector<RawParticle> RawParticles() {
    // A fixed seed of 1, so every call yields the same positions.
    std::srand(1);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); };
    std::vector<RawParticle> particles(Count);
    // Each particle starts with age 0, a position in -3..3 on every axis, no velocity, hue 40,
    // saturation 0.8, value 255, and alpha 0 until the first step sets it.
    for (RawParticle& p : particles) p = {0, rnd(-3, 3), rnd(-3, 3), rnd(-3, 3), 0, 0, 0, 40, 0.8f, 255, 0};
    return particles;
}

// One step of every particle and its billboard written into the arrays.
void StepAndBuild(std::vector<RawParticle>& particles, const Vec3& eye, std::vector<float>& positions,
                  std::vector<unsigned char>& colors) {
    // step is one 60 Hz frame in milliseconds, about 16.67, and the velocities are divided by 60
    // for the same frame.
    const float duration = 1000000, step = 1000.f / 60;
    const float corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < Count; ++i) {
        RawParticle& p = particles[i];
        p.age += step;
        p.x += p.vx / 60, p.y += p.vy / 60, p.z += p.vz / 60;
        // f is the fraction of life used; hue moves linearly from 40 towards 360 over it, so
        // within a run it stays near 40.
        const float f = p.age / duration;
        p.hue = 40 + (360 - 40) * f;
        p.alpha = Alpha(f);
        // Billboard axes from the direction to the camera.
        float ax = p.x - eye.x, ay = p.y - eye.y, az = p.z - eye.z;
        const float length = std::sqrt(ax * ax + ay * ay + az * az);
        ax /= length, ay /= length, az /= length;
        // (az, 0, -ax) is the y axis crossed with that direction, a horizontal right axis,
        // normalised; it is zero-length when the direction is straight up or down.
        float rx = az, rz = -ax;
        const float rl = std::sqrt(rx * rx + rz * rz);
        rx /= rl, rz /= rl;
        // Right crossed with the direction, which is perpendicular to both: (-ay*rz, ax*rz -
        // az*rx, ay*rx).
        const float ux = -ay * rz, uy = ax * rz - az * rx, uz = ay * rx;
        float rgb[3];
        HsvToRgb(p.hue, p.saturation, p.value, rgb);
        for (int k = 0; k < 4; ++k) {
            // Corners sit at plus or minus 0.1 along each axis, making each quad 0.2 across;
            // out[1] has no right-axis term because that axis has no y part.
            const float sx = corners[k][0] * 0.1f, sy = corners[k][1] * 0.1f;
            float* out = &positions[i * 12 + k * 3];
            out[0] = p.x + rx * sx + ux * sy;
            out[1] = p.y + uy * sy;
            out[2] = p.z + rz * sx + uz * sy;
            unsigned char* c = &colors[i * 16 + k * 4];
            // Colours are scaled back to bytes, so an alpha of 1 becomes 255.
            c[0] = (unsigned char)(255 * rgb[0]), c[1] = (unsigned char)(255 * rgb[1]);
            c[2] = (unsigned char)(255 * rgb[2]), c[3] = (unsigned char)(255 * p.alpha);
        }
    }
}

void BM_RawGLFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) return state.SkipWithError("no graphics device or data");
    Buffer::SetCurrent(scene.target);
    // The camera's matrices, as the engine's pass computes them.
    scene.world->Render();
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    // Rows are objects of their own, so the sixteen floats are gathered one by one.
    const Mat4& m = driver->projectioncameramatrix;
    // Gathered row i, j, k, t in turn and later uploaded with transpose off.
    const float projection[16] = {m.i.x, m.i.y, m.i.z, m.i.w, m.j.x, m.j.y, m.j.z, m.j.w,
                                  m.k.x, m.k.y, m.k.z, m.k.w, m.t.x, m.t.y, m.t.z, m.t.w};
    const Vec3 eye = scene.camera->GetPosition(true);

    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, RawVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, RawFragment));
    // Slots 0, 2 and 5 must match the arrays bound each frame and the indices disabled after the
    // draw.
    glBindAttribLocation(program, 0, "vertex_position");
    glBindAttribLocation(program, 2, "vertex_texcoords0");
    glBindAttribLocation(program, 5, "vertex_color");
    glLinkProgram(program);

    std::vector<RawParticle> particles = RawParticles();
    std::vector<float> positions(Count * 12), texcoords(Count * 8);
    std::vector<unsigned char> colors(Count * 16);
    std::vector<unsigned> indices(Count * 6);
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < Count; ++i) {
        const unsigned v = unsigned(i) * 4;
        // Corners v to v+3 become triangles v, v+1, v+2 and v+2, v+3, v, so particle 1 gives 4, 5,
        // 6, 6, 7, 4; uv runs in the same corner order as StepAndBuild's corners.
        const unsigned quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
        for (int k = 0; k < 6; ++k) indices[i * 6 + k] = quad[k];
        for (int k = 0; k < 4; ++k) {
            texcoords[i * 8 + k * 2] = uv[k][0];
            texcoords[i * 8 + k * 2 + 1] = uv[k][1];
        }
    }
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    // The indices never change, so they are uploaded once as static data, 4 bytes per index as
    // GL_UNSIGNED_INT reads them.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    // The material's first texture; nothing is bound when it is null.
    Texture* texture = scene.material->GetTexture(0);

    for (auto _ : state) {
        StepAndBuild(particles, eye, positions, colors);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        // The uniform's location is looked up again every frame.
        glUniformMatrix4fv(glGetUniformLocation(program, "projectioncameramatrix"), 1, GL_FALSE,
                           projection);
        if (texture) texture->Bind(0);
        // Alpha blending on and depth writes off for the draw, with both put back after it.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        const struct {
            GLuint index;
            int size;
            GLenum type;
            GLboolean normalise;
            size_t bytes;
            const void* data;
        } arrays[3] = {{0, 3, GL_FLOAT, GL_FALSE, positions.size() * 4, positions.data()},
                       {2, 2, GL_FLOAT, GL_FALSE, texcoords.size() * 4, texcoords.data()},
                       {5, 4, GL_UNSIGNED_BYTE, GL_TRUE, colors.size(), colors.data()}};
        for (int a = 0; a < 3; ++a) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[a]);
            // Every array is sent again with GL_STREAM_DRAW each frame, the texture coordinates
            // included, though only positions and colours change.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(arrays[a].bytes), arrays[a].data, GL_STREAM_DRAW);
            glEnableVertexAttribArray(arrays[a].index);
            glVertexAttribPointer(arrays[a].index, arrays[a].size, arrays[a].type, arrays[a].normalise, 0, nullptr);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
        glDrawElements(GL_TRIANGLES, Count * 6, GL_UNSIGNED_INT, nullptr);
        for (GLuint index : {0u, 2u, 5u}) glDisableVertexAttribArray(index);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glUseProgram(0);
        // Waits for the device, as BM_EmitterFrame does after each render.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Count);
    // Unbound before the buffers and program are deleted.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(4, buffers);
    glDeleteProgram(program);
}
BENCHMARK(BM_RawGLFrame)->Unit(benchmark::kMillisecond);

// The same step and quad building as BM_RawGLFrame without OpenGL, to set against
// BM_EmitterStepAndQuads.
void BM_RawStepAndQuads(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) return state.SkipWithError("no graphics device or data");
    std::vector<RawParticle> particles = RawParticles();
    std::vector<float> positions(Count * 12);
    std::vector<unsigned char> colors(Count * 16);
    const Vec3 eye = scene.camera->GetPosition(true);
    for (auto _ : state) {
        StepAndBuild(particles, eye, positions, colors);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_RawStepAndQuads)->Unit(benchmark::kMillisecond);

}  // namespace
