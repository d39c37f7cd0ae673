/*
 * Keeps an index array's bytes in a GL element array buffer of its own, made on the first upload.
 * Enable uploads again whenever the data was marked modified or its size differs from the size
 * last uploaded, then leaves the buffer bound for the draw; Disable unbinds it.
 */
#include "graphics/opengl2/OpenGL2IndiceArray.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "graphics/GraphicsDriver.h"

#include <GL/glew.h>

namespace engine {

OpenGL2IndiceArray::~OpenGL2IndiceArray() {
    if (buffer != 0) glDeleteBuffers(1, &buffer);
}

IndiceArray* OpenGL2IndiceArray::Copy() {
    auto* copy = new OpenGL2IndiceArray();
    // The copy's own data is released and replaced by a copy of this array's data; its buffer
    // stays 0 until its first upload.
    copy->data->Release();
    copy->data = data->Copy();
    copy->dynamic = dynamic;
    return copy;
}

int OpenGL2IndiceArray::Upload() {
    int size = data->GetSize();
    // Empty data makes no buffer and leaves an existing one as it was.
    if (size == 0) return 0;
    if (buffer == 0) glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, data->GetData(),
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    uploadedsize = size;
    modified = false;
    return size;
}

void OpenGL2IndiceArray::MarkModified() { modified = true; }

void OpenGL2IndiceArray::Enable() {
    if (data->GetSize() == 0) return;
    // A size change is caught even when MarkModified was not called.
    if (buffer == 0 || data->GetSize() != uploadedsize) modified = true;
    if (modified) Upload();
    Debug::Assert(buffer != 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    GraphicsDriver::CheckGLError();
}

void OpenGL2IndiceArray::Disable() {
    if (buffer != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace engine
