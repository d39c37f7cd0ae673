#include "bindings/Glue.h"

#include "graphics/Texture.h"

#include <cmath>
#include <string>

namespace {

// The arguments shared by GetPixels and SetPixels, and the bytes of the level.
struct PixelCall {
    engine::Texture* self;
    int level;
    int extra;
    int face;
    size_t size;
};

// Checks the arguments; the level and face are checked against the texture, so the size the
// engine transfers is the level's own.
PixelCall PixelArguments(lua_State* L, const char* function) {
    tolua_Error tolua_err;
    if (!engine::ScriptTypes::IsUserType(L, 1, "Texture", 0, &tolua_err) ||
        !tolua_isstring(L, 2, 0, &tolua_err) || !tolua_isnumber(L, 3, 1, &tolua_err) ||
        !tolua_isnumber(L, 4, 1, &tolua_err) || !tolua_isnumber(L, 5, 1, &tolua_err) ||
        !tolua_isnoobj(L, 6, &tolua_err)) {
        tolua_error(L, lua_pushfstring(L, "#ferror in function '%s'.", function), &tolua_err);
    }
    auto* self = static_cast<engine::Texture*>(engine::ScriptTypes::ToUserType(L, 1, nullptr));
    if (!self) tolua_error(L, lua_pushfstring(L, "invalid 'self' in function '%s'", function), nullptr);
    // Truncated first, as every int argument is: the level and face checked are those passed on.
    double level = std::trunc(tolua_tonumber(L, 3, 0));
    double face = std::trunc(tolua_tonumber(L, 5, 0));
    if (!(level >= 0 && level < self->CountMipmaps())) {
        tolua_error(L, lua_pushfstring(L, "error in function '%s': no mipmap level %f", function, level),
                    nullptr);
    }
    if (!(face >= 0 && face < self->CountFaces())) {
        tolua_error(L, lua_pushfstring(L, "error in function '%s': no face %f", function, face), nullptr);
    }
    PixelCall call{self, static_cast<int>(level), engine::ScriptTypes::ToInt(L, 4, 0),
                   static_cast<int>(face), 0};
    int size = self->GetMipmapSize(call.level);
    call.size = static_cast<size_t>(size > 0 ? size : 0);
    return call;
}

}  // namespace

// Texture.GetPixels(buffer, miplevel, extra, face): the level's pixels come back as a new
// string of its data size; the buffer argument is never written.
int tolua_engine_Texture_GetPixels00(lua_State* tolua_S) {
    PixelCall call = PixelArguments(tolua_S, "GetPixels");
    std::string pixels(call.size, '\0');
    if (!pixels.empty()) call.self->GetPixels(pixels.data(), call.level, call.extra, call.face);
    lua_pushlstring(tolua_S, pixels.data(), pixels.size());
    return 1;
}

// Texture.SetPixels(buffer, miplevel, extra, face): the string must hold the whole level; nil
// allocates the level without contents.
int tolua_engine_Texture_SetPixels00(lua_State* tolua_S) {
    PixelCall call = PixelArguments(tolua_S, "SetPixels");
    const char* buffer = nullptr;
    if (!lua_isnil(tolua_S, 2)) {
        size_t length = 0;
        buffer = lua_tolstring(tolua_S, 2, &length);
        if (length < call.size) {
            tolua_error(tolua_S,
                        lua_pushfstring(tolua_S, "error in function 'SetPixels': %d bytes given, level %d holds %d",
                                        static_cast<int>(length), call.level, static_cast<int>(call.size)),
                        nullptr);
        }
    }
    call.self->SetPixels(buffer, call.level, call.extra, call.face);
    return 0;
}
