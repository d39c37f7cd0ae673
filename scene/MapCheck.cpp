/*
 * Walks a scene file without building anything and refuses it at the first damage it finds. Fail
 * throws a Damage that unwinds from any depth back to Check, which turns it into a false return
 * and one sentence in error. Every read goes through Need, which holds the byte count against what
 * is left in the stream, and through Count, which also demands room for the smallest size of each
 * item it announces. Check reads the string table first so that Text can resolve indices, then
 * checks the lightmap block, then walks the records through Record, Children, ScriptBlock and
 * ClassPart. The Skip methods reuse that walk later with checking false, swallowing any Damage.
 */
#include "scene/MapCheck.h"

#include "core/FileSystem.h"
#include "core/Object.h"
#include "core/Stream.h"
#include "core/String.h"
#include "graphics/Texture.h"

#include <cmath>

namespace engine {

namespace {

// The smallest entity record: class id, file id, the ignored int, the pose, the prefab field,
// its path and the child count.
constexpr int MinRecord = 60;
// The smallest face of a brush part: no indices, then its fixed fields.
constexpr int MinFace = 44;

}  // namespace

MapCheck::MapCheck(Stream* stream, int version, bool scripts)
    : stream(stream), version(version), scripts(scripts) {}

void MapCheck::Fail(const std::string& message) { throw Damage{message}; }

// Negative sizes are refused along with sizes past the end, and the room left is worked out in 64
// bits. Example: a file of 100 bytes at position 96 fails Need(8), since only 4 bytes remain.
void MapCheck::Need(int64_t bytes) {
    if (bytes < 0 || bytes > int64_t(stream->GetSize()) - stream->GetPos()) {
        Fail("Map file is truncated.");
    }
}

void MapCheck::Skip(int64_t bytes) {
    Need(bytes);
    stream->Seek(stream->GetPos() + int(bytes));
}

int MapCheck::Int() {
    Need(4);
    return stream->ReadInt();
}

// The count is multiplied in 64 bits so it cannot wrap. Example: a count of 1,000,000 with a
// minimum of 60 needs 60,000,000 bytes left, so a damaged count is refused before any loop runs
// that long.
int MapCheck::Count(int minimum) {
    int count = Int();
    if (count < 0) Fail("Map file holds a negative count.");
    Need(int64_t(count) * minimum);
    return count;
}

// The table is filled only by ReadStrings, so Check reads it before any record. An index that is
// neither -1 nor in the table is damage, not an empty string.
std::string MapCheck::Text() {
    int index = Int();
    if (index == -1) return "";
    auto found = strings.find(index);
    if (found == strings.end()) Fail("String index out of range.");
    return found->second;
}

// An offset equal to the file size passes; any read from there then fails in Need.
void MapCheck::SeekTo(int offset) {
    if (offset < 0 || offset > stream->GetSize()) Fail("Map file block offset out of range.");
    stream->Seek(offset);
}

// The totals are reset so that each Check counts from zero. checking is true only for this walk,
// so the later skips add nothing to the particle and face-vertex totals.
bool MapCheck::Check(int stringoffset, int entityoffset, int lightmapoffset) {
    checking = true;
    particles = 0;
    facevertices = 0;
    try {
        ReadStrings(stringoffset);
        CheckLightmaps(lightmapoffset);
        SeekTo(entityoffset);
        int count = Count(MinRecord);
        for (int i = 0; i < count; ++i) Record(top);
    } catch (const Damage& damage) {
        checking = false;
        error = damage.message;
        return false;
    }
    checking = false;
    return true;
}

// Entries are numbered from 0 in file order. Calling Need(1) before each byte turns a string with
// no zero terminator into damage rather than a read past the end.
void MapCheck::ReadStrings(int offset) {
    SeekTo(offset);
    // Each entry holds at least its terminator.
    int count = Count(1);
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (;;) {
            Need(1);
            unsigned char c = stream->ReadUChar();
            if (c == 0) break;
            text += static_cast<char>(c);
        }
        strings[i] = text;
    }
}

void MapCheck::CheckLightmaps(int offset) {
    SeekTo(offset);
    int size = Int();
    int count = Int();
    if (count < 0) Fail("Map file holds a negative count.");
    if (count == 0) return;
    if (size < 1 || size > Texture::MaxFileSize) Fail("Lightmap size out of range.");
    // The bytes of one lightmap with all of its halved levels, at four bytes a texel. s halves by
    // integer division: size 4 gives 64 + 16 + 4 = 84, and size 5 gives 100 + 16 + 4 = 120.
    int64_t chain = 0;
    for (int64_t s = size;; s /= 2) {
        chain += s * s * 4;
        if (s == 1) break;
    }
    Need(chain * count);
}

