/*
 * A vertex attribute's data is held in a GL buffer object and uploaded lazily. Enable uploads
 * again when the data size has changed, when no buffer exists yet, or after MarkModified, then
 * points the attribute at the buffer. Unsigned bytes are passed normalized and every other type as
 * float.
 */
#include "graphics/opengl2/OpenGL2VertexArray.h"

#include "core/Bank.h"

#include <GL/glew.h>

namespace engine {

namespace {

// CheckType runs for its own check. Every type other than UnsignedByte maps to GL_FLOAT.
GLenum GLType(int type) {
    VertexArray::CheckType(type);
    return type == VertexArray::UnsignedByte ? GL_UNSIGNED_BYTE : GL_FLOAT;
}

}  // namespace

OpenGL2VertexArray::OpenGL2VertexArray(int index, int type, int components)
    : VertexArray(index, type, components) {}

OpenGL2VertexArray::~OpenGL2VertexArray() {
    if (buffer != 0) glDeleteBuffers(1, &buffer);
}

VertexArray* OpenGL2VertexArray::Copy() {
    auto* copy = new OpenGL2VertexArray(index, type, components);
    copy->dynamic = dynamic;
    // The constructor's data is released before the copy replaces it. The copy's buffer stays 0,
    // so it uploads its own on its first Enable.
    copy->data->Release();
    copy->data = data->Copy();
    return copy;
}

int OpenGL2VertexArray::Upload() {
    int size = data->GetSize();
    // Empty data creates no buffer and leaves uploadedsize unchanged.
    if (size == 0) return 0;
    GLenum usage = dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (buffer == 0) glGenBuffers(1, &buffer);
    // The result is unused: the call only runs the type check before any GL work.
    GLType(type);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, size, data->GetData(), usage);
    uploadedsize = size;
    modified = false;
    return size;
}

void OpenGL2VertexArray::MarkModified() { modified = true; }

void OpenGL2VertexArray::Enable() {
    if (data->GetSize() == 0) return;
    GLenum gltype = GLType(type);
    // A count read from a damaged file would be refused by GL with an error that ends the
    // program at the first draw: such an array feeds nothing and keeps its values.
    if (components < 1 || components > 4) return;
    GLboolean normalized = type == UnsignedByte ? GL_TRUE : GL_FALSE;
    if (data->GetSize() != uploadedsize || buffer == 0 || modified) Upload();
    glEnableVertexAttribArray(index);
    // When no buffer name is held, the attribute reads straight from client memory.
    if (buffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(index, components, gltype, normalized, 0, nullptr);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(index, components, gltype, normalized, 0, data->GetData());
    }
}

void OpenGL2VertexArray::Disable() { glDisableVertexAttribArray(index); }

}  // namespace engine
