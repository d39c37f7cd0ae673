// Normals, tangents, welding and splitting of surfaces.
#include "geometry/Surface.h"

#include "core/Debug.h"
#include "math/Math.h"
#include "math/Transform.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

namespace engine {

namespace {

// Process-wide, as the orders read them during one call; these operations are not reentrant.
float weldtolerance = 0;
float smoothingdistance = 0.01f;
float smoothingcosine = -1;

float Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }
float Distance(const Vec2& a, const Vec2& b) { return a.DistanceToPoint(b); }
float Distance(const Vec4& a, const Vec4& b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z, w = a.w - b.w;
    return std::sqrt(x * x + y * y + z * z + w * w);
}

bool IsZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Entries filed by the cell of their position in a grid. A tolerant order is not transitive, so
// an ordered map under it can pass by a key within the tolerance when a third key sorts between
// the two; points within a quarter of a cell's side of each other lie in the same or
// neighbouring cells, and a lookup there sees every key it may join.
using Cell = std::array<long long, 3>;
struct CellHash {
    size_t operator()(const Cell& c) const {
        using U = unsigned long long;
        return std::hash<U>()(U(c[0]) * 73856093 ^ U(c[1]) * 19349663 ^ U(c[2]) * 83492791);
    }
};
using Grid = std::unordered_map<Cell, std::vector<int>, CellHash>;

// The cell of v along one axis; from and to (-1, 0 or 1) bound the neighbours along it that may
// hold values within a quarter of the side, with a margin for rounding.
long long AxisCell(float v, float side, int& from, int& to) {
    from = to = 0;
    if (std::isnan(v)) return 0;
    const double q = static_cast<double>(v) / side;
    const double cell = std::floor(q);
    if (cell >= -4e18 && cell <= 4e18) {
        from = q - cell < 0.3 ? -1 : 0;
        to = q - cell > 0.7 ? 1 : 0;
        return static_cast<long long>(cell);
    }
    // Past that range (or without a side) no two different floats lie within the side of each
    // other: each value has a cell of its own, outside the range.
    const float value = v + 0.0f;  // -0 as 0
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (v < 0 ? -1 : 1) * (5000000000000000000LL + bits);
}

Cell CellOf(const Vec3& p, float side) {
    int from = 0, to = 0;
    return {AxisCell(p.x, side, from, to), AxisCell(p.y, side, from, to),
            AxisCell(p.z, side, from, to)};
}

// The earliest entry filed in the cell of p, or in a neighbour that may hold points within a
// quarter of the side of p, that matches; -1 when none does.
template <class Matches>
int EarliestMatch(const Grid& grid, const Vec3& p, float side, Matches matches) {
    int from[3], to[3];
    const Cell cell = {AxisCell(p.x, side, from[0], to[0]), AxisCell(p.y, side, from[1], to[1]),
                       AxisCell(p.z, side, from[2], to[2])};
    int earliest = -1;
    for (int dx = from[0]; dx <= to[0]; ++dx) {
        for (int dy = from[1]; dy <= to[1]; ++dy) {
            for (int dz = from[2]; dz <= to[2]; ++dz) {
                auto it = grid.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                if (it == grid.end()) continue;
                for (int entry : it->second) {
                    if ((earliest == -1 || entry < earliest) && matches(entry)) earliest = entry;
                }
            }
        }
    }
    return earliest;
}

// The group of a position: the earliest group whose first position, in keys, lies closer than
// the smoothing distance. A position close to none starts a group when add is set; else -1.
int PositionGroup(const Vec3& p, std::vector<Vec3>& keys, Grid& grid, bool add) {
    const Surface::PositionLess less;
    const float side = 4 * smoothingdistance;
    const int group =
        EarliestMatch(grid, p, side, [&](int g) { return !less(keys[g], p) && !less(p, keys[g]); });
    if (group != -1 || !add) return group;
    grid[CellOf(p, side)].push_back(static_cast<int>(keys.size()));
    keys.push_back(p);
    return static_cast<int>(keys.size()) - 1;
}

}  // namespace

bool Surface::VertexLess::operator()(const Vertex& a, const Vertex& b) const {
    if (weldtolerance > 0) {
        float t = weldtolerance;
        bool same = true;
        const float wa[] = {a.boneweights.x, a.boneweights.y, a.boneweights.z, a.boneweights.w};
        const float wb[] = {b.boneweights.x, b.boneweights.y, b.boneweights.z, b.boneweights.w};
        for (int k = 0; k < 4 && same; ++k) {
            same = a.bones.index[k] == b.bones.index[k] && std::fabs(wa[k] - wb[k]) <= t;
        }
        if (same && Distance(a.position, b.position) <= t && Distance(a.normal, b.normal) <= t &&
            Distance(a.texcoords[0], b.texcoords[0]) <= t &&
            Distance(a.texcoords[1], b.texcoords[1]) <= t && Distance(a.color, b.color) <= t) {
            return false;
        }
    }
    return a < b;
}

