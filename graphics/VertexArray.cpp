/*
 * Keeps one attribute's values in a bank and writes or reads them as index, components, type, then
 * the bank; Read must meet that same order.
 */
#include "graphics/VertexArray.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "core/Stream.h"

namespace engine {

VertexArray::VertexArray(int index, int type, int components)
    : index(index), type(type), components(components) {
    // Checked before the bank exists: the error does not return.
    CheckType(type);
    data = Bank::Create(0);
}

VertexArray::~VertexArray() {
    if (data) data->Release();
}

void VertexArray::CheckType(int type) {
    if (type != UnsignedByte && type != Float) Debug::Error("Unknown vertex array variable type.");
}

void VertexArray::Write(Stream* stream) {
    stream->WriteInt(index);
    stream->WriteInt(components);
    stream->WriteInt(type);
    data->Write(stream);
}

void VertexArray::Read(Stream* stream) {
    // Called first so the changed bank is uploaded again.
    MarkModified();
    index = stream->ReadInt();
    components = stream->ReadInt();
    type = stream->ReadInt();
    if (!data) data = Bank::Create(0);
    data->Read(stream);
}

// Keeps the bank itself, so Write and Read still find one.
void VertexArray::Clear() { data->Resize(0); }

}  // namespace engine
