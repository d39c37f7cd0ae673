#pragma once

#include "geometry/Surface.h"

namespace engine {

class OpenGL2GraphicsDriver;

// A surface drawn with the OpenGL 2 arrays.
class OpenGL2Surface : public Surface {
public:
    explicit OpenGL2Surface(OpenGL2GraphicsDriver* driver);

    Surface* Copy() override;
    // Draws the primitives over the arrays Enable bound.
    void Draw() override;
};

}  // namespace engine
