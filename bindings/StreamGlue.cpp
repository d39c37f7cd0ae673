#include "bindings/StreamGlue.h"

#include "bindings/Glue.h"
#include "core/Stream.h"

#include <cmath>
#include <cstdint>

// Stream.EOF: the engine names it Eof (EOF is the C library's macro), and the generated
// glue would name that in its error text.
int tolua_engine_Stream_EOF00(lua_State* tolua_S) {
    tolua_Error tolua_err;
    if (!engine::ScriptTypes::IsUserType(tolua_S, 1, "Stream", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'EOF'.", &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Stream*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    if (!self) tolua_error(tolua_S, "invalid 'self' in function 'EOF'", nullptr);
    tolua_pushboolean(tolua_S, self->Eof());
    return 1;
}

namespace {

// The low 32 bits of the number truncated toward zero; a number that is no integer at all (NaN,
// infinity) gives 0.
uint32_t LowBits(double value) {
    if (!std::isfinite(value)) return 0;
    double low = std::fmod(std::trunc(value), 4294967296.0);
    if (low < 0) low += 4294967296.0;
    return static_cast<uint32_t>(low);
}

// A raw block of a stream through a script's buffer: nil, a script value or an object's pointer
// with a size to move would reach the stream as a null pointer or a block too small, so it is an
// argument error. A size of 0 or less goes through as before (nothing moves, or the stream
// refuses the size).
// The texts are literals: an error leaves this frame without running its destructors.
int RawBlock(lua_State* tolua_S, const char* argumenterror, const char* selferror, bool reading) {
    tolua_Error tolua_err;
    const bool types = engine::ScriptTypes::IsUserType(tolua_S, 1, "Stream", 0, &tolua_err) &&
                       tolua_isuserdata(tolua_S, 2, 0, &tolua_err) &&
                       tolua_isnumber(tolua_S, 3, 0, &tolua_err) &&
                       tolua_isnoobj(tolua_S, 4, &tolua_err);
    if (!types) {
        tolua_error(tolua_S, argumenterror, &tolua_err);
        return 0;
    }
    auto* self = static_cast<engine::Stream*>(engine::ScriptTypes::ToUserType(tolua_S, 1, nullptr));
    void* buffer = tolua_touserdata(tolua_S, 2, nullptr);
    const int size = engine::ScriptTypes::ToInt(tolua_S, 3, 0);
    if (!self) tolua_error(tolua_S, selferror, nullptr);
    // A script's own value (an engine object, a vector) arrives as the binding's block of a
    // few bytes, not as memory to move bytes through: only a raw pointer is a buffer.
    const bool raw = buffer && lua_islightuserdata(tolua_S, 2);
    const char* expected = nullptr;
    if (!raw && size > 0) {
        expected = buffer ? "light userdata" : "userdata";
    } else if (size > 0 && engine::ScriptTypes::IsHeldObject(tolua_S, buffer)) {
        // Nor is an object's own pointer, which GetUserData hands back as a raw one.
        expected = "buffer";
    }
    if (expected) {
        tolua_err.index = 2;
        tolua_err.array = 0;
        tolua_err.type = expected;
        tolua_error(tolua_S, argumenterror, &tolua_err);
        return 0;
    }
    if (reading) {
        self->Read(buffer, size);
    } else {
        self->Write(buffer, size);
    }
    return 0;
}

}  // namespace

int tolua_engine_Stream_Read00(lua_State* tolua_S) {
    return RawBlock(tolua_S, "#ferror in function 'Read'.", "invalid 'self' in function 'Read'", true);
}

int tolua_engine_Stream_Write00(lua_State* tolua_S) {
    return RawBlock(tolua_S, "#ferror in function 'Write'.", "invalid 'self' in function 'Write'", false);
}

namespace engine::streamglue {

void WriteUChar(Stream* self, double value) {
    self->WriteUChar(static_cast<unsigned char>(LowBits(value)));
}

void WriteInt(Stream* self, double value) { self->WriteInt(static_cast<int>(LowBits(value))); }

void WriteUShort(Stream* self, double value) {
    self->WriteUShort(static_cast<unsigned short>(LowBits(value)));
}

}  // namespace engine::streamglue
