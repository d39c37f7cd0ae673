// The demonstration's frame and its start-up, each against SDL, GLEW and GL doing the same work
// directly. Needs a display (run under Xvfb); llvmpipe rasterises with threads, so fix their
// count (LP_NUM_THREADS) for a steady comparison. The start-up pairs run in fresh child
// processes and must run before anything else in this program opens a window.

#include "../PairTimes.h"

#include "App.h"
#include "core/FileSystem.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "graphics/Window.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <GL/glew.h>
#include <SDL.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int FrameWidth = 1024;
constexpr int FrameHeight = 768;
// Frames drawn per timed side of a pair.
constexpr int FramesPerSide = 5;

// A flat copy of one surface for plain GL: position, normal and texture coordinates per vertex.
struct Mesh {
    std::vector<float> vertices;
    std::vector<unsigned short> indices;
};

Mesh CopyMesh(Surface* surface) {
    Mesh mesh;
    for (int i = 0; i < surface->CountVertices(); ++i) {
        const Vec3 p = surface->GetVertexPosition(i);
        const Vec3 n = surface->GetVertexNormal(i);
        const Vec2 t = surface->GetVertexTexCoords(i);
        mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
    }
    for (int i = 0; i < surface->CountIndices(); ++i) {
        mesh.indices.push_back(static_cast<unsigned short>(surface->GetIndice(i)));
    }
    return mesh;
}

void ToColumns(const Mat4& m, float* out) {
    const float values[16] = {m.i.x, m.i.y, m.i.z, m.i.w, m.j.x, m.j.y, m.j.z, m.j.w,
                              m.k.x, m.k.y, m.k.z, m.k.w, m.t.x, m.t.y, m.t.z, m.t.w};
    std::copy(values, values + 16, out);
}

// The demonstration's look without lights: textured, tinted and scaled by the ambient light.
const char* const RawVertex =
    "#version 120\n"
    "uniform mat4 projectioncamera; uniform mat4 entity;\n"
    "attribute vec3 position; attribute vec2 texcoords;\n"
    "varying vec2 uv;\n"
    "void main() { uv = texcoords; gl_Position = projectioncamera * entity * vec4(position, 1.0); }\n";
const char* const RawFragment =
    "#version 120\n"
    "uniform sampler2D image; uniform vec4 color; uniform vec4 ambient;\n"
    "varying vec2 uv;\n"
    "void main() { vec4 c = color * texture2D(image, uv); gl_FragColor = vec4(c.rgb * ambient.rgb, c.a); }\n";

GLuint RawProgram() {
    GLuint program = glCreateProgram();
    for (auto [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), RawVertex},
                              std::pair{GLenum(GL_FRAGMENT_SHADER), RawFragment}}) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 2, "texcoords");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) std::fprintf(stderr, "the plain GL program does not link\n");
    return program;
}

// One drawable of the plain GL side: its buffers, its texture and its global matrix.
struct RawObject {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei count = 0;
    GLuint texture = 0;
    float matrix[16] = {};
};

RawObject MakeRawObject(const Mesh& mesh, GLuint texture, const Mat4& matrix) {
    RawObject object;
    glGenBuffers(1, &object.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, object.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &object.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * 2), mesh.indices.data(),
                 GL_STATIC_DRAW);
    object.count = GLsizei(mesh.indices.size());
    object.texture = texture;
    ToColumns(matrix, object.matrix);
    return object;
}

// Draws the objects as the engine's camera pass does: clear, depth test, back faces culled.
void DrawRaw(GLuint program, const std::vector<RawObject>& objects, const float* projectioncamera,
             const float* ambient) {
    glViewport(0, 0, FrameWidth, FrameHeight);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The engine's projection puts far depths low; its camera turns the range round to match.
    glDepthRange(1, 0.1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "projectioncamera"), 1, GL_FALSE, projectioncamera);
    glUniform4fv(glGetUniformLocation(program, "ambient"), 1, ambient);
    glUniform4f(glGetUniformLocation(program, "color"), 1, 1, 1, 1);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    const GLint entity = glGetUniformLocation(program, "entity");
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    for (const RawObject& object : objects) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, object.texture);
        glBindBuffer(GL_ARRAY_BUFFER, object.vertices);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.indices);
        glUniformMatrix4fv(entity, 1, GL_FALSE, object.matrix);
        glDrawElements(GL_TRIANGLES, object.count, GL_UNSIGNED_SHORT, nullptr);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

