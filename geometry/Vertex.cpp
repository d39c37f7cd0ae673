#include "geometry/Vertex.h"

#include <cmath>

namespace engine {

namespace {

// -1, 0 or 1 for the lexicographic order of two float lists. NaN sorts after every number and
// equals only NaN; otherwise it would equal everything and a weld would fold good vertices into it.
int Compare(const float* a, const float* b, int count) {
    for (int n = 0; n < count; ++n) {
        if (a[n] < b[n]) return -1;
        if (b[n] < a[n]) return 1;
        const bool nana = std::isnan(a[n]), nanb = std::isnan(b[n]);
        if (nana != nanb) return nana ? 1 : -1;
    }
    return 0;
}

}  // namespace

Vertex::Vertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords0,
               const Vec2& texcoords1, const Vec4& color)
    : position(position), normal(normal), texcoords{texcoords0, texcoords1}, color(color) {}

bool Vertex::operator<(const Vertex& other) const {
    const Vertex& o = other;
    const float a[] = {position.x, position.y, position.z, normal.x, normal.y, normal.z,
                       texcoords[0].x, texcoords[0].y, texcoords[1].x, texcoords[1].y,
                       color.x, color.y, color.z, color.w};
    const float b[] = {o.position.x, o.position.y, o.position.z, o.normal.x, o.normal.y, o.normal.z,
                       o.texcoords[0].x, o.texcoords[0].y, o.texcoords[1].x, o.texcoords[1].y,
                       o.color.x, o.color.y, o.color.z, o.color.w};
    if (int c = Compare(a, b, 14)) return c < 0;
    const float wa[] = {boneweights.x, boneweights.y, boneweights.z, boneweights.w};
    const float wb[] = {o.boneweights.x, o.boneweights.y, o.boneweights.z, o.boneweights.w};
    for (int k = 0; k < 4; ++k) {
        if (bones.index[k] != o.bones.index[k]) return bones.index[k] < o.bones.index[k];
        if (wa[k] != wb[k]) return wa[k] < wb[k];
    }
    return false;
}

}  // namespace engine