bool Surface::PositionLess::operator()(const Vec3& a, const Vec3& b) const {
    if (Distance(a, b) < smoothingdistance) return false;
    // NaN sorts after every number and equals only NaN: equal to every position, a NaN corner
    // made one key of them all.
    const float pa[] = {a.x, a.y, a.z}, pb[] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) {
        if (pa[k] < pb[k]) return true;
        if (pb[k] < pa[k]) return false;
        if (std::isnan(pa[k]) != std::isnan(pb[k])) return std::isnan(pb[k]);
    }
    return false;
}

Vec3 Surface::GetTriangleNormal(int triangle) {
    Vec3 p0 = GetVertexPosition(GetTriangleVertex(triangle, 0));
    Vec3 p1 = GetVertexPosition(GetTriangleVertex(triangle, 1));
    Vec3 p2 = GetVertexPosition(GetTriangleVertex(triangle, 2));
    const Vec3 n = (p2 - p1).Cross(p0 - p1).Normalize();
    // A corner that is not finite leaves the triangle without a normal, like a degenerate one:
    // NaN would spread to every vertex smoothed with it.
    return n.IsFinite() ? n : Vec3(0, 0, 0);
}

void Surface::UpdateNormals(bool mode, float distance, float angle) {
    MarkArraysModified();
    smoothingdistance = distance;
    smoothingcosine = Math::Cos(Math::Clamp(angle, 0, 180));
    int triangles = CountTriangles();
    int count = CountVertices();

    if (!mode) {
        std::vector<Vec3> sums(count, Vec3(0, 0, 0));
        for (int t = 0; t < triangles; ++t) {
            Vec3 n = GetTriangleNormal(t);
            for (int k = 0; k < 3; ++k) sums[GetTriangleVertex(t, k)] += n;
        }
        for (int i = 0; i < count; ++i) SetVertexNormal(i, sums[i].Normalize());
    } else if (angle >= 180) {
        std::vector<Vec3> keys, sums;
        Grid grid;
        for (int t = 0; t < triangles; ++t) {
            Vec3 n = GetTriangleNormal(t);
            for (int k = 0; k < 3; ++k) {
                const int g =
                    PositionGroup(GetVertexPosition(GetTriangleVertex(t, k)), keys, grid, true);
                if (g == static_cast<int>(sums.size())) sums.emplace_back(0, 0, 0);
                sums[g] += n;
            }
        }
        for (int i = 0; i < count; ++i) {
            const int g = PositionGroup(GetVertexPosition(i), keys, grid, false);
            SetVertexNormal(i, g == -1 ? Vec3(0, 0, 0) : sums[g].Normalize());
        }
    } else if (angle <= 0) {
        UnweldVertices();
    } else if (drawmode == Triangles) {
        UnweldVertices();
        count = CountVertices();
        // Decisions use the face normals as the split left them, not the ones being rewritten.
        std::vector<Vec3> facenormals(count);
        std::vector<Vec3> keys;
        Grid grid;
        std::vector<std::vector<int>> groups;
        std::vector<int> groupof(count);
        for (int i = 0; i < count; ++i) {
            facenormals[i] = GetVertexNormal(i);
            groupof[i] = PositionGroup(GetVertexPosition(i), keys, grid, true);
            if (groupof[i] == static_cast<int>(groups.size())) groups.emplace_back();
            groups[groupof[i]].push_back(i);
        }
        for (int i = 0; i < count; ++i) {
            Vec3 n = facenormals[i];
            Vec3 sum(0, 0, 0);
            // Its own face counts by itself: for a tiny angle the cosine rounds to 1, which the
            // dot product of a normal with itself does not exceed.
            for (int j : groups[groupof[i]]) {
                if (j == i || n.Dot(facenormals[j]) > smoothingcosine) sum += facenormals[j];
            }
            SetVertexNormal(i, sum.Normalize());
        }
        WeldVertices(0);
    }
    UpdateTangentsAndBinormals();
}

void Surface::FlipNormals() {
    int triangles = CountTriangles();
    for (int t = 0; t < triangles; ++t) {
        int a = GetTriangleVertex(t, 0);
        SetTriangleVertex(t, 0, GetTriangleVertex(t, 2));
        SetTriangleVertex(t, 2, a);
    }
    int count = CountVertices();
    for (int i = 0; i < count; ++i) SetVertexNormal(i, -GetVertexNormal(i));
    UploadArrays();
}

