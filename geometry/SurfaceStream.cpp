// A surface in the serialised object stream.
#include "geometry/Surface.h"

#include "core/Bank.h"
#include "core/Stream.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"

#include <memory>

namespace engine {

// The layout is the array count, each present array, an index flag, then the index width and the
// indices; Read expects that order.
void Surface::Write(Stream* stream) {
    VertexArray* arrays[] = {positions, normals, colors, binormals, tangents, texcoords[0], texcoords[1]};
    int count = 0;
    // Only present arrays are counted, so the count matches the blocks written.
    for (VertexArray* array : arrays) count += array ? 1 : 0;
    stream->WriteInt(count);
    for (VertexArray* array : arrays) {
        if (array) array->Write(stream);
    }
    stream->WriteInt(indices ? 1 : 0);
    // The triangles follow their flag, so that a surface read back can be drawn.
    if (indices) {
        stream->WriteInt(bytesperindex);
        indices->Write(stream);
    }
}

void Surface::Read(Stream* stream) {
    const int count = stream->ReadInt();
    // Reading stops early at the end of the stream.
    for (int n = 0; n < count && !stream->Eof(); ++n) {
        const int attribute = stream->ReadInt();
        const int components = stream->ReadInt();
        const int type = stream->ReadInt();
        // Held here until a slot takes it: a block that breaks off raises its error first.
        std::unique_ptr<VertexArray> array(graphicsdriver->CreateVertexArray(attribute, type, components));
        array->data->Read(stream);
        array->MarkModified();
        VertexArray** slot = nullptr;
        switch (attribute) {
            case PositionAttribute: slot = &positions; break;
            case NormalAttribute: slot = &normals; break;
            case ColorAttribute: slot = &colors; break;
            case BinormalAttribute: slot = &binormals; break;
            case TangentAttribute: slot = &tangents; break;
            case TexCoords0Attribute: slot = &texcoords[0]; break;
            case TexCoords1Attribute: slot = &texcoords[1]; break;
            // An unknown attribute finds no slot and its array is freed at the end of the
            // iteration.
            default: break;
        }
        if (slot) {
            // A slot already filled has its old array deleted and replaced.
            delete *slot;
            *slot = array.release();
        }
    }
    if (stream->ReadInt() != 0) {
        const int width = stream->ReadInt();
        // Any width other than 4 is taken as 2.
        bytesperindex = width == 4 ? 4 : 2;
        delete indices;
        indices = bytesperindex == 4 ? graphicsdriver->CreateIndiceArray(4, 5125)
                                     : graphicsdriver->CreateIndiceArray(1, 4);
        indices->Read(stream);
    }
    // With new arrays the bounds are recomputed and the old shape is released.
    boundschanged = true;
    ReleaseShape();
    UpdateAABB();
}

}  // namespace engine
