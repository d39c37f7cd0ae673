// Entity animation sequences and the bone table of a skeleton root.
#include "scene/Entity.h"

#include "core/Asset.h"
#include "core/Debug.h"
#include "geometry/Model.h"
#include "math/Math.h"

#include <cmath>
#include <vector>

namespace engine {

namespace {

constexpr int KeyFloats = 7;

}  // namespace

int Entity::CountAnimations() { return static_cast<int>(animations.size()); }

int Entity::GetAnimationLength(int sequence, bool stored) {
    if (sequence < 0 || sequence >= CountAnimations()) Debug::Error("Index out of range.");
    if (stored) return animationlengths[sequence];
    return static_cast<int>(animations[sequence].size()) / KeyFloats;
}

Mat4 Entity::GetAnimationFrame(int frame, int sequence) {
    if (sequence < 0 || sequence >= CountAnimations()) Debug::Error("Index out of range.");
    const std::vector<float>& keys = animations[sequence];
    // Counted in keys: a frame number from a script must not overflow the bound.
    if (frame < 0 || frame >= static_cast<int>(keys.size()) / KeyFloats) {
        Debug::Error("Index out of range.");
    }
    const float* key = keys.data() + frame * KeyFloats;
    Mat4 m;
    m.MakeRotation(Quat(key[3], key[4], key[5], key[6]));
    m.t = Vec4(key[0], key[1], key[2], 1);
    return m;
}

void Entity::SetAnimationFrame(const double& time, float blend, int sequence, bool recursive) {
    if (sequence >= 0 && sequence < CountAnimations() && blend > 0) {
        const std::vector<float>& keys = animations[sequence];
        const int n = static_cast<int>(keys.size()) / KeyFloats;
        if (n > 0) {
            float t = static_cast<float>(Math::Mod(time, n));
            // Held as a float, a time just below n (or just below 0) can round up to n itself.
            if (!(t >= 0 && t < n)) t = 0;
            int k0 = static_cast<int>(std::floor(t));
            int k1 = static_cast<int>(std::ceil(t));
            const float f = t - k0;
            // The last key blends into the first.
            if (k1 > n - 1) k1 = 0;
            const float* a = keys.data() + k0 * KeyFloats;
            const float* b = keys.data() + k1 * KeyFloats;
            Vec3 p(a[0] * (1 - f) + b[0] * f, a[1] * (1 - f) + b[1] * f, a[2] * (1 - f) + b[2] * f);
            Quat q = Quat(a[3], a[4], a[5], a[6]).Slerp(Quat(b[3], b[4], b[5], b[6]), f);
            // A pose of no number (a key of NaN played before) has nothing to blend from: the key
            // is taken as it is, or every later blend would stay NaN.
            if (blend < 1 && position.IsFinite()) {
                p = Vec3(position.x * (1 - blend) + p.x * blend, position.y * (1 - blend) + p.y * blend,
                         position.z * (1 - blend) + p.z * blend);
            }
            if (blend < 1 && quat.IsFinite()) q = quat.Slerp(q, blend);
            position = p;
            quat = q;
            rotation = Vec3(q);
        }
    }
    if (recursive) {
        for (Entity* child : std::vector<Entity*>(kids.begin(), kids.end())) {
            // Children are posed without rebuilding their matrices one by one.
            const bool locked = child->matrixlocked;
            child->matrixlocked = true;
            child->SetAnimationFrame(time, blend, sequence, true);
            child->matrixlocked = locked;
        }
    }
    if (!matrixlocked) UpdateMatrix();
}

int Entity::ExtractAnimationSequence(int sequence, int start, int length) {
    if (sequence < 0 || sequence >= CountAnimations()) return -1;
    const std::vector<float>& source = animations[sequence];
    const int last = static_cast<int>(source.size()) / KeyFloats - 1;
    std::vector<float> keys;
    if (start >= 0) {
        // Widened: a length from a script must not overflow the bound.
        const long long end = static_cast<long long>(start) + length;
        for (int j = start; j < end && j <= last; ++j) {
            keys.insert(keys.end(), source.begin() + j * KeyFloats, source.begin() + (j + 1) * KeyFloats);
        }
    }
    animations.push_back(std::move(keys));
    animationlengths.push_back(length);
    for (Entity* child : std::vector<Entity*>(kids.begin(), kids.end())) {
        child->ExtractAnimationSequence(sequence, start, length);
    }
    return CountAnimations() - 1;
}

void Entity::RemoveAnimationSequence(int sequence) {
    Debug::Assert(sequence > -1);
    if (sequence < CountAnimations()) {
        animations.erase(animations.begin() + sequence);
        if (sequence < static_cast<int>(animationlengths.size())) {
            animationlengths.erase(animationlengths.begin() + sequence);
        }
    }
    for (Entity* child : std::vector<Entity*>(kids.begin(), kids.end())) {
        child->RemoveAnimationSequence(sequence);
    }
}

void Entity::CopyAnimations(Entity* source) {
    const size_t base = animations.size();
    const size_t lengthbase = animationlengths.size();
    // Counted before growing: the source may be this entity itself.
    const size_t count = source->animations.size();
    const size_t lengthcount = source->animationlengths.size();
    animations.resize(base + count);
    animationlengths.resize(lengthbase + lengthcount, 0);
    for (size_t i = 0; i < count; ++i) animations[base + i] = source->animations[i];
    for (size_t i = 0; i < lengthcount; ++i) animationlengths[lengthbase + i] = source->animationlengths[i];
    const int shared = std::min(CountChildren(), source->CountChildren());
    for (int i = 0; i < shared; ++i) GetChild(i)->CopyAnimations(source->GetChild(i));
}

int Entity::LoadAnimation(const std::string& path) {
    Model* model = Model::Load(path, Asset::Unmanaged);
    if (!model) return -1;
    CopyAnimations(model);
    model->Destroy();
    return CountAnimations() - 1;
}

Bone* Entity::GetBone(int index) {
    if (index < 0 || index >= static_cast<int>(bones.size())) return nullptr;
    return bones[index];
}

void Entity::RegisterBones(Entity* root) {
    if (skeletonroot) return;
    for (Entity* child : kids) child->RegisterBones(root);
}

Entity* Entity::FindSkeletonRoot() {
    for (Entity* entity = this; entity; entity = entity->parent) {
        if (entity->skeletonroot) return entity;
        if (!entity->limb) return nullptr;
    }
    return nullptr;
}

}  // namespace engine
