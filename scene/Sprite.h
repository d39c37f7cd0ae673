#pragma once

#include "math/Vec2.h"
#include "scene/Entity.h"

namespace engine {

class Surface;

// A flat textured quad that always faces the camera: toward the camera's position in a
// perspective view, straight out of the screen in an orthographic one. It has no bounds of its
// own, so culling and placement treat it as the point at its position.
class Sprite : public Entity {
public:
    static Sprite* Create(Entity* parent = nullptr);

    Sprite();
    ~Sprite() override;
    std::string GetClassName() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;
    void SetMaterial(Material* material, bool recursive = false) override;
    void Draw(Camera* camera, bool recursive, bool transparent) override;

    // Width and height in world units.
    virtual void SetSize(float width, float height);
    virtual Vec2 GetSize();
    // Roll about the line of sight, in degrees.
    virtual void SetAngle(float angle);

    // The quad's matrix for the camera: facing it, rolled, sized, at the sprite's position.
    Mat4 FacingMatrix(Camera* camera);

    Vec2 size = Vec2(1, 1);
    float angle = 0;
    // The quad; one reference held. NULL without a graphics driver.
    Surface* surface = nullptr;

private:
    // Mode 1 copies, 0 instances; either way the new quad takes the material.
    Sprite* Duplicate(int mode, bool recursive);
};

}  // namespace engine
