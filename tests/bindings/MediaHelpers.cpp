#include "ScriptHarness.h"

#include "SyntheticInput.h"

#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Window.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "platform/PlatformWindow.h"
#include "scripting/Interpreter.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSoundDriver.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <vector>

namespace engine::test {

namespace {

// test.sounddriver(): a new sound driver made current; the script sets none current and
// releases it when done.
int NewSoundDriver(lua_State*) {
    // The driver it replaces (a world's update makes one when none is current) lives on for
    // the process, as drivers do; kept here (past the static destructors), it is not lost.
    static auto* replaced = new std::vector<SoundDriver*>;
    replaced->push_back(SoundDriver::GetCurrent());
    OpenALSoundDriver* driver = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(driver);
    Interpreter::PushObject(driver);
    return 1;
}

// test.source(source): what a source holds, read without a binding: volume, pitch, range,
// loop, x, y, z, sound.
int SourceState(lua_State* L) {
    auto* source = dynamic_cast<Source*>(Interpreter::ToObject(1));
    if (!source) return luaL_error(L, "source expected");
    lua_pushnumber(L, source->volume);
    lua_pushnumber(L, source->pitch);
    lua_pushnumber(L, source->range);
    lua_pushboolean(L, source->loop);
    lua_pushnumber(L, source->position.x);
    lua_pushnumber(L, source->position.y);
    lua_pushnumber(L, source->position.z);
    Interpreter::PushObject(source->sound);
    return 8;
}

// test.graphics(): the graphics driver current, with a small window whose context is current,
// cleared to opaque black and drawing solid white; made once per process, as the graphics tests do.
int Graphics(lua_State* L) {
    static GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return luaL_error(L, "no OpenGL device");
    GraphicsDriver::SetCurrent(driver);
    static Window* window = Window::Create("script test", 0, 0, 64, 48, 0);
    static Context* context = window ? Context::Create(window, 0) : nullptr;
    if (!context) return luaL_error(L, "no window");
    // A context clears to its drawing colour.
    context->Enable();
    context->SetTranslation(0, 0);
    context->SetRotation(0);
    context->SetScale(1, 1);
    context->SetBlendMode(Blend::Solid);
    context->SetColor(0, 0, 0, 1);
    context->Clear(Buffer::ClearColor);
    context->SetColor(1, 1, 1, 1);
    return 0;
}

// test.vec4(x, y, z, w): a script-owned Vec4, a class scripts cannot construct.
int NewVec4(lua_State* L) {
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(luaL_checknumber(L, i + 1));
    Interpreter::PushVec4(Vec4(v[0], v[1], v[2], v[3]));
    return 1;
}

// test.floats(value): the numbers of a Vec2, Vec3, Vec4, Mat3 or Mat4 as a list, row by row.
int Floats(lua_State* L) {
    Object* object = Interpreter::ToObject(1);
    std::vector<float> v;
    if (auto* a = dynamic_cast<Vec2*>(object)) v = {a->x, a->y};
    if (auto* a = dynamic_cast<Vec3*>(object)) v = {a->x, a->y, a->z};
    if (auto* a = dynamic_cast<Vec4*>(object)) v = {a->x, a->y, a->z, a->w};
    if (auto* a = dynamic_cast<Mat3*>(object)) {
        v = {a->i.x, a->i.y, a->i.z, a->j.x, a->j.y, a->j.z, a->k.x, a->k.y, a->k.z};
    }
    if (auto* a = dynamic_cast<Mat4*>(object)) {
        for (const Vec4* row : {&a->i, &a->j, &a->k, &a->t}) {
            v.insert(v.end(), {row->x, row->y, row->z, row->w});
        }
    }
    if (v.empty()) return luaL_error(L, "vector or matrix expected");
    lua_newtable(L);
    for (size_t i = 0; i < v.size(); ++i) {
        lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

template <typename T>
T* Argument(lua_State* L, int index, const char* what) {
    auto* object = dynamic_cast<T*>(Interpreter::ToObject(index));
    if (!object) luaL_error(L, "%s expected", what);
    return object;
}

// The window's id for the events pushed to it; from now on the system's own input stays out.
Uint32 WindowId(lua_State* L) {
    SDL_SetEventFilter(&OnlySynthetic, nullptr);
    return Argument<Window>(L, 1, "window")->GetHandle()->GetId();
}

// test.key(window, down): the A key pressed or released in the window, as the system reports it.
int PushKey(lua_State* L) {
    SDL_Event event{};
    event.type = lua_toboolean(L, 2) ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId(L);
    event.key.state = lua_toboolean(L, 2) ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    PushSynthetic(event);
    return 0;
}

// test.button(window, button, down): a system mouse button (1 left, 2 middle, 3 right).
int PushButton(lua_State* L) {
    SDL_Event event{};
    event.type = lua_toboolean(L, 3) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = WindowId(L);
    event.button.button = static_cast<Uint8>(luaL_checknumber(L, 2));
    event.button.state = lua_toboolean(L, 3) ? SDL_PRESSED : SDL_RELEASED;
    PushSynthetic(event);
    return 0;
}

// test.close(window): the system asks the window to close.
int PushClose(lua_State* L) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = WindowId(L);
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    PushSynthetic(event);
    return 0;
}

const luaL_Reg MediaHelpers[] = {{"sounddriver", NewSoundDriver}, {"source", SourceState},
                                 {"graphics", Graphics},          {"floats", Floats},
                                 {"vec4", NewVec4},               {"key", PushKey},
                                 {"button", PushButton},          {"close", PushClose},
                                 {nullptr, nullptr}};

}  // namespace

void ScriptHarness::RegisterMediaHelpers(lua_State* L) { luaL_register(L, "test", MediaHelpers); }

}  // namespace engine::test