// A texture of the plain GL side holding every mipmap level of an engine texture.
GLuint CopyTexture(Texture* source) {
    // Reading the engine's texture binds it, so every level is read before the copy is bound.
    const int levels = std::max(source->CountMipmaps(), 1);
    std::vector<std::vector<unsigned char>> pixels(static_cast<size_t>(levels));
    for (int level = 0; level < levels; ++level) {
        pixels[size_t(level)].resize(size_t(source->GetWidth(level)) * source->GetHeight(level) * 4);
        source->GetPixels(pixels[size_t(level)].data(), level);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, source->GetWidth(level), source->GetHeight(level), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels[size_t(level)].data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Where the demonstration's boxes come to rest: a heap of three layers of nine on the slab.
std::vector<Vec3> RestingBoxes() {
    std::vector<Vec3> places;
    for (int layer = 0; layer < 3; ++layer) {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                places.emplace_back(float(column - 1) * 1.2f + 0.1f * float(layer), -1.0f + float(layer),
                                    float(row - 1) * 1.2f);
            }
        }
    }
    return places;
}

// The demonstration's scene standing still in a 1024 x 768 window, drawn by the engine and by
// plain GL from copies of its geometry, textures and matrices.
class DemoFrame {
public:
    DemoFrame() {
        if (const char* data = std::getenv("ENGINE_DATA_DIR")) FileSystem::ChangeDir(data);
        window = Window::Create("frame", 0, 0, FrameWidth, FrameHeight, Window::Titlebar);
        if (!window) return;
        context = Context::Create(window, 0);
        world = World::Create();
        camera = Camera::Create(nullptr);
        camera->Move(0, 2, -15, false);
        Material* tile = Material::Load("Materials/tile2.mat", 0);
        Material* stone = Material::Load("Materials/stone2.mat", 0);
        // Run from elsewhere than the data folder (ENGINE_DATA_DIR unset) there is nothing to draw.
        if (!tile || !stone || !tile->GetTexture(0) || !stone->GetTexture(0)) {
            missingdata = true;
            return;
        }
        Model* slab = Model::Box(25, 1, 25, nullptr);
        slab->SetMaterial(tile, true);
        slab->SetPosition(0, -2, 0, false);
        models.push_back(slab);
        for (const Vec3& at : RestingBoxes()) {
            Model* box = Model::Box(nullptr);
            box->SetMaterial(stone, true);
            box->SetPosition(at, false);
            models.push_back(box);
        }
        DrawEngine();
        program = RawProgram();
        const GLuint tiletexture = CopyTexture(tile->GetTexture(0));
        const GLuint stonetexture = CopyTexture(stone->GetTexture(0));
        for (Model* model : models) {
            raw.push_back(MakeRawObject(CopyMesh(model->GetSurface(0)), model == slab ? tiletexture : stonetexture,
                                        model->GetMatrix(true)));
        }
        ToColumns(camera->projectioncameramatrix, projectioncamera);
        const Vec4 light = world->GetAmbientLight();
        ambient[0] = light.x, ambient[1] = light.y, ambient[2] = light.z, ambient[3] = light.w;
        SDL_GL_SetSwapInterval(0);
        Compare();
    }

    // Counts the pixels where the two sides' pictures differ by more than a rounding step, and
    // saves both as PPM files under ENGINE_FRAME_DIR when it is set.
    void Compare() {
        world->Render();
        const std::vector<unsigned char> engine = ReadFrame("frame-engine");
        DrawRaw(program, raw, projectioncamera, ambient);
        const std::vector<unsigned char> library = ReadFrame("frame-library");
        differing = 0;
        for (size_t at = 0; at < engine.size(); at += 3) {
            for (size_t c = at; c < at + 3; ++c) {
                if (std::abs(int(engine[c]) - int(library[c])) > 2) {
                    ++differing;
                    break;
                }
            }
        }
    }

    static std::vector<unsigned char> ReadFrame(const std::string& name) {
        std::vector<unsigned char> pixels(size_t(FrameWidth) * FrameHeight * 3);
        // The engine's texture transfers leave their own row length behind.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, FrameWidth, FrameHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        if (const char* folder = std::getenv("ENGINE_FRAME_DIR")) {
            if (FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb")) {
                std::fprintf(file, "P6 %d %d 255\n", FrameWidth, FrameHeight);
                for (int y = FrameHeight - 1; y >= 0; --y) {
                    std::fwrite(&pixels[size_t(y) * FrameWidth * 3], 1, size_t(FrameWidth) * 3, file);
                }
                std::fclose(file);
            }
        }
        return pixels;
    }

    void DrawEngine() {
        world->Render();
        context->Sync(false);
        glFinish();
    }

    void DrawLibrary() {
        DrawRaw(program, raw, projectioncamera, ambient);
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
        glFinish();
    }

    Window* window = nullptr;
    Context* context = nullptr;
    World* world = nullptr;
    Camera* camera = nullptr;
    std::vector<Model*> models;
    GLuint program = 0;
    std::vector<RawObject> raw;
    float projectioncamera[16] = {};
    float ambient[4] = {};
    // Pixels of the first frame where the two sides differ.
    int differing = 0;
    bool missingdata = false;
};