bool Surface::UpdateTangentsAndBinormals() {
    tangentsstale = false;
    std::vector<bool> done(CountVertices(), false);
    int triangles = CountTriangles();
    for (int t = 0; t < triangles; ++t) {
        int a = GetTriangleVertex(t, 0), b = GetTriangleVertex(t, 1), c = GetTriangleVertex(t, 2);
        if (a == b || b == c || a == c) continue;
        if (done[a] && done[b] && done[c]) continue;
        Vec3 pa = GetVertexPosition(a), pb = GetVertexPosition(b), pc = GetVertexPosition(c);
        Vec2 ta = GetVertexTexCoords(a), tb = GetVertexTexCoords(b), tc = GetVertexTexCoords(c);
        Vec3 e1 = pb - pa, e2 = pc - pa;
        float s1 = tb.x - ta.x, s2 = tc.x - ta.x, t1 = tb.y - ta.y, t2 = tc.y - ta.y;
        float r = 1 / (s1 * t2 - s2 * t1);
        if (r == 0) continue;
        float sign = Math::Sgn(r);
        Vec3 tangent = (e1 * t2 - e2 * t1) * sign;
        Vec3 binormal = (e2 * s1 - e1 * s2) * sign;
        // NaN corners or coordinates give nothing, rather than NaN to the corners shared with
        // good triangles.
        if (IsZero(tangent) || IsZero(binormal) || !tangent.IsFinite() || !binormal.IsFinite())
            continue;
        tangent = tangent.Normalize();
        binormal = binormal.Normalize();
        for (int v : {a, b, c}) {
            if (done[v]) continue;
            done[v] = true;
            SetVertexTangent(v, tangent);
            SetVertexBinormal(v, binormal);
        }
    }
    return true;
}

Vertex Surface::ReadVertex(int v) {
    Vertex record(GetVertexPosition(v), GetVertexNormal(v), GetVertexTexCoords(v, 0),
                  GetVertexTexCoords(v, 1), GetVertexColor(v));
    record.binormal = GetVertexBinormal(v);
    record.tangent = GetVertexTangent(v);
    for (int k = 0; k < 4; ++k) record.bones.index[k] = GetVertexBoneIndex(v, k);
    record.boneweights = Vec4(GetVertexBoneWeight(v, 0), GetVertexBoneWeight(v, 1),
                              GetVertexBoneWeight(v, 2), GetVertexBoneWeight(v, 3));
    return record;
}

void Surface::RebuildVertices(const std::vector<Vertex>& vertices) {
    DeleteVertexArrays();
    for (const Vertex& v : vertices) {
        int j = AddVertex(v.position, v.normal, v.texcoords[0], v.texcoords[1], v.color);
        const float weights[] = {v.boneweights.x, v.boneweights.y, v.boneweights.z, v.boneweights.w};
        for (int k = 0; k < 4; ++k) {
            if (weights[k] > 0) {
                SetVertexBoneWeight(j, k, weights[k]);
                SetVertexBoneIndex(j, k, v.bones.index[k]);
            }
        }
    }
}

void Surface::WeldVertices(float tolerance) {
    // Without indices every vertex would be dropped: such a surface stays as it is.
    if (CountIndices() == 0) return;
    weldtolerance = tolerance;
    const VertexLess less;
    // The records of each group in order of first use; the first is the key the others match.
    std::vector<std::vector<Vertex>> groups;
    std::map<Vertex, int, VertexLess> exact;  // without a tolerance, the order is a true order
    Grid grid;                                // with one, each group's key by its position
    const float side = 4 * tolerance;
    int indexcount = CountIndices();
    for (int i = 0; i < indexcount; ++i) {
        Vertex record = ReadVertex(GetIndice(i));
        int group = -1;
        if (tolerance > 0) {
            // The earliest group whose key the record matches.
            group = EarliestMatch(grid, record.position, side, [&](int g) {
                const Vertex& key = groups[g].front();
                return !less(key, record) && !less(record, key);
            });
            if (group == -1)
                grid[CellOf(record.position, side)].push_back(static_cast<int>(groups.size()));
        } else {
            auto [it, added] = exact.try_emplace(record, static_cast<int>(groups.size()));
            if (!added) group = it->second;
        }
        if (group == -1) {
            group = static_cast<int>(groups.size());
            record.index = group;
            groups.emplace_back();
        }
        groups[group].push_back(record);
        SetIndice(i, group);
    }
    std::vector<Vertex> merged(groups.size());
    for (const std::vector<Vertex>& list : groups) {
        Vertex& m = merged[list.front().index];
        Vec3 position(0, 0, 0), normal(0, 0, 0);
        Vec2 t0(0, 0), t1(0, 0);
        Vec4 color(0, 0, 0, 0);
        for (const Vertex& v : list) {
            position += v.position;
            normal += v.normal;
            t0 += v.texcoords[0];
            t1 += v.texcoords[1];
            color = color + v.color;
        }
        float n = static_cast<float>(list.size());
        m.position = position / n;
        m.normal = normal / n;
        t0 /= n;
        t1 /= n;
        m.texcoords[0] = t0;
        m.texcoords[1] = t1;
        m.color = color / n;
        m.bones = list.back().bones;
        m.boneweights = list.back().boneweights;
    }
    RebuildVertices(merged);
    UpdateTangentsAndBinormals();
}

