#pragma once

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace engine {

// Bone indices of one vertex, slots 0..3.
struct VertexBones {
    VertexBones() = default;
    VertexBones(int a, int b, int c, int d) : index{a, b, c, d} {}
    int index[4] = {0, 0, 0, 0};
};

// One vertex's full attribute set, carried while vertices are merged or split.
class Vertex {
public:
    Vertex() = default;
    Vertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords0, const Vec2& texcoords1,
           const Vec4& color);

    // The exact order: position, normal, both coordinate sets and colour component by
    // component, then the (bone index, bone weight) pairs. Binormal, tangent and index take no part.
    bool operator<(const Vertex& other) const;

    Vec3 position;
    Vec3 normal;
    Vec2 texcoords[2];
    Vec4 color = Vec4(1, 1, 1, 1);
    Vec3 binormal;
    Vec3 tangent;
    // One weight per bone slot in x, y, z, w.
    Vec4 boneweights = Vec4(0, 0, 0, 0);
    VertexBones bones;
    int index = 0;
};

}  // namespace engine