DemoFrame* Frame() {
    static DemoFrame* frame = new DemoFrame;
    return frame->window ? frame : nullptr;
}

// Why a frame benchmark cannot run, or null when it can.
const char* FrameError(DemoFrame* frame) {
    if (!frame) return "no graphics device";
    if (frame->missingdata) return "no demonstration materials: set ENGINE_DATA_DIR to the data folder";
    return nullptr;
}

void BM_DemoFrameEngine(benchmark::State& state) {
    DemoFrame* frame = Frame();
    if (const char* error = FrameError(frame)) return state.SkipWithError(error);
    for (auto _ : state) frame->DrawEngine();
}

void BM_DemoFrameLibrary(benchmark::State& state) {
    DemoFrame* frame = Frame();
    if (const char* error = FrameError(frame)) return state.SkipWithError(error);
    for (auto _ : state) frame->DrawLibrary();
}

// Each iteration is one pair of FramesPerSide frames a side; the first side alternates.
void BM_DemoFramePaired(benchmark::State& state) {
    DemoFrame* frame = Frame();
    if (const char* error = FrameError(frame)) return state.SkipWithError(error);
    PairTimes times;
    bool enginefirst = true;
    auto engine = [&] { for (int i = 0; i < FramesPerSide; ++i) frame->DrawEngine(); };
    auto library = [&] { for (int i = 0; i < FramesPerSide; ++i) frame->DrawLibrary(); };
    for (auto _ : state) {
        double enginems, libraryms;
        if (enginefirst) {
            enginems = PairTimes::Measure(engine);
            libraryms = PairTimes::Measure(library);
        } else {
            libraryms = PairTimes::Measure(library);
            enginems = PairTimes::Measure(engine);
        }
        enginefirst = !enginefirst;
        times.Add(enginems / FramesPerSide, libraryms / FramesPerSide);
    }
    times.Report(state);
    state.counters["differing_pixels"] = frame->differing;
}

// The engine's start-up: the demonstration's window, context, scene and first frame.
void StartEngine() {
    App app;
    if (!app.Start()) std::_Exit(2);
    app.Loop();
    glFinish();
}

