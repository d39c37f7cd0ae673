#include "ScriptHarness.h"

#include "GLTest.h"

#include "graphics/Context.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/PickInfo.h"
#include "scene/Sprite.h"
#include "scene/World.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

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

// test.world(): a new world, made current; the script releases it.
int NewWorld(lua_State*) {
    Interpreter::PushObject(World::Create());
    return 1;
}

// test.place(entity, x, y, z, pitch, yaw, roll): global position and rotation.
int Place(lua_State* L) {
    Entity* entity = EntityAt(L, 1);
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(luaL_optnumber(L, i + 2, 0));
    entity->SetRotation(v[3], v[4], v[5], true);
    entity->SetPosition(v[0], v[1], v[2], true);
    return 0;
}

// test.position(entity): the global position.
int Position(lua_State* L) {
    Vec3 p = EntityAt(L, 1)->GetPosition(true);
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    lua_pushnumber(L, p.z);
    return 3;
}

// test.parent(entity): the entity's parent, or nil.
int Parent(lua_State* L) {
    Interpreter::PushObject(EntityAt(L, 1)->parent);
    return 1;
}

// test.render(world): the world rendered into the current context through its cameras.
int Render(lua_State* L) {
    auto* world = dynamic_cast<World*>(Interpreter::ToObject(1));
    if (!world) return luaL_error(L, "world expected");
    world->Render();
    return 0;
}

// test.update(world, frames): the world updated so many times.
int Update(lua_State* L) {
    auto* world = dynamic_cast<World*>(Interpreter::ToObject(1));
    if (!world) return luaL_error(L, "world expected");
    for (int n = static_cast<int>(luaL_optnumber(L, 2, 1)); n > 0; --n) world->Update();
    return 0;
}

// test.pixel(x, y): the r, g, b, a bytes of a pixel of the current context, y from the top.
int Pixel(lua_State* L) {
    Context* context = Context::GetCurrent();
    if (!context) return luaL_error(L, "no context");
    int x = static_cast<int>(luaL_checknumber(L, 1));
    int y = static_cast<int>(luaL_checknumber(L, 2));
    if (x < 0 || y < 0 || x >= context->GetWidth() || y >= context->GetHeight()) {
        return luaL_error(L, "pixel outside the context");
    }
    std::vector<int> rgba = PixelAt(ReadPixels(context), context->GetWidth(), x, y);
    for (int c : rgba) lua_pushnumber(L, c);
    return 4;
}

// test.saveframe(name): the current context saved as a PNG to look at; its path.
int SaveContextFrame(lua_State* L) {
    Context* context = Context::GetCurrent();
    if (!context) return luaL_error(L, "no context");
    std::string path = SaveFrame(luaL_checkstring(L, 1), context->GetWidth(), context->GetHeight(),
                                 ReadPixels(context));
    lua_pushstring(L, path.c_str());
    return 1;
}

// test.pickinfo(): a new pick record the script owns.
int NewPickInfo(lua_State*) {
    Interpreter::PushObject(new PickInfo, true);
    return 1;
}

// test.picked(pick): the entity and position of a pick record.
int Picked(lua_State* L) {
    auto* pick = dynamic_cast<PickInfo*>(Interpreter::ToObject(1));
    if (!pick) return luaL_error(L, "pick expected");
    Interpreter::PushObject(pick->entity);
    lua_pushnumber(L, pick->position.x);
    lua_pushnumber(L, pick->position.y);
    lua_pushnumber(L, pick->position.z);
    return 4;
}

// test.debugmodes(camera): the entity-box, physics and navigation debug switches.
int DebugModes(lua_State* L) {
    auto* camera = dynamic_cast<Camera*>(Interpreter::ToObject(1));
    if (!camera) return luaL_error(L, "camera expected");
    lua_pushboolean(L, camera->GetDebugEntityBoxesMode());
    lua_pushboolean(L, camera->GetDebugPhysicsMode());
    lua_pushboolean(L, camera->GetDebugNavigationMode());
    return 3;
}

// test.spriteangle(sprite): the sprite's roll in degrees.
int SpriteAngle(lua_State* L) {
    auto* sprite = dynamic_cast<Sprite*>(Interpreter::ToObject(1));
    if (!sprite) return luaL_error(L, "sprite expected");
    lua_pushnumber(L, sprite->angle);
    return 1;
}

const luaL_Reg SceneHelpers[] = {{"world", NewWorld},          {"place", Place},
                                 {"position", Position},       {"parent", Parent},
                                 {"render", Render},           {"update", Update},
                                 {"pixel", Pixel},             {"saveframe", SaveContextFrame},
                                 {"pickinfo", NewPickInfo},    {"picked", Picked},
                                 {"debugmodes", DebugModes},   {"spriteangle", SpriteAngle},
                                 {nullptr, nullptr}};

}  // namespace

void ScriptHarness::RegisterSceneHelpers(lua_State* L) { luaL_register(L, "test", SceneHelpers); }

}  // namespace engine::test
