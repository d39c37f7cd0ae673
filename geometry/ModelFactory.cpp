#include "geometry/ModelFactory.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "geometry/Bone.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/Material.h"
#include "graphics/VertexArray.h"
#include "scene/SceneClasses.h"
#include "scene/World.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace engine {

namespace {

// Chunk kinds of the model file.
constexpr int HeaderChunk = 1;
constexpr int ModelChunk = 2;
constexpr int ModelChunk2 = 3;
constexpr int BoneChunk = 4;
constexpr int VertexArrayChunk = 5;
constexpr int IndicesChunk = 6;
constexpr int PropertiesChunk = 7;
constexpr int AnimationChunk = 8;
constexpr int SurfaceChunk = 10;

constexpr int ChunkHeaderSize = 12;
// Deeper than any skeleton; a damaged file must not run the reader out of stack.
constexpr int MaxChunkDepth = 256;
constexpr int KeyFloats = 7;

// How a vertex array kind of the file is stored on the surface.
struct ArrayLayout {
    int attribute;
    int type;
    int components;
};

const ArrayLayout* LayoutOf(int kind) {
    static const ArrayLayout layouts[] = {
        {Surface::PositionAttribute, VertexArray::Float, 3},
        {Surface::NormalAttribute, VertexArray::Float, 3},
        {Surface::TexCoords0Attribute, VertexArray::Float, 2},
        {Surface::ColorAttribute, VertexArray::UnsignedByte, 4},
        {Surface::TangentAttribute, VertexArray::Float, 3},
        {Surface::BinormalAttribute, VertexArray::Float, 3},
        {Surface::BoneIndicesAttribute, VertexArray::UnsignedByte, 4},
        {Surface::BoneWeightsAttribute, VertexArray::UnsignedByte, 4},
    };
    return kind >= 1 && kind <= 8 ? &layouts[kind - 1] : nullptr;
}

// Bytes of one component of a data type; the type only sizes the block.
int DataTypeSize(int type) {
    switch (type) {
        case 4: return 2;
        case 7:
        case 8: return 4;
        case 9: return 8;
        default: return 1;
    }
}

int Stride(const VertexArray* array) {
    return array->components * (array->type == VertexArray::Float ? 4 : 1);
}

int ElementsOf(const VertexArray* array) { return array ? array->data->GetSize() / Stride(array) : 0; }

// The bytes of a chunk's data that are left to read.
long long Remaining(Chunk* chunk, Stream* stream) {
    return static_cast<long long>(chunk->dataoffset) + chunk->datasize - stream->GetPos();
}

Mat4 ReadMatrix(Stream* stream) {
    float m[16];
    for (float& value : m) value = stream->ReadFloat();
    return Mat4(m);
}

// The serialised object stream is checked whole before anything is made from it, so that a
// damaged file fails the load instead of reaching a reader that trusts its counts.
class SerialisedCheck {
public:
    explicit SerialisedCheck(Stream* stream) : stream(stream), size(stream->GetSize()) {}

    bool CheckObject(int depth) {
        if (depth > Entity::MaxSavedDepth || !Has(4)) return Fail("Error: Damaged object stream.");
        const int id = stream->ReadInt();
        if (id != Object::PivotClass && id != Object::ModelClass && id != Object::CameraClass) {
            return Fail("Error: Invalid class id " + String::FromNumber(id));
        }
        // The local matrix and the local box.
        if (!Skip(16 * 4 + 6 * 4)) return Fail("Error: Damaged object stream.");
        if (id != Object::ModelClass) return true;
        const int surfaces = Count(8);
        if (surfaces < 0) return Fail("Error: Damaged object stream.");
        for (int n = 0; n < surfaces; ++n) {
            if (!CheckSurface()) return Fail("Error: Damaged object stream.");
        }
        // A child is at least its class id, matrix and box.
        const int children = Count(4 + 16 * 4 + 6 * 4);
        if (children < 0) return Fail("Error: Damaged object stream.");
        for (int n = 0; n < children; ++n) {
            if (!CheckObject(depth + 1)) return false;
        }
        return true;
    }