// From version 10 a record opens with its size. The walk must consume exactly that many bytes, so
// passing over a record by its size or by reading it ends in the same place.
void MapCheck::Record(int depth) {
    int64_t start = 0, size = 0;
    if (version >= 10) {
        size = Int();
        Need(size);
        start = stream->GetPos();
    }
    int classid = Int();
    Skip(8);
    if (version >= 9) Skip(4);
    Skip(36);
    // A non-zero field here means the record holds a single string before its children; a zero
    // means the full entity fields follow.
    if (Int() != 0) {
        Text();
    } else {
        Text();
        Skip(48);
        Text();
        Skip(8);
        if (version >= 5) {
            int mode = Int();
            if (mode < 0 || mode > 2) Fail("Physics mode out of range.");
        }
        Skip(8 + 36);
        Text();
        Skip(8);
        if (version >= 8) Skip(4);
        int64_t blocksize = 0;
        if (version >= 10) {
            blocksize = Int();
            Need(blocksize);
        }
        int64_t block = stream->GetPos();
        ScriptBlock();
        if (version >= 10 && stream->GetPos() - block != blocksize) {
            Fail("Script block size does not match its contents.");
        }
        ClassPart(classid);
    }
    Children(depth);
    if (version >= 10 && stream->GetPos() - start != size) {
        Fail("Entity record size does not match its contents.");
    }
}

void MapCheck::Children(int depth) {
    int count = Count(MinRecord);
    // Only records that have children fail. Example: with MaxDepth 256, a record at depth 255 with
    // one child is refused, while one with no children passes.
    if (count > 0 && depth + 1 >= MaxDepth) Fail("Map entities are nested too deeply.");
    for (int c = 0; c < count; ++c) Record(depth + 1);
}

void MapCheck::ScriptBlock() {
    // A script is at least its path and property count; a property its name, kind and value.
    int count = Count(8);
    for (int i = 0; i < count; ++i) {
        std::string path = Text();
        // Paths are checked only when the script pass will run, and the extension is compared in
        // lower case.
        if (scripts && String::Lower(FileSystem::ExtractExt(path)) != "lua") {
            Fail("Script path \"" + path + "\" does not name a Lua file.");
        }
        int properties = Count(12);
        for (int p = 0; p < properties; ++p) {
            Text();
            // A property of kind 0 holds a string index; any other kind holds four bytes.
            if (Int() == 0) {
                Text();
            } else {
                Skip(4);
            }
        }
    }
    if (version < 4) return;
    Skip(12);
    // A link is at least its five fields and its argument count; an argument three ints.
    int links = Count(24);
    for (int i = 0; i < links; ++i) {
        Text();
        Text();
        Skip(4);
        Text();
        Text();
        int arguments = Count(12);
        for (int a = 0; a < arguments; ++a) {
            Skip(4);
            Text();
            Text();
        }
    }
}

void MapCheck::ClassPart(int classid) {
    switch (classid) {
        case Object::ModelClass:
            Text();
            Skip(4);
            break;
        case Object::CameraClass:
        case Object::AttractorClass: Skip(12); break;
        case Object::BrushClass: BrushPart(); break;
        case Object::EmitterClass: EmitterPart(); break;
        case Object::JointClass: Skip(24); break;
        case Object::BoneClass: Skip(4); break;
        default: break;
    }
}

void MapCheck::BrushPart() {
    int vertices = Count(12);
    Skip(int64_t(vertices) * 12);
    int faces = Count(MinFace);
    // Example: a brush of 1,000 faces and 1,000 vertices adds 1,000,000. The file fails once the
    // total over all brushes passes 1 << 24, which is 16,777,216.
    if (checking && (facevertices += int64_t(faces) * vertices) > MaxFaceVertices) {
        Fail("The brushes hold more than " + std::to_string(MaxFaceVertices) +
             " faces times vertices together.");
    }
    for (int f = 0; f < faces; ++f) {
        int indices = Count(12);
        for (int i = 0; i < indices; ++i) {
            int index = Int();
            if (index < 0 || index >= vertices) Fail("Brush vertex index out of range.");
            Skip(8);
        }
        Skip(4 + 24 + 4 + 4);
        Text();
    }
}

void MapCheck::EmitterPart() {
    int count = Int();
    // The count is held to MaxParticles on its own first, so that one emitter cannot exceed the
    // limit even during a skip.
    if (count < 0 || count > MaxParticles) Fail("Emitter particle count out of range.");
    if (checking && (particles += count) > MaxParticles) {
        Fail("The emitters hold more than " + std::to_string(MaxParticles) + " particles together.");
    }
    Skip(12 + 4 + 36 + 4 + 12 + 4 + 4 + 32);
    int alphas = Count(8);
    Skip(int64_t(alphas) * 8 + 4);
    int scales = Count(8);
    Skip(int64_t(scales) * 8 + 4);
    for (int i = 0; i < 2; ++i) {
        Need(4);
        float value = stream->ReadFloat();
        // Truncated to an int by the reader.
        if (!(std::fabs(value) < 2147483520.0f)) Fail("Emitter animation size out of range.");
    }
    Skip(4);
}

void MapCheck::SkipChildren() {
    try {
        // The depth starts at 0 here, and any Damage is dropped because the check has already
        // passed over these bytes.
        Children(0);
    } catch (const Damage&) {
    }
}

void MapCheck::SkipScriptBlock() {
    try {
        ScriptBlock();
    } catch (const Damage&) {
    }
}

void MapCheck::SkipClassPart(int classid) {
    try {
        ClassPart(classid);
    } catch (const Damage&) {
    }
}

}  // namespace engine
