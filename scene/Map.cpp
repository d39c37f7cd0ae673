#include "scene/Map.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/ObjectHold.h"
#include "core/ScopedValue.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "geometry/Attractor.h"
#include "geometry/Bone.h"
#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Emitter.h"
#include "geometry/Face.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/MapCheck.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/Prefab.h"
#include "scene/ScriptHold.h"
#include "scene/SpotLight.h"
#include "scene/World.h"
#include "scripting/Component.h"
#include "scripting/Connection.h"
#include "scripting/Interpreter.h"
#include "sound/Listener.h"

#include <algorithm>

namespace engine {

namespace {

constexpr int BoxShape = 1;
constexpr int CylinderShape = 2;
constexpr int ConeShape = 3;
constexpr int SphereShape = 4;
// Versions the reader knows; 6 was never a released format.
constexpr int Versions[] = {3, 4, 5, 7, 8, 9, 10};

Vec3 ReadVec3(Stream* stream) {
    float x = stream->ReadFloat();
    float y = stream->ReadFloat();
    float z = stream->ReadFloat();
    return Vec3(x, y, z);
}

// Emitter triples are stored last parameter first.
Vec3 ReadReversedVec3(Stream* stream) {
    float z = stream->ReadFloat();
    float y = stream->ReadFloat();
    float x = stream->ReadFloat();
    return Vec3(x, y, z);
}

Vec4 ReadReversedColor(Stream* stream) {
    float a = stream->ReadFloat();
    float b = stream->ReadFloat();
    float g = stream->ReadFloat();
    float r = stream->ReadFloat();
    return Vec4(r, g, b, a);
}

bool HasExtension(const std::string& path, const std::string& extension) {
    return String::Lower(FileSystem::ExtractExt(path)) == extension;
}

Shape* MakeShape(int type, const float f[9]) {
    switch (type) {
        case BoxShape: return Shape::Box(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        case CylinderShape:
            return Shape::Cylinder(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        case ConeShape: return Shape::Cone(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        case SphereShape:
            return Shape::Sphere(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        default: return nullptr;
    }
}

// Calls the global script function of the hook's name with the entity and the extra object
// under the error handler; a missing function is passed over.
void CallHook(const std::string& function, Object* extra, Entity* entity) {
    int size = Interpreter::GetStackSize();
    Interpreter::TryGetGlobal("LuaErrorHandler");
    Interpreter::TryGetGlobal(function);
    if (Interpreter::IsFunction(-1)) {
        Interpreter::PushObject(entity);
        Interpreter::PushObject(extra);
        // Counted from the top, under the function and its two arguments: a handler a script
        // replaced with something else is not asserted on, and the load goes on.
        Interpreter::Invoke(2, 0, -4);
    }
    Interpreter::SetStackSize(size);
}

// Whether the entity's tree holds more than the given number of generations.
bool DeeperThan(Entity* entity, int generations) {
    if (generations <= 0) return true;
    for (Entity* child : entity->kids) {
        if (DeeperThan(child, generations - 1)) return true;
    }
    return false;
}

}  // namespace

int Map::prefabdepth = 0;

Map::Map() = default;

Map::~Map() {
    for (Texture* lightmap : lightmaps) {
        if (lightmap) lightmap->Release();
    }
    // The pins of the read: an entity a script let go of meanwhile goes now. In reading order,
    // so that their "Delete" scripts run in the same order on every run.
    for (Entity* entity : entities) {
        if (pinned.erase(entity)) entity->Unpin();
    }
    for (Model* model : mergemodels) model->Unpin();
}

bool Map::Load(const std::string& path, int flags) { return LoadWith(path, flags, nullptr); }

bool Map::Load(const std::string& path, const std::string& hook, Object* extra, int flags) {
    if (hook.empty()) return LoadWith(path, flags, nullptr);
    ScriptHold hold(extra);
    return LoadWith(path, flags, [&](Entity* entity) { CallHook(hook, extra, entity); });
}

bool Map::LoadWith(const std::string& path, int flags, const Hook& hook) {
    const std::string real = FileSystem::RealPath(path);
    if (!(flags & Asset::LoadQuiet)) System::Print("Loading map \"" + real + "\"...");
    // Entities made with no world would belong to nothing and never be freed.
    if (!World::GetCurrent()) {
        System::Print("Error: No current world to load map \"" + real + "\" into.");
        return false;
    }
    Stream* file = FileSystem::ReadFile(real);
    if (!file) {
        System::Print("Error: Failed to read file \"" + real + "\".");
        return false;
    }
    bool result;
    {
        // A "Start" script or the hook may let go of the world: it goes once the merge is done
        // with the brushes it holds.
        World* world = World::GetCurrent();
        ObjectHold hold(world);
        Map map;
        map.world = world;
        map.path = path;
        map.stream = file;
        result = map.Read(flags);
        map.Merge(hook);
        map.FinishMergeModels();
    }
    file->Release();
    return result;
}

bool Map::Read(int flags) {
    char identifier[4] = {0, 0, 0, 0};
    if (stream->GetSize() - stream->GetPos() >= 4) stream->Read(identifier, 4);
    if (std::string(identifier, 4) != "SCEN") {
        System::Print("Error: Map file identifier not found.");
        return false;
    }
    version = stream->ReadInt();
    if (std::find(std::begin(Versions), std::end(Versions), version) == std::end(Versions)) {
        System::Print("Error: Map file version " + String::FromNumber(version) + " not supported.");
        return false;
    }
    int stringoffset = stream->ReadInt();
    int entityoffset = stream->ReadInt();
    int lightmapoffset = stream->ReadInt();
    check = std::make_unique<MapCheck>(stream, version, (flags & LoadScripts) != 0);
    depth = prefabdepth;
    check->top = depth;
    if (!check->Check(stringoffset, entityoffset, lightmapoffset)) {
        System::Print("Error: " + check->error);
        return false;
    }
    strings = check->strings;

    stream->Seek(lightmapoffset);
    ReadLightmaps();

    stream->Seek(entityoffset);
    int count = stream->ReadInt();
    for (int i = 0; i < count; ++i) ReadEntity(nullptr, i, 0);
    // Each brush smoothed across the brushes beside it when it was built, before those read
    // after it were there: smoothed again, both sides of every seam blend alike. The brushes of
    // a placed prefab, which no record of this file names, were built before all of them.
    // Walked with a list of its own: a file's hierarchy may be deeper than the stack.
    std::set<Entity*> smoothed;
    std::vector<Entity*> pending(entities.rbegin(), entities.rend());
    while (!pending.empty()) {
        Entity* entity = pending.back();
        pending.pop_back();
        if (!smoothed.insert(entity).second) continue;
        if (entity->GetClass() == Object::BrushClass) static_cast<Brush*>(entity)->UpdateNormals();
        pending.insert(pending.end(), entity->kids.rbegin(), entity->kids.rend());
    }

    if (flags & LoadScripts) {
        ScriptPass();
        if (version >= 4) FlowgraphPass();
    }
    if (flags & NoStart) return true;
    // A limb or part named by two records is listed twice; it starts once. One a script let go
    // of already is held only until the read ends: it is not started.
    std::set<Entity*> started;
    for (size_t i = 0; i < entities.size(); ++i) {
        if (LetGoOf(entities[i])) continue;
        if (started.insert(entities[i]).second) entities[i]->CallFunction("Start", nullptr);
    }
    return true;
}

void Map::ReadLightmaps() {
    int size = stream->ReadInt();
    int count = stream->ReadInt();
    std::vector<unsigned char> pixels;
    for (int i = 0; i < count; ++i) {
        Texture* lightmap = Texture::Create(size, size, Texture::RGBA, 0, 1, 0);
        if (lightmap) {
            lightmap->SetFilter(Texture::Smooth);
            lightmap->sourceoffset = stream->GetPos();
            lightmap->path = path;
        }
        for (int s = size, level = 0;; s /= 2, ++level) {
            pixels.resize(size_t(s) * s * 4);
            stream->Read(pixels.data(), int(pixels.size()));
            if (lightmap) lightmap->SetPixels(pixels.data(), level, 0, 0);
            if (s == 1) break;
        }
        lightmaps.push_back(lightmap);
    }
}

std::string Map::ReadString() {
    int index = stream->ReadInt();
    if (index == -1) return "";
    auto found = strings.find(index);
    if (found == strings.end()) Debug::Error("String index out of range.");
    return found->second;
}

Entity* Map::ReadEntityReference() {
    int id = stream->ReadInt();
    auto found = entitiesbyid.find(id);
    return found == entitiesbyid.end() ? nullptr : found->second;
}

Entity* Map::SkipRecord(int64_t recordstart, int recordsize) {
    if (version >= 10) {
        stream->Seek(int(recordstart + recordsize));
    } else {
        check->SkipChildren();
    }
    return nullptr;
}

void Map::Keep(Entity* entity, int fileid) {
    // Pinned for the read: a script that lets go of an entity during "Start" or a hook does
    // not pull it from under the passes that follow. Once, though two records name it, so that
    // a count of one tells an entity that was let go of. A pin, not a plain reference: a parent
    // dying at the end of the read must not take it for its own reference to a child.
    if (pinned.insert(entity).second) entity->Pin();
    entities.push_back(entity);
    entitiesbyid[fileid] = entity;
}

namespace {

bool IsPrefabPart(const Entity* entity) { return entity->prefab && entity->prefabpath.empty(); }

}  // namespace

Entity* Map::FindPrefabPart(Entity* parent, int index) {
    int start = 0, n = 0;
    PartCursor* cursor = partcursor;
    // Still the child GetChild found last, and moved on by as many entries as the list grew:
    // nothing left the list since, and the entries put in front of it are counted.
    if (cursor && cursor->part && cursor->index < index && parent->childcursorindex >= 0 &&
        *parent->childcursor == cursor->part &&
        parent->kids.size() - cursor->count ==
            size_t(parent->childcursorindex - cursor->position)) {
        start = parent->childcursorindex + 1;
        n = cursor->index + 1;
        auto it = parent->kids.begin();
        for (int i = cursor->position; i < parent->childcursorindex; ++i, ++it) {
            if (IsPrefabPart(*it)) ++n;
        }
        if (n > index) start = n = 0;
    }
    for (int i = start, count = parent->CountChildren(); i < count; ++i) {
        Entity* child = parent->GetChild(i);
        if (!IsPrefabPart(child)) continue;
        if (n++ == index) {
            if (cursor) *cursor = PartCursor{child, index, i, parent->kids.size()};
            return child;
        }
    }
    return nullptr;
}

Entity* Map::ReadEntity(Entity* parent, int index, int prefabpart) {
    int64_t recordstart = 0;
    int recordsize = 0;
    if (version >= 10) {
        recordsize = stream->ReadInt();
        recordstart = stream->GetPos();
    }
    int classid = stream->ReadInt();
    int fileid = stream->ReadInt();
    stream->ReadInt();
    int pickclass = version >= 9 ? stream->ReadInt() : 0;
    Vec3 position = ReadVec3(stream);
    Vec3 rotation = ReadVec3(stream);
    Vec3 scale = ReadVec3(stream);

    if (stream->ReadInt() != 0) {
        std::string prefabpath = ReadString();
        Entity* e = nullptr;
        if (!prefabpath.empty()) {
            {
                ScopedValue<int> start(prefabdepth, depth);
                e = Prefab::Load(prefabpath, LoadScripts | NoStart);
            }
            if (!e) return SkipRecord(recordstart, recordsize);
            // A template read before, higher up, may not fit here: the depth would grow with
            // every file that places the last, and whatever walks the tree runs out of stack.
            if (DeeperThan(e, MapCheck::MaxDepth - depth)) {
                System::Print("Error: Prefab \"" + prefabpath + "\" nests entities too deeply here.");
                e->Release();
                return SkipRecord(recordstart, recordsize);
            }
            e->SetParent(parent, false);
            e->SetPosition(position, false);
            e->SetRotation(rotation, false);
            e->SetScale(scale);
            e->prefabpath = prefabpath;
        } else {
            if (parent) e = FindPrefabPart(parent, prefabpart);
            if (!e) return SkipRecord(recordstart, recordsize);
        }
        Debug::Assert(e != nullptr);
        e->prefab = true;
        Keep(e, fileid);
        ReadChildren(e, index);
        return e;
    }

    std::string name = ReadString();
    float colors[12];
    for (float& c : colors) c = stream->ReadFloat();
    std::string materialpath = ReadString();
    int hidden = stream->ReadInt();
    int navigation = stream->ReadInt();
    int physicsmode = version >= 5 ? stream->ReadInt() : Entity::RigidBodyPhysics;
    float mass = stream->ReadFloat();
    int shapetype = stream->ReadInt();
    float shapefloats[9];
    for (float& f : shapefloats) f = stream->ReadFloat();
    std::string shapefile = ReadString();
    int swept = stream->ReadInt();
    int collisiontype = stream->ReadInt();
    float angle = version >= 8 ? stream->ReadFloat() : 0;
    int blocksize = version >= 10 ? stream->ReadInt() : 0;
    const int scriptposition = stream->GetPos();
    if (version >= 10) {
        stream->Seek(scriptposition + blocksize);
    } else {
        check->SkipScriptBlock();
    }

    const int classpart = stream->GetPos();
    Entity* e = nullptr;
    bool limb = false;
    // A limb is the parent's existing child in the record's own place among its siblings.
    auto limbof = [&]() -> Entity* {
        if (!parent || index < 0 || index >= parent->CountChildren()) return nullptr;
        limb = true;
        return parent->GetChild(index);
    };
    switch (classid) {
        case Object::PivotClass: e = Pivot::Create(nullptr); break;
        case Object::PointLightClass: e = PointLight::Create(nullptr); break;
        case Object::SpotLightClass: e = SpotLight::Create(nullptr); break;
        case Object::DirectionalLightClass: e = DirectionalLight::Create(nullptr); break;
        case Object::ListenerClass: e = Listener::Create(nullptr); break;
        case Object::BrushClass: e = ReadBrush(); break;
        case Object::EmitterClass: e = ReadEmitter(); break;
        case Object::AttractorClass: e = ReadAttractor(); break;
        case Object::JointClass: e = ReadJoint(); break;
        case Object::CameraClass: e = ReadCamera(); break;
        case Object::BoneClass: {
            if (stream->ReadInt() != 0) {
                e = limbof();
                if (!e && parent) System::Print("Error: Model limb not found.");
            } else {
                e = Bone::Create(nullptr);
            }
            break;
        }
        case Object::ModelClass: {
            std::string modelpath = ReadString();
            if (stream->ReadInt() != 0) {
                e = limbof();
            } else if (HasExtension(modelpath, "mdl")) {
                e = Model::Load(modelpath, 0);
            }
            break;
        }
        default: break;
    }
    if (!e) {
        // A class that failed to make its entity may not have read its part.
        if (version < 10) {
            stream->Seek(classpart);
            check->SkipClassPart(classid);
        }
        return SkipRecord(recordstart, recordsize);
    }

    if (!parent) root = e;
    if (hidden) e->Hide();
    scriptpositions[e] = scriptposition;
    Debug::Assert(e != nullptr);
    Keep(e, fileid);
    if (!limb) e->SetParent(parent, true);
    e->SetPosition(position, false);
    e->SetRotation(rotation, false);
    e->SetScale(scale);
    for (int i = 0; i < 3; ++i) {
        e->SetColor(colors[i * 4], colors[i * 4 + 1], colors[i * 4 + 2], colors[i * 4 + 3], i,
                    false);
    }
    if (e->GetClass() == Object::BrushClass) {
        static_cast<Brush*>(e)->Build();
    } else if (!materialpath.empty()) {
        if (Material* material = Material::Load(materialpath, 0)) {
            e->SetMaterial(material, false);
            material->Release();
        }
    }
    if (version >= 9) e->pickclass = pickclass;
    e->SetCollisionType(collisiontype);
    e->SetSweptCollisionMode(swept != 0);
    e->SetPhysicsMode(physicsmode);
    e->SetCharacterControllerAngle(angle);
    if (mass > 0) e->SetMass(mass);
    e->SetNavigationMode(navigation != 0, false);
    e->SetKeyValue("name", name);
    Shape* shape = HasExtension(shapefile, "phy") ? Shape::Load(shapefile, 0)
                                                  : MakeShape(shapetype, shapefloats);
    if (shape) {
        e->SetShape(shape);
        shape->Release();
    }
    ReadChildren(e, index);
    return e;
}

void Map::ReadChildren(Entity* e, int index) {
    e->scenerecord = index;
    int count = stream->ReadInt();
    int parts = 0;
    PartCursor cursor;
    ScopedValue<PartCursor*> listcursor(partcursor, &cursor);
    ++depth;
    for (int c = 0; c < count; ++c) {
        Entity* child = ReadEntity(e, c, parts);
        if (child && IsPrefabPart(child)) ++parts;
    }
    --depth;
    // Newest record first, as insertion at the front in record order would give.
    e->kids.sort([](Entity* a, Entity* b) { return a->scenerecord > b->scenerecord; });
    e->childcursorindex = -1;
}

Entity* Map::ReadBrush() {
    Brush* brush = Brush::Create(nullptr);
    if (!brush) return nullptr;
    int vertices = stream->ReadInt();
    for (int i = 0; i < vertices; ++i) {
        Vec3 v = ReadVec3(stream);
        brush->AddVertex(v.x, v.y, v.z);
    }
    int faces = stream->ReadInt();
    for (int f = 0; f < faces; ++f) {
        Face* face = brush->AddFace();
        int indices = stream->ReadInt();
        for (int i = 0; i < indices; ++i) {
            int vertex = stream->ReadInt();
            float u = stream->ReadFloat();
            float v = stream->ReadFloat();
            face->AddVertex(vertex);
            face->lightmapcoords.emplace_back(u, v);
        }
        if (stream->ReadInt() != 0) face->Hide();
        float u = stream->ReadFloat();
        float v = stream->ReadFloat();
        face->SetMappingOffset(u, v);
        u = stream->ReadFloat();
        v = stream->ReadFloat();
        face->SetMappingRotation(u, v);
        u = stream->ReadFloat();
        v = stream->ReadFloat();
        face->SetMappingScale(u, v);
        face->SetSmoothGroups(stream->ReadInt());
        int lightmap = stream->ReadInt();
        if (lightmap >= 0 && lightmap < int(lightmaps.size()))
            face->SetLightmap(lightmaps[lightmap]);
        std::string materialpath = ReadString();
        if (!materialpath.empty()) {
            if (Material* material = Material::Load(materialpath, 0)) {
                face->SetMaterial(material);
                material->Release();
            }
        }
    }
    brush->Build();
    return brush;
}

Entity* Map::ReadJoint() {
    for (int i = 0; i < 4; ++i) stream->ReadInt();
    stream->ReadFloat();
    stream->ReadFloat();
    return nullptr;
}

Entity* Map::ReadCamera() {
    Camera* camera = Camera::Create(nullptr);
    float fov = stream->ReadFloat();
    stream->ReadFloat();
    stream->ReadFloat();
    if (camera) camera->SetFOV(fov);
    return camera;
}

Entity* Map::ReadAttractor() {
    Attractor* attractor = Attractor::Create(10, 1, nullptr);
    float force = stream->ReadFloat();
    float range = stream->ReadFloat();
    int alpha = stream->ReadInt();
    if (!attractor) return nullptr;
    attractor->SetForce(force);
    attractor->SetRange(range);
    attractor->SetAlphaMode(alpha != 0);
    return attractor;
}

Entity* Map::ReadEmitter() {
    int count = stream->ReadInt();
    // Every setting restarts the emitter and rebuilds its quads; with an empty pool that is
    // free, and the count given last makes the one rebuild that is needed.
    Emitter* emitter = Emitter::Create(0, nullptr);
    if (!emitter) return nullptr;
    if (stream->ReadInt() != 0) {
        emitter->Pause();
    } else {
        emitter->Play();
    }
    emitter->SetLoopMode(stream->ReadInt() != 0);
    emitter->SetDuration(stream->ReadInt());
    emitter->SetRotationSpeed(stream->ReadFloat());
    for (int i = 0; i < 2; ++i) {
        Vec3 velocity = ReadReversedVec3(stream);
        emitter->SetVelocity(velocity.x, velocity.y, velocity.z, i);
    }
    Vec3 acceleration = ReadReversedVec3(stream);
    emitter->SetAcceleration(acceleration.x, acceleration.y, acceleration.z);
    emitter->SetEmissionShape(stream->ReadInt());
    Vec3 volume = ReadReversedVec3(stream);
    emitter->SetEmissionVolume(volume.x, volume.y, volume.z);
    emitter->SetRotationByVelocityMode(stream->ReadInt() != 0);
    emitter->SetViewMode(stream->ReadInt());
    for (int i = 0; i < 2; ++i) {
        Vec4 color = ReadReversedColor(stream);
        emitter->SetParticleColor(color.x, color.y, color.z, color.w, i);
    }
    emitter->ClearAlphaControlPoints();
    int alphas = stream->ReadInt();
    for (int i = 0; i < alphas; ++i) {
        float value = stream->ReadFloat();
        float time = stream->ReadFloat();
        emitter->AddAlphaControlPoint(time, value);
    }
    emitter->SetMaxScale(stream->ReadFloat());
    emitter->ClearScaleControlPoints();
    int scales = stream->ReadInt();
    for (int i = 0; i < scales; ++i) {
        float value = stream->ReadFloat();
        float time = stream->ReadFloat();
        emitter->AddScaleControlPoint(time, value);
    }
    emitter->SetReleaseQuantity(stream->ReadInt());
    emitter->SetAnimationColumns(int(stream->ReadFloat()));
    emitter->SetAnimationRows(int(stream->ReadFloat()));
    emitter->SetAnimationCycles(stream->ReadInt());
    emitter->SetParticleCount(count);
    return emitter;
}

void Map::ScriptPass() {
    for (size_t n = 0; n < entities.size(); ++n) {
        Entity* entity = entities[n];
        if (entity->prefab) continue;
        auto position = scriptpositions.find(entity);
        if (position == scriptpositions.end()) continue;
        stream->Seek(position->second);
        int scripts = stream->ReadInt();
        for (int s = 0; s < scripts; ++s) {
            std::string scriptpath = ReadString();
            Debug::Assert(HasExtension(scriptpath, "lua"));
            Component* component = entity->AttachComponent(scriptpath);
            int properties = stream->ReadInt();
            for (int p = 0; p < properties; ++p) {
                std::string name = String::Trim(ReadString());
                std::string value;
                Entity* target = nullptr;
                if (stream->ReadInt() == 0) {
                    value = ReadString();
                } else {
                    int id = stream->ReadInt();
                    auto found = id != 0 ? entitiesbyid.find(id) : entitiesbyid.end();
                    if (found != entitiesbyid.end()) target = found->second;
                }
                if (component && component->SetProperty(name, value, target) && target) {
                    referenced.insert(target);
                }
            }
        }
        flowgraphpositions[entity] = stream->GetPos();
    }
}

void Map::FlowgraphPass() {
    for (size_t n = 0; n < entities.size(); ++n) {
        Entity* entity = entities[n];
        if (entity->prefab) continue;
        auto position = flowgraphpositions.find(entity);
        if (position == flowgraphpositions.end()) continue;
        stream->Seek(position->second + 12);
        int links = stream->ReadInt();
        for (int l = 0; l < links; ++l) {
            std::string sourcename = ReadString();
            std::string output = ReadString();
            Entity* target = ReadEntityReference();
            std::string targetname = ReadString();
            std::string function = ReadString();
            Connection* connection = nullptr;
            if (target) {
                Component* source = entity->GetComponent(sourcename);
                Component* destination = target->GetComponent(targetname);
                if (source) Debug::Assert(source->GetRefCount() < 10);
                if (source && destination)
                    connection = source->AddOutput(output, destination, function);
            }
            int arguments = stream->ReadInt();
            for (int a = 0; a < arguments; ++a) {
                Entity* holder = ReadEntityReference();
                std::string componentname = ReadString();
                std::string argumentfunction = ReadString();
                if (!holder || !connection) continue;
                if (Component* component = holder->GetComponent(componentname)) {
                    connection->SetArgument(component, argumentfunction, unsigned(a));
                }
            }
        }
    }
}

void Map::Merge(const Hook& hook) {
    std::set<Entity*> seen;
    for (Entity* entity : entities) {
        // A limb or part named by two records is listed twice; it is handled once.
        if (!seen.insert(entity).second) continue;
        if (LetGoOf(entity)) continue;
        bool stat = entity->GetClass() == Object::BrushClass && entity->components.empty() &&
                    entity->mass == 0 && !entity->Hidden() && !referenced.count(entity);
        if (stat) {
            MergeBrush(static_cast<Brush*>(entity));
        } else if (hook) {
            hook(entity);
        }
    }
}

bool Map::LetGoOf(Entity* entity) const {
    // Only the reader's pin left: a script let go of it, or of a group it is in, and it goes
    // with the reader.
    for (; entity; entity = entity->parent) {
        if (entity->GetRefCount() == 1 && pinned.count(entity)) return true;
    }
    return false;
}

void Map::MergeBrush(Brush* brush) {
    Model* model = nullptr;
    for (Face* face : brush->hull->faces) {
        Surface* surface = face->surface;
        // A hidden face is in none of the brush's own drawn surfaces either.
        if (!surface || !face->shown) continue;
        Material* material = surface->material;
        if (material && material->caulk) continue;
        if (!model) model = GetMergeModel(brush);
        if (!model) return;
        Surface* target = model->FindSurface(material, face->lightmap);
        if (!target) {
            target = model->AddSurface();
            if (!target) return;
            target->SetMaterial(material);
            if (face->lightmap) face->lightmap->AddRef();
            target->lightmap = face->lightmap;
        }
        surface->Add(target, brush->mat);
    }
    // Children move to the top level where they stand.
    while (!brush->kids.empty()) brush->kids.front()->SetParent(nullptr, true);
    // Out of its parent, whose reference to it goes here: the parent's destruction must not
    // release it once more.
    brush->SetParent(nullptr, true);
    brush->Release();
}

Model* Map::GetMergeModel(Brush* brush) {
    for (Model* model : mergemodels) {
        // Only the pin left: a hook let go of it, and it goes with the map.
        if (model->GetRefCount() == 1) continue;
        if (model->collisiontype == brush->collisiontype &&
            model->navigationmode == brush->navigationmode &&
            model->pickclass == brush->pickclass) {
            return model;
        }
    }
    // A script may have made another world current since the read began.
    World* current = World::GetCurrent();
    if (world) World::SetCurrent(world);
    Model* model = Model::Create(nullptr);
    World::SetCurrent(current);
    if (!model) return nullptr;
    model->SetCollisionType(brush->collisiontype);
    model->SetNavigationMode(brush->navigationmode, false);
    model->pickclass = brush->pickclass;
    model->Pin();
    mergemodels.push_back(model);
    return model;
}

void Map::FinishMergeModels() {
    for (Model* model : mergemodels) {
        if (model->GetRefCount() == 1) continue;
        for (Surface* surface : model->surfaces) {
            surface->UpdateAABB();
            surface->Update(false);
        }
        model->BuildPolyMeshShape();
        model->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB | Entity::RecursiveAABB);
        model->UpdateOctreeNode(false);
    }
}

}  // namespace engine
