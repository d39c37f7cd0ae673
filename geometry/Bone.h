#pragma once

#include "scene/Entity.h"

namespace engine {

// One joint of a skinned mesh. It records itself in its skeleton root's bone table and keeps
// the matrices the skinning pass needs; it is never drawn.
class Bone : public Entity {
public:
    static constexpr int BoneClass = 19;
    // Bone indices are bytes in a surface's vertex data: a larger one could never be used.
    static constexpr int MaxIndex = 255;

    static Bone* Create(Entity* parent = nullptr);

    // Takes its entry out of its skeleton root's table.
    ~Bone() override;
    std::string GetClassName() override;
    void RegisterBones(Entity* root) override;
    Entity* Copy(bool recursive = true) override;
    Entity* Instance(bool recursive = true) override;

    // The slot in the skeleton root's bone table; -1 for none.
    int index = -1;
    // The inverse of the bone's pose at bind time, relative to the model.
    Mat4 inversebind;
    // As the skinning pass last computed it: model space at bind time to model space now.
    Mat4 skin;
    // The root whose table holds this bone. The bone may have been moved out from under it
    // since, so it cannot be found again by climbing the parents.
    Entity* skeleton = nullptr;

protected:
    Bone();

private:
    Entity* Duplicate(bool recursive, int mode);
    // Takes this bone out of the table it was registered in.
    void LeaveSkeleton();
};

}  // namespace engine
