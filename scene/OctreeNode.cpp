/*
 * Keeps the entities of a world in an octree whose children are made on demand, each child's box
 * being one octant of its parent's. Each node files its entities in five lists by view range. It
 * also keeps five counts that AddCounts sums up the parent chain, so each node's counts cover its
 * whole subtree and let the walks skip subtrees that can show nothing. AddEntity, RemoveEntity and
 * MoveEntity keep the lists, the light list, the counts and the entity's own position fields in
 * step, and each of them clears the entity's cached fit. FindNodeAndFit descends to the deepest
 * node that holds a box and returns an OctreeFit, which Keeps later uses to tell whether a moved
 * box still belongs at that node. The visit, area and pick walks recurse only into children that
 * exist and whose boxes pass the test.
 */
#include "scene/OctreeNode.h"

#include "geometry/ConvexHull.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/OcclusionQuery.h"
#include "physics/PhysicsDriver.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/Light.h"
#include "scene/PickInfo.h"
#include "scene/World.h"

namespace engine {

namespace {

// Only these two classes go into a node's light list and add to counts[4].
bool IsPointOrSpotLight(Entity* entity) {
    int id = entity->GetClass();
    return id == Object::PointLightClass || id == Object::SpotLightClass;
}

// The octant's bounds along one axis: the lower half for 0, the upper half for 1.
void Octant(float min, float size, int half, float& low, float& high) {
    // Example: with min 0 and size 10, half 0 spans 0 to 5 and half 1 spans 5 to 10. GetChild and
    // FindNodeAndFit both compute octants through this function, so their bounds agree bit for
    // bit.
    low = half == 0 ? min : min + size / 2;
    high = half == 0 ? min + size / 2 : min + size;
}

// The fit at the node whose bounds are min to max; not valid while a child is missing, since
// filing there would make it.
OctreeFit FitOf(const OctreeNode* node, const float min[3], const float max[3]) {
    OctreeFit fit;
    // Keeps skips the bounds test at the root, since the root also keeps boxes that lie beyond it.
    fit.root = !node->parent;
    fit.leaf = node->levels <= 0;
    for (int a = 0; a < 3; ++a) {
        fit.min[a] = min[a];
        fit.max[a] = max[a];
        const float size = max[a] - min[a];
        for (int half = 0; half < 2; ++half) {
            Octant(min[a], size, half, fit.low[a][half], fit.high[a][half]);
        }
    }
    fit.valid = true;
    if (!fit.leaf) {
        for (auto& plane : node->kids) {
            for (auto& row : plane) {
                // The fit is valid only when all eight children exist.
                for (OctreeNode* child : row) fit.valid = fit.valid && child;
            }
        }
    }
    return fit;
}

}  // namespace

OctreeNode* OctreeNode::Create(const AABB& box, int levels) {
    auto* node = new OctreeNode;
    node->box = box;
    node->levels = levels;
    return node;
}

OctreeNode::~OctreeNode() {
    for (auto& plane : kids) {
        for (auto& row : plane) {
            for (OctreeNode*& child : row) {
                if (child) child->Release();
            }
        }
    }
    if (parent) {
        // Each child clears its own slot in its parent here, so the parent keeps no pointer to a
        // freed node.
        parent->kids[childcoordinates.x][childcoordinates.y][childcoordinates.z] = nullptr;
    }
    // The node goes before its cameras: its queries leave their cameras' lists and die.
    for (auto& [camera, query] : occlusionqueries) {
        if (!query) continue;
        camera->ForgetQuery(query);
        query->Release();
    }
}

OcclusionQuery* OctreeNode::GetOcclusionQuery(Camera* camera) {
    // The map entry is made on the first request. If there is no driver or it yields no query, the
    // entry stays null and the next call tries again. A new query is tied to this node and adopted
    // by the camera, and the destructor later takes it back out of that camera.
    OcclusionQuery*& query = occlusionqueries[camera];
    if (query) return query;
    query = graphicsdriver ? graphicsdriver->CreateOcclusionQuery() : nullptr;
    if (!query) return nullptr;
    query->node = this;
    camera->AdoptQuery(query);
    return query;
}

void OctreeNode::ForEachVisibleEntityDo(Camera* camera, VisibleCallback callback,
                                        Object* extra) {
    World* world = camera->world;
    int frame = world ? world->renderindex : 0;
    box.Update();
    Vec3 eye = camera->GetPosition(true);
    // The root also keeps the entities beyond its box, which its own distance says nothing of.
    float distance = parent ? box.DistanceToPoint(eye) : 0;
    const float* limits = world ? world->viewrange : World::DefaultViewRanges;
    // Example: with limits of 10, 50 and 200, a box 30 away falls in band 1. Lists 1 to 4 are
    // walked here, while list 0, which holds the near-range entities, is skipped.
    int band = distance < limits[0]               ? 0
               : distance < limits[1]             ? 1
               : distance < limits[2]             ? 2
               : distance < camera->GetFarReach() ? 3
                                                  : 4;
    // counts[4] covers both view range 4 and the point and spot lights. When it is zero, only
    // ranges from band up to 3 can show anything here. Example: at band 2 with counts {5, 3, 0, 0,
    // 0}, the call returns at once.
    if (counts[4] == 0 && band < 4) {
        int reaching = 0;
        for (int range = band; range <= 3; ++range) reaching += counts[range];
        if (reaching == 0) return;
    }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = kids[i][j][k];
                if (!child) continue;
                if (camera->frustum && !camera->frustum->IntersectsAABB(child->box)) continue;
                OcclusionQuery* query =
                    camera->occlusioncullingmode ? child->GetOcclusionQuery(camera) : nullptr;
                if (query) {
                    // A query that sat out the previous frame starts again as visible.
                    query->Visit(frame);
                    // A box around the eye, or as near to it as the near plane, is cut by that
                    // plane and could report nothing while what it holds is in view.
                    if (camera->NearPlaneMayCut(child->box)) {
                        // After a reset the samples are not read, so the child is always visited.
                        query->Reset();
                    } else {
                        int state = query->Update();
                        if (state == 0 || state == 3) {
                            camera->QueueQuery(query);
                            // The query stands for the child, so it tests the child's box.
                            query->bounds = child->box;
                        }
                        // When a query has no samples, the child is skipped together with its
                        // whole subtree.
                        if (query->GetSamples() < 1) continue;
                    }
                }
                child->ForEachVisibleEntityDo(camera, callback, extra);
            }
        }
    }
    for (int l = 0; l < 5; ++l) {
        if (l < 4 && l < band) continue;
        EntityWalk walk(entities[l]);
        while (Entity* entity = walk.Next()) {
            // Only entities that have something to render, are not hidden and are not culled by
            // the camera reach the callback.
            if (entity->renderablecount > 0 && !entity->Hidden() && !camera->IsCulled(entity)) {
                callback(camera, entity, extra);
            }
        }
    }
}

