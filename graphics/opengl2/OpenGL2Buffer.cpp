#include "graphics/opengl2/OpenGL2Buffer.h"

#include "core/Debug.h"
#include "core/System.h"
#include "graphics/Texture.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2Texture.h"

#include <GL/glew.h>

namespace engine {

namespace {
OpenGL2GraphicsDriver* Backend(GraphicsDriver* driver) {
    return static_cast<OpenGL2GraphicsDriver*>(driver);
}

bool Complete() {
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// GL lets attachments differ in size, but a target's size, viewport and read-backs are those of
// one of them: a larger one read back wrote past a block of the target's size.
bool SameSize(Texture* texture, Texture* other) {
    return !texture || !other ||
           (texture->GetWidth(0) == other->GetWidth(0) &&
            texture->GetHeight(0) == other->GetHeight(0));
}
// A cube map is attached one face at a time; a number past its faces names no attachment and
// would leave the library with an error that ends the process at the next check.
bool HasFace(Texture* texture, int face) {
    return !texture || texture->GetTarget() == Texture::Texture2D ||
           (face >= 0 && face < texture->CountFaces());
}
}  // namespace

OpenGL2Buffer::OpenGL2Buffer() {
    if (driver) creatorcontext = driver->currentcontext;
}

OpenGL2Buffer::~OpenGL2Buffer() {
    if (!framebuffer) return;
    OpenGL2GraphicsDriver* backend = Backend(driver);
    Buffer* previous = driver->currentbuffer;
    GraphicsDriver::CheckGLError();
    Debug::Assert(backend->backgroundcontext != nullptr);
    backend->EnableBackgroundContext();
    GraphicsDriver::CheckGLError();
    glDeleteFramebuffers(1, &framebuffer);
    GraphicsDriver::CheckGLError();
    framebuffer = 0;
    // Another target that was current stays so: drawing must not go on into the hidden window.
    Restore(previous == this ? nullptr : previous);
    GraphicsDriver::CheckGLError();
}

void OpenGL2Buffer::Attach(unsigned int attachment, Texture* texture, int face) {
    if (!texture) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        return;
    }
    auto* gl = static_cast<OpenGL2Texture*>(texture);
    GLenum target = texture->GetTarget() == Texture::Texture2D
                        ? GL_TEXTURE_2D
                        : GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, gl->name, 0);
}

bool OpenGL2Buffer::Initialize(int width, int height, int colors, bool depth, int multisample) {
    OpenGL2GraphicsDriver* backend = Backend(driver);
    backend->EnableBackgroundContext();
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GraphicsDriver::CheckGLError();
    // Every way out leaves the window system's framebuffer bound and the background current.
    auto finish = [&](bool result) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        backend->MakeBackgroundContextCurrent();
        return result;
    };
    for (int i = 0; i < colors && i < MaxColorTextures; ++i) {
        colortextures[i] = Texture::Create(width, height, Texture::RGBA, 0, 1, multisample);
        if (!colortextures[i]) return finish(false);
        GraphicsDriver::CheckGLError();
        auto* gl = static_cast<OpenGL2Texture*>(colortextures[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, gl->GetGLTarget(),
                               gl->name, 0);
        GraphicsDriver::CheckGLError();
    }
    if (depth) {
        depthtexture = Texture::Create(width, height, Texture::Depth, 0, 1, multisample);
        if (!depthtexture) return finish(false);
        auto* gl = static_cast<OpenGL2Texture*>(depthtexture);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, gl->GetGLTarget(), gl->name,
                               0);
        GraphicsDriver::CheckGLError();
    }
    if (Complete()) return finish(true);
    System::Print("Framebuffer incomplete");
    return finish(false);
}

