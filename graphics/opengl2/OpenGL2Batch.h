#pragma once

#include "graphics/Batch.h"

namespace engine {

// A batch of the OpenGL 2 back end: one draw call per instance between one enable and one
// disable of the surface and its material.
class OpenGL2Batch : public Batch {
public:
    void Draw(Camera* camera) override;
};

}  // namespace engine