    std::string failure;

private:
    bool CheckSurface() {
        const int arrays = Count(16);
        if (arrays < 0) return false;
        // Elements of each kept attribute; the last array of an attribute is the one kept.
        int elements[8];
        std::fill(std::begin(elements), std::end(elements), -1);
        for (int n = 0; n < arrays; ++n) {
            if (!Has(16)) return false;
            const int attribute = stream->ReadInt();
            const int components = stream->ReadInt();
            const int type = stream->ReadInt();
            const int bytes = stream->ReadInt();
            if (type != VertexArray::Float && type != VertexArray::UnsignedByte) return false;
            if (components < 0 || bytes < 0 || !Skip(bytes)) return false;
            if (attribute < 0 || attribute > 7 || attribute == 4) continue;  // read and dropped
            static const int floats[8] = {3, 3, 2, 2, 0, 0, 3, 3};
            const bool colour = attribute == Surface::ColorAttribute;
            if (colour ? (type != VertexArray::UnsignedByte || components != 4)
                       : (type != VertexArray::Float || components != floats[attribute])) {
                return false;
            }
            const int stride = colour ? 4 : components * 4;
            if (bytes % stride != 0) return false;
            elements[attribute] = bytes / stride;
        }
        const int vertices = std::max(elements[0], 0);
        for (int count : elements) {
            if (count >= 0 && count != vertices) return false;
        }
        if (!Has(4)) return false;
        if (stream->ReadInt() == 0) return true;
        if (!Has(8)) return false;
        const int width = stream->ReadInt();
        const int bytes = stream->ReadInt();
        if ((width != 2 && width != 4) || bytes < 0 || bytes % width != 0 || !Has(bytes)) return false;
        for (int n = 0; n < bytes / width; ++n) {
            const int index = width == 2 ? stream->ReadUShort() : stream->ReadInt();
            if (index < 0 || index >= vertices) return false;
        }
        return true;
    }

    // A count that the bytes left can hold at the given size each; -1 when they cannot.
    int Count(int each) {
        if (!Has(4)) return -1;
        const int count = stream->ReadInt();
        if (count < 0 || count > (size - stream->GetPos()) / each) return -1;
        return count;
    }

    bool Has(long long bytes) { return stream->GetPos() + bytes <= size; }

    bool Skip(long long bytes) {
        if (!Has(bytes)) return false;
        stream->Seek(static_cast<int>(stream->GetPos() + bytes));
        return true;
    }

    bool Fail(const std::string& line) {
        if (failure.empty()) failure = line;
        return false;
    }

