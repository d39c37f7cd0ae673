#include "graphics/opengl2/OpenGL2Material.h"

#include "core/Debug.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/opengl2/OpenGL2Shader.h"
#include "scene/Camera.h"

#include <GL/glew.h>

namespace engine {

Asset* OpenGL2Material::Copy() {
    auto* copy = new OpenGL2Material();
    copy->owner = owner;
    copy->path = path;
    copy->colors[Color::Diffuse] = colors[Color::Diffuse];
    copy->colors[Color::Specular] = colors[Color::Specular];
    for (int index = 0; index < ShaderSlots; ++index) copy->SetShader(shaders[index], index);
    for (int slot = 0; slot < TextureSlots; ++slot) copy->SetTexture(textures[slot], slot);
    copy->blendmode = blendmode;
    copy->mode = mode;
    copy->shadowmode = shadowmode;
    return copy;
}

void OpenGL2Material::Enable(int flag, int index) {
    Shader* shader = GetShader(index);
    GraphicsDriver* graphics = GraphicsDriver::GetCurrent();
    bool bindtextures = true;
    if (!alwaysuseshader && graphics && graphics->renderingcamera) {
        // A camera drawing in wireframe, solid or textured mode puts its own shader in place.
        int slot = -1;
        switch (graphics->renderingcamera->rendermode) {
            case 0: slot = ShaderSlot::Wireframe; break;
            case 1: slot = ShaderSlot::Solid; break;
            case 2: slot = textures[0] ? ShaderSlot::Textured : ShaderSlot::Solid; break;
            default: break;
        }
        if (slot >= 0) {
            shader = graphics->LoadBuiltinShader(slot);
            ::engine::Debug::Assert(shader != nullptr);
            bindtextures = slot == ShaderSlot::Textured;
        }
    }
    // A shader whose sources failed to build has no program: its Enable would leave the last
    // surface's program, matrix and colours in use, so this surface would be drawn as that one.
    // Every shader of this back end is an OpenGL2Shader.
    if (shader && static_cast<OpenGL2Shader*>(shader)->program == 0) shader = nullptr;
    // Nor has a shader kept from another driver: its program lives in that driver's contexts.
    if (shader && graphics && shader->OfAnotherDriver(graphics)) shader = nullptr;
    if (!shader && graphics) shader = graphics->GetDefaultShader();
    if (shader) {
        GraphicsDriver::CheckGLError();
        shader->Enable();
        shader->SetVec4("materialcolordiffuse", colors[Color::Diffuse]);
        shader->SetVec4("materialcolorspecular", colors[Color::Specular]);
    } else if (graphics) {
        // Nothing to draw with, not even the default shader: the last surface's program stays
        // out of it.
        graphics->SetShader(nullptr);
    }
    GraphicsDriver::CheckGLError();
    if (bindtextures) {
        for (int slot = 0; slot < TextureSlots; ++slot) {
            if (textures[slot]) textures[slot]->Bind(slot);
        }
    }
    GraphicsDriver::CheckGLError();
    if (blendmode != 0) {
        if (blendmode >= 1 && blendmode <= 4 && graphics) {
            graphics->SetBlendMode(blendmode);
        } else {
            glDisable(GL_BLEND);
        }
    }
    GraphicsDriver::CheckGLError();
    if (!depthtest) glDisable(GL_DEPTH_TEST);
    if (!depthmask) glDepthMask(GL_FALSE);
    if (!backfacecull) glDisable(GL_CULL_FACE);
    if (alphamask) {
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
    }
    glActiveTexture(GL_TEXTURE0);
    GraphicsDriver::CheckGLError();
}

void OpenGL2Material::Disable() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

}  // namespace engine
