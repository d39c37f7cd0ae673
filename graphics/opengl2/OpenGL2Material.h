#pragma once

#include "graphics/Material.h"

namespace engine {

// Applies a material to the OpenGL 2 state before a surface is drawn and restores the default
// drawing state after it: Enable changes only what Disable puts back.
class OpenGL2Material : public Material {
public:
    OpenGL2Material() = default;

    Asset* Copy() override;
    void Enable(int flag = 0, int index = 0) override;
    void Disable() override;
};

}  // namespace engine
