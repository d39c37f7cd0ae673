#include "graphics/opengl2/OpenGL2Batch.h"

#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Uniform.h"
#include "graphics/VertexArray.h"
#include "graphics/opengl2/OpenGL2Shader.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/World.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>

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

    // Directional lights of the camera's world, once per batch; returns how many were taken.
    int GatherDirectional(Camera* camera) {
        int n = 0;
        if (!camera->world) return 0;
        const Mat4 view = camera->GetMatrix(true);
        for (DirectionalLight* light : camera->world->directionallights) {
            if (n == Count) break;
            if (light->Hidden()) continue;
            const Mat4 m = light->GetMatrix(true);
            range[n] = light->range;
            SetDirection(n, Transform::Vector(Vec3(m.k.x, m.k.y, m.k.z), Mat4(), view));
            SetVec4(position, n, Vec4(0, 0, 0, 0));
            SetVec4(color, n, light->colors[0]);
            const Vec4 s = light->colors[1];
            const float i = light->intensities[1];
            SetVec4(specular, n, Vec4(s.x * i, s.y * i, s.z * i, s.w));
            ++n;
        }
        return n;
    }

    // The entity's own lights from entry first on, nearest first; returns the entry after the
    // last one filled.
    int GatherOwn(Camera* camera, Entity* entity, int first) {
        if (entity->lightsneedsort) entity->SortLights();
        const Mat4 view = camera->GetMatrix(true);
        int n = first;
        for (Light* light : entity->lights) {
            if (n == Count) break;
            if (light->Hidden()) continue;
            const Mat4 m = light->GetMatrix(true);
            SetDirection(n, Transform::Vector(Vec3(m.k.x, m.k.y, m.k.z), Mat4(), view));
            cone[n * 2] = Math::Cos(light->coneangles.x);
            cone[n * 2 + 1] = Math::Cos(light->coneangles.y);
            range[n] = light->range;
            const Vec3 p = Transform::Point(light->GetPosition(true), Mat4(), view);
            SetVec4(position, n, Vec4(p.x, p.y, p.z, 1));
            SetVec4(color, n, light->colors[0] * light->intensities[0]);
            SetVec4(specular, n, light->colors[1] * light->intensities[1]);
            ++n;
        }
        return n;
    }

    void SetDirection(int n, const Vec3& v) {
        direction[n * 3] = v.x;
        direction[n * 3 + 1] = v.y;
        direction[n * 3 + 2] = v.z;
    }

    static void SetVec4(float* array, int n, const Vec4& v) {
        array[n * 4] = v.x;
        array[n * 4 + 1] = v.y;
        array[n * 4 + 2] = v.z;
        array[n * 4 + 3] = v.w;
    }

    void Send(Shader* shader) {
        shader->SetFloat("lightrange", range, Count);
        shader->SetVec2("lightingconeanglescos", cone, Count);
        shader->SetVec3("lightdirection", direction, Count);
        shader->SetVec4("lightposition", position, Count);
        shader->SetVec4("lightcolor", color, Count);
        shader->SetVec4("lightspecular", specular, Count);
    }

    // To a variant made for fewer entries: only the entries it declares, and only a change.
    void SendTo(OpenGL2Shader* variant) {
        std::vector<float>& sent = variant->sentlights;
        const float* parts[] = {range, cone, direction, position, color, specular};
        const size_t sizes[] = {std::size(range), std::size(cone), std::size(direction),
                                std::size(position), std::size(color), std::size(specular)};
        size_t total = 0;
        for (size_t size : sizes) total += size;
        bool same = sent.size() == total;
        for (size_t part = 0, at = 0; same && part < std::size(parts); at += sizes[part], ++part) {
            same = std::equal(parts[part], parts[part] + sizes[part], sent.begin() + static_cast<ptrdiff_t>(at));
        }
        if (same) return;
        sent.clear();
        for (size_t part = 0; part < std::size(parts); ++part) {
            sent.insert(sent.end(), parts[part], parts[part] + sizes[part]);
        }
        auto entries = [](Uniform* u) { return std::min(u->size, Count); };
        if (Uniform* u = variant->builtins[Shader::LightRange]) u->SetFloat(range, entries(u));
        if (Uniform* u = variant->builtins[Shader::LightingConeAnglesCos]) u->SetVec2(cone, entries(u));
        if (Uniform* u = variant->builtins[Shader::LightDirection]) u->SetVec3(direction, entries(u));
        if (Uniform* u = variant->builtins[Shader::LightPosition]) u->SetVec4(position, entries(u));
        if (Uniform* u = variant->builtins[Shader::LightColor]) u->SetVec4(color, entries(u));
        if (Uniform* u = variant->builtins[Shader::LightSpecular]) u->SetVec4(specular, entries(u));
    }
};

}  // namespace

