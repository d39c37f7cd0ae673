#pragma once

// Hand-written glue of the scene classes: the script forms the engine has no member for, the
// ones that refuse nil where the engine would use the object, and the entity's world and
// parent writes. The package files call the free functions with the entity (or world) first.

#include "bindings/Glue.h"

#include <string>

namespace engine {

class Camera;
class Entity;
class Object;
class Vec4;
class World;
class dVec3;

namespace sceneglue {

// Each component rounded to float.
void SetPosition(Entity* self, const dVec3& position, bool global);
void SetPosition(Entity* self, double x, double y, double z, bool global);
float GetDistanceToEntity(Entity* self, Entity& entity);
void CopyAnimations(Entity* self, Entity& source);
void Point(Entity* self, Entity& target, int axis, float rate, float roll);
void CopyTo(Entity* self, Entity& target, int mode);
void CopyKids(Entity* self, Entity& target, int mode);
void ForEachVisibleEntityDo(World* self, Camera& camera, const std::string& function,
                            Object* extra);
// A view range outside 0 to 4 or a colour index outside 0 to 2 is a script error, not the
// engine's fatal one.
void SetViewRange(Entity* self, lua_State* L, int range);
void SetColor(Entity* self, lua_State* L, float r, float g, float b, float a, int index,
              bool recursive);
void SetColor(Entity* self, lua_State* L, const Vec4& color, int index, bool recursive);
void SetIntensity(Entity* self, lua_State* L, float intensity, int index, bool recursive);
float GetIntensity(Entity* self, lua_State* L, int index);

}  // namespace sceneglue

}  // namespace engine

// Entity.world: the same world, or nil for an entity that has none; moving an entity between
// worlds is a script error.
int tolua_set_Entity_world_ptr(lua_State* tolua_S);
// Entity.parent: re-parents through SetParent, keeping the local transform; the entity itself
// or one of its descendants is a script error.
int tolua_set_Entity_parent_ptr(lua_State* tolua_S);
