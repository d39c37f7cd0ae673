// Skinning a surface on the processor by the bones of its skeleton root.
#include "geometry/Surface.h"

#include "core/Bank.h"
#include "geometry/Bone.h"
#include "graphics/VertexArray.h"

#include <algorithm>
#include <cstring>

namespace engine {

// Bone skin matrices are rebuilt first, then every vertex's position, and its normal when both
// normal arrays exist, is blended from up to four bones by byte weights into copies, leaving the
// source arrays untouched.
void Surface::Skin(Entity* root) {
    if (!root || !positions || !boneweights || !boneindices) return;
    // Bone indices are bytes: later entries of the table can never be named.
    const int count = std::min(static_cast<int>(root->bones.size()), Bone::MaxIndex + 1);
    // The root's inverse, the bone's matrix and its inverse bind are multiplied in that order, so
    // each skin matrix works relative to the root.
    const Mat4 rootinverse = root->GetMatrix(true).Inverse();
    for (int b = 0; b < count; ++b) {
        Bone* bone = root->bones[b];
        if (!bone) continue;
        Mat4 m;
        Mat4::MultiplyAffine(rootinverse, bone->GetMatrix(true), m);
        Mat4::MultiplyAffine(m, bone->inversebind, bone->skin);
    }
    // The copies are made once; on later calls their values are overwritten, and a vertex with no
    // weight keeps the copied original.
    if (!skinnedpositions) skinnedpositions = positions->Copy();
    if (!skinnednormals && normals) skinnednormals = normals->Copy();

    const int vertices = CountVertices();
    // Arrays shorter than the positions (a damaged surface) cap the vertices skinned.
    int skinned = std::min(vertices, skinnedpositions->data->GetSize() / 12);
    skinned = std::min(skinned, boneweights->data->GetSize() / 4);
    skinned = std::min(skinned, boneindices->data->GetSize() / 4);
    const bool withnormals = normals && skinnednormals;
    if (withnormals) {
        skinned = std::min(skinned, normals->data->GetSize() / 12);
        skinned = std::min(skinned, skinnednormals->data->GetSize() / 12);
    }
    const unsigned char* weights = boneweights->data->GetData();
    const unsigned char* slots = boneindices->data->GetData();
    const float* p = reinterpret_cast<const float*>(positions->data->GetData());
    const float* n = withnormals ? reinterpret_cast<const float*>(normals->data->GetData()) : nullptr;
    float* sp = reinterpret_cast<float*>(skinnedpositions->data->GetData());
    float* sn = withnormals ? reinterpret_cast<float*>(skinnednormals->data->GetData()) : nullptr;
    for (int v = 0; v < skinned; ++v) {
        const float* P = p + v * 3;
        float psum[3] = {0, 0, 0};
        float nsum[3] = {0, 0, 0};
        float wsum = 0;
        for (int k = 0; k < 4; ++k) {
            const int w8 = weights[v * 4 + k];
            const int b = slots[v * 4 + k];
            // A slot naming a bone past the table or an empty entry is skipped, and its weight is
            // left out of the sum.
            if (w8 == 0 || b >= count || !root->bones[b]) continue;
            // Division by wsum below normalises: weights 51 and 51 give 0.2 each, and the result
            // is the average of both transforms.
            const float w = w8 / 255.0f;
            const Mat4& S = root->bones[b]->skin;
            psum[0] += (P[0] * S.i.x + P[1] * S.j.x + P[2] * S.k.x + S.t.x) * w;
            psum[1] += (P[0] * S.i.y + P[1] * S.j.y + P[2] * S.k.y + S.t.y) * w;
            psum[2] += (P[0] * S.i.z + P[1] * S.j.z + P[2] * S.k.z + S.t.z) * w;
            if (withnormals) {
                const float* N = n + v * 3;
                // Normals take no translation and are not renormalised after blending.
                nsum[0] += (N[0] * S.i.x + N[1] * S.j.x + N[2] * S.k.x) * w;
                nsum[1] += (N[0] * S.i.y + N[1] * S.j.y + N[2] * S.k.y) * w;
                nsum[2] += (N[0] * S.i.z + N[1] * S.j.z + N[2] * S.k.z) * w;
            }
            wsum += w;
        }
        // A vertex that no bone moves keeps what the last skinning gave it.
        if (wsum == 0) continue;
        for (int c = 0; c < 3; ++c) sp[v * 3 + c] = psum[c] / wsum;
        if (withnormals) {
            for (int c = 0; c < 3; ++c) sn[v * 3 + c] = nsum[c] / wsum;
        }
    }
    for (VertexArray* array : {skinnedpositions, skinnednormals}) {
        if (!array) continue;
        array->dynamic = true;
        array->MarkModified();
        array->Upload();
    }
}

}  // namespace engine