void OpenGL2Batch::Draw(Camera* camera) {
    Surface* s = surface;
    // A skinned surface is posed anew for each instance's own skeleton.
    const bool skinned = s->boneindices && s->boneweights;
    if (skinned && count > 0 && entities[0]) {
        if (Entity* root = entities[0]->FindSkeletonRoot()) s->Skin(root);
    }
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
        const int directional = lighting ? lights.GatherDirectional(camera) : 0;
        // Entries in use so far: an instance still sees the entries an earlier one filled.
        int inuse = directional;
        auto* general = lighting ? dynamic_cast<OpenGL2Shader*>(shader) : nullptr;
        // The light variant of the shader drawing at the moment, if any.
        OpenGL2Shader* drawing = nullptr;
        // A mirrored instance turns its triangles' winding on screen: its front faces are wound
        // the other way. The pass's own winding is read at the first such instance.
        GLint passfront = 0;
        bool turned = false;
        for (int n = 0; n < count; ++n) {
            const bool mirrored = instances[n].GetDeterminant() < 0;
            if (mirrored != turned) {
                if (!passfront) glGetIntegerv(GL_FRONT_FACE, &passfront);
                turned = mirrored;
                const GLint other = passfront == GL_CW ? GL_CCW : GL_CW;
                glFrontFace(turned ? other : passfront);
            }
            if (n > 0 && skinned && entities[n]) {
                // Skin uploads the posed arrays again before this instance is drawn.
                if (Entity* root = entities[n]->FindSkeletonRoot()) {
                    VertexArray* const bound[] = {s->skinnedpositions, s->skinnednormals};
                    s->Skin(root);
                    // Made by this skinning, after the surface was enabled with its bind pose:
                    // they take the place of the bind pose now.
                    if (s->skinnedpositions && !bound[0]) s->skinnedpositions->Enable();
                    if (s->skinnednormals && !bound[1]) s->skinnednormals->Enable();
                }
            }
            if (shader) {
                if (lighting) {
                    if (entities[n]) inuse = std::max(inuse, lights.GatherOwn(camera, entities[n], directional));
                    OpenGL2Shader* variant = general ? general->LightVariant(inuse) : nullptr;
                    if (variant && variant != general) {
                        if (variant != drawing) variant->Use(general);
                        drawing = variant;
                        lights.SendTo(variant);
                        if (Uniform* u = variant->builtins[Shader::EntityMatrix]) u->SetMat4(instances[n]);
                        s->Draw();
                        continue;
                    }
                    if (drawing) {
                        general->Use();
                        drawing = nullptr;
                    }
                    lights.Send(shader);
                }
                if (shader->GetUniform("entitymatrix")) shader->SetMat4("entitymatrix", instances[n]);
            }
            s->Draw();
        }
        if (turned) glFrontFace(passfront);
        if (drawing) {
            // The shader's own program is in use again and holds the last instance's matrix, as
            // after a draw without variants.
            general->Use();
            if (general->GetUniform("entitymatrix")) general->SetMat4("entitymatrix", instances[count - 1]);
        }
    }
    s->Disable();
    if (material) material->Disable();
}

}  // namespace engine
