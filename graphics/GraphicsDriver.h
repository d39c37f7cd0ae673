#pragma once

#include "core/Driver.h"
#include "math/Mat4.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <array>
#include <cstdint>
#include <string>

namespace engine {

class Buffer;
class Camera;
class Context;
class Entity;
class Font;
class IndiceArray;
class Material;
class Model;
class OcclusionQuery;
class PointLight;
class Shader;
class Surface;
class Texture;
class VertexArray;
class Window;

// Slots of the built-in shader cache; each is loaded from its path on first use.
struct ShaderSlot {
    static constexpr int DrawText = 4;
    static constexpr int DrawLCDText = 5;
    static constexpr int DrawPrimitive = 6;
    static constexpr int OcclusionQuery = 7;
    static constexpr int DrawImage = 8;
    static constexpr int DrawImageCubemap = 9;
    static constexpr int Wireframe = 10;
    static constexpr int Solid = 11;
    static constexpr int Textured = 12;
    static constexpr int Grid = 13;
    static constexpr int Count = 32;

    // The file of a slot; empty for the slots that stay empty.
    static const char* Path(int slot);
};

struct Blend {
    static constexpr int Solid = 0;
    static constexpr int Alpha = 1;
    static constexpr int Shade = 2;
    static constexpr int Light = 3;
    static constexpr int Mod2X = 4;
};

// The abstract renderer back end. Everything else reaches the graphics device through the
// current driver: it makes every device object and holds the engine-wide drawing state.
class GraphicsDriver : public Driver {
public:
    // Vendor codes of GetVendor.
    static constexpr int VendorOther = 0;
    static constexpr int VendorATI = 1;
    static constexpr int VendorNVidia = 2;
    static constexpr int VendorIntel = 3;

    // Makes and initialises the default back end on the first call; null when it cannot start
    // (the next call tries again).
    static GraphicsDriver* GetCurrent();
    // No reference is taken. A driver that was not current enables its current render target
    // (its background context when it names none).
    static void SetCurrent(GraphicsDriver* driver);

    // The one OpenGL error check: a GL error found is reported through Debug::Error.
    static void CheckGLError();
    static std::string GetGLErrorString(int code);
    static int GetGLInteger(int pname);

    GraphicsDriver();
    ~GraphicsDriver() override;

    // The back end's name ("OpenGL2" once initialised), kept in Driver::name.
    std::string GetName() override;
    // Gives up the current font and the built-in shader slots' references; a shader others hold
    // lives on.
    virtual void ReleaseShaders();
    // Has every material this driver made let go of its textures and shaders. A dying driver
    // deletes its cached assets whatever their counts, and one given to a material after the
    // material was loaded is the newer entry and would go first, under the material.
    void ReleaseMaterialSlots();
    virtual PointLight* CreatePointLight() = 0;
    virtual bool Initialize() = 0;
    virtual int CountTextures();
    virtual int ReservedCount();
    virtual void ReleaseLightingShaders() = 0;
    virtual bool IsAvailable() = 0;
    virtual int GetMaxColorAttachments() = 0;
    virtual int GetMaxTextureUnits() = 0;
    virtual int GetMaxSamples() = 0;
    virtual int ReservedLimit() = 0;
    virtual void SetScissor(int x, int y, int width, int height) = 0;
    virtual void SetColor(float r, float g, float b);
    virtual void SetColor(float r, float g, float b, float a);
    virtual Vec4 GetColor();
    virtual int GetTextureMemory();
    virtual Material* GetDefaultMaterial() = 0;
    virtual Shader* GetDefaultShader() = 0;
    virtual bool IsSupported() = 0;
    virtual int GetVendor() = 0;
    virtual std::string GetRenderer() = 0;
    virtual Texture* CreateTexture(int width, int height, int format, int flags, int frames) = 0;
    virtual Texture* CreateTexture() = 0;
    virtual Context* CreateContext(Window* window, int multisample) = 0;
    virtual Surface* CreateSurface() = 0;
    virtual Shader* CreateShader() = 0;
    virtual void SetBuffer(Buffer* buffer) = 0;
    virtual Camera* CreateCamera(Entity* parent) = 0;
    virtual Material* CreateMaterial() = 0;
    virtual Buffer* CreateBuffer(int width, int height, int colors, bool depth,
                                 int multisample) = 0;
    virtual VertexArray* CreateVertexArray(int index, int type, int components) = 0;
    virtual IndiceArray* CreateIndiceArray(int a, int b) = 0;
    virtual void SetBlendMode(int mode) = 0;
    virtual Model* CreateModel() = 0;
    virtual OcclusionQuery* CreateOcclusionQuery() = 0;
    virtual void ReservedA(int, int, int, int) = 0;
    virtual void DrawRect(float x, float y, float width, float height, int style) = 0;
    virtual void BeginText(float x, float y, int lcd) = 0;
    virtual void EndText() = 0;
    virtual void DrawGlyph(float x, float y, float width, float height, Vec4& texcoords) = 0;
    virtual void DrawLine(float x0, float y0, float x1, float y1, bool lastpixel) = 0;
    virtual void Plot(float x, float y) = 0;
    virtual void DrawImage(Texture* texture, float x, float y, float width, float height) = 0;
    virtual void TileImage(Texture* texture) = 0;
    virtual void ReservedB(int, int, int, int);
    virtual void ReservedC(int, int, int);
    virtual void SetShader(Shader* shader) = 0;
    // The 2D transform; each setter recomputes the 2D matrix from all three parts.
    virtual void SetTranslation(float x, float y);
    // Degrees.
    virtual void SetRotation(float angle);
    virtual void SetScale(float x, float y);

    // Live textures made by CreateTexture; the texture destructor counts down.
    int texturecount = 0;
    int reservedcount = 0;
    Material* defaultmaterial = nullptr;
    Shader* defaultshader = nullptr;
    // The render target drawing goes to, and the current window context; neither is owned.
    Buffer* currentbuffer = nullptr;
    std::array<Shader*, ShaderSlot::Count> shaders{};
    Context* currentcontext = nullptr;
    // Bytes of texture storage on the device.
    int64_t texturememory = 0;
    // Set by SetColor, used by the clears of off-screen render targets; a context clears to its
    // own colour.
    Vec4 clearcolor = Vec4(0, 0, 0, 0);
    // Sources of "projectionmatrix" (set by every render target's Enable and the camera pass) and
    // of "projectioncameramatrix" (set by the camera pass).
    Mat4 projectionmatrix;
    Mat4 projectioncameramatrix;
    bool occlusionqueries = false;
    Surface* gridsegment = nullptr;
    Font* currentfont = nullptr;
    // The camera whose render pass is running, null outside a pass; the shaders' camera
    // uniforms and the materials' render-mode override read it.
    Camera* renderingcamera = nullptr;
    // The 2D transform: only x and y of the translation and scale and z of the rotation
    // (Euler angles) are set.
    Vec3 translation;
    Vec3 rotation;
    Vec3 scale = Vec3(1, 1, 1);
    // Composed from the three above; the source of the shaders' "drawmatrix".
    Mat4 drawmatrix;

    // The shader of a built-in slot, loaded from the slot's file on first use; null when that
    // fails (the next call tries again).
    Shader* LoadBuiltinShader(int slot);

private:
    void Update2DMatrix();
};

}  // namespace engine
