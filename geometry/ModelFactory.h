#pragma once

#include "core/Asset.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Entity;
class GraphicsDriver;
class Model;
class Stream;
class Surface;

// One node of a model file's chunk tree: where its data lies and its children. The whole tree
// of headers is read before any data.
class Chunk {
public:
    virtual ~Chunk() = default;

    // Reads this chunk's header and its children's; false when a header, size or count does
    // not fit in the stream or the tree is nested too deeply.
    bool Read(Stream* stream, int depth = 0);

    int id = 0;
    int dataoffset = 0;
    int datasize = 0;
    int childcount = 0;
    std::vector<std::unique_ptr<Chunk>> children;
};

// The asset behind every model loaded from a file: the file read once into a base hierarchy
// that belongs to no world, and instances of it handed out. Each instance holds a reference,
// so the factory lives as long as some instance does. Files ending in "ser" hold the
// serialised object stream instead of chunks.
class ModelFactory : public Asset {
public:
    ModelFactory();
    // Deletes the base hierarchy and leaves the driver's cache.
    ~ModelFactory() override;

    bool Reload(int flags) override;
    void Reset() override;
    // A factory is never copied: NULL.
    Asset* Copy() override;

    // A model file from an open, seekable stream; false for a damaged file.
    virtual bool ReadStream(Stream* stream, int flags);
    // A new instance of the base model holding one reference to this factory; NULL when the
    // base is missing or no model.
    virtual Model* Instance();

    // The first node read, owned; NULL until one was read.
    Entity* base = nullptr;
    GraphicsDriver* driver = nullptr;

private:
    // What a chunk's parent made for it: an entity, a surface, or neither.
    struct Context {
        Entity* entity = nullptr;
        Surface* surface = nullptr;
    };

    bool ReadChunk(Chunk* chunk, Stream* stream, Context context, int flags);
    bool ReadNode(Chunk* chunk, Stream* stream, Context context, Entity*& made);
    bool ReadVertexArray(Chunk* chunk, Stream* stream, Surface* surface);
    bool ReadIndices(Chunk* chunk, Stream* stream, Surface* surface);
    bool ReadProperties(Chunk* chunk, Stream* stream, Context context);
    bool ReadAnimation(Chunk* chunk, Stream* stream, Entity* entity);
    // Array lengths agree and every index names a vertex; then the surface is updated and
    // uploaded.
    bool FinishSurface(Surface* surface);
    void FinishNode(Entity* entity);
    void ResolveMaterial(Surface* surface, const std::string& value);
    bool ReadSerialised(Stream* stream);
    void DeleteNodes();

    // Top-level nodes after the base: made, but part of no model; deleted with the factory.
    std::vector<Entity*> strays;
};

}  // namespace engine
