#include "navigation/NavTile.h"

#include "core/System.h"
#include "core/Thread.h"
#include "math/Math.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMeshDebugger.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <RecastDebugDraw.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace engine {

NavTile::NavTile() {
    context = new rcContext(false);
    debugger = new NavMeshDebugger;
}

NavTile::~NavTile() {
    if (thread) {
        thread->Wait();
        thread->Release();
        thread = nullptr;
    }
    NavTile::ReleaseBuildData();
    delete debugger;
    delete context;
    delete config;
}

std::string NavTile::GetClassName() { return "NavTile"; }

void NavTile::Invalidate() {
    if (queued) return;
    queued = true;
    owner->queue.push_back(this);
}

std::list<Surface*>& NavTile::GetDebugSurfaces() { return debugger->surfaces; }

void NavTile::FreeBuildObjects() {
    rcFreeHeightField(heightfield);
    rcFreeCompactHeightfield(compactheightfield);
    rcFreeContourSet(contours);
    rcFreePolyMesh(polymesh);
    rcFreePolyMeshDetail(detailmesh);
    heightfield = nullptr;
    compactheightfield = nullptr;
    contours = nullptr;
    polymesh = nullptr;
    detailmesh = nullptr;
}

void NavTile::ReleaseBuildData() {
    if (tiledata) dtFree(tiledata);
    tiledata = nullptr;
    tiledatasize = 0;
    FreeBuildObjects();
    trianglecorners.clear();
    triangleareas.clear();
}

bool NavTile::Commit() {
    System::CallHooks(System::NavTileHook);
    trianglecorners.clear();
    triangleareas.clear();
    debugger->Clear();
    if (tilereference) {
        owner->navmesh->removeTile(tilereference, nullptr, nullptr);
        tilereference = 0;
    }
    if (!tiledata) {
        FreeBuildObjects();
        return false;
    }
    // A world without graphics (a server, a test) keeps no debug surfaces.
    if (owner->HasGraphics()) duDebugDrawPolyMesh(debugger, *polymesh);
    FreeBuildObjects();
    dtTileRef reference = 0;
    const dtStatus status =
        owner->navmesh->addTile(tiledata, tiledatasize, DT_TILE_FREE_DATA, 0, &reference);
    if (dtStatusFailed(status)) {
        // Dense geometry can give a tile more polygons than a reference can number: the mesh
        // refuses it, and the area is left without polygons rather than the process ended.
        dtFree(tiledata);
        tiledata = nullptr;
        tiledatasize = 0;
        debugger->Clear();
        std::string line = "Error: Navigation tile " + std::to_string(x) + ", " + std::to_string(z);
        line += dtStatusDetail(status, DT_INVALID_PARAM)
                    ? " has too many polygons; it is left empty."
                    : " could not be added; it is left empty.";
        System::Print(line);
        return false;
    }
    tiledata = nullptr;
    tiledatasize = 0;
    tilereference = reference;
    return true;
}

NavTile* NavTile::Copy() {
    auto* copy = new NavTile;
    copy->bounds = bounds;
    copy->x = x;
    copy->z = z;
    copy->owner = owner;
    copy->debugger->color = debugger->color;
    return copy;
}

bool NavTile::Prepare() {
    ReleaseBuildData();
    if (!config) config = new rcConfig;
    *config = *owner->config;
    const float border = float(config->borderSize) * config->cs;
    config->bmin[0] = bounds.min.x - border;
    config->bmin[1] = bounds.min.y;
    config->bmin[2] = bounds.min.z - border;
    config->bmax[0] = bounds.max.x + border;
    config->bmax[1] = bounds.max.y;
    config->bmax[2] = bounds.max.z + border;
    heightfield = rcAllocHeightfield();
    if (!heightfield || !rcCreateHeightfield(context, *heightfield, config->width, config->height,
                                             config->bmin, config->bmax, config->cs, config->ch)) {
        return false;
    }
    compactheightfield = rcAllocCompactHeightfield();
    contours = rcAllocContourSet();
    polymesh = rcAllocPolyMesh();
    detailmesh = rcAllocPolyMeshDetail();
    return true;
}

