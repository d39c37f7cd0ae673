#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2Camera.h"
#include "graphics/opengl2/OpenGL2Model.h"
#include "graphics/opengl2/OpenGL2OcclusionQuery.h"
#include "graphics/opengl2/OpenGL2Surface.h"

#include "core/Debug.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/Color.h"
#include "graphics/Window.h"
#include "graphics/opengl2/OpenGL2Buffer.h"
#include "graphics/opengl2/OpenGL2Context.h"
#include "graphics/opengl2/OpenGL2DrawSurface.h"
#include "graphics/opengl2/OpenGL2IndiceArray.h"
#include "graphics/opengl2/OpenGL2Material.h"
#include "graphics/opengl2/OpenGL2Shader.h"
#include "graphics/opengl2/OpenGL2Texture.h"
#include "graphics/opengl2/OpenGL2VertexArray.h"
#include "platform/GLContext.h"
#include "platform/PlatformWindow.h"
#include "scene/PointLight.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace engine {

namespace {
std::string GLString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}
}  // namespace

void GraphicsDriver::CheckGLError() {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    Debug::Error("Error: OpenGL error " + GetGLErrorString(static_cast<int>(code)));
}

std::string GraphicsDriver::GetGLErrorString(int code) {
    switch (code) {
        case 0: return "";
        case 0x0500: return "GL_INVALID_ENUM";
        case 0x0501: return "GL_INVALID_VALUE";
        case 0x0502: return "GL_INVALID_OPERATION";
        case 0x0503: return "GL_STACK_OVERFLOW";
        case 0x0504: return "GL_STACK_UNDERFLOW";
        case 0x0505: return "GL_OUT_OF_MEMORY";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION_EXT";
        default: return "Unknown OpenGL Error: " + String::FromNumber(code);
    }
}

int GraphicsDriver::GetGLInteger(int pname) {
    GLint value = 0;
    glGetIntegerv(static_cast<GLenum>(pname), &value);
    return value;
}

OpenGL2GraphicsDriver::OpenGL2GraphicsDriver() = default;

OpenGL2GraphicsDriver::~OpenGL2GraphicsDriver() {
    // Another driver's context may be current: the same names there are its own objects.
    if (backgroundcontext && backgroundcontext->window) {
        backgroundcontext->glcontext->MakeCurrent(backgroundcontext->window->GetHandle());
    }
    // The default material is held by this driver alone; it lets go of its shader first.
    if (defaultmaterial) {
        defaultmaterial->Release();
        defaultmaterial = nullptr;
    }
    // Programs go while the contexts they are deleted in, and this driver, still exist.
    OpenGL2GraphicsDriver::ReleaseShaders();
    ReleaseMaterialSlots();
    DeleteCachedAssets();
    delete rectanglesurface;
    delete linesurface;
    delete pointsurface;
    DestroyBackgroundContext();
}

std::string OpenGL2GraphicsDriver::GetClassName() { return "OpenGL2GraphicsDriver"; }

void OpenGL2GraphicsDriver::DestroyBackgroundContext() {
    if (!backgroundcontext) return;
    OpenGL2Context* context = backgroundcontext;
    backgroundcontext = nullptr;
    // The hidden window owns the context and lives as long as it. Both are the driver's whatever
    // their counts (see InitializeGL).
    Window* window = context->window;
    if (window) {
        delete window;
    } else {
        delete context;
    }
}

bool OpenGL2GraphicsDriver::Initialize() {
    GraphicsDriver::SetCurrent(this);
    System::Print("Initializing OpenGL2 graphics driver...");
    if (!InitializeGL()) failed = true;
    name = "OpenGL2";
    if (!failed) {
        if (GetGLVersion() < 210 || GetGLSLVersion() < 120) {
            System::Print("Error: OpenGL2 graphics driver is not supported.");
            DestroyBackgroundContext();
            failed = true;
        } else {
            CheckGLError();
            int n = 32;
            while (n > 1) {
                // The pixel format of a window is fixed once chosen, so each count gets a window.
                // The system gives a context to any format it gives a window, so the format
                // alone answers: making a multisampled context would cost more than all the rest
                // of start-up.
                Window* probe = Window::Create("", 0, 0, 320, 240, Window::Hidden);
                if (!probe) break;
                bool made = probe->GetHandle()->SetPixelFormat(n);
                probe->Release();
                if (made) break;
                n /= 2;
            }
            maxsamples = n;
            EnableBackgroundContext();
            extensions.clear();
            for (const std::string& piece : String::Split(GLString(GL_EXTENSIONS), " ")) {
                extensions[piece] = piece;
            }
            occlusionqueries = HasExtension("GL_ARB_occlusion_query");
            rectanglesurface = new OpenGL2DrawSurface(this, 4, {0, 1, 2, 0, 2, 3}, 1);
            linesurface = new OpenGL2DrawSurface(this, 2, {0, 1}, 2);
            pointsurface = new OpenGL2DrawSurface(this, 1, {}, 3);
        }
    }
    if (!failed) CheckGLError();
    return !failed;
}