void Surface::UnweldVertices() {
    // Splitting needs triangles; any other primitive, or a surface without indices, would lose
    // every vertex.
    if (drawmode != Triangles || CountTriangles() == 0) return;
    MarkArraysModified();
    std::vector<Vertex> records;
    int triangles = CountTriangles();
    records.reserve(triangles * 3);
    for (int t = 0; t < triangles; ++t) {
        Vec3 facenormal = GetTriangleNormal(t);
        for (int k = 0; k < 3; ++k) {
            Vertex record = ReadVertex(GetTriangleVertex(t, k));
            record.normal = facenormal;
            record.binormal = Vec3(0, 0, 0);
            record.tangent = Vec3(0, 0, 0);
            records.push_back(record);
            SetTriangleVertex(t, k, static_cast<int>(records.size()) - 1);
        }
    }
    // Indices past the last whole triangle get their own vertex too, or they would name
    // vertex numbers of the arrays about to go.
    const int indexcount = CountIndices();
    for (int i = triangles * 3; i < indexcount; ++i) {
        Vertex record = ReadVertex(GetIndice(i));
        record.binormal = Vec3(0, 0, 0);
        record.tangent = Vec3(0, 0, 0);
        records.push_back(record);
        SetIndice(i, static_cast<int>(records.size()) - 1);
    }
    RebuildVertices(records);
}

void Surface::ExpandIndices() {
    // Without indices every vertex would be dropped: such a surface stays as it is, as in a weld.
    if (CountIndices() == 0) return;
    std::vector<Vertex> records;
    int indexcount = CountIndices();
    records.reserve(indexcount);
    for (int i = 0; i < indexcount; ++i) {
        Vertex record = ReadVertex(GetIndice(i));
        record.boneweights = Vec4(0, 0, 0, 0);
        records.push_back(record);
        SetIndice(i, i);
    }
    RebuildVertices(records);
    for (int j = 0; j < static_cast<int>(records.size()); ++j) {
        SetVertexTangent(j, records[j].tangent);
        SetVertexBinormal(j, records[j].binormal);
    }
}

void Surface::MapTexCoords(int mode, const Mat4& m, float scaleu, float scalev, int set) {
    const Mat4 identity;
    if (mode == 2) {
        ExpandIndices();
        int triangles = CountTriangles();
        for (int t = 0; t < triangles; ++t) {
            Vec3 n = Transform::Normal(GetTriangleNormal(t), identity, m);
            n = Vec3(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
            int axis;  // 0 x, 1 y, 2 z
            if (n.y < n.x) {
                axis = n.z < n.x ? 0 : 2;
            } else {
                axis = n.y < n.z ? 2 : 1;
            }
            for (int k = 0; k < 3; ++k) {
                int corner = GetTriangleVertex(t, k);
                Vec3 p = Transform::Point(GetVertexPosition(corner), identity, m);
                Vec2 uv = axis == 0 ? Vec2(p.z, p.y) : axis == 1 ? Vec2(p.x, p.z) : Vec2(p.x, p.y);
                SetVertexTexCoords(corner, uv.x * scaleu, uv.y * scalev, set);
            }
        }
        WeldVertices(0);
        UpdateTangentsAndBinormals();
        return;
    }
    int count = CountVertices();
    for (int i = 0; i < count; ++i) {
        Vec3 p = Transform::Point(GetVertexPosition(i), identity, m);
        Vec2 uv = GetVertexTexCoords(i, set);
        if (mode == 0) {
            Vec3 q = Transform::Point(Vec3(uv.x, uv.y, 0), identity, m);
            uv = Vec2(q.x, q.y);
        } else if (mode == 1) {
            uv = Vec2(p.x, p.z);
        } else if (mode == 3) {
            Vec3 q = p.Normalize();
            uv = Vec2(q.x / 2 + 0.5f, 1 - q.y / 2 + 0.5f);
        } else if (mode == 4) {
            Vec3 q = p.Normalize();
            uv = Vec2(q.x / 2 + 0.5f, p.y);
        }
        SetVertexTexCoords(i, uv.x * scaleu, uv.y * scalev, set);
    }
    UpdateTangentsAndBinormals();
}

}  // namespace engine