namespace {

using Corner = std::array<double, 3>;

// The part of a convex polygon on the inner side of the plane where the axis has the limit
// value (side 1 keeps greater values, -1 smaller ones). Points made on the plane lie on it
// exactly. Returns the corner count.
int ClipPolygon(const Corner* in, int count, Corner* out, int axis, double limit, double side) {
    int n = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const double di = side * (in[i][axis] - limit);
        const double dj = side * (in[j][axis] - limit);
        if ((dj >= 0) != (di >= 0)) {
            const double t = dj / (dj - di);
            Corner& p = out[n++];
            for (int k = 0; k < 3; ++k) p[k] = in[j][k] + (in[i][k] - in[j][k]) * t;
            p[axis] = limit;
        }
        if (di >= 0) out[n++] = in[i];
    }
    return n;
}

}  // namespace

void NavTile::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Such a corner places nothing, and the library's clipping runs past its buffers on it.
    if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) return;
    // The triangle's box, widened across the ground, against the tile's area.
    const float margin = owner->agentradius * 2;
    if (std::min({a.x, b.x, c.x}) - margin > bounds.max.x || std::max({a.x, b.x, c.x}) + margin < bounds.min.x ||
        std::min({a.y, b.y, c.y}) > bounds.max.y || std::max({a.y, b.y, c.y}) < bounds.min.y ||
        std::min({a.z, b.z, c.z}) - margin > bounds.max.z || std::max({a.z, b.z, c.z}) + margin < bounds.min.z) {
        return;
    }
    const AABB& reach = owner->bounds;
    const bool within = std::min({a.x, b.x, c.x}) >= reach.min.x && std::max({a.x, b.x, c.x}) <= reach.max.x &&
                        std::min({a.z, b.z, c.z}) >= reach.min.z && std::max({a.z, b.z, c.z}) <= reach.max.z;
    // The normal as a triangle of these corners has it, counter-clockwise seen from the front.
    float up = (c - b).Cross(a - b).Normalize().y;
    if (!within) {
        // The sides of a triangle reaching off the mesh may square past the float range.
        const double ux = double(c.x) - b.x, uy = double(c.y) - b.y, uz = double(c.z) - b.z;
        const double vx = double(a.x) - b.x, vy = double(a.y) - b.y, vz = double(a.z) - b.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        up = float(ny / std::sqrt(nx * nx + ny * ny + nz * nz));
    }
    // Strictly below the slope limit; faces turned down are never walkable.
    const bool walkable = Math::ACos(up) < owner->agentmaxslope;
    const unsigned char area = walkable ? RC_WALKABLE_AREA : RC_NULL_AREA;
    if (within) {
        // Recast takes the corners the other way round.
        for (const Vec3* p : {&a, &c, &b}) trianglecorners.insert(trianglecorners.end(), {p->x, p->y, p->z});
        triangleareas.push_back(area);
        return;
    }
    // Reaching off the mesh: the library clips in single precision and, with corners far away,
    // loses the triangle or writes past its buffers. The part over the tile's heightfield, one
    // cell wider, is cut out here and fanned into triangles.
    const float edge = float(owner->config->borderSize + 1) * owner->config->cs;
    Corner polygon[8] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
    Corner clipped[8];
    int count = 3;
    count = ClipPolygon(polygon, count, clipped, 0, double(bounds.min.x - edge), 1);
    count = ClipPolygon(clipped, count, polygon, 0, double(bounds.max.x + edge), -1);
    count = ClipPolygon(polygon, count, clipped, 2, double(bounds.min.z - edge), 1);
    count = ClipPolygon(clipped, count, polygon, 2, double(bounds.max.z + edge), -1);
    for (int k = 1; k + 1 < count; ++k) {
        for (const Corner* p : {&polygon[0], &polygon[k + 1], &polygon[k]}) {
            trianglecorners.insert(trianglecorners.end(), {float((*p)[0]), float((*p)[1]), float((*p)[2])});
        }
        triangleareas.push_back(area);
    }
}