OctreeNode* OctreeNode::GetChild(int i, int j, int k) {
    // Children are made lazily and share this node's graphics driver. The box is brought up to
    // date before its min and size are read.
    OctreeNode*& child = kids[i][j][k];
    if (child) return child;
    child = new OctreeNode;
    child->childcoordinates = iVec3(i, j, k);
    child->levels = levels - 1;
    child->parent = this;
    child->graphicsdriver = graphicsdriver;
    box.Update();
    Octant(box.min.x, box.size.x, i, child->box.min.x, child->box.max.x);
    Octant(box.min.y, box.size.y, j, child->box.min.y, child->box.max.y);
    Octant(box.min.z, box.size.z, k, child->box.min.z, child->box.max.z);
    child->box.Update();
    return child;
}

void OctreeNode::AddCounts(int nearcount, int mediumcount, int farcount, int maxcount,
                           int lightcount) {
    // Every node from this one up to the root gets the same change, so each node's counts are the
    // totals of its subtree.
    for (OctreeNode* node = this; node; node = node->parent) {
        node->counts[0] += nearcount;
        node->counts[1] += mediumcount;
        node->counts[2] += farcount;
        node->counts[3] += maxcount;
        node->counts[4] += lightcount;
    }
}

void OctreeNode::AddEntity(Entity* entity) {
    int d[5] = {};
    d[entity->viewrange] = 1;
    if (IsPointOrSpotLight(entity)) {
        d[4] = 1;
        auto* light = static_cast<Light*>(entity);
        // A light that is already listed is not pushed twice. The stored iterators let
        // RemoveEntity and MoveEntity take entries out without searching.
        if (!light->inlightlist) {
            lights.push_front(light);
            light->lightposition = lights.begin();
            light->inlightlist = true;
        }
    }
    AddCounts(d[0], d[1], d[2], d[3], d[4]);
    std::list<Entity*>& list = entities[entity->viewrange];
    list.push_front(entity);
    entity->octreeposition = list.begin();
    entity->octreenode = this;
    // The fit described the entity's old place, so Keeps must not trust it again until a new one
    // is found.
    entity->octreefit.valid = false;
}

void OctreeNode::RemoveEntity(Entity* entity) {
    int d[5] = {};
    d[entity->viewrange] = -1;
    if (IsPointOrSpotLight(entity)) {
        d[4] = -1;
        // The light leaves the light list with its node, so that re-filing it in the same
        // node cannot list it twice.
        auto* light = static_cast<Light*>(entity);
        if (light->inlightlist) {
            lights.erase(light->lightposition);
            light->inlightlist = false;
        }
    }
    AddCounts(d[0], d[1], d[2], d[3], d[4]);
    EntityWalk::Erase(entities[entity->viewrange], entity->octreeposition);
    entity->octreenode = nullptr;
    entity->octreefit.valid = false;
}

