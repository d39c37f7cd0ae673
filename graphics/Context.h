#pragma once

#include "graphics/Buffer.h"

#include <string>

namespace engine {

class Window;

// The render target of a window: its default framebuffer, presented by Sync. The window holds
// the context and destroys it.
class Context : public Buffer {
public:
    // Makes the window's context through the current driver; null without a usable driver or
    // when the device cannot make it. A window has at most one context.
    static Context* Create(Window* window, int multisample = 0);
    static Context* GetCurrent();
    // Enables the context.
    static void SetCurrent(Context* context);

    Context();
    ~Context() override;

    std::string GetClassName() override;
    std::string Debug() override;

    bool SetColor(Texture* texture, int index, int face) override;
    bool SetDepth(Texture* texture, int face) override;

    virtual Window* GetWindow();
    virtual void Sync(bool vsync = true) = 0;
    virtual void SetMultisampleMode(bool on) = 0;

    // The 2D drawing colour (red, green, blue, alpha); also the colour a context clears to.
    void SetColor(float r, float g, float b, float a = 1);

    Window* window = nullptr;
    int blendmode = 0;
    std::array<float, 4> color{1, 1, 1, 1};
};

}  // namespace engine