bool OpenGL2GraphicsDriver::InitializeGL() {
    Window* first = Window::Create("", 0, 0, 240, 160, Window::Hidden);
    if (!first) return false;
    System::Print("Initializing OpenGL...");
    GLContext* dummy = CreateDummyContext(first->GetHandle());
    if (!dummy) {
        System::Print("Error: Failed to initialize OpenGL.");
        first->Release();
        return false;
    }
    CheckGLError();
    System::Print("OpenGL version " + String::FromNumber(GetGLVersion()));
    System::Print("GLSL version " + String::FromNumber(GetGLSLVersion()));
    if (GetGLVersion() < 210 || GetGLSLVersion() < 120) {
        System::Print("Warning: OpenGL 210 or GLSL 120 are not supported.");
        delete dummy;
        first->Release();
        return false;
    }
    CheckGLError();
    // The first context already has the pixel format of every later one, so it stays as the
    // background context with its hidden window: a second window and context would only cost
    // start-up time.
    Context* background = AdoptContext(first, dummy);
    // The hidden window holds the context, like any window holds its own.
    first->SetContext(background);
    // Scripts get the context from Context.GetCurrent and the window from its GetWindow, with no
    // reference of their own: one more on each keeps a script that lets go of them from freeing
    // them under the driver.
    background->AddRef();
    first->AddRef();
    backgroundcontext = static_cast<OpenGL2Context*>(background);
    backgroundcontext->Enable();
    return true;
}

GLContext* OpenGL2GraphicsDriver::CreateDummyContext(PlatformWindow* window) {
    GLContext* context = GLContext::Create(window, nullptr, 0);
    if (!context) return nullptr;
    context->MakeCurrent(window);
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // GLEW may leave an error of its own probing behind; it is not the engine's.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (result != GLEW_OK) {
        delete context;
        return nullptr;
    }
    return context;
}

GLContext* OpenGL2GraphicsDriver::CreateGLContext(PlatformWindow* window, GLContext* share,
                                                  int major, int minor, int samples) {
    // Every context is of the compatibility profile whatever version is asked for.
    (void)major;
    (void)minor;
    return GLContext::Create(window, share, samples);
}

Context* OpenGL2GraphicsDriver::CreateContext(Window* window, int multisample) {
    int samples = std::min(multisample, maxsamples);
    if (samples != 2 && samples != 4 && samples != 8 && samples != 16 && samples != 32) {
        samples = 0;
    }
    CheckGLError();
    GLContext* share = backgroundcontext ? backgroundcontext->glcontext : nullptr;
    GLContext* gl = CreateGLContext(window->GetHandle(), share, 2, 1, samples);
    if (!gl) return nullptr;
    return AdoptContext(window, gl);
}

Context* OpenGL2GraphicsDriver::AdoptContext(Window* window, GLContext* gl) {
    CheckGLError();
    auto* context = new OpenGL2Context;
    context->window = window;
    context->glversion = 210;
    context->glcontext = gl;
    contexts.push_back(context);
    CheckGLError();
    context->Enable();
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    CheckGLError();
    return context;
}

int OpenGL2GraphicsDriver::ParseVersion(const std::string& text) {
    std::string trimmed = String::Trim(text);
    if (trimmed.empty()) return 0;
    std::string first = String::Split(trimmed, " ")[0];
    std::string digits;
    for (const std::string& piece : String::Split(first, ".")) digits += piece;
    while (digits.size() <= 2) digits += "0";
    return String::Int(String::Left(digits, 3));
}

int OpenGL2GraphicsDriver::GetGLVersion() { return ParseVersion(GLString(GL_VERSION)); }

int OpenGL2GraphicsDriver::GetGLSLVersion() {
    return ParseVersion(GLString(GL_SHADING_LANGUAGE_VERSION));
}

bool OpenGL2GraphicsDriver::HasExtension(const std::string& extension) {
    auto found = extensions.find(extension);
    return found != extensions.end() && !found->second.empty();
}

void OpenGL2GraphicsDriver::EnableBackgroundContext() {
    if (backgroundcontext) backgroundcontext->Enable();
}

void OpenGL2GraphicsDriver::MakeBackgroundContextCurrent() {
    if (currentcontext && backgroundcontext) {
        backgroundcontext->glcontext->MakeCurrent(backgroundcontext->window->GetHandle());
    }
}

