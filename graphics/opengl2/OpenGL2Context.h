#pragma once

#include "graphics/Context.h"

namespace engine {

class GLContext;

// A window's context: a GL context on the window, sharing its objects with the driver's
// background context.
class OpenGL2Context : public Context {
public:
    OpenGL2Context();
    ~OpenGL2Context() override;

    void GetPixels(unsigned char* dest, int component) override;
    void Clear(int mode) override;
    void Enable() override;
    int GetWidth() override;
    int GetHeight() override;
    Texture* GetColorTexture(int index) override;
    void Sync(bool vsync = true) override;
    void SetMultisampleMode(bool on) override;

    GLContext* glcontext = nullptr;
    int glversion = 210;
};

}  // namespace engine
