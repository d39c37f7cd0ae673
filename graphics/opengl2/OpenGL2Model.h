#pragma once

#include "geometry/Model.h"

namespace engine {

// A model of the OpenGL 2 back end.
class OpenGL2Model : public Model {
public:
    OpenGL2Model() = default;
};

}  // namespace engine
