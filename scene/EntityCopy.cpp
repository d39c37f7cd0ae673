// Entity keys, copying and collapsing.
#include "scene/Entity.h"

#include "core/Debug.h"
#include "core/ObjectHold.h"
#include "core/ScopedValue.h"
#include "core/System.h"
#include "geometry/Bone.h"
#include "graphics/Material.h"
#include "physics/Body.h"
#include "scripting/Component.h"
#include "scripting/ComponentBase.h"

#include <vector>

namespace engine {

Entity* Entity::Copy(bool) {
    System::Print("Error: An entity on its way out cannot be copied.");
    return nullptr;
}

Entity* Entity::Instance(bool recursive) { return Entity::Copy(recursive); }

void Entity::SetKeyValue(const std::string& key, const std::string& value) {
    if (key.empty()) return;
    if (value.empty()) {
        keys.erase(key);
    } else {
        keys[key] = value;
    }
}

std::string Entity::GetKeyValue(const std::string& key, const std::string& defaultvalue) {
    auto it = keys.find(key);
    return it == keys.end() ? defaultvalue : it->second;
}

int Entity::CountKeys() { return static_cast<int>(keys.size()); }

std::string Entity::GetKeyName(int index) {
    if (index < 0 || index >= CountKeys()) return "";
    auto it = keys.begin();
    std::advance(it, index);
    return it->first;
}

void Entity::ClearKeys() { keys.clear(); }

Entity* Entity::FindChild(const std::string& name) {
    for (Entity* child : kids) {
        if (child->GetKeyValue("name") == name) return child;
        if (Entity* found = child->FindChild(name)) return found;
    }
    return nullptr;
}

float Entity::GetDistanceToEntity(Entity* other) {
    return GetPosition(true).DistanceToPoint(other->GetPosition(true));
}

void Entity::CopyTo(Entity* target, int) {
    target->prefab = prefab;
    // A target taken out of navigation no longer marks itself when its shape goes below: the
    // tiles it was built into are rebuilt without it.
    if (target->navigationmode && !navigationmode) target->MarkNavigationDirty();
    target->navigationmode = navigationmode;
    if (material != target->material) {
        HoldAsOwner(material);
        ReleaseAsOwner(target->material);
        target->material = material;
    }
    target->SetShape(GetShape());
    // The bones register themselves when the copied hierarchy's root runs RegisterBones. Bones
    // already in the target's table keep their entries; those cut off forget the target, or
    // would reach back into its table after it died.
    for (size_t n = bones.size(); n < target->bones.size(); ++n) {
        if (Bone* bone = target->bones[n]; bone && bone->skeleton == target) bone->skeleton = nullptr;
    }
    target->bones.resize(bones.size(), nullptr);
    target->animations = animations;
    target->animationlengths = animationlengths;
    target->position = position;
    target->rotation = rotation;
    target->scale = scale;
    target->quat = quat;
    target->mat = mat;
    // Local values belong to the parent's space: a copy standing under another parent (a copy
    // of a child is a root) takes those of its matrix, or its first move would put it at the
    // child's place read in the world. A kid copied by CopyKids is placed under its new parent
    // there, which works them out.
    if (target->parent != parent && copyingkid != this) target->UpdateLocalTransform();
    for (int n = 0; n < 3; ++n) target->colors[n] = colors[n];
    target->keys = keys;
    target->hidden = hidden;
    target->localaabb = localaabb;
    target->globalaabb = globalaabb;
    target->receiveslighting = receiveslighting;
    target->limb = limb;
    target->skeletonroot = skeletonroot;
    // Fresh instances of the same scripts: values the scripts hold are not copied.
    for (auto& [name, component] : components) {
        if (ComponentBase* base = component->GetBase()) target->AttachComponent(base->GetPath());
    }
    target->SetMass(GetMass());
    target->SetPhysicsMode(physicsmode);
    target->SetCharacterControllerAngle(charactercontrollerangle);
    // The matrix was copied plainly: the target's body, made at the origin, would otherwise
    // pull the copy back there at the first physics step.
    if (target->body) {
        target->body->SetMatrix(target->mat, target->BodyTurn());
        target->body->SetScale(target->BodyScale());
    }
}

Entity* Entity::copyingkid = nullptr;
Entity* Entity::subtreeworkedoutlater = nullptr;

void Entity::CopyKids(Entity* target, int mode) {
    // Copying the kids of a kid of a copy: once the enclosing copy places the target below its
    // own copy, the target's matrix and those below it, through every kid without mass, are
    // worked out again from the top, as each level's placing would work out all below it. Left
    // to that, a copy costs one working out per entity, not one per entity and level above it.
    const bool inner = copyingkid == this;
    copyingkid = nullptr;
    // Newest first; each copy goes to the front of the target's children.
    for (Entity* child : std::vector<Entity*>(kids.begin(), kids.end())) {
        Entity* copy = nullptr;
        {
            ScopedValue<Entity*> copying(copyingkid, child);
            copy = mode == 1 ? child->Copy(true) : child->Instance(true);
        }
        // Some classes (attractors) are left out of copies.
        if (!copy) continue;
        {
            // A kid with mass is passed over by that walk: its subtree is worked out here.
            ScopedValue<Entity*> later(subtreeworkedoutlater,
                                       inner && copy->GetMass() == 0 ? copy : nullptr);
            copy->SetParent(target, true);
        }
        // A target standing where this entity stands (a copy or instance of it) lets the copy
        // keep the child's own local values: derived back through a parent scaled unevenly
        // they would be skewed, and the copy would change shape at its parent's next move.
        if (target->mat == mat) {
            copy->position = child->position;
            copy->rotation = child->rotation;
            copy->scale = child->scale;
            copy->quat = child->quat;
        }
        // Its body was posed while the copy stood alone, with the child's local turn as the
        // turn of its world pose: its first step would swing it from there for a frame.
        if (copy->body) {
            copy->body->SetMatrix(copy->mat, copy->BodyTurn());
            copy->body->SetScale(copy->BodyScale());
        }
        if (skeletonroot) copy->RegisterBones(target);
    }
}

void Entity::CheckCollapseTarget(Entity* target) {
    if (!target || target == this) return;
    if (IsAncestorOf(target)) Debug::Error("Cannot collapse an entity into its own descendant.");
}

void Entity::Collapse(Entity* target) {
    CheckCollapseTarget(target);
    for (int n = 0; n < CountChildren(); ++n) GetChild(n)->Collapse(target);
    // A child's "Delete" script may take its siblings away with it: the list can run out first.
    for (int n = CountChildren(); n > 0; --n) {
        if (!kids.empty()) kids.front()->Destroy();
    }
}

}  // namespace engine
