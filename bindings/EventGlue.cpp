#include "bindings/Glue.h"

#include "graphics/Event.h"

// Event.source reads and writes through the event, which forgets a source that dies: a script
// never gets a deleted object back.

int tolua_get_Event_source_ptr(lua_State* tolua_S) {
    auto* self = static_cast<engine::Event*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    if (!self) tolua_error(tolua_S, "invalid 'self' in accessing variable 'source'", nullptr);
    engine::ScriptTypes::Push(tolua_S, self->GetSource(), "Object");
    return 1;
}

int tolua_set_Event_source_ptr(lua_State* tolua_S) {
    auto* self = static_cast<engine::Event*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    tolua_Error tolua_err;
    if (!self) tolua_error(tolua_S, "invalid 'self' in accessing variable 'source'", nullptr);
    // As the generated setters do: an object that has died is refused, not taken for nil.
    if (!engine::ScriptTypes::IsUserType(tolua_S, 2, "Object", 0, &tolua_err)) {
        tolua_error(tolua_S, "#vinvalid type in variable assignment.", &tolua_err);
    }
    auto* source =
        static_cast<engine::Object*>(engine::ScriptTypes::ToUserType(tolua_S, 2, nullptr));
    self->SetSource(source);
    return 0;
}
