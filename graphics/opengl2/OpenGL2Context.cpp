#include "graphics/opengl2/OpenGL2Context.h"

#include "graphics/Window.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "platform/GLContext.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

namespace engine {

namespace {
OpenGL2GraphicsDriver* Backend(GraphicsDriver* driver) {
    return static_cast<OpenGL2GraphicsDriver*>(driver);
}
}  // namespace

OpenGL2Context::OpenGL2Context() = default;

OpenGL2Context::~OpenGL2Context() {
    if (!glcontext) return;
    {
        // Nothing shared is let go of inside the context's destruction.
        GLContext::Switch in(glcontext);
        glUseProgram(0);
    }
    if (glcontext->IsCurrent()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        if (driver) Backend(driver)->EnableBackgroundContext();
    }
    delete glcontext;
    glcontext = nullptr;
    if (driver) Backend(driver)->ForgetContext(this);
}

void OpenGL2Context::Enable() {
    GraphicsDriver::CheckGLError();
    int w = GetWidth();
    int h = GetHeight();
    glcontext->MakeCurrent(window->GetHandle());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GraphicsDriver::CheckGLError();
    glReadBuffer(GL_BACK);
    glViewport(0, 0, w, h);
    driver->currentcontext = this;
    GraphicsDriver::CheckGLError();
    glDepthRange(-1, 1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glFrontFace(GL_CW);
    GraphicsDriver::CheckGLError();
    // y grows downwards: y = 0 is the top edge of the window.
    driver->projectionmatrix.MakeOrthographic(0, static_cast<float>(w), 0, static_cast<float>(h),
                                              -1, 1);
    Buffer::Enable();
}

int OpenGL2Context::GetWidth() { return window ? window->GetClientWidth() : 0; }
int OpenGL2Context::GetHeight() { return window ? window->GetClientHeight() : 0; }

Texture* OpenGL2Context::GetColorTexture(int) { return nullptr; }

void OpenGL2Context::Clear(int mode) {
    // A context's clear with nothing to clear does not even become current.
    if (!(mode & (ClearColor | ClearDepth))) return;
    OpenGL2GraphicsDriver::ClearTarget(this, mode, color.x, color.y, color.z, color.w);
}

void OpenGL2Context::GetPixels(unsigned char* dest, int component) {
    if (component != DepthComponent && component != ColorComponent) return;
    int w = GetWidth();
    int h = GetHeight();
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> bank(static_cast<size_t>(w) * h * 4);
    // The read goes to whatever the current GL context shows: another window or a render target
    // enabled since must not be read in place of this window. Whatever was current stays so.
    GLContext::Switch in(glcontext);
    // Texture transfers leave the pack row length at their own width; reading the window with it
    // would write rows at the wrong stride.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (component == ColorComponent) {
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bank.data());
    } else {
        // Depth as one 32-bit unsigned integer per pixel, 0 near and 0xffffffff far.
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, bank.data());
    }
    GraphicsDriver::CheckGLError();
    size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(dest + (h - 1 - y) * row, bank.data() + y * row, row);
    }
}

void OpenGL2Context::Sync(bool vsync) {
    // The system presents a window, and sets its swap interval, only through the context current
    // on it: a render target or another window enabled since the frame was drawn must not keep
    // the frame from the screen. Whatever was current stays so.
    GLContext::Switch in(glcontext);
    GLContext::SetSwapInterval(vsync ? 1 : 0);
    GLContext::SwapBuffers(window->GetHandle());
}

void OpenGL2Context::SetMultisampleMode(bool on) {
    Enable();
    if (on) {
        glEnable(GL_MULTISAMPLE);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
}

}  // namespace engine
