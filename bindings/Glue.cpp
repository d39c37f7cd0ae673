#include "bindings/Glue.h"

#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// The order scripts have always seen them in; "Face" is the one name without a class.
const char* const TypeNames[] = {
    "Emitter", "Mat4", "Face", "Quat", "Component", "NewtonDynamicsPhysicsDriver",
    "OpenALSoundDriver", "Math", "Prefab", "Light", "Listener", "Mat3", "Surface", "Color",
    "OpenGL2GraphicsDriver", "GraphicsDriver", "Key", "Material", "Collision", "Map", "Event",
    "Driver", "Model", "Source", "Vec2", "Asset", "OpenGLES2GraphicsDriver", "Time", "Bone",
    "Entity", "PhysicsDriver", "Context", "Texture", "Buffer", "Blend", "Sprite", "Camera",
    "Object", "Vec3", "DirectionalLight", "Pivot", "Window", "Shader", "PointLight",
    "Interpreter", "World", "SpotLight", "Sound", "Brush", "Stream", "Joint", "Debug",
    "Attractor", "Device", "Transform", "PickInfo", "System", "NetworkDriver", "AABB", "Vec4",
    "Plane", "SoundDriver", "dVec3", "Shape", "Font"};

}  // namespace

void tolua_engine_reg_types(lua_State* L) {
    for (const char* name : TypeNames) tolua_usertype(L, name);
    // Values the engine hands to scripts (Interpreter.PushAABB, ...) are collected even before
    // a package returns their class by value.
    for (const char* name : TypeNames) {
        if (!engine::ScriptTypes::IsValueClass(name)) continue;
        luaL_getmetatable(L, name);
        lua_pushstring(L, ".collector");
        lua_pushcfunction(L, engine::ScriptTypes::Collect);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

namespace engine {

bool ScriptDoFile(const std::string& path) { return Interpreter::DoFile(path); }

bool ScriptRequire(const std::string& path) { return Interpreter::Require(path); }

}  // namespace engine
