// The 2D drawing of OpenGL2GraphicsDriver: rectangles, lines, points, images and glyphs in pixels
// of the current render target, each drawn with one of the driver's three shared surfaces.
#include "core/Debug.h"
#include "core/System.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/opengl2/OpenGL2DrawSurface.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2Texture.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {

namespace {

// The shader a 2D operation draws with: the engine's current shader when there is one,
// otherwise the built-in shader of the slot, current for the length of the operation.
class DrawShader {
public:
    DrawShader(GraphicsDriver* driver, int slot) : driver(driver) {
        shader = Shader::GetCurrent();
        if (shader) return;
        shader = driver->LoadBuiltinShader(slot);
        if (!shader) return;
        driver->SetShader(shader);
        builtin = true;
    }
    ~DrawShader() {
        if (builtin) driver->SetShader(nullptr);
    }
    DrawShader(const DrawShader&) = delete;
    DrawShader& operator=(const DrawShader&) = delete;

    Shader* shader = nullptr;
    bool builtin = false;

private:
    GraphicsDriver* driver;
};

// The 2D matrix with a primitive's origin added to its translation.
Mat4 Placed(const Mat4& matrix, float x, float y) {
    Mat4 placed = matrix;
    placed.t.x += x;
    placed.t.y += y;
    return placed;
}

void SetOffset(Shader* shader, float x, float y) {
    shader->SetVec2("offset", Vec2(x, y));
}

// 2D drawing has no back faces: a mirroring scale turns a rectangle's back to the viewer, and
// culling, left on for 3D passes, would drop it.
void DrawSurface(OpenGL2DrawSurface* surface) {
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    if (culling) glDisable(GL_CULL_FACE);
    surface->Enable();
    surface->Draw();
    surface->Disable();
    if (culling) glEnable(GL_CULL_FACE);
}

// A size truncated to an int, held at the ends of the int range: past them the cast gave the
// least int, so a huge image was drawn off the target the other way. NaN gives 0.
int TruncatedSize(float size) {
    if (std::isnan(size)) return 0;
    return static_cast<int>(std::clamp<double>(size, INT_MIN, INT_MAX));
}

}  // namespace