void NavTile::Rasterize() {
    const int count = CountTriangles();
    for (int t = 0; t < count; ++t) {
        const float* corner = &trianglecorners[std::size_t(t) * 9];
        rcRasterizeTriangle(context, corner, corner + 3, corner + 6, triangleareas[std::size_t(t)],
                            *heightfield, 1);
    }
}

bool NavTile::Build() {
    const rcConfig& c = *config;
    Rasterize();
    rcFilterLowHangingWalkableObstacles(context, c.walkableClimb, *heightfield);
    rcFilterLedgeSpans(context, c.walkableHeight, c.walkableClimb, *heightfield);
    rcFilterWalkableLowHeightSpans(context, c.walkableHeight, *heightfield);
    if (!compactheightfield ||
        !rcBuildCompactHeightfield(context, c.walkableHeight, c.walkableClimb, *heightfield,
                                   *compactheightfield)) {
        return false;
    }
    if (!rcErodeWalkableArea(context, c.walkableRadius, *compactheightfield)) return false;
    if (!rcBuildDistanceField(context, *compactheightfield)) return false;
    if (!rcBuildRegions(context, *compactheightfield, c.borderSize, c.minRegionArea,
                        c.mergeRegionArea)) {
        return false;
    }
    if (!contours || !rcBuildContours(context, *compactheightfield, c.maxSimplificationError,
                                      c.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES)) {
        return false;
    }
    if (contours->nconts == 0) return false;
    if (!polymesh || !rcBuildPolyMesh(context, *contours, c.maxVertsPerPoly, *polymesh)) return false;
    for (int p = 0; p < polymesh->npolys; ++p) {
        if (polymesh->areas[p] == RC_WALKABLE_AREA) polymesh->flags[p] = NavMesh::WalkableFlag;
    }
    if (!detailmesh || !rcBuildPolyMeshDetail(context, *polymesh, *compactheightfield,
                                              c.detailSampleDist, c.detailSampleMaxError,
                                              *detailmesh)) {
        return false;
    }
    // The library's own refusal is not a failed step: the commit then empties the tile.
    CreateTileData();
    return true;
}

bool NavTile::CreateTileData() {
    const rcConfig& c = *config;
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = polymesh->verts;
    params.vertCount = polymesh->nverts;
    params.polys = polymesh->polys;
    params.polyFlags = polymesh->flags;
    params.polyAreas = polymesh->areas;
    params.polyCount = polymesh->npolys;
    params.nvp = polymesh->nvp;
    params.detailMeshes = detailmesh->meshes;
    params.detailVerts = detailmesh->verts;
    params.detailVertsCount = detailmesh->nverts;
    params.detailTris = detailmesh->tris;
    params.detailTriCount = detailmesh->ntris;
    params.tileX = x;
    params.tileY = z;
    params.tileLayer = 0;
    params.bmin[0] = bounds.min.x;
    params.bmin[1] = bounds.min.y;
    params.bmin[2] = bounds.min.z;
    params.bmax[0] = bounds.max.x;
    params.bmax[1] = bounds.max.y;
    params.bmax[2] = bounds.max.z;
    params.walkableHeight = owner->agentheight;
    params.walkableRadius = owner->agentradius;
    params.walkableClimb = owner->agentmaxclimb;
    params.cs = c.cs;
    params.ch = c.ch;
    params.buildBvTree = true;
    if (!dtCreateNavMeshData(&params, &tiledata, &tiledatasize)) {
        tiledata = nullptr;
        tiledatasize = 0;
        return false;
    }
    return true;
}

}  // namespace engine