void OpenGL2Buffer::Enable() {
    OpenGL2GraphicsDriver* backend = Backend(driver);
    backend->EnableBackgroundContext();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = GetWidth();
    int h = GetHeight();
    glViewport(0, 0, w, h);
    // Bottom and top swapped against a context's: the texture's first row is GL's bottom row.
    driver->projectionmatrix.MakeOrthographic(0, static_cast<float>(w), static_cast<float>(h), 0,
                                              -1, 1);
    Buffer::Enable();
    glDepthRange(-1, 1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glFrontFace(GL_CCW);
    GraphicsDriver::CheckGLError();
}

void OpenGL2Buffer::Disable() {}

int OpenGL2Buffer::GetWidth() {
    if (depthtexture) return depthtexture->GetWidth(0);
    return colortextures[0] ? colortextures[0]->GetWidth(0) : 0;
}

int OpenGL2Buffer::GetHeight() {
    if (depthtexture) return depthtexture->GetHeight(0);
    return colortextures[0] ? colortextures[0]->GetHeight(0) : 0;
}

void OpenGL2Buffer::Clear(int mode) {
    const Vec4& colour = driver->clearcolor;
    OpenGL2GraphicsDriver::ClearTarget(this, mode, colour.x, colour.y, colour.z, colour.w);
}

void OpenGL2Buffer::GetPixels(unsigned char* dest, int component) {
    Texture* texture = nullptr;
    // A cube map is read at the face the target draws into, not at its first one.
    int face = 0;
    if (component == DepthComponent) {
        texture = depthtexture;
        face = depthface;
    } else if (component >= ColorComponent && component < ColorComponent + MaxColorTextures) {
        texture = colortextures[component - ColorComponent];
        face = colorfaces[component - ColorComponent];
    }
    if (texture) texture->GetPixels(dest, 0, 0, face);
}

bool OpenGL2Buffer::SetColor(Texture* texture, int index, int face) {
    if (index < 0 || index >= MaxColorTextures) return false;
    // A target keeps at least one attachment.
    if (index == 0 && !texture && !depthtexture) return false;
    if (!HasFace(texture, face)) return false;
    if (!SameSize(texture, depthtexture)) return false;
    for (int i = 0; i < MaxColorTextures; ++i) {
        if (i != index && !SameSize(texture, colortextures[i])) return false;
    }
    Buffer* previous = driver->currentbuffer;
    Texture* old = colortextures[index];
    Backend(driver)->EnableBackgroundContext();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Attach(GL_COLOR_ATTACHMENT0 + index, texture, face);
    colortextures[index] = texture;
    if (texture) {
        texture->AddRef();
        texture->SetFilter(Texture::Pixel);
    }
    if (Complete()) {
        colorfaces[index] = face;
        Restore(previous);
        if (old) old->Release();
        return true;
    }
    // Put the old attachment back; the refused texture gives up the reference it was given.
    Attach(GL_COLOR_ATTACHMENT0 + index, old, colorfaces[index]);
    colortextures[index] = old;
    if (texture) texture->Release();
    Restore(previous);
    return false;
}

bool OpenGL2Buffer::SetDepth(Texture* texture, int face) {
    if (!texture && !colortextures[0]) return false;
    if (!HasFace(texture, face)) return false;
    for (Texture* colour : colortextures) {
        if (!SameSize(texture, colour)) return false;
    }
    Buffer* previous = driver->currentbuffer;
    Texture* old = depthtexture;
    depthtexture = texture;
    if (texture) texture->AddRef();
    Backend(driver)->EnableBackgroundContext();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Attach(GL_DEPTH_ATTACHMENT, texture, face);
    if (Complete()) {
        depthface = face;
        Restore(previous);
        if (old) old->Release();
        return true;
    }
    Attach(GL_DEPTH_ATTACHMENT, old, depthface);
    depthtexture = old;
    if (texture) texture->Release();
    Restore(previous);
    return false;
}

void OpenGL2Buffer::Restore(Buffer* previous) {
    // Left bound, the framebuffer would take whatever the background context draws, though the
    // driver names the background context its target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Backend(driver)->MakeBackgroundContextCurrent();
    if (previous) previous->Enable();
}

}  // namespace engine
