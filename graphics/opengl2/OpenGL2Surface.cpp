/*
 * Connects a surface to the OpenGL 2 back end: each surface gets its own batch pointing back at
 * it, and drawing hands the surface's mode, position and index arrays and index width to
 * OpenGL2Primitives.
 */
#include "graphics/opengl2/OpenGL2Surface.h"

#include "graphics/opengl2/OpenGL2Batch.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2Primitives.h"

namespace engine {

OpenGL2Surface::OpenGL2Surface(OpenGL2GraphicsDriver* driver) {
    graphicsdriver = driver;
    batch = new OpenGL2Batch;
    batch->surface = this;
}

Surface* OpenGL2Surface::Copy() {
    auto* copy = new OpenGL2Surface(static_cast<OpenGL2GraphicsDriver*>(graphicsdriver));
    CopyTo(copy);
    return copy;
}

void OpenGL2Surface::Draw() { OpenGL2Primitives::Draw(drawmode, positions, indices, bytesperindex); }

}  // namespace engine
