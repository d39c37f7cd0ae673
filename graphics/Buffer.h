#pragma once

#include "core/Object.h"

#include <array>
#include <string>

namespace engine {

class GraphicsDriver;
class Texture;

// A render target: up to eight colour textures and one depth texture that drawing goes to.
class Buffer : public Object {
public:
    // Clear modes, combined by bitwise or.
    static constexpr int ClearDepth = 1;
    static constexpr int ClearColor = 2;
    // Read-back components: the depth texture, then colour textures 0 to 7.
    static constexpr int DepthComponent = 1;
    static constexpr int ColorComponent = 2;
    static constexpr int MaxColorTextures = 8;

    // A new render target of the current driver; NULL after "No graphics driver!!!" without one.
    static Buffer* Create(int width, int height, int colors = 1, bool depth = true,
                          int multisample = 0);
    static Buffer* GetCurrent();
    // Stores the buffer as the driver's current one without enabling it.
    static void SetCurrent(Buffer* buffer);

    Buffer();
    ~Buffer() override;

    std::string GetClassName() override;

    virtual void GetPixels(unsigned char* dest, int component) = 0;
    // Colour textures counted from index 0 up to the first empty one.
    virtual int CountColorTextures();
    virtual void Clear(int mode) = 0;
    // Colour and depth.
    void Clear();
    virtual void Enable();
    virtual void Disable();
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool SetColor(Texture* texture, int index, int face) = 0;
    virtual bool SetDepth(Texture* texture, int face) = 0;
    virtual Texture* GetColorTexture(int index);
    virtual Texture* GetDepthTexture();

    GraphicsDriver* driver = nullptr;
    // One reference on the driver, taken by Create (and by Context::Create for a window's
    // context); the driver's own background context holds none.
    GraphicsDriver* helddriver = nullptr;
    // One reference each.
    std::array<Texture*, MaxColorTextures> colortextures{};
    Texture* depthtexture = nullptr;
    // Selects the 2D pixel-centre offset.
    bool iscontext = false;
};

}  // namespace engine
