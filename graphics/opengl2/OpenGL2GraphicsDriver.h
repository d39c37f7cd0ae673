#pragma once

#include "graphics/GraphicsDriver.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

class GLContext;
class OpenGL2Context;
class OpenGL2DrawSurface;
class PlatformWindow;

// The OpenGL 2.1 back end (GLSL 1.20) on a compatibility-profile context.
class OpenGL2GraphicsDriver : public GraphicsDriver {
public:
    // Nine two-valued keys and one three-valued key.
    static constexpr int LightingShaderCount = 1536;

    OpenGL2GraphicsDriver();
    ~OpenGL2GraphicsDriver() override;

    std::string GetClassName() override;

    void ReleaseShaders() override;
    PointLight* CreatePointLight() override;
    bool Initialize() override;
    void ReleaseLightingShaders() override;
    bool IsAvailable() override;
    int GetMaxColorAttachments() override;
    int GetMaxTextureUnits() override;
    int GetMaxSamples() override;
    int ReservedLimit() override;
    void SetScissor(int x, int y, int width, int height) override;
    Material* GetDefaultMaterial() override;
    Shader* GetDefaultShader() override;
    bool IsSupported() override;
    int GetVendor() override;
    std::string GetRenderer() override;
    Texture* CreateTexture(int width, int height, int format, int flags, int frames) override;
    Texture* CreateTexture() override;
    Context* CreateContext(Window* window, int multisample) override;
    Surface* CreateSurface() override;
    Shader* CreateShader() override;
    void SetBuffer(Buffer* buffer) override;
    Camera* CreateCamera(Entity* parent) override;
    Material* CreateMaterial() override;
    Buffer* CreateBuffer(int width, int height, int colors, bool depth, int multisample) override;
    VertexArray* CreateVertexArray(int index, int type, int components) override;
    IndiceArray* CreateIndiceArray(int a, int b) override;
    void SetBlendMode(int mode) override;
    Model* CreateModel() override;
    OcclusionQuery* CreateOcclusionQuery() override;
    void ReservedA(int, int, int, int) override;
    void DrawRect(float x, float y, float width, float height, int style) override;
    void BeginText(float x, float y, int lcd) override;
    void EndText() override;
    void DrawGlyph(float x, float y, float width, float height, Vec4& texcoords) override;
    void DrawLine(float x0, float y0, float x1, float y1, bool lastpixel) override;
    void Plot(float x, float y) override;
    void DrawImage(Texture* texture, float x, float y, float width, float height) override;
    void TileImage(Texture* texture) override;
    void SetShader(Shader* shader) override;

    virtual bool HasExtension(const std::string& name);
    virtual int GetGLVersion();
    virtual int GetGLSLVersion();
    virtual void EnableBackgroundContext();
    virtual void MakeBackgroundContextCurrent();
    virtual bool InitializeGL();
    // Deletes a program once no more than one live context has used it, with that context
    // current; users are the identities of the contexts it was linked or used in. Each context
    // keeps its own compiled form of a program, and deleting one that another context also
    // used, followed by the end of either context, brings the device down at a later draw.
    // Until then the program is only taken out of the contexts it is current in.
    void DeleteProgram(unsigned int program, const std::vector<std::uint64_t>& users);

    // The first context, on which the GL entry points are loaded; null when it cannot be made.
    static GLContext* CreateDummyContext(PlatformWindow* window);
    // A context with the pixel format for the sample count, sharing with share when given.
    static GLContext* CreateGLContext(PlatformWindow* window, GLContext* share, int major,
                                      int minor, int samples);
    // A version text such as "2.1.2 vendor words" as the number 212; "2.1" gives 210.
    static int ParseVersion(const std::string& text);
    // Clears the target (mode: Buffer::ClearDepth, Buffer::ClearColor) to the colour, enabling it
    // for the call when another target is current.
    static void ClearTarget(Buffer* target, int mode, float r, float g, float b, float a);
    // The vendor code of a GL_VENDOR text.
    static int VendorOf(const std::string& text);
    // Sets a four-corner uniform of the 2D shaders; lines and points use the first corners and
    // leave the others 0, as the uniform takes all four or none.
    static void SetCorners(Shader* shader, const char* name, float x0, float y0, float x1, float y1,
                           float x2, float y2, float x3, float y3);

    int maxtextureunits = -1;
    std::map<std::string, std::string> extensions;
    OpenGL2Context* backgroundcontext = nullptr;
    // Every live context, the background one included; each removes itself when destroyed.
    std::vector<OpenGL2Context*> contexts;

    // Forgets a context that is being destroyed and deletes the programs it held back.
    void ForgetContext(OpenGL2Context* context);
    bool failed = false;
    int vendor = -1;
    std::array<Shader*, LightingShaderCount> lightingshaders{};
    int maxsamples = 0;
    int reservedlimit = 0;
    bool textshaderset = false;
    // Face culling was on when the text began, and goes back on when it ends.
    bool textculling = false;
    // The shared 2D surfaces: a four-corner rectangle, a two-vertex line and a one-vertex point.
    OpenGL2DrawSurface* rectanglesurface = nullptr;
    OpenGL2DrawSurface* linesurface = nullptr;
    OpenGL2DrawSurface* pointsurface = nullptr;

private:
    void DestroyBackgroundContext();
    // The context of the window on a GL context made for it, current and in its first state.
    Context* AdoptContext(Window* window, GLContext* gl);
    // Deletes each released program that at most one live context has used.
    void DeleteReleasedPrograms();
    // The rectangle surface over a box of positive size, with the shader current or built in.
    void FillRect(float x, float y, float width, float height);
    // A line between two points relative to the origin (x, y), which the 2D transform turns and
    // scales them around.
    void DrawLineAt(float x, float y, float x0, float y0, float x1, float y1, bool lastpixel);

    // Programs released while more than one live context had used them, with those contexts.
    struct ReleasedProgram {
        unsigned int program;
        std::vector<OpenGL2Context*> users;
    };
    std::vector<ReleasedProgram> releasedprograms;
};

}  // namespace engine
