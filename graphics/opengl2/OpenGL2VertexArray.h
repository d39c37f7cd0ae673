#pragma once

#include "graphics/VertexArray.h"

namespace engine {

// A vertex array in its own GL_ARRAY_BUFFER object.
class OpenGL2VertexArray : public VertexArray {
public:
    OpenGL2VertexArray(int index, int type, int components);
    ~OpenGL2VertexArray() override;

    VertexArray* Copy() override;
    int Upload() override;
    void MarkModified() override;
    void Enable() override;
    void Disable() override;

    unsigned int buffer = 0;
    int uploadedsize = 0;
};

}  // namespace engine
