#include "ScriptHarness.h"

#include "GLTest.h"

#include "graphics/Context.h"
#include "physics/Shape.h"
#include "scene/Camera.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>
#include <vector>

namespace engine::test {

namespace {

// test.pixel(x, y): the r, g, b, a bytes of a pixel of the current context, y from the top.
int Pixel(lua_State* L) {
    Context* context = Context::GetCurrent();
    if (!context) return luaL_error(L, "no context");
    int x = static_cast<int>(luaL_checknumber(L, 1));
    int y = static_cast<int>(luaL_checknumber(L, 2));
    if (x < 0 || y < 0 || x >= context->GetWidth() || y >= context->GetHeight()) {
        return luaL_error(L, "pixel outside the context");
    }
    for (int c : PixelAt(ReadPixels(context), context->GetWidth(), x, y)) lua_pushnumber(L, c);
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

// test.debugmodes(camera): the entity-box, physics and navigation debug switches.
int DebugModes(lua_State* L) {
    auto* camera = dynamic_cast<Camera*>(Interpreter::ToObject(1));
    if (!camera) return luaL_error(L, "camera expected");
    lua_pushboolean(L, camera->GetDebugEntityBoxesMode());
    lua_pushboolean(L, camera->GetDebugPhysicsMode());
    lua_pushboolean(L, camera->GetDebugNavigationMode());
    return 3;
}

// test.shapebox(shape): the shape's local box, min x, y, z then max x, y, z.
int ShapeBox(lua_State* L) {
    auto* shape = dynamic_cast<Shape*>(Interpreter::ToObject(1));
    if (!shape) return luaL_error(L, "shape expected");
    for (const Vec3* corner : {&shape->aabb.min, &shape->aabb.max}) {
        lua_pushnumber(L, corner->x);
        lua_pushnumber(L, corner->y);
        lua_pushnumber(L, corner->z);
    }
    return 6;
}

const luaL_Reg ViewHelpers[] = {{"pixel", Pixel},           {"saveframe", SaveContextFrame},
                                {"debugmodes", DebugModes}, {"shapebox", ShapeBox},
                                {nullptr, nullptr}};

}  // namespace

void ScriptHarness::RegisterViewHelpers(lua_State* L) { luaL_register(L, "test", ViewHelpers); }

}  // namespace engine::test
