#include "graphics/GraphicsDriver.h"

#include "core/Debug.h"
#include "graphics/Font.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace engine {

namespace {
GraphicsDriver* currentdriver = nullptr;

// A shader left current by another driver has no program in this one's contexts: 2D drawing
// would take it for a shader of its own and fail on it.
void DropOtherDriversShader(GraphicsDriver* driver) {
    Shader* shader = Shader::GetCurrent();
    if (shader && shader->owner != driver) driver->SetShader(nullptr);
}
}

const char* ShaderSlot::Path(int slot) {
    switch (slot) {
        case DrawText: return "./Shaders/Drawing/DrawText.shader";
        case DrawLCDText: return "./Shaders/Drawing/DrawLCDText.shader";
        case DrawPrimitive: return "./Shaders/Drawing/DrawPrimitive.shader";
        case OcclusionQuery: return "./Shaders/OcclusionQuery.shader";
        case DrawImage: return "./Shaders/Drawing/DrawImage.shader";
        case DrawImageCubemap: return "./Shaders/Drawing/DrawImageCubemap.shader";
        case Wireframe: return "Shaders/wireframe.shader";
        case Solid: return "Shaders/solid.shader";
        case Textured: return "Shaders/textured.shader";
        case Grid: return "Shaders/grid.shader";
        default: return "";
    }
}

GraphicsDriver* GraphicsDriver::GetCurrent() {
    if (currentdriver) return currentdriver;
    auto* driver = new OpenGL2GraphicsDriver;
    currentdriver = driver;
    if (!driver->Initialize()) {
        delete driver;
        currentdriver = nullptr;
    } else {
        DropOtherDriversShader(driver);
    }
    return currentdriver;
}

void GraphicsDriver::SetCurrent(GraphicsDriver* driver) {
    const bool changed = driver != currentdriver;
    currentdriver = driver;
    // The driver draws with shaders and textures of its own GL contexts, so one of those, the
    // render target it names, is current again rather than another driver's.
    if (!changed || !driver) return;
    driver->SetBuffer(driver->currentbuffer);
    DropOtherDriversShader(driver);
}

GraphicsDriver::GraphicsDriver() = default;

GraphicsDriver::~GraphicsDriver() {
    GraphicsDriver::ReleaseShaders();
    if (currentdriver == this) {
        currentdriver = nullptr;
    } else if (currentdriver) {
        // Going, this driver switched through its own GL contexts: the current driver draws in
        // its render target again.
        currentdriver->SetBuffer(currentdriver->currentbuffer);
    }
}

std::string GraphicsDriver::GetName() { return name; }

void GraphicsDriver::ReleaseShaders() {
    if (currentfont) {
        currentfont->Release();
        currentfont = nullptr;
    }
    // The slots came from Shader::Load, whose cache hands the same object to other users.
    for (Shader*& shader : shaders) {
        if (shader) shader->Release();
        shader = nullptr;
    }
}

void GraphicsDriver::ReleaseMaterialSlots() {
    // Gathered first: letting go deletes textures and shaders, never a material.
    std::vector<Material*> materials;
    for (Asset* asset : Asset::GetList()) {
        auto* material = dynamic_cast<Material*>(asset);
        if (material && material->owner == this) materials.push_back(material);
    }
    for (Material* material : materials) {
        for (int index = 0; index < Material::ShaderSlots; ++index) {
            material->SetShader(nullptr, index);
        }
        for (int slot = 0; slot < Material::TextureSlots; ++slot) {
            material->SetTexture(nullptr, slot);
        }
    }
}

Shader* GraphicsDriver::LoadBuiltinShader(int slot) {
    if (slot < 0 || slot >= ShaderSlot::Count) Debug::Error("Shader slot out of range.");
    if (!shaders[slot] && ShaderSlot::Path(slot)[0] != '\0') {
        shaders[slot] = Shader::Load(ShaderSlot::Path(slot), 0);
    }
    return shaders[slot];
}

int GraphicsDriver::CountTextures() { return texturecount; }
int GraphicsDriver::ReservedCount() { return reservedcount; }

void GraphicsDriver::SetColor(float r, float g, float b) {
    clearcolor[0] = r;
    clearcolor[1] = g;
    clearcolor[2] = b;
}

void GraphicsDriver::SetColor(float r, float g, float b, float a) {
    clearcolor = Vec4(r, g, b, a);
}

Vec4 GraphicsDriver::GetColor() { return clearcolor; }

int GraphicsDriver::GetTextureMemory() {
    // Counted in 64 bits; the figure saturates rather than wraps.
    return static_cast<int>(std::min<int64_t>(texturememory, INT_MAX));
}

void GraphicsDriver::ReservedB(int, int, int, int) {}
void GraphicsDriver::ReservedC(int, int, int) {}

}  // namespace engine
