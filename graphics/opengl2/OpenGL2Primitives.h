#pragma once

namespace engine {

class IndiceArray;
class VertexArray;

// The draw call of a surface's primitives over whatever arrays are enabled.
class OpenGL2Primitives {
public:
    // Draw modes: 1 triangles, 2 lines, 3 points, 4 quads; any other reports "Invalid draw
    // mode.".
    // Nothing is drawn without positions, or with an index array that holds no index.
    static void Draw(int drawmode, VertexArray* positions, IndiceArray* indices, int indexwidth);
};

}  // namespace engine
