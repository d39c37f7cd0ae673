#include "geometry/Bone.h"

namespace engine {

Bone::Bone() { classid = BoneClass; }

Bone* Bone::Create(Entity* parent) {
    auto* bone = new Bone;
    if (parent) bone->SetParent(parent, false);
    return bone;
}

Bone::~Bone() {
    if (index >= 0) {
        Entity* root = FindSkeletonRoot();
        if (root && index < static_cast<int>(root->bones.size()) && root->bones[index] == this) {
            root->bones[index] = nullptr;
        }
        index = -1;
    }
}

std::string Bone::GetClassName() { return "Bone"; }

void Bone::RegisterBones(Entity* root) {
    if (index >= 0) {
        if (static_cast<int>(root->bones.size()) < index + 1) root->bones.resize(index + 1, nullptr);
        root->bones[index] = this;
    }
    Entity::RegisterBones(root);
}

Entity* Bone::Duplicate(bool recursive, int mode) {
    Bone* bone = Create(nullptr);
    bone->index = index;
    bone->inversebind = inversebind;
    CopyTo(bone, mode);
    if (recursive) CopyKids(bone, mode);
    return bone;
}

Entity* Bone::Copy(bool recursive) { return Duplicate(recursive, 1); }

Entity* Bone::Instance(bool recursive) { return Duplicate(recursive, 0); }

}  // namespace engine
