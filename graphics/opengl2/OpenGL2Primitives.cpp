#include "graphics/opengl2/OpenGL2Primitives.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"

#include <GL/glew.h>

namespace engine {

void OpenGL2Primitives::Draw(int drawmode, VertexArray* positions, IndiceArray* indices,
                             int indexwidth) {
    if (!positions || positions->data->GetSize() == 0) return;
    GLenum primitive = 0;
    switch (drawmode) {
        case 1: primitive = GL_TRIANGLES; break;
        case 2: primitive = GL_LINES; break;
        case 3: primitive = GL_POINTS; break;
        // Surfaces may hold quads; the compatibility profile still draws them.
        case 4: primitive = GL_QUADS; break;
        default: Debug::Error("Invalid draw mode.");
    }
    if (!indices) {
        glDrawArrays(primitive, 0, positions->data->GetSize() / 12);
        return;
    }
    // Width 1 comes from model files; anything else but 4 is drawn as shorts.
    int width = indexwidth == 4 || indexwidth == 1 ? indexwidth : 2;
    int count = indices->data->GetSize() / width;
    // An emptied index array (cleared, or read back without data) has no buffer to draw from.
    if (count == 0) return;
    Debug::Assert(GraphicsDriver::GetGLInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0);
    GLenum type = width == 4 ? GL_UNSIGNED_INT : width == 1 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    glDrawElements(primitive, count, type, nullptr);
}

}  // namespace engine
