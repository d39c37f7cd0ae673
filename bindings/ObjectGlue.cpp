#include "bindings/Glue.h"

#include "core/Object.h"
#include "geometry/Surface.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "physics/Shape.h"
#include "scripting/Component.h"
#include "sound/Sound.h"

namespace {

// Every reference left on self is an owner's (see HoldAsOwner).
template <class T>
bool OwnersHoldAll(engine::Object* self) {
    auto* object = dynamic_cast<T*>(self);
    return object && object->GetRefCount() <= object->ownerreferences;
}

}  // namespace

// Object.Release: a value the script owns would otherwise be deleted twice, once here and
// once by the collector. Its last reference hands it back to the engine first.
int tolua_engine_Object_Release00(lua_State* tolua_S) {
    tolua_Error tolua_err;
    if (!engine::ScriptTypes::IsUserType(tolua_S, 1, "Object", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'Release'.", &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Object*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    if (!self) tolua_error(tolua_S, "invalid 'self' in function 'Release'", nullptr);
    // A field lives inside its owner: its last reference is not the script's to drop.
    if (self->scriptfield && self->GetRefCount() <= 1) {
        tolua_error(tolua_S, "a field of another object cannot be released in function 'Release'", nullptr);
    }
    // Objects handed out without a reference (a model's surfaces, what a material binds, what
    // is drawn with a material, an entity's shape and components, a source's sound): taking an
    // owner's reference would leave the owner with a freed one.
    if (OwnersHoldAll<engine::Surface>(self)) {
        tolua_error(tolua_S, "a surface of a model cannot be released in function 'Release'",
                    nullptr);
    }
    if (OwnersHoldAll<engine::Material>(self)) {
        tolua_error(tolua_S, "a material in use cannot be released in function 'Release'", nullptr);
    }
    if (OwnersHoldAll<engine::Texture>(self) || OwnersHoldAll<engine::Shader>(self)) {
        tolua_error(tolua_S,
                    "a texture or shader of a material cannot be released in function 'Release'",
                    nullptr);
    }
    if (OwnersHoldAll<engine::Shape>(self)) {
        tolua_error(tolua_S, "a shape in use cannot be released in function 'Release'", nullptr);
    }
    if (OwnersHoldAll<engine::Sound>(self)) {
        tolua_error(tolua_S, "a sound in use cannot be released in function 'Release'", nullptr);
    }
    if (OwnersHoldAll<engine::Component>(self)) {
        tolua_error(tolua_S, "an attached component cannot be released in function 'Release'",
                    nullptr);
    }
    if (self->GetRefCount() == 1 && engine::ScriptTypes::IsScriptOwned(tolua_S, self)) {
        engine::ScriptTypes::ReleaseOwnership(tolua_S, self);
    }
    unsigned int count = static_cast<unsigned int>(self->Release());
    tolua_pushnumber(tolua_S, static_cast<lua_Number>(count));
    return 1;
}

// Object.SetUserData: the pointer of an object stays marked as one after the script's value of
// the object is gone, so that GetUserData never hands back what passes for a raw buffer.
int tolua_engine_Object_SetUserData00(lua_State* tolua_S) {
    tolua_Error tolua_err;
    if (!engine::ScriptTypes::IsUserType(tolua_S, 1, "Object", 0, &tolua_err) ||
        !tolua_isuserdata(tolua_S, 2, 0, &tolua_err) || !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'SetUserData'.", &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Object*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    void* value = tolua_touserdata(tolua_S, 2, nullptr);
    if (!self) tolua_error(tolua_S, "invalid 'self' in function 'SetUserData'", nullptr);
    if (value && !lua_islightuserdata(tolua_S, 2))
        engine::ScriptTypes::RememberStoredObject(tolua_S, value);
    self->SetUserData(value);
    return 0;
}
