#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Brush;
class Entity;
class MapCheck;
class Model;
class Object;
class Stream;
class Texture;
class World;

// Reads a scene file into the current world: the string table, the lightmaps, the tree of
// entity records, then the script and flowgraph passes and the "Start" calls; Load finally
// merges static brushes into models. A Map lives for one read and owns no entity it made.
// The file is checked whole before anything is made, so a damaged file fails with one
// "Error: " line and leaves the world as it was.
class Map {
public:
    // Load flags besides Asset::LoadQuiet (no "Loading map" line).
    static constexpr int LoadScripts = 16;
    static constexpr int NoStart = 32;

    Map();
    virtual ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // Reads the file into the current world; true on success.
    static bool Load(const std::string& path, int flags = LoadScripts);
    // As above; a non-empty hook names a global script function called with (entity, extra)
    // for every entity kept at the end.
    static bool Load(const std::string& path, const std::string& hook, Object* extra,
                     int flags = LoadScripts);

    // Reads the whole file from the stream; false after an "Error: " line.
    virtual bool Read(int flags);
    // A file id; the entity read under it, or NULL.
    virtual Entity* ReadEntityReference();
    // A string index; -1 is the empty string.
    virtual std::string ReadString();
    // One record and its children; NULL when it yields no entity.
    virtual Entity* ReadEntity(Entity* parent, int index, int prefabpart);
    virtual Entity* ReadBrush();
    // Joints in scene files are passed over: always NULL.
    virtual Entity* ReadJoint();
    virtual Entity* ReadCamera();
    virtual Entity* ReadEmitter();
    virtual Entity* ReadAttractor();
    // The merge model a static brush goes into: one per collision type, navigation mode and
    // pick class.
    virtual Model* GetMergeModel(Brush* brush);

    // The entity of the last plain top-level record, or NULL.
    Entity* root = nullptr;
    int version = 0;
    // Not owned.
    Stream* stream = nullptr;
    std::map<int, std::string> strings;
    std::map<int, Entity*> entitiesbyid;
    std::map<Entity*, int> scriptpositions;
    std::map<Entity*, int> flowgraphpositions;
    // Every entity read, in reading order.
    std::vector<Entity*> entities;
    // One reference each, released with the map.
    std::vector<Texture*> lightmaps;
    bool prefabreader = false;
    // Each pinned until the map is deleted: the hook runs between merges and may let go of one.
    std::vector<Model*> mergemodels;
    std::string path;

private:
    using Hook = std::function<void(Entity*)>;

    static bool LoadWith(const std::string& path, int flags, const Hook& hook);
    // Merges every static brush of the entity list and hands the rest to the hook.
    void Merge(const Hook& hook);
    void MergeBrush(Brush* brush);
    // Whether a script let go of the entity or of one above it during the read.
    bool LetGoOf(Entity* entity) const;
    void FinishMergeModels();
    void ReadLightmaps();
    void ScriptPass();
    void FlowgraphPass();
    // Where the last part of the children being read was found: the next is looked for after
    // it, so that the parts of a long list are not each sought from its front.
    struct PartCursor {
        Entity* part = nullptr;
        int index = -1;
        int position = 0;
        size_t count = 0;
    };
    // The part of a prefab instance at position index among its parent's parts, or NULL.
    Entity* FindPrefabPart(Entity* parent, int index);
    // Passes over the rest of a record that yields no entity; NULL.
    Entity* SkipRecord(int64_t recordstart, int recordsize);
    void ReadChildren(Entity* entity, int index);
    // The cursor of the children being read; NULL at the top level.
    PartCursor* partcursor = nullptr;
    // Lists the entity read under its file id and pins it.
    void Keep(Entity* entity, int fileid);

    // The depth of the records being read, from the top of the outermost read: a prefab read
    // for a record starts at that record's depth, which prefabdepth hands to it.
    int depth = 0;
    static int prefabdepth;
    // The world a load reads into, where the merge models go; NULL for other reads.
    World* world = nullptr;
    std::unique_ptr<MapCheck> check;
    // Every entity read, each holding one reference until the map is deleted.
    std::set<Entity*> pinned;
    // Entities an "entity" property names: they stay whole rather than merge.
    std::set<Entity*> referenced;
};

}  // namespace engine
