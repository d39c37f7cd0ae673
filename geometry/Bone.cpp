/*
 * A bone writes itself into its skeleton root's bone table at its index and remembers that root.
 * LeaveSkeleton clears every slot of that table holding it, on destruction or when the bone
 * registers under another root. Copies take the index and inverse bind but no skeleton.
 */
#include "geometry/Bone.h"

namespace engine {

Bone::Bone() { classid = BoneClass; }

Bone* Bone::Create(Entity* parent) {
    auto* bone = new Bone;
    if (parent) bone->SetParent(parent, false);
    return bone;
}

Bone::~Bone() {
    LeaveSkeleton();
    index = -1;
}

void Bone::LeaveSkeleton() {
    if (!skeleton) return;
    for (Bone*& entry : skeleton->bones) {
        if (entry == this) entry = nullptr;
    }
    skeleton = nullptr;
}

std::string Bone::GetClassName() { return "Bone"; }

void Bone::RegisterBones(Entity* root) {
    if (index >= 0) {
        // A bone sits in one table only.
        if (skeleton != root) LeaveSkeleton();
        // Grows the table with null slots: index 3 in a table of 2 makes it 4 long, slot 2 staying
        // null.
        if (static_cast<int>(root->bones.size()) < index + 1) root->bones.resize(index + 1, nullptr);
        Bone* replaced = root->bones[index];
        if (replaced && replaced != this && replaced->skeleton == root) replaced->skeleton = nullptr;
        root->bones[index] = this;
        skeleton = root;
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
