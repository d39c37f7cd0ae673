#include "ScriptHarness.h"

#include "scripting/Interpreter.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSoundDriver.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace engine::test {

namespace {

// test.sounddriver(): a new sound driver made current; the script sets none current and
// releases it when done.
int NewSoundDriver(lua_State*) {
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

const luaL_Reg MediaHelpers[] = {
    {"sounddriver", NewSoundDriver}, {"source", SourceState}, {nullptr, nullptr}};

}  // namespace

void ScriptHarness::RegisterMediaHelpers(lua_State* L) { luaL_register(L, "test", MediaHelpers); }

}  // namespace engine::test