void OpenGL2GraphicsDriver::DeleteProgram(unsigned int program,
                                          const std::vector<std::uint64_t>& users) {
    ReleasedProgram released{program, {}};
    for (OpenGL2Context* context : contexts) {
        if (std::find(users.begin(), users.end(), context->glcontext->Identity()) == users.end()) {
            continue;
        }
        released.users.push_back(context);
        GLContext::Switch in(context->glcontext);
        GLint bound = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        if (static_cast<unsigned int>(bound) == program) glUseProgram(0);
    }
    releasedprograms.push_back(std::move(released));
    DeleteReleasedPrograms();
}

void OpenGL2GraphicsDriver::ForgetContext(OpenGL2Context* context) {
    contexts.erase(std::remove(contexts.begin(), contexts.end(), context), contexts.end());
    for (ReleasedProgram& released : releasedprograms) {
        std::vector<OpenGL2Context*>& users = released.users;
        users.erase(std::remove(users.begin(), users.end(), context), users.end());
    }
    DeleteReleasedPrograms();
}

void OpenGL2GraphicsDriver::DeleteReleasedPrograms() {
    for (auto released = releasedprograms.begin(); released != releasedprograms.end();) {
        if (released->users.size() > 1) {
            ++released;
            continue;
        }
        // With no user left the program has no compiled form anywhere; without any context at
        // all (the driver is going) it went with the last one.
        OpenGL2Context* user = released->users.empty() ? backgroundcontext : released->users[0];
        if (user) {
            GLContext::Switch in(user->glcontext);
            glDeleteProgram(released->program);
        }
        released = releasedprograms.erase(released);
    }
}

void OpenGL2GraphicsDriver::ReleaseShaders() {
    ReleaseLightingShaders();
    GraphicsDriver::ReleaseShaders();
}

void OpenGL2GraphicsDriver::ReleaseLightingShaders() {
    // Entries hold one reference each, like the built-in slots.
    for (Shader*& shader : lightingshaders) {
        if (shader) shader->Release();
        shader = nullptr;
    }
}

bool OpenGL2GraphicsDriver::IsAvailable() { return true; }

int OpenGL2GraphicsDriver::GetMaxColorAttachments() {
    return GetGLInteger(GL_MAX_COLOR_ATTACHMENTS);
}

int OpenGL2GraphicsDriver::GetMaxTextureUnits() {
    if (maxtextureunits == -1) maxtextureunits = GetGLInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    return maxtextureunits;
}

int OpenGL2GraphicsDriver::GetMaxSamples() { return maxsamples; }
int OpenGL2GraphicsDriver::ReservedLimit() { return reservedlimit; }

void OpenGL2GraphicsDriver::SetScissor(int x, int y, int width, int height) {
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // A negative size counts from the other edge, as a rectangle's does: GL refuses it, and the
    // error would end the process. Worked in 64 bits so that no sum overflows.
    int64_t left = x, top = y, w = width, h = height;
    if (w < 0) {
        left += w;
        w = -w;
    }
    if (h < 0) {
        top += h;
        h = -h;
    }
    glEnable(GL_SCISSOR_TEST);
    Buffer* target = Buffer::GetCurrent();
    // 2D y counts down from a window's top edge, but along GL's rows on a framebuffer, whose
    // projection is flipped: the box must cover the pixels 2D drawing puts there.
    if (!target || target->iscontext) top = (target ? target->GetHeight() : 0) - top - h;
    auto clamped = [](int64_t value) {
        return static_cast<GLint>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    };
    glScissor(clamped(left), clamped(top), clamped(w), clamped(h));
}

bool OpenGL2GraphicsDriver::IsSupported() { return !failed; }

int OpenGL2GraphicsDriver::GetVendor() {
    if (vendor == -1) vendor = VendorOf(GLString(GL_VENDOR));
    return vendor;
}

int OpenGL2GraphicsDriver::VendorOf(const std::string& text) {
    std::string lower = String::Lower(text);
    // Later matches win.
    int code = VendorOther;
    if (String::Find(lower, "ati technologies") >= 0) code = VendorATI;
    if (String::Find(lower, "nvidia") >= 0) code = VendorNVidia;
    if (String::Find(lower, "intel") >= 0) code = VendorIntel;
    return code;
}