// The same start-up through SDL, GLEW, GL and Bullet directly: a window and context, one
// program, the two textures read from their files, the 28 boxes with their bodies, one
// physics step and the first frame.
void StartLibrary() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(2);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdlwindow = SDL_CreateWindow("raw", 0, 0, FrameWidth, FrameHeight, SDL_WINDOW_OPENGL);
    if (!sdlwindow) std::_Exit(2);
    SDL_GLContext gl = SDL_GL_CreateContext(sdlwindow);
    if (!gl) std::_Exit(2);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) std::_Exit(2);
    const GLuint program = RawProgram();
    GLuint textures[2] = {};
    const char* files[2] = {"Materials/tile2.tex", "Materials/stone2.tex"};
    for (int i = 0; i < 2; ++i) {
        std::ifstream file(files[i], std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        glGenTextures(1, &textures[i]);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Every level of the 64 x 64 image, the last bytes of the file.
        size_t total = 0;
        for (int size = 64; size >= 1; size /= 2) total += size_t(size) * size * 4;
        size_t at = bytes.size() >= total ? bytes.size() - total : 0;
        int level = 0;
        for (int size = 64; size >= 1 && at + size_t(size) * size * 4 <= bytes.size(); size /= 2, ++level) {
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, &bytes[at]);
            at += size_t(size) * size * 4;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(level - 1, 0));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld physics(&dispatcher, &broadphase, &solver, &configuration);
    btBoxShape slabshape(btVector3(12.5f, 0.5f, 12.5f));
    btBoxShape boxshape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<RawObject> objects;
    auto add = [&](btBoxShape* shape, float mass, const btVector3& at, float w, float h, float d, GLuint texture) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        physics.addRigidBody(bodies.back().get());
        // A box of 24 corners, four per face, two triangles a face.
        Mesh mesh;
        const float s[3] = {w / 2, h / 2, d / 2};
        for (int axis = 0; axis < 3; ++axis) {
            for (float sign : {-1.0f, 1.0f}) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const auto base = static_cast<unsigned short>(mesh.vertices.size() / 8);
                for (auto [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                    float p[3], n[3] = {0, 0, 0};
                    p[axis] = sign * s[axis];
                    p[u] = a * s[u];
                    p[v] = b * s[v];
                    n[axis] = sign;
                    mesh.vertices.insert(mesh.vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2});
                }
                if (sign > 0) {
                    mesh.indices.insert(mesh.indices.end(), {base, static_cast<unsigned short>(base + 1),
                                                             static_cast<unsigned short>(base + 2), base,
                                                             static_cast<unsigned short>(base + 2),
                                                             static_cast<unsigned short>(base + 3)});
                } else {
                    mesh.indices.insert(mesh.indices.end(), {base, static_cast<unsigned short>(base + 2),
                                                             static_cast<unsigned short>(base + 1), base,
                                                             static_cast<unsigned short>(base + 3),
                                                             static_cast<unsigned short>(base + 2)});
                }
            }
        }
        Mat4 matrix;
        matrix.t = Vec4(at.x(), at.y(), at.z(), 1);
        objects.push_back(MakeRawObject(mesh, texture, matrix));
    };
    add(&slabshape, 0, btVector3(0, -2, 0), 25, 1, 25, textures[0]);
    add(&boxshape, 1, btVector3(0, 3, 0), 1, 1, 1, textures[1]);
    add(&boxshape, 1, btVector3(0.2f, 2, 0), 1, 1, 1, textures[1]);
    for (int i = 0; i < 25; ++i) add(&boxshape, 1, btVector3(0, float(i * 2 + 5), 0), 1, 1, 1, textures[1]);
    physics.stepSimulation(1.0f / 60, 1, 1.0f / 60);
    Mat4 projection;
    const float aspect = float(FrameWidth) / FrameHeight;
    projection.MakeFrustum(-0.1f * aspect, 0.1f * aspect, -0.1f, 0.1f, 0.1f, 1000);
    Mat4 view;
    view.t = Vec4(0, -2, 15, 1);
    float projectioncamera[16];
    ToColumns(projection * view, projectioncamera);
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1};
    DrawRaw(program, objects, projectioncamera, ambient);
    SDL_GL_SwapWindow(sdlwindow);
    glFinish();
    for (RawObject& object : objects) {
        glDeleteBuffers(1, &object.vertices);
        glDeleteBuffers(1, &object.indices);
    }
    for (auto& body : bodies) physics.removeRigidBody(body.get());
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(sdlwindow);
    SDL_Quit();
}

// Runs start in a fresh child process and answers how long it took there, in milliseconds;
// a negative time when the child failed.
double StartInChild(void (*start)()) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The engine prints its start-up lines; they are not the benchmark's output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        const double ms = PairTimes::Measure(start);
        const ssize_t written = write(channel[1], &ms, sizeof ms);
        std::_Exit(written == sizeof ms ? 0 : 3);
    }
    close(channel[1]);
    double ms = -1;
    if (read(channel[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void BM_StartUpPaired(benchmark::State& state) {
    // A child of a process that already talks to the display would share its connection.
    if (SDL_WasInit(0) != 0) {
        return state.SkipWithError("start-up must run before the other graphics benchmarks");
    }
    if (const char* data = std::getenv("ENGINE_DATA_DIR")) {
        if (chdir(data) != 0) return state.SkipWithError("no data folder");
    }
    PairTimes times;
    bool enginefirst = true;
    for (auto _ : state) {
        double enginems, libraryms;
        if (enginefirst) {
            enginems = StartInChild(&StartEngine);
            libraryms = StartInChild(&StartLibrary);
        } else {
            libraryms = StartInChild(&StartLibrary);
            enginems = StartInChild(&StartEngine);
        }
        enginefirst = !enginefirst;
        if (enginems < 0 || libraryms < 0) return state.SkipWithError("a start-up child failed");
        times.Add(enginems, libraryms);
    }
    times.Report(state);
}

// Start-up first: it needs a process that has not opened the display yet. The order of files'
// initialisers is the linker's, so it is registered before any of them, ahead of the shader
// benchmarks, which open the display.
struct StartUpFirst {
    StartUpFirst() {
        benchmark::RegisterBenchmark("BM_StartUpPaired", BM_StartUpPaired)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(11);
    }
};
__attribute__((init_priority(101))) StartUpFirst startupfirst;
BENCHMARK(BM_DemoFrameEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrameLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFramePaired)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
}  // namespace engine