bool OctreeFit::Holds(const AABB& box) const {
    // The same comparisons as ContainsAABB and FindNodeForAABB, so that NaNs fall alike.
    for (int a = 0; a < 3; ++a) {
        if (!(min[a] <= box.min[a] && max[a] >= box.max[a])) return false;
    }
    return true;
}

bool OctreeFit::Keeps(const AABB& box) const {
    // Example: for a node spanning 0 to 10, a box from 4 to 6 on x lies in neither half of that
    // axis, so no child can take it and the node keeps it.
    if (!root && !Holds(box)) return false;
    if (leaf) return true;
    // A child takes the box when each axis has a half that holds it.
    for (int a = 0; a < 3; ++a) {
        bool lower = low[a][0] <= box.min[a] && high[a][0] >= box.max[a];
        bool upper = low[a][1] <= box.min[a] && high[a][1] >= box.max[a];
        if (!lower && !upper) return true;
    }
    return false;
}

void OctreeNode::MoveEntity(Entity* entity, OctreeNode* to) {
    int d[5] = {};
    d[entity->viewrange] = 1;
    if (IsPointOrSpotLight(entity)) {
        d[4] = 1;
        auto* light = static_cast<Light*>(entity);
        if (light->inlightlist) {
            // Splicing moves the list entry itself, so light->lightposition stays valid in its new
            // list.
            to->lights.splice(to->lights.begin(), lights, light->lightposition);
        } else {
            to->lights.push_front(light);
            light->lightposition = to->lights.begin();
            light->inlightlist = true;
        }
    }
    // The nodes both are under keep their counts: only the two paths below the lowest of them
    // change, which leaves every count as leaving and joining would.
    OctreeNode* from = this;
    OctreeNode* into = to;
    while (from != into) {
        // levels shrink going down, so the deeper of the two nodes steps up first. Example: moving
        // between two sibling leaves takes the count off one leaf, adds it to the other, and stops
        // at their shared parent, whose counts stay unchanged.
        if (from && (!into || from->levels <= into->levels)) {
            for (int n = 0; n < 5; ++n) from->counts[n] -= d[n];
            from = from->parent;
        } else {
            for (int n = 0; n < 5; ++n) into->counts[n] += d[n];
            into = into->parent;
        }
    }
    // Like the light list, the entity keeps its list entry, so octreeposition stays valid.
    EntityWalk::Splice(entities[entity->viewrange], entity->octreeposition,
                       to->entities[entity->viewrange]);
    entity->octreenode = to;
    entity->octreefit.valid = false;
}

OctreeNode* OctreeNode::FindNodeForAABB(const AABB& target) {
    OctreeFit fit;
    // The search starts from this node's own box, and the fit it finds is discarded.
    return FindNodeAndFit(target, OctreeFit(), fit);
}

OctreeNode* OctreeNode::FindNodeAndFit(const AABB& target, const OctreeFit& start, OctreeFit& fit) {
    float min[3], max[3];
    for (int a = 0; a < 3; ++a) {
        // A valid start supplies the bounds in place of this node's box, so it is taken to be a
        // fit of this node.
        min[a] = start.valid ? start.min[a] : box.min[a];
        max[a] = start.valid ? start.max[a] : box.max[a];
    }
    OctreeNode* node = this;
    while (node->levels > 0) {
        float low[3][2], high[3][2];
        for (int a = 0; a < 3; ++a) {
            const float size = max[a] - min[a];
            for (int half = 0; half < 2; ++half)
                Octant(min[a], size, half, low[a][half], high[a][half]);
        }
        auto contains = [&](int a, int half) {
            return low[a][half] <= target.min[a] && high[a][half] >= target.max[a];
        };
        // The first child in (i, j, k) order that holds the box takes it: per axis, the first half
        // that holds it.
        int half[3];
        bool found = true;
        for (int a = 0; a < 3; ++a) {
            // Each axis takes the lower half whenever it holds the box, so a flat box lying on a
            // midpoint goes low.
            half[a] = contains(a, 0) ? 0 : 1;
            found = found && contains(a, half[a]);
        }
        // Children are made on the way, found or not, as they always were: every child up to the
        // one that takes the box.
        const int last = found ? half[0] * 4 + half[1] * 2 + half[2] : 7;
        for (int n = 0; n <= last; ++n) {
            if (!node->kids[n >> 2][(n >> 1) & 1][n & 1])
                node->GetChild(n >> 2, (n >> 1) & 1, n & 1);
        }
        // The box crosses a midpoint, so it stays at this node.
        if (!found) break;
        node = node->kids[half[0]][half[1]][half[2]];
        // The child's box is its parent's octant, bit for bit.
        for (int a = 0; a < 3; ++a) {
            min[a] = low[a][half[a]];
            max[a] = high[a][half[a]];
        }
    }
    // The loop ends either at a leaf or after making all eight children, so the returned fit is
    // always valid.
    fit = FitOf(node, min, max);
    return node;
}

