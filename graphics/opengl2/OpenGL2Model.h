#pragma once

#include "geometry/Model.h"

namespace engine {

// A model of the OpenGL 2 back end: its opaque surfaces go into their batches, and the model
// queues itself once on the camera's sorted list for its sorted surfaces.
class OpenGL2Model : public Model {
public:
    OpenGL2Model() = default;

    void Draw(Camera* camera, bool recursive, bool sorted) override;
};

}  // namespace engine
