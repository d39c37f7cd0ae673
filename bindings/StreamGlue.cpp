#include "bindings/Glue.h"

#include "core/Stream.h"

// Stream.EOF: the engine names it Eof (EOF is the C library's macro), and the generated
// glue would name that in its error text.
int tolua_engine_Stream_EOF00(lua_State* tolua_S) {
    tolua_Error tolua_err;
    if (!tolua_isusertype(tolua_S, 1, "Stream", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'EOF'.", &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Stream*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) tolua_error(tolua_S, "invalid 'self' in function 'EOF'", nullptr);
    tolua_pushboolean(tolua_S, self->Eof());
    return 1;
}
