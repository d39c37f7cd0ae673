// Entities in the serialised object stream.
#include "scene/Entity.h"

#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"

#include <memory>

namespace engine {

namespace {

// The classes the stream can make again; only models carry children.
bool Readable(int id) {
    return id == Object::PivotClass || id == Object::ModelClass || id == Object::CameraClass;
}

// Whether an entity at or below this one could not be read back; id is its class id. Classes
// without an id of their own (sprites) have 0, so 0 cannot stand for "none".
bool Unreadable(Entity* entity, int& id) {
    if (!Readable(entity->GetClass())) {
        id = entity->GetClass();
        return true;
    }
    if (entity->GetClass() != Object::ModelClass) return false;
    for (Entity* child : entity->kids) {
        if (Unreadable(child, id)) return true;
    }
    return false;
}

// Whether models below the entity nest deeper than the reader follows them.
bool TooDeep(Entity* entity, int depth) {
    if (depth > Entity::MaxSavedDepth) return true;
    if (entity->GetClass() != Object::ModelClass) return false;
    for (Entity* child : entity->kids) {
        if (TooDeep(child, depth + 1)) return true;
    }
    return false;
}

}  // namespace

bool Entity::Save(const std::string& path) {
    // A file that cannot be read back is not written at all.
    if (TooDeep(this, 0)) {
        System::Print("Error: Entities are nested too deeply to be saved.");
        return false;
    }
    if (int id = 0; Unreadable(this, id)) {
        System::Print("Error: Invalid class id " + String::FromNumber(id));
        return false;
    }
    std::unique_ptr<Stream> stream(FileSystem::WriteFile(path));
    if (!stream) {
        System::Print("Error: Failed to write file \"" + path + "\".");
        return false;
    }
    for (char c : {'M', 'D', 'L'}) stream->WriteUChar(static_cast<unsigned char>(c));
    stream->WriteUChar(0);
    stream->WriteInt(0);
    stream->WriteInt(GetClass());
    Write(stream.get());
    // The last bytes reach the disk only at the close, so a full disk shows there.
    if (!stream->Close()) {
        System::Print("Error: Failed to write file \"" + path + "\".");
        return false;
    }
    return true;
}

void Entity::Write(Stream* stream) {
    Mat4 local;
    local.MakeTransform(position, quat, scale);
    local.Write(stream);
    localaabb.Write(stream);
}

void Entity::Read(Stream* stream) {
    // Objects are read before they get a parent: the matrix read is the local one.
    mat.Read(stream);
    // Row lengths carry no sign: a mirrored matrix is taken apart with its first row turned
    // back, and that axis keeps the mirror in its scale.
    const bool mirrored = mat.GetDeterminant() < 0;
    if (mirrored) mat.i = mat.i * -1.0f;
    // An axis scaled to nothing keeps its zero scale, but its row gives the rotation no direction.
    const Mat4 read = mat;
    mat = RotationRows(read);
    UpdateLocalTransform();
    mat = read;
    const Vec3 lengths = read.GetScale();
    for (int c = 0; c < 3; ++c) {
        if (lengths[c] == 0) scale[c] = 0;
    }
    if (mirrored) {
        mat.i = mat.i * -1.0f;
        scale.x = -scale.x;
    }
    localaabb.Read(stream);
}

void Entity::WriteChildren(Stream* stream) {
    stream->WriteInt(CountChildren());
    for (Entity* child : kids) {
        stream->WriteInt(child->GetClass());
        child->Write(stream);
    }
}

void Entity::ReadChildren(Stream* stream) {
    const int count = stream->ReadInt();
    for (int n = 0; n < count && !stream->Eof(); ++n) {
        auto* child = dynamic_cast<Entity*>(Object::ReadObject(stream));
        if (!child) break;
        // The creation reference becomes the hierarchy's.
        child->SetParent(this, false);
    }
}

}  // namespace engine