void OpenGL2GraphicsDriver::SetCorners(Shader* shader, const char* name, float x0, float y0,
                                       float x1, float y1, float x2, float y2, float x3, float y3) {
    const float values[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    shader->SetVec2(name, values, 4);
}

void OpenGL2GraphicsDriver::DrawRect(float x, float y, float width, float height, int style) {
    if (width == 0 || height == 0) return;
    // A negative size counts from the other edge; the style is kept, so an outline stays one.
    if (width < 0) {
        DrawRect(x + width, y, -width, height, style);
        return;
    }
    if (height < 0) {
        DrawRect(x, y + height, width, -height, style);
        return;
    }
    // Lines leave out their last pixel; a one-pixel-wide rectangle needs all of it.
    if (width == 1 && height == 1) {
        Plot(x, y);
        return;
    }
    if (width == 1) {
        DrawLine(x, y, x, y + height - 1, true);
        return;
    }
    if (height == 1) {
        DrawLine(x, y, x + width - 1, y, true);
        return;
    }
    if (style == 1) {
        // Each side leaves out its last pixel, which the next side draws, so that every pixel of
        // the outline is drawn once, blended once. The sides share the rectangle's origin, so
        // that a turned or scaled outline keeps its shape.
        float w = width - 1;
        float h = height - 1;
        DrawLineAt(x, y, 0, 0, w, 0, false);
        DrawLineAt(x, y, w, 0, w, h, false);
        DrawLineAt(x, y, w, h, 0, h, false);
        DrawLineAt(x, y, 0, h, 0, 0, false);
        return;
    }
    FillRect(x, y, width, height);
}

void OpenGL2GraphicsDriver::FillRect(float x, float y, float width, float height) {
    DrawShader choice(this, ShaderSlot::DrawPrimitive);
    Shader* shader = choice.shader;
    if (!shader) return;
    Buffer* target = Buffer::GetCurrent();
    shader->SetMat4("drawmatrix", Placed(drawmatrix, x, y));
    // Corners on pixel centres; a context's rows run the other way in GL's window space.
    SetOffset(shader, 0.5f, target && target->iscontext ? -0.5f : 0.5f);
    SetCorners(shader, "position", 0, 0, width, 0, width, height, 0, height);
    SetCorners(shader, "texcoords", 0, 0, 1, 0, 1, 1, 0, 1);
    if (!rectanglesurface) {
        System::Print("NULL Draw surface");
        return;
    }
    DrawSurface(rectanglesurface);
    CheckGLError();
}

void OpenGL2GraphicsDriver::DrawLine(float x0, float y0, float x1, float y1, bool lastpixel) {
    if (x0 == x1 && y0 == y1) {
        Plot(x0, y0);
        return;
    }
    DrawLineAt(x0, y0, 0, 0, x1 - x0, y1 - y0, lastpixel);
}

void OpenGL2GraphicsDriver::DrawLineAt(float x, float y, float x0, float y0, float x1, float y1,
                                       bool lastpixel) {
    DrawShader choice(this, ShaderSlot::DrawPrimitive);
    Shader* shader = choice.shader;
    Debug::Assert(shader != nullptr);
    const Mat4 placed = Placed(drawmatrix, x, y);
    shader->SetMat4("drawmatrix", placed);
    SetOffset(shader, 0.5f, 0.5f);
    SetCorners(shader, "position", x0, y0, x1, y1, 0, 0, 0, 0);
    if (linesurface) DrawSurface(linesurface);
    if (lastpixel) {
        // The last pixel is where the transform takes the end, on the pixel the line's shader
        // rounds it to (its offset less a hair), whatever the turn, scale or fraction.
        const Vec3 end = placed * Vec3(x1, y1, 0);
        Plot(std::floor(end.x + 0.495f) - drawmatrix.t.x,
             std::floor(end.y + 0.495f) - drawmatrix.t.y);
    }
    CheckGLError();
}

void OpenGL2GraphicsDriver::Plot(float x, float y) {
    DrawShader choice(this, ShaderSlot::DrawPrimitive);
    Shader* shader = choice.shader;
    // Without a shader there is nothing to place the point with.
    if (!shader || !pointsurface) return;
    shader->SetMat4("drawmatrix", Placed(drawmatrix, x + 0.5f, y + 0.5f));
    SetOffset(shader, 0, 0);
    SetCorners(shader, "position", 0, 0, 0, 0, 0, 0, 0, 0);
    DrawSurface(pointsurface);
}

void OpenGL2GraphicsDriver::DrawImage(Texture* texture, float x, float y, float width,
                                      float height) {
    int w = TruncatedSize(width);
    int h = TruncatedSize(height);
    DrawShader choice(this, texture->GetTarget() == Texture::Cubemap ? ShaderSlot::DrawImageCubemap
                                                                     : ShaderSlot::DrawImage);
    if (!choice.shader) return;
    if (w == 0) w = texture->GetWidth(0);
    if (h == 0) h = texture->GetHeight(0);
    texture->Bind(0);
    // A negative size counts from the other edge, as a rectangle's does.
    float across = static_cast<float>(w);
    float down = static_cast<float>(h);
    // The rectangle draws with the image shader, now current; always as a rectangle, since the
    // line and point that a rectangle one pixel wide or high becomes take no texture
    // coordinates, and drew texels left over from whatever was drawn before.
    // The built-in shader shows the texture once. A smoothed image drawn larger than its texture
    // blended its edge texels with the opposite edge's where the texture repeats, so for the draw
    // it is held at its edges.
    auto* gl = static_cast<OpenGL2Texture*>(texture);
    const bool hold = choice.builtin && !(texture->GetClampMode(0) && texture->GetClampMode(1));
    if (hold) gl->HoldEdges(true);
    FillRect(across < 0 ? x + across : x, down < 0 ? y + down : y, std::fabs(across),
             std::fabs(down));
    if (hold) gl->HoldEdges(false);
}

void OpenGL2GraphicsDriver::TileImage(Texture* texture) {
    Buffer* target = Buffer::GetCurrent();
    if (!target) return;
    float w = static_cast<float>(target->GetWidth());
    float h = static_cast<float>(target->GetHeight());
    DrawShader choice(this, ShaderSlot::DrawImage);
    Shader* shader = choice.shader;
    texture->Bind(0);
    if (!shader || !rectanglesurface) return;
    float u = w / static_cast<float>(texture->GetWidth(0));
    float v = h / static_cast<float>(texture->GetHeight(0));
    shader->SetMat4("drawmatrix", Mat4());
    // Corners on the target's edges put each pixel centre on a texel centre; with no offset left
    // over from an earlier image.
    SetOffset(shader, 0, 0);
    SetCorners(shader, "position", 0, 0, w, 0, w, h, 0, h);
    SetCorners(shader, "texcoords", 0, 0, u, 0, u, v, 0, v);
    DrawSurface(rectanglesurface);
}

void OpenGL2GraphicsDriver::BeginText(float x, float y, int lcd) {
    textshaderset = false;
    if (!rectanglesurface) return;
    // Glyphs of mirrored text face away as rectangles do (see DrawSurface).
    textculling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    if (textculling) glDisable(GL_CULL_FACE);
    rectanglesurface->Enable();
    if (!Shader::GetCurrent()) {
        Shader* shader =
            LoadBuiltinShader(lcd == 1 ? ShaderSlot::DrawLCDText : ShaderSlot::DrawText);
        if (shader) {
            shader->Enable();
            textshaderset = true;
        }
    }
    if (Shader* shader = Shader::GetCurrent()) {
        shader->SetMat4("drawmatrix", Placed(drawmatrix, x, y));
    }
}

void OpenGL2GraphicsDriver::DrawGlyph(float x, float y, float width, float height,
                                      Vec4& texcoords) {
    Shader* shader = Shader::GetCurrent();
    if (!shader || !rectanglesurface) return;
    SetCorners(shader, "position", x, y, x + width, y, x + width, y + height, x, y + height);
    const Vec4& t = texcoords;
    SetCorners(shader, "texcoords", t.x, t.y, t.z, t.y, t.z, t.w, t.x, t.w);
    rectanglesurface->Draw();
}

void OpenGL2GraphicsDriver::EndText() {
    if (rectanglesurface) rectanglesurface->Disable();
    if (textshaderset) SetShader(nullptr);
    textshaderset = false;
    if (textculling) glEnable(GL_CULL_FACE);
    textculling = false;
    CheckGLError();
}

}  // namespace engine
