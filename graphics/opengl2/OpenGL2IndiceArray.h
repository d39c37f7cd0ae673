#pragma once

#include "graphics/IndiceArray.h"

namespace engine {

// An index array in its own GL_ELEMENT_ARRAY_BUFFER object.
class OpenGL2IndiceArray : public IndiceArray {
public:
    OpenGL2IndiceArray() = default;
    ~OpenGL2IndiceArray() override;

    IndiceArray* Copy() override;
    int Upload() override;
    void MarkModified() override;
    void Enable() override;
    void Disable() override;

    unsigned int buffer = 0;
    int uploadedsize = 0;
};

}  // namespace engine
