/*
 * Adapts script calls to the scene objects' members. The reference overloads pass on the address
 * of their argument, and double coordinates are narrowed to float. View ranges and colour indices
 * are checked here, so a bad value raises a Lua error through luaL_error and never reaches the
 * entity. The two field setters at the end share FieldWrite, which takes the entity from stack
 * slot 1 and the typed new value from slot 2. The world setter then refuses any change of world,
 * and the parent setter refuses a cycle before it calls SetParent.
 */
#include "bindings/SceneGlue.h"

#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/World.h"

extern "C" {
#include <lauxlib.h>
}

namespace engine::sceneglue {

void SetPosition(Entity* self, const dVec3& position, bool global) {
    self->SetPosition(Vec3(float(position.x), float(position.y), float(position.z)), global);
}

void SetPosition(Entity* self, double x, double y, double z, bool global) {
    self->SetPosition(float(x), float(y), float(z), global);
}

// The reference form means the script must supply an entity; the member itself takes a pointer.
float GetDistanceToEntity(Entity* self, Entity& entity) {
    return self->GetDistanceToEntity(&entity);
}

void CopyAnimations(Entity* self, Entity& source) { self->CopyAnimations(&source); }

void Point(Entity* self, Entity& target, int axis, float rate, float roll) {
    self->Point(&target, axis, rate, roll);
}

void CopyTo(Entity* self, Entity& target, int mode) { self->CopyTo(&target, mode); }

void CopyKids(Entity* self, Entity& target, int mode) { self->CopyKids(&target, mode); }

void ForEachVisibleEntityDo(World* self, Camera& camera, const std::string& function,
                            Object* extra) {
    self->ForEachVisibleEntityDo(&camera, function, extra);
}

namespace {

// Only 0, 1 and 2 pass. luaL_error does not return, so each caller's engine call after this check
// runs only with a valid index.
void CheckColorIndex(lua_State* L, int index) {
    if (index < 0 || index > 2) luaL_error(L, "Color index out of range.");
}

}  // namespace

void SetViewRange(Entity* self, lua_State* L, int range) {
    // The bounds are the entity's own constants, so this check follows them if their values
    // change.
    if (range < Entity::NearViewRange || range > Entity::AnyViewRange) {
        luaL_error(L, "Invalid view range.");
    }
    self->SetViewRange(range);
}

void SetColor(Entity* self, lua_State* L, float r, float g, float b, float a, int index,
              bool recursive) {
    CheckColorIndex(L, index);
    self->SetColor(r, g, b, a, index, recursive);
}

void SetColor(Entity* self, lua_State* L, const Vec4& color, int index, bool recursive) {
    CheckColorIndex(L, index);
    self->SetColor(color, index, recursive);
}

void SetIntensity(Entity* self, lua_State* L, float intensity, int index, bool recursive) {
    CheckColorIndex(L, index);
    self->SetIntensity(intensity, index, recursive);
}

float GetIntensity(Entity* self, lua_State* L, int index) {
    CheckColorIndex(L, index);
    return self->GetIntensity(index);
}

}  // namespace engine::sceneglue

namespace {

// The entity whose field is written, and the new value after the setter's type check.
template <typename Value>
engine::Entity* FieldWrite(lua_State* L, const char* field, const char* type, Value*& value) {
    // Slot 1 is the object whose field is assigned, and slot 2 is the value assigned to it, as in
    // a tolua field setter.
    auto* self = static_cast<engine::Entity*>(engine::ScriptTypes::ToUserType(L, 1, nullptr));
    if (!self)
        tolua_error(L, lua_pushfstring(L, "invalid 'self' in accessing variable '%s'", field),
                    nullptr);
    tolua_Error error;
    // As the generated setters do: an object that has died is refused, not taken for nil.
    if (!engine::ScriptTypes::IsUserType(L, 2, type, 0, &error)) {
        tolua_error(L, "#vinvalid type in variable assignment.", &error);
    }
    // For nil this gives a null value. The world setter then passes only an entity whose world is
    // already null, and the parent setter hands null to SetParent.
    value = static_cast<Value*>(engine::ScriptTypes::ToUserType(L, 2, nullptr));
    return self;
}

}  // namespace

int tolua_set_Entity_world_ptr(lua_State* tolua_S) {
    engine::World* world = nullptr;
    engine::Entity* self = FieldWrite(tolua_S, "world", "World", world);
    // Nothing is stored: the only value accepted is the current world, so the assignment is a
    // check only.
    if (world != self->world) luaL_error(tolua_S, "An entity cannot move to another world.");
    return 0;
}

int tolua_set_Entity_parent_ptr(lua_State* tolua_S) {
    engine::Entity* parent = nullptr;
    engine::Entity* self = FieldWrite(tolua_S, "parent", "Entity", parent);
    // Either case would close a loop in the parent chain.
    if (parent == self || self->IsAncestorOf(parent))
        luaL_error(tolua_S, "An entity cannot be parented to itself or to its own descendant.");
    self->SetParent(parent, false);
    return 0;
}
