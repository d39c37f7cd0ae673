#include "ScriptHarness.h"

#include "SceneFileWriter.h"

#include "scene/Entity.h"
#include "scene/World.h"
#include "scripting/Interpreter.h"

#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace engine::test {

namespace {

Entity* EntityAt(lua_State* L, int index) {
    auto* entity = dynamic_cast<Entity*>(Interpreter::ToObject(index));
    if (!entity) luaL_error(L, "entity expected");
    return entity;
}

// test.destroy(entity): ends the entity from the engine's side, whatever its references.
int Destroy(lua_State* L) {
    EntityAt(L, 1)->Destroy();
    return 0;
}

// test.entities(world): the entities on the world's list.
int CountEntities(lua_State* L) {
    auto* world = dynamic_cast<World*>(Interpreter::ToObject(1));
    if (!world) return luaL_error(L, "world expected");
    lua_pushnumber(L, world->CountEntities());
    return 1;
}

// test.ambient(world): the world's ambient light, r, g, b, a.
int Ambient(lua_State* L) {
    auto* world = dynamic_cast<World*>(Interpreter::ToObject(1));
    if (!world) return luaL_error(L, "world expected");
    for (float value : {world->ambientlight.x, world->ambientlight.y, world->ambientlight.z,
                        world->ambientlight.w}) {
        lua_pushnumber(L, value);
    }
    return 4;
}

// test.animate(entity, length, {x, y, z, qx, qy, qz, qw, ...}): adds a sequence of keys, its
// recorded length given apart from its key count.
int Animate(lua_State* L) {
    Entity* entity = EntityAt(L, 1);
    int length = static_cast<int>(luaL_checknumber(L, 2));
    luaL_checktype(L, 3, LUA_TTABLE);
    std::vector<float> keys;
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, 3)); ++i) {
        lua_rawgeti(L, 3, i);
        keys.push_back(static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    entity->animations.push_back(keys);
    entity->animationlengths.push_back(length);
    return 0;
}

// test.color(entity, slot): the colour slot's r, g, b, a and its intensity, read without a
// binding.
int EntityColor(lua_State* L) {
    Entity* entity = EntityAt(L, 1);
    int slot = static_cast<int>(luaL_checknumber(L, 2));
    if (slot < 0 || slot > 2) return luaL_error(L, "colour slot out of range");
    const Vec4& color = entity->colors[slot];
    for (float value : {color.x, color.y, color.z, color.w, entity->intensities[slot]}) {
        lua_pushnumber(L, value);
    }
    return 5;
}

// test.scenefile(path, name, ...): writes a scene file of root pivots with these names, each
// with one child named after it with "/child" added.
int WriteSceneFile(lua_State* L) {
    std::string path = luaL_checkstring(L, 1);
    SceneFileWriter writer;
    int fileid = 0;
    for (int i = 2; i <= lua_gettop(L); ++i) {
        std::string name = luaL_checkstring(L, i);
        int rootid = ++fileid;
        int childid = ++fileid;
        SceneFileWriter::Record child =
            SceneFileWriter::Make(Object::PivotClass, childid, name + "/child");
        writer.entities.push_back(
            SceneFileWriter::Make(Object::PivotClass, rootid, name, "", {child}));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = writer.Bytes();
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) return luaL_error(L, "cannot write %s", path.c_str());
    return 0;
}

const luaL_Reg SceneHelpers[] = {{"destroy", Destroy}, {"entities", CountEntities},
                                 {"animate", Animate}, {"color", EntityColor},
                                 {"ambient", Ambient}, {"scenefile", WriteSceneFile},
                                 {nullptr, nullptr}};

}  // namespace

void ScriptHarness::RegisterSceneHelpers(lua_State* L) { luaL_register(L, "test", SceneHelpers); }

}  // namespace engine::test
