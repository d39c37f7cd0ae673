#pragma once

#include <vector>

namespace engine {

class GraphicsDriver;
class IndiceArray;
class VertexArray;

// One of the driver's three shared 2D surfaces (rectangle, line, point): vertex positions whose
// x is a corner index, which the 2D shaders turn into pixel positions. It keeps only what 2D
// drawing reads of a surface: positions, optional 16-bit indices and a draw mode.
class OpenGL2DrawSurface {
public:
    // Draw modes as a surface's: 1 triangles, 2 lines, 3 points.
    OpenGL2DrawSurface(GraphicsDriver* driver, int corners, const std::vector<int>& indices,
                       int drawmode);
    ~OpenGL2DrawSurface();
    OpenGL2DrawSurface(const OpenGL2DrawSurface&) = delete;
    OpenGL2DrawSurface& operator=(const OpenGL2DrawSurface&) = delete;

    // Binds the arrays; Draw may then run any number of times before Disable.
    void Enable();
    void Draw();
    void Disable();

private:
    VertexArray* positions = nullptr;
    IndiceArray* indices = nullptr;
    int drawmode;
};

}  // namespace engine