void OpenGL2GraphicsDriver::ClearTarget(Buffer* target, int mode, float r, float g, float b,
                                        float a) {
    GLbitfield mask = 0;
    if (mode & Buffer::ClearColor) mask |= GL_COLOR_BUFFER_BIT;
    if (mode & Buffer::ClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
    Buffer* previous = Buffer::GetCurrent();
    if (previous != target) target->Enable();
    glClearColor(r, g, b, a);
    // Enable leaves depth writes off, and a masked depth buffer ignores glClear.
    GLboolean depthmask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthmask);
    if (mask & GL_DEPTH_BUFFER_BIT) glDepthMask(GL_TRUE);
    glClear(mask);
    // A framebuffer draws, and so clears, into its first colour attachment only: the others are
    // cleared one at a time.
    if (mask & GL_COLOR_BUFFER_BIT) {
        bool switched = false;
        for (int i = 1; i < Buffer::MaxColorTextures; ++i) {
            if (!target->GetColorTexture(i)) continue;
            glDrawBuffer(GL_COLOR_ATTACHMENT0 + i);
            glClear(GL_COLOR_BUFFER_BIT);
            switched = true;
        }
        if (switched) glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }
    glDepthMask(depthmask);
    if (previous && previous != target) previous->Enable();
}

std::string OpenGL2GraphicsDriver::GetRenderer() { return GLString(GL_RENDERER); }

void OpenGL2GraphicsDriver::SetBuffer(Buffer* buffer) {
    if (buffer) {
        buffer->Enable();
    } else {
        EnableBackgroundContext();
    }
}

void OpenGL2GraphicsDriver::SetBlendMode(int mode) {
    switch (mode) {
        case Blend::Solid: glDisable(GL_BLEND); return;
        case Blend::Alpha: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case Blend::Shade: glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
        case Blend::Light: glBlendFunc(GL_ONE, GL_ONE); break;
        case Blend::Mod2X: glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
        default: break;
    }
    glEnable(GL_BLEND);
}

void OpenGL2GraphicsDriver::ReservedA(int, int, int, int) {}

// The factories below wait for the classes they make (surfaces, cameras, models, lights,
// occlusion queries); until those exist they make nothing.
PointLight* OpenGL2GraphicsDriver::CreatePointLight() { return new PointLight; }

Material* OpenGL2GraphicsDriver::GetDefaultMaterial() {
    if (!defaultmaterial) {
        defaultmaterial = CreateMaterial();
        defaultmaterial->SetColor(0.5f, 0.5f, 0.5f, 1.0f, Color::Diffuse);
        defaultmaterial->SetShader(GetDefaultShader(), 0);
    }
    return defaultmaterial;
}

Shader* OpenGL2GraphicsDriver::GetDefaultShader() {
    if (!defaultshader) defaultshader = Shader::Load("Shaders/Dynamic/default.shader", 0);
    return defaultshader;
}

Texture* OpenGL2GraphicsDriver::CreateTexture(int width, int height, int format, int flags,
                                              int frames) {
    Texture* texture = CreateTexture();
    if (!texture->Initialize(width, height, format, flags, frames, 0)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

Texture* OpenGL2GraphicsDriver::CreateTexture() {
    auto* texture = new OpenGL2Texture();
    texture->owner = this;
    texturecount++;
    return texture;
}

Surface* OpenGL2GraphicsDriver::CreateSurface() { return new OpenGL2Surface(this); }

Shader* OpenGL2GraphicsDriver::CreateShader() {
    auto* shader = new OpenGL2Shader();
    shader->owner = this;
    return shader;
}

Camera* OpenGL2GraphicsDriver::CreateCamera(Entity* parent) {
    return new OpenGL2Camera(this, parent);
}

Material* OpenGL2GraphicsDriver::CreateMaterial() {
    auto* material = new OpenGL2Material();
    material->owner = this;
    return material;
}

Buffer* OpenGL2GraphicsDriver::CreateBuffer(int width, int height, int colors, bool depth,
                                            int multisample) {
    if (colors > GetMaxColorAttachments()) return nullptr;
    auto* buffer = new OpenGL2Buffer;
    CheckGLError();
    if (!buffer->Initialize(width, height, colors, depth, multisample)) {
        delete buffer;
        return nullptr;
    }
    CheckGLError();
    return buffer;
}

VertexArray* OpenGL2GraphicsDriver::CreateVertexArray(int index, int type, int components) {
    return new OpenGL2VertexArray(index, type, components);
}

IndiceArray* OpenGL2GraphicsDriver::CreateIndiceArray(int, int) { return new OpenGL2IndiceArray(); }

Model* OpenGL2GraphicsDriver::CreateModel() { return new OpenGL2Model(); }
OcclusionQuery* OpenGL2GraphicsDriver::CreateOcclusionQuery() {
    return occlusionqueries ? new OpenGL2OcclusionQuery(this) : nullptr;
}
void OpenGL2GraphicsDriver::SetShader(Shader* shader) {
    // A shader kept from another driver has no program in this driver's contexts: it is none.
    if (shader && shader->OfAnotherDriver(this)) shader = nullptr;
    if (shader) {
        shader->Enable();
    } else {
        glUseProgram(0);
        Shader::current = nullptr;
    }
}

}  // namespace engine
