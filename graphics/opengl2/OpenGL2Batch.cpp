#include "graphics/opengl2/OpenGL2Batch.h"

#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "scene/Camera.h"

#include <GL/glew.h>

namespace engine {

namespace {

// The four light entries a batch draw sends with each instance: directional lights first,
// then the instance entity's own.
struct LightUniforms {
    static constexpr int Count = 4;

    float range[Count] = {};
    float cone[Count * 2] = {1, 0, 1, 0, 1, 0, 1, 0};
    float direction[Count * 3] = {};
    float position[Count * 4] = {};
    float color[Count * 4] = {};
    float specular[Count * 4] = {};

    void Send(Shader* shader) {
        shader->SetFloat("lightrange", range, Count);
        shader->SetVec2("lightingconeanglescos", cone, Count);
        shader->SetVec3("lightdirection", direction, Count);
        shader->SetVec4("lightposition", position, Count);
        shader->SetVec4("lightcolor", color, Count);
        shader->SetVec4("lightspecular", specular, Count);
    }
};

}  // namespace

void OpenGL2Batch::Draw(Camera* camera) {
    Surface* s = surface;
    s->Enable(0);
    Material* material = s->GetMaterial();
    if (!material) {
        // A surface of its own making (debug boxes, grid lines) may have no material.
        GraphicsDriver* driver = s->graphicsdriver ? s->graphicsdriver : GraphicsDriver::GetCurrent();
        material = driver ? driver->GetDefaultMaterial() : nullptr;
        if (material) material->Enable(0, 0);
    }
    int drawmode = material ? material->drawmode : -1;
    switch (drawmode) {
        case 4: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
        case 1: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
        case 2: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
        default: break;
    }
    if (drawmode != 0) {
        if (camera) camera->polygonsdrawn += s->CountTriangles() * count;
        Shader* shader = Shader::GetCurrent();
        LightUniforms lights;
        bool lighting = shader && camera && camera->rendermode == 3 &&
                        shader->GetUniform("lightposition");
        for (int n = 0; n < count; ++n) {
            if (shader) {
                if (lighting) lights.Send(shader);
                if (shader->GetUniform("entitymatrix")) shader->SetMat4("entitymatrix", instances[n]);
            }
            s->Draw();
        }
    }
    s->Disable();
    if (material) material->Disable();
}

}  // namespace engine