// This walk makes all children as it goes. A point on a face shared by two children goes to the
// first in (i, j, k) order.
OctreeNode* OctreeNode::FindNodeForPoint(const Vec3& point) {
    if (levels <= 0) return this;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = GetChild(i, j, k);
                if (child->box.IntersectsPoint(point, 0)) return child->FindNodeForPoint(point);
            }
        }
    }
    return this;
}

void OctreeNode::ForEachEntityInAABBDo(const AABB& area, EntityCallback callback,
                                       Object* extra) {
    WalkEntitiesInAABB(area, callback, extra, Entity::AnyViewRange);
}

void OctreeNode::ForEachEntityOfAnyRangeInAABBDo(const AABB& area, EntityCallback callback,
                                                 Object* extra) {
    // This walk covers one list more than ForEachEntityInAABBDo.
    WalkEntitiesInAABB(area, callback, extra, Entity::AnyViewRange + 1);
}

void OctreeNode::WalkEntitiesInAABB(const AABB& area, EntityCallback callback, Object* extra,
                                    int lists) {
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = kids[i][j][k];
                // Children are walked before this node's own lists, and only the children whose
                // boxes meet the area.
                if (child && child->box.IntersectsAABB(area, 0)) {
                    child->WalkEntitiesInAABB(area, callback, extra, lists);
                }
            }
        }
    }
    for (int l = 0; l < lists; ++l) {
        EntityWalk walk(entities[l]);
        while (Entity* entity = walk.Next()) {
            // Stale bounds are refreshed before the test, so the area is tested against current
            // bounds.
            if (entity->boundsdirty) entity->UpdateAABB(Entity::RecursiveAABB);
            if (entity->recursiveaabb.IntersectsAABB(area, 0)) callback(entity, extra);
        }
    }
}

void OctreeNode::ForEachLightInAABBDo(const AABB& area, LightCallback callback, Object* extra) {
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = kids[i][j][k];
                // A subtree whose counts[4] is zero holds no lights, so it is not entered.
                if (child && child->counts[4] != 0 && child->box.IntersectsAABB(area, 0)) {
                    child->ForEachLightInAABBDo(area, callback, extra);
                }
            }
        }
    }
    for (auto it = lights.begin(); it != lights.end();) {
        // The iterator moves on before the callback runs, so the walk never holds the position of
        // the light handed to it.
        Light* light = *it++;
        if (light->recursiveaabb.IntersectsAABB(area, 0)) callback(light, extra);
    }
}

void OctreeNode::ForEachNodeInAABBDo(const AABB& area, NodeCallback callback, Object* extra) {
    // This node is reported without a test of its own box; only its children are tested against
    // the area.
    callback(this, area, extra);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = kids[i][j][k];
                if (child && child->box.IntersectsAABB(area, 0)) {
                    child->ForEachNodeInAABBDo(area, callback, extra);
                }
            }
        }
    }
}

bool OctreeNode::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius,
                      bool closest, int collisiontype) {
    Vec3 end = p1;
    bool hit = false;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                OctreeNode* child = kids[i][j][k];
                if (!child || !child->box.IntersectsLine(p0, end, radius)) continue;
                if (!child->Pick(p0, end, pick, radius, closest, collisiontype)) continue;
                if (!closest) return true;
                hit = true;
                // In closest mode each hit moves the end of the segment to the hit point, so later
                // tests look only at what lies before it. A hit at p0 cannot be beaten, so the
                // search stops there.
                end = pick.position;
                if (end == p0) return true;
            }
        }
    }
    // View range 4 is drawn at any distance but never picked.
    for (int l = 0; l < 4; ++l) {
        EntityWalk walk(entities[l]);
        while (Entity* entity = walk.Next()) {
            // When a collision type is given, an entity is tested only if the driver's response
            // between the two types is 1.
            if (collisiontype > 0 && entity->physicsdriver &&
                entity->physicsdriver->GetCollisionResponse(entity->collisiontype,
                                                            collisiontype) != 1) {
                continue;
            }
            if (entity->boundsdirty) entity->UpdateAABB(Entity::RecursiveAABB);
            if (!entity->recursiveaabb.IntersectsLine(p0, end, radius)) continue;
            if (!entity->Pick(p0, end, pick, radius, closest, true, collisiontype)) continue;
            if (!closest) return true;
            hit = true;
            end = pick.position;
            if (end == p0) return true;
        }
    }
    return hit;
}

}  // namespace engine