    Stream* stream;
    long long size;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chunk tree

bool Chunk::Read(Stream* stream, int depth) {
    const long long size = stream->GetSize();
    if (depth > MaxChunkDepth || stream->GetPos() + ChunkHeaderSize > size) return false;
    id = stream->ReadInt();
    childcount = stream->ReadInt();
    datasize = stream->ReadInt();
    dataoffset = stream->GetPos();
    if (datasize < 0 || dataoffset + static_cast<long long>(datasize) > size) return false;
    stream->Seek(dataoffset + datasize);
    // Every child takes at least a header's bytes.
    if (childcount < 0 || childcount > (size - stream->GetPos()) / ChunkHeaderSize) return false;
    children.reserve(childcount);
    for (int n = 0; n < childcount; ++n) {
        auto child = std::make_unique<Chunk>();
        if (!child->Read(stream, depth + 1)) return false;
        children.push_back(std::move(child));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Factory

ModelFactory::ModelFactory() : driver(GraphicsDriver::GetCurrent()) {}

ModelFactory::~ModelFactory() {
    DeleteNodes();
    if (!path.empty()) System::Print("Deleting model \"" + path + "\"");
}

void ModelFactory::DeleteNodes() {
    if (base) base->Destroy();
    base = nullptr;
    for (Entity* stray : strays) stray->Destroy();
    strays.clear();
}

void ModelFactory::Reset() { DeleteNodes(); }

Asset* ModelFactory::Copy() { return nullptr; }

Model* ModelFactory::Instance() {
    if (!base || base->GetClass() != Model::ModelClass) return nullptr;
    auto* model = static_cast<Model*>(base->Instance(true));
    if (!model) return nullptr;
    if (model->factory != this) {
        if (model->factory) model->factory->Release();
        model->factory = this;
        AddRef();
    }
    return model;
}

bool ModelFactory::Reload(int flags) {
    DeleteNodes();
    if (path.empty()) return false;
    System::Print("Loading model \"" + path + "\"");
    std::unique_ptr<Stream> stream(FileSystem::ReadFile(path));
    if (!stream) {
        System::Print("Failed to read file " + path);
        return false;
    }
    if (String::Lower(FileSystem::ExtractExt(path)) == "ser") return ReadSerialised(stream.get());
    return ReadStream(stream.get(), flags);
}

bool ModelFactory::ReadStream(Stream* stream, int flags) {
    if (stream->GetSize() <= 5) return true;
    Chunk root;
    stream->Seek(0);
    if (!root.Read(stream) || root.id != HeaderChunk) return false;
    // Nothing made while reading joins a world.
    World* current = World::GetCurrent();
    World::SetCurrent(nullptr);
    const bool read = ReadChunk(&root, stream, Context(), flags);
    World::SetCurrent(current);
    return read;
}

bool ModelFactory::ReadChunk(Chunk* chunk, Stream* stream, Context context, int flags) {
    stream->Seek(chunk->dataoffset);
    Entity* node = nullptr;
    Surface* surface = nullptr;
    switch (chunk->id) {
        case HeaderChunk:
            if (Remaining(chunk, stream) < 4 || stream->ReadInt() != 1) return false;
            break;
        case ModelChunk:
        case ModelChunk2:
        case BoneChunk:
            if (!ReadNode(chunk, stream, context, node)) return false;
            break;
        case VertexArrayChunk:
            if (!context.surface || !ReadVertexArray(chunk, stream, context.surface)) return false;
            break;
        case IndicesChunk:
            if (!context.surface || !ReadIndices(chunk, stream, context.surface)) return false;
            break;
        case PropertiesChunk:
            if (!ReadProperties(chunk, stream, context)) return false;
            break;
        case AnimationChunk:
            if (!context.entity || !ReadAnimation(chunk, stream, context.entity)) return false;
            break;
        case SurfaceChunk: {
            if (!context.entity || context.entity->GetClass() != Model::ModelClass) return false;
            surface = static_cast<Model*>(context.entity)->AddSurface();
            if (!surface) return false;
            break;
        }
        default:
            System::Print("Unknown chunk in model file.");
            break;
    }
    if (node && !base) {
        base = node;
        base->skeletonroot = true;
    }
    Context inner;
    inner.entity = node;
    inner.surface = surface;
    for (auto& child : chunk->children) {
        if (!ReadChunk(child.get(), stream, inner, flags)) return false;
    }
    if (surface && !FinishSurface(surface)) return false;
    if (node) FinishNode(node);
    return true;
}

bool ModelFactory::ReadNode(Chunk* chunk, Stream* stream, Context context, Entity*& made) {
    const bool bone = chunk->id == BoneChunk;
    if (context.surface || Remaining(chunk, stream) < (bone ? 68 : 64)) return false;
    // The inverse bind pose is relative to the base model.
    if (bone && !base) return false;
    Mat4 m = ReadMatrix(stream);
    int index = -1;
    if (bone) {
        index = stream->ReadInt();
        // Only byte-sized bone numbers can be named by vertices.
        if (index < -1 || index > Bone::MaxIndex) return false;
    }
    Entity* parent = context.entity;
    Entity* entity = bone ? static_cast<Entity*>(Bone::Create(parent)) : Model::Create(parent);
    if (!entity) return false;
    made = entity;
    if (parent) {
        entity->limb = true;
    } else if (base) {
        strays.push_back(entity);
    }
    if (bone) static_cast<Bone*>(entity)->index = index;

    // The rows' fourth components carry the node's colour.
    entity->SetColor(1 - m.i.w, 1 - m.j.w, 1 - m.k.w, m.t.w);
    m.i.w = 0;
    m.j.w = 0;
    m.k.w = 0;
    m.t.w = 1;
    // Row lengths carry no sign: a mirrored node is taken apart with its first row turned back,
    // and that axis keeps the mirror in its scale.
    const bool mirrored = m.GetDeterminant() < 0;
    if (mirrored) m.i = m.i * -1.0f;
    entity->position = m.GetTranslation();
    // An axis scaled to nothing keeps its zero scale, but its row gives the rotation no direction.
    entity->quat = Entity::RotationRows(m).GetQuaternion();
    entity->rotation = Vec3(entity->quat);
    entity->scale = m.GetScale();
    if (mirrored) entity->scale.x = -entity->scale.x;
    entity->UpdateGlobalMatrix();
    if (bone) {
        Mat4 inverse = entity->mat.Inverse();
        inverse *= base->mat;
        static_cast<Bone*>(entity)->inversebind = inverse;
    }
    if (parent && parent->CountChildren() == 0) System::Print("Error: Entity hierarchy error.");
    return true;
}

bool ModelFactory::ReadVertexArray(Chunk* chunk, Stream* stream, Surface* surface) {
    if (Remaining(chunk, stream) < 16) return false;
    const int count = stream->ReadInt();
    const int kind = stream->ReadInt();
    const int type = stream->ReadInt();
    const int components = stream->ReadInt();
    if (count < 0 || components < 0) return false;
    // Checked step by step: each product of two ints fits, the product of all three may not.
    long long block = static_cast<long long>(count) * components;
    if (block > Remaining(chunk, stream)) return false;
    block *= DataTypeSize(type);
    if (block > Remaining(chunk, stream)) return false;
    const ArrayLayout* layout = LayoutOf(kind);
    if (!layout) return true;  // an array kind the surface has no slot for: dropped
    // Stored byte for byte: the block must hold whole elements of the slot's layout.
    const int stride = layout->components * (layout->type == VertexArray::Float ? 4 : 1);
    if (block % stride != 0) return false;

    Bank* bank = Bank::Create(static_cast<int>(block));
    if (block > 0) stream->Read(bank->GetData(), static_cast<int>(block));
    VertexArray* array = surface->graphicsdriver->CreateVertexArray(layout->attribute, layout->type,
                                                                    layout->components);
    array->data->Release();
    array->data = bank;
    array->MarkModified();
    VertexArray** slot = nullptr;
    switch (kind) {
        case 1: slot = &surface->positions; break;
        case 2: slot = &surface->normals; break;
        case 3:
            if (!surface->texcoords[0]) {
                slot = &surface->texcoords[0];
            } else {
                slot = &surface->texcoords[1];
                array->index = Surface::TexCoords1Attribute;
            }
            break;
        case 4: slot = &surface->colors; break;
        case 5: slot = &surface->tangents; break;
        case 6: slot = &surface->binormals; break;
        case 7: slot = &surface->boneindices; break;
        default: slot = &surface->boneweights; break;
    }
    delete *slot;
    *slot = array;
    if (kind == 1) {
        surface->boundschanged = true;
        surface->boundsstale = true;
    }
    return true;
}

bool ModelFactory::ReadIndices(Chunk* chunk, Stream* stream, Surface* surface) {
    if (Remaining(chunk, stream) < 12) return false;
    const int count = stream->ReadInt();
    stream->ReadInt();
    const int type = stream->ReadInt();
    if (count < 0) return false;
    // One-byte indices are widened to two: neither the surface nor the drawing reads bytes.
    const int width = type == 2 ? 1 : type == 4 ? 2 : type == 7 ? 4 : surface->bytesperindex;
    const long long block = static_cast<long long>(count) * width;
    if (block > Remaining(chunk, stream)) return false;
    surface->bytesperindex = width == 1 ? 2 : width;
    delete surface->indices;
    surface->indices = surface->bytesperindex == 4 ? surface->graphicsdriver->CreateIndiceArray(4, 5125)
                                                   : surface->graphicsdriver->CreateIndiceArray(1, 4);
    Bank* bank = surface->indices->data;
    bank->Resize(static_cast<int>(block) * (width == 1 ? 2 : 1));
    if (block > 0) stream->Read(bank->GetData(), static_cast<int>(block));
    if (width == 1) {
        // In place from the back, so that no byte is overwritten before it is widened.
        unsigned char* bytes = bank->GetData();
        for (int n = count - 1; n >= 0; --n) {
            const unsigned short value = bytes[n];
            std::memcpy(bytes + n * 2, &value, 2);
        }
    }
    surface->indices->MarkModified();
    return true;
}

bool ModelFactory::ReadProperties(Chunk* chunk, Stream* stream, Context context) {
    if (!context.entity && !context.surface) return false;
    if (Remaining(chunk, stream) < 4) return false;
    const int pairs = stream->ReadInt();
    // Each line ends with at least one byte.
    if (pairs < 0 || pairs > Remaining(chunk, stream) / 2) return false;
    // The lines come from the chunk's own bytes, whose end ends the last line: a CR there must
    // not take the next chunk's first byte for its LF, nor a line run on into the next chunk.
    Bank* bank = Bank::Create(static_cast<int>(Remaining(chunk, stream)));
    if (bank->GetSize() > 0) stream->Read(bank->GetData(), bank->GetSize());
    std::unique_ptr<BankStream> lines(BankStream::Create(bank, true));
    const int classid = context.entity ? context.entity->GetClass() : Surface::SurfaceClass;
    for (int n = 0; n < pairs; ++n) {
        // A pair the chunk holds no line for is damage; a last value cut off at the end is empty.
        if (lines->Eof()) return false;
        const std::string key = lines->ReadLine();
        const std::string value = lines->ReadLine();
        if (classid == Model::ModelClass || classid == Bone::BoneClass || classid == Object::PivotClass) {
            context.entity->SetKeyValue(key, value);
        } else if (context.surface && key == "material" && !value.empty()) {
            ResolveMaterial(context.surface, value);
        }
    }
    return true;
}

bool ModelFactory::ReadAnimation(Chunk* chunk, Stream* stream, Entity* entity) {
    if (Remaining(chunk, stream) < 4) return false;
    const int n = stream->ReadInt();
    if (n < 0 || n > Remaining(chunk, stream) / 64) return false;
    const size_t r = entity->animations.size();
    entity->animations.resize(r + 1);
    std::vector<float>& keys = entity->animations[r];
    keys.resize(static_cast<size_t>(n) * KeyFloats);
    if (entity->animationlengths.size() < r + 1) entity->animationlengths.resize(r + 1, 0);
    entity->animationlengths[r] = n;
    for (int j = 0; j < n; ++j) {
        Mat4 m = ReadMatrix(stream);
        // A mirrored key is taken apart as its node is: its first row turned back, so that its
        // turn is read as the node's, whose scale keeps the mirror.
        if (m.GetDeterminant() < 0) m.i = m.i * -1.0f;
        // A key may scale an axis to nothing; its row then gives the rotation no direction.
        const Quat q = Entity::RotationRows(m).GetQuaternion();
        float* key = keys.data() + static_cast<size_t>(j) * KeyFloats;
        key[0] = m.t.x;
        key[1] = m.t.y;
        key[2] = m.t.z;
        key[3] = q.x;
        key[4] = q.y;
        key[5] = q.z;
        key[6] = q.w;
    }
    for (Entity* a = entity->parent; a; a = a->parent) {
        if (a->animationlengths.size() < r + 1) {
            a->animationlengths.resize(r + 1, 0);
            a->animationlengths[r] = n;
        } else {
            a->animationlengths[r] = std::max(a->animationlengths[r], n);
        }
        if (a->animations.size() < r + 1) a->animations.resize(r + 1);
    }
    return true;
}

bool ModelFactory::FinishSurface(Surface* surface) {
    const int vertices = surface->CountVertices();
    if (surface->positions && surface->positions->data->GetSize() % 12 != 0) return false;
    for (VertexArray* array : {surface->normals, surface->texcoords[0], surface->texcoords[1],
                               surface->colors, surface->tangents, surface->binormals,
                               surface->boneindices, surface->boneweights}) {
        if (array && ElementsOf(array) != vertices) return false;
    }
    const int indices = surface->CountIndices();
    for (int n = 0; n < indices; ++n) {
        // Four-byte indices read back signed: one of 2^31 or more is negative, and out of range.
        const int index = surface->GetIndice(n);
        if (index < 0 || index >= vertices) return false;
    }
    surface->Update(false);
    surface->UploadArrays();
    return true;
}

void ModelFactory::FinishNode(Entity* entity) {
    if (entity->GetKeyValue("name") == "Bip01") {
        Mat4 m = entity->GetMatrix(true);
        System::Print(m.ToString());
        Vec3 euler(m.GetQuaternion());
        System::Print(euler.ToString());
    }
    entity->UpdateAABB(Entity::LocalAABB);
    entity->UpdateAABB(Entity::GlobalAABB);
    entity->MarkBoundsDirty();
}

void ModelFactory::ResolveMaterial(Surface* surface, const std::string& value) {
    std::string p = String::Replace(value, "\\", "/");
    Material* material = nullptr;
    if (FileSystem::GetFileType(p) == 1) material = Material::Load(p, 0);
    if (!material && (p.find(':') != std::string::npos || (!p.empty() && p[0] == '/'))) {
        p = FileSystem::StripAll(p) + ".mat";
    }
    if (!material) {
        // A model read from a stream has no file, so no folder: its names are the working
        // directory's, never the file system root's.
        const std::string folder = FileSystem::ExtractDir(path);
        auto beside = [&](const std::string& name) {
            return path.empty() ? name : folder + "/" + name;
        };
        p = beside(FileSystem::StripExt(p) + ".mat");
        const std::string flat = beside(FileSystem::StripDir(p));
        if (FileSystem::GetFileType(p) == 1) {
            material = Material::Load(p, 0);
        } else if (FileSystem::GetFileType(flat) == 1) {
            material = Material::Load(flat, 0);
        }
    }
    if (!material) material = Material::Find(p, 0);
    if (material) {
        surface->SetMaterial(material);
        material->Release();
    }
}

bool ModelFactory::ReadSerialised(Stream* stream) {
    // The signature and the int after it are not checked.
    stream->ReadInt();
    stream->ReadInt();
    const int start = stream->GetPos();
    SerialisedCheck check(stream);
    if (!check.CheckObject(0)) {
        System::Print(check.failure);
        return false;
    }
    if (!driver) return false;
    // A model file may be the first thing a program reads, before any world made the classes
    // the stream names known to the factory.
    SceneClasses::Register();
    stream->Seek(start);
    World* current = World::GetCurrent();
    World::SetCurrent(nullptr);
    base = dynamic_cast<Entity*>(Object::ReadObject(stream));
    World::SetCurrent(current);
    return base != nullptr;
}

}  // namespace engine
