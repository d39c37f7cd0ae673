#pragma once

#include "graphics/Buffer.h"
#include "math/Vec4.h"

#include <string>

namespace engine {

class Font;
class Shader;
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

    // The 2D statistics overlay: frame rate and polygons, then with extended the batches,
    // timings and memory.
    virtual void DrawStats(float x, float y, bool extended);

    // 2D drawing, in pixels of the current render target from its top-left corner. These act
    // on the current driver and its current render target, whichever context they are called
    // on; the colour and blend mode are kept by this context.
    // The drawing colour; also the colour a context clears to. Three components keep alpha.
    void SetColor(float r, float g, float b);
    void SetColor(float r, float g, float b, float a);
    void SetColor(const Vec4& color);
    Vec4 GetColor();
    void SetBlendMode(int mode);
    int GetBlendMode();
    // The driver's current font, shared by all contexts; "Fonts/Arial.ttf" at 12 points on
    // first use.
    void SetFont(Font* font);
    Font* GetFont();
    void SetShader(Shader* shader);
    Shader* GetShader();
    void SetTranslation(float x, float y);
    // Degrees.
    void SetRotation(float angle);
    void SetScale(float x, float y);
    // Style 1 draws the outline; any other value fills.
    void DrawRect(float x, float y, float width, float height, int style = 0);
    void DrawLine(float x0, float y0, float x1, float y1, bool lastpixel = false);
    void Plot(float x, float y);
    void DrawImage(Texture* texture, float x, float y, float width, float height);
    // At the texture's own size.
    void DrawImage(Texture* texture, float x, float y);
    // The text's top edge at y; spacing scales the advances, 0 counting as 1.
    void DrawText(const std::string& text, float x, float y, float spacing = 1);

    Window* window = nullptr;
    int blendmode = 0;
    Vec4 color = Vec4(1, 1, 1, 1);
};

}  // namespace engine
