/*
 * Loads and creates shaders through the current graphics driver, splits a shader file's marked
 * sections into stage sources, and sends the engine's built-in values into the uniforms a program
 * declares. FindBuiltinUniforms looks up each name in BuiltinNames once and caches the result in
 * builtins, in Builtin order. UpdateBuiltins then sends only the cached uniforms that are not
 * null, so it needs the lookup to have run first, and Reset drops the cache. UpdateBuiltins also
 * makes this the current shader, and the destructor clears that when the shader goes away.
 */
#include "graphics/Shader.h"

#include "core/Debug.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "core/Time.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Uniform.h"
#include "math/Mat3.h"
#include "scene/Camera.h"
#include "scene/World.h"

namespace engine {

// Stays null until some shader's UpdateBuiltins runs; the destructor clears it when that shader is
// deleted.
Shader* Shader::current = nullptr;

// Must stay in Builtin order, because FindBuiltinUniforms stores the lookup for name i in slot i.
const char* const Shader::BuiltinNames[BuiltinCount] = {
    "currenttime", "buffersize", "drawmatrix", "drawcolor", "projectionmatrix", "cameramatrix",
    "projectioncameramatrix", "ameradrawmode", "ameraprojectionmode", "lighting_ambient",
    "cameraposition", "camerarange", "camerazoom", "prevprojectioncameramatrix",
    "camerainversematrix", "cameranormalmatrix", "camerainversenormalmatrix", "entitymatrix",
    "lightrange", "lightingconeanglescos", "lightdirection", "lightposition", "lightcolor",
    "lightspecular"};

const char* const Shader::StageWords[StageCount] = {"vertex", "pixel", "geometry",
                                                    "tess evaluation", "tess control"};

Shader* Shader::Load(const std::string& path, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    // Without a current driver there is nothing to build a shader with, so null comes back.
    if (!driver) return nullptr;
    // The reader is given no flags: a shader file has nothing to do with them. Its loading line
    // is all a missing file prints.
    Driver::AssetKind kind{"shader", [driver] { return driver->CreateShader(); }, nullptr, false, false,
                           Driver::AssetKind::Only<Shader>()};
    return static_cast<Shader*>(driver->LoadAsset(path, flags, kind));
}

Shader* Shader::Create() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    return driver->CreateShader();
}

Shader* Shader::GetCurrent() { return current; }

Shader::~Shader() {
    // Only shaders loaded from a file print a message; clearing current stops GetCurrent from
    // returning a deleted shader.
    if (!path.empty()) System::Print("Deleting shader \"" + path + "\"");
    if (current == this) current = nullptr;
}

std::string Shader::GetClassName() { return "Shader"; }

void Shader::Reset() {
    // After this every update skips all built-ins until FindBuiltinUniforms runs again.
    for (Uniform*& uniform : builtins) uniform = nullptr;
}

std::string Shader::GetLog() { return log; }

void Shader::FindBuiltinUniforms() {
    for (int i = 0; i < BuiltinCount; ++i) builtins[i] = GetUniform(BuiltinNames[i]);
}

void Shader::SetSource(const std::string& source, int stage) {
    // Valid stages are the Vertex to TessControl constants, 0 to 4, which index sources directly.
    if (stage < 0 || stage >= StageCount) ::engine::Debug::Error("Shader stage out of range.");
    sources[stage] = source;
}

std::string Shader::GetSource(int stage) {
    if (stage < 0 || stage >= StageCount) ::engine::Debug::Error("Shader stage out of range.");
    return sources[stage];
}

void Shader::ReadSections(Stream* stream) {
    // A section of -1 drops lines: those before the first marker and those under any unrecognised
    // marker. Example: '@OpenGL2.Vertex', 'a', 'b', '@Other', 'c' gives the vertex source "a\nb"
    // and discards c.
    int section = -1;
    while (!stream->Eof()) {
        std::string line = stream->ReadLine();
        std::string trimmed = String::Trim(line);
        // Only the trimmed copy decides whether a line is a marker; the stored text keeps its own
        // spacing.
        if (!trimmed.empty() && trimmed[0] == '@') {
            section = -1;
            if (trimmed == "@OpenGL2.Vertex") section = Vertex;
            if (trimmed == "@OpenGL2.Fragment") section = Pixel;
            if (section >= 0 && !sources[section].empty()) {
                // A repeated section asks; the later text wins.
                System::MessageBox("?");
                sources[section].clear();
            }
            continue;
        }
        if (section < 0) continue;
        // The newline goes only between lines, so a section has no leading or trailing one.
        if (!sources[section].empty()) sources[section] += "\n";
        sources[section] += line;
    }
}

void Shader::UpdateBuiltins() {
    current = this;
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    // Each value is sent only when its uniform was found and its source exists: the buffer size
    // needs a current buffer, the draw colour a current context, and the matrices a driver.
    if (Uniform* u = builtins[CurrentTime]) u->SetFloat(static_cast<float>(Time::GetCurrent()));
    if (Uniform* u = builtins[BufferSize]) {
        if (Buffer* buffer = Buffer::GetCurrent()) {
            u->SetVec2(Vec2(static_cast<float>(buffer->GetWidth()),
                            static_cast<float>(buffer->GetHeight())));
        }
    }
    if (driver) {
        if (Uniform* u = builtins[DrawMatrix]) u->SetMat4(driver->drawmatrix);
    }
    if (Uniform* u = builtins[DrawColor]) {
        if (Context* context = Context::GetCurrent()) {
            u->SetVec4(Vec4(context->color[0], context->color[1], context->color[2],
                            context->color[3]));
        }
    }
    if (driver) {
        if (Uniform* u = builtins[ProjectionMatrix]) u->SetMat4(driver->projectionmatrix);
        if (Uniform* u = builtins[ProjectionCameraMatrix]) {
            u->SetMat4(driver->projectioncameramatrix);
        }
    }
    // Camera values are sent only while a camera render pass is running.
    if (driver && driver->renderingcamera) UpdateCameraBuiltins(driver->renderingcamera);
}

void Shader::UpdateCameraBuiltins(Camera* camera) {
    if (Uniform* u = builtins[CameraDrawMode]) u->SetInt(camera->drawmode);
    if (Uniform* u = builtins[CameraProjectionMode]) u->SetInt(camera->projectionmode);
    if (Uniform* u = builtins[LightingAmbient]) {
        if (camera->world) u->SetVec4(camera->world->GetAmbientLight());
    }
    if (Uniform* u = builtins[CameraPosition]) u->SetVec3(camera->GetPosition(false));
    if (Uniform* u = builtins[CameraRange]) u->SetVec2(camera->range);
    if (Uniform* u = builtins[CameraZoom]) u->SetFloat(camera->zoom);
    // The camera matrix and its inverse are each computed once and shared by the matrix, inverse
    // and normal-matrix uniforms.
    const Mat4 matrix = camera->GetMatrix(true);
    if (Uniform* u = builtins[CameraMatrix]) u->SetMat4(matrix);
    if (Uniform* u = builtins[PrevProjectionCameraMatrix]) {
        u->SetMat4(camera->prevprojectioncameramatrix);
    }
    const Mat4 inverse = matrix.Inverse();
    if (Uniform* u = builtins[CameraInverseMatrix]) u->SetMat4(inverse);
    if (Uniform* u = builtins[CameraNormalMatrix]) u->SetMat3(Mat3(matrix));
    if (Uniform* u = builtins[CameraInverseNormalMatrix]) u->SetMat3(Mat3(inverse));
}

}  // namespace engine
