#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine {

class Stream;

// Walks a scene file's blocks and records without making anything, so that a damaged file is
// refused before the reader has built a single entity. Every count, size and string index is
// held against the bytes that are there; record and script block sizes must match what they
// hold, so that passing over a record by its size and by reading it land in the same place.
// The scene reader also uses the walk to pass over records that yield no entity.
class MapCheck {
public:
    // Entity records may nest no deeper than this.
    static constexpr int MaxDepth = 256;
    // More particles than any scene needs, in one emitter or in all of a file's emitters
    // together; a count above it is taken for damage. Each particle costs a quad rebuilt at
    // every restart, some microseconds, so a file must not be able to ask for millions.
    static constexpr int MaxParticles = 1 << 18;
    // More faces times vertices than any scene's brushes need, in one brush or in all of a
    // file's brushes together: every face keeps an entry for each vertex of its brush, so a file
    // of a few megabytes could otherwise ask for gigabytes.
    static constexpr int64_t MaxFaceVertices = 1 << 24;

    // scripts: the script pass will run, so script paths must name Lua files.
    MapCheck(Stream* stream, int version, bool scripts);

    // Reads the string table and checks the lightmap block and the entity list at their
    // offsets. False with the reason in error (one sentence) when the file is damaged.
    bool Check(int stringoffset, int entityoffset, int lightmapoffset);

    // Passes over the rest of the records from the stream's position, all of them checked
    // before: a child count and that many records, or one script block.
    void SkipChildren();
    void SkipScriptBlock();
    // Passes over the class part of a record whose entity could not be made.
    void SkipClassPart(int classid);

    std::map<int, std::string> strings;
    std::string error;
    // The depth of the file's top-level records: a prefab's records stand under the record
    // that places it, so that prefabs nested in prefabs count towards the one limit.
    int top = 0;

private:
    struct Damage {
        std::string message;
    };

    [[noreturn]] static void Fail(const std::string& message);
    void Need(int64_t bytes);
    void Skip(int64_t bytes);
    int Int();
    // A count of items each at least minimum bytes long, all of which must fit in the file.
    int Count(int minimum);
    // A string field; the entry it names.
    std::string Text();
    void SeekTo(int offset);
    void ReadStrings(int offset);
    void CheckLightmaps(int offset);
    void Record(int depth);
    void Children(int depth);
    void ScriptBlock();
    void ClassPart(int classid);
    void BrushPart();
    void EmitterPart();

    Stream* stream;
    int version;
    bool scripts;
    // Particles of the emitters met so far; only the check counts, not the later skips.
    int64_t particles = 0;
    // Faces times vertices of the brushes met so far, counted like the particles.
    int64_t facevertices = 0;
    bool checking = false;
};

}  // namespace engine
