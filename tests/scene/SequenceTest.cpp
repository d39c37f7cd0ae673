/*
 * Randomized sequence test that drives a world through thousands of seeded random scene
 * operations. Each operation is mirrored in the test's own model of references, parents, child
 * order and keys. After every step the engine's tree, reference counts, hidden and light state,
 * and chain of global matrices are compared against that model. On step 0, every 25th step and at
 * the end, octree filing and counts, AABB queries and closest picks are also checked against
 * brute-force answers. DMat does the matrix arithmetic in double precision, and the uneven variant
 * adds non-uniform and zero scales while dropping the matrix checks those make inexact.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"

#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::test;

namespace {

// An affine matrix in double precision: axes i, j, k and translation t.
struct DMat {
    // The rows are the i, j and k axes and the t translation; only x, y and z of each row are
    // kept, and the default is the identity.
    double m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

    static DMat Of(const Mat4& a) {
        DMat d;
        const Vec4* rows[4] = {&a.i, &a.j, &a.k, &a.t};
        for (int r = 0; r < 4; ++r) {
            d.m[r][0] = rows[r]->x;
            d.m[r][1] = rows[r]->y;
            d.m[r][2] = rows[r]->z;
        }
        return d;
    }
    // This applied after b.
    DMat operator*(const DMat& b) const {
        // Row-vector convention: each row of b is carried through this matrix's axes, and only the
        // translation row also receives this matrix's t. For example, this = translate by (5,0,0)
        // and b = scale 2 give axes scaled by 2 and t = (5,0,0), so points are scaled first and
        // then moved.
        DMat out;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                out.m[r][c] = m[0][c] * b.m[r][0] + m[1][c] * b.m[r][1] + m[2][c] * b.m[r][2] +
                              (r == 3 ? m[3][c] : 0);
            }
        }
        return out;
    }
    // Gives the uniform scale of an even matrix: axes of length 2 give a determinant of 8 and a
    // scale of 2.
    double Scale() const { return std::cbrt(std::fabs(Det())); }
    double Det() const {
        // Determinant of the 3×3 axes only, expanded along the first column; the translation plays
        // no part.
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
               m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
    }
};

// Largest difference, relative to the matrices' size.
double Difference(const DMat& a, const DMat& b) {
    // Because size starts at 1, small entries are compared absolutely and larger ones relative to
    // a's largest entry. A difference of 0.02 in a translation of 400 gives 5e-5, which is under
    // the 1e-4 the tests allow.
    double size = 1, diff = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            size = std::max(size, std::fabs(a.m[r][c]));
            diff = std::max(diff, std::fabs(a.m[r][c] - b.m[r][c]));
        }
    }
    return diff / size;
}

// Axes at right angles and of one length: the matrices every chain of them keeps exactly.
bool Even(const DMat& a) {
    double len[3], size = 0;
    for (int r = 0; r < 3; ++r) {
        len[r] = std::sqrt(a.m[r][0] * a.m[r][0] + a.m[r][1] * a.m[r][1] + a.m[r][2] * a.m[r][2]);
        size = std::max(size, len[r]);
    }
    // Each axis length is compared with the first, and each axis with the next in the cycle i·j,
    // j·k, k·i. The tolerances scale with the longest axis, squared for the dot products.
    for (int r = 0; r < 3; ++r) {
        if (std::fabs(len[r] - len[0]) > 1e-4 * size) return false;
        const double* u = a.m[r];
        const double* v = a.m[(r + 1) % 3];
        if (std::fabs(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) > 1e-4 * size * size) return false;
    }
    return true;
}

std::string Text(const DMat& a) {
    std::string s;
    for (auto& row : a.m)
        s += "(" + std::to_string(row[0]) + "," + std::to_string(row[1]) + "," +
             std::to_string(row[2]) + ")";
    return s;
}

DMat LocalOf(Entity* e) { return DMat::Of(e->GetMatrix(false)); }

DMat Trs(const Vec3& p, const Vec3& euler, float s) {
    Mat4 m;
    m.MakeTransform(p, Quat(euler), Vec3(s, s, s));
    return DMat::Of(m);
}

void CollectEntity(Entity* entity, Object* extra) {
    // extra carries the address of a std::set<Entity*> passed through the callback's Object* slot,
    // and it is cast back here.
    reinterpret_cast<std::set<Entity*>*>(extra)->insert(entity);
}

class SceneSequence : public SceneTest, public ::testing::WithParamInterface<unsigned> {
protected:
    std::mt19937 random;
    // The references the test holds, and the tree as the test expects it.
    std::map<Entity*, int> refs;
    // Parents and ordered children form the test's model. Children are kept newest first, the
    // order CheckTree compares against the entity's own kids list.
    std::map<Entity*, Entity*> parents;
    std::map<Entity*, std::list<Entity*>> kids;
    std::map<Entity*, std::map<std::string, std::string>> keys;
    std::vector<Entity*> order;  // creation order, for picking at random
    // Context for every assertion message: seed, step number and operation.
    std::string step;
    // Set by the uneven test. It permits non-uniform and zero scales and switches off the matrix
    // checks those make inexact.
    bool uneven = false;

    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // The result lies in 0 .. below-1, so below must be positive.
    int Int(int below) { return int(random() % unsigned(below)); }
    Vec3 Point(float r) { return Vec3(Real(-r, r), Real(-r, r), Real(-r, r)); }
    Vec3 Angles() { return Vec3(Real(-180, 180), Real(-180, 180), Real(-180, 180)); }
    Entity* Any() { return order.empty() ? nullptr : order[Int(int(order.size()))]; }

    bool Above(Entity* a, Entity* e) {
        // True when a is e itself or one of e's ancestors in the model, so a change to a may move
        // e.
        for (Entity* p = e; p; p = parents[p]) {
            if (p == a) return true;
        }
        return false;
    }

    void Adopt(Entity* e, Entity* parent) {
        refs[e] = 1;
        parents[e] = parent;
        // Touching these entries creates an empty child list and an empty key map, which CheckTree
        // then expects the entity to match.
        kids[e];
        keys[e];
        order.push_back(e);
        if (parent) kids[parent].push_front(e);
    }

    void Reparent(Entity* e, Entity* parent) {
        if (Entity* old = parents[e]) kids[old].remove(e);
        parents[e] = parent;
        if (parent) kids[parent].push_front(e);
    }

    // The entity's destructor: children become roots and lose the reference their parent held.
    void Gone(Entity* e) {
        // The children are copied first because Reparent removes each child from kids[e] while the
        // loop runs.
        std::vector<Entity*> children(kids[e].begin(), kids[e].end());
        for (Entity* c : children) {
            Reparent(c, nullptr);
            // A child whose only reference was its parent's goes with it, recursively.
            if (--refs[c] == 0) Gone(c);
        }
        Reparent(e, nullptr);
        refs.erase(e);
        parents.erase(e);
        kids.erase(e);
        keys.erase(e);
        order.erase(std::find(order.begin(), order.end(), e));
    }

    Entity* Make() {
        // Five kinds with equal odds; the last is the only kind made sphere-pickable, the kind
        // CheckQueries models in its pick check.
        switch (Int(5)) {
            case 0: return PointLight::Create();
            case 1: return SpotLight::Create();
            case 2: return Camera::Create();
            case 3: return Pivot::Create();
            default: {
                Pivot* ball = Pivot::Create();
                ball->SetPickMode(Entity::SpherePick);
                ball->SetPickRadius(Real(0.1f, 8));
                return ball;
            }
        }
    }

    // A copy mirrors its source's tree, each level in reverse order.
    void AdoptCopy(Entity* source, Entity* copy, Entity* parent, bool recursive) {
        // Each copied entity starts with one reference. For the top copy the test holds it; for
        // the rest, their copied parent does.
        refs[copy] = 1;
        parents[copy] = parent;
        keys[copy] = keys[source];
        order.push_back(copy);
        // The copy's children are taken in the engine's order and then matched against the
        // source's children in reverse.
        kids[copy].assign(copy->kids.begin(), copy->kids.end());
        if (!recursive) {
            ASSERT_TRUE(copy->kids.empty()) << step;
            return;
        }
        // A recursive copy has exactly as many children as its source, and the first child made
        // pairs with the source's last.
        ASSERT_EQ(copy->kids.size(), kids[source].size()) << step;
        auto made = copy->kids.begin();
        for (auto it = kids[source].rbegin(); it != kids[source].rend(); ++it, ++made) {
            if (!uneven) {
                // Corresponding children must sit at the same global matrix, since the copy itself
                // starts where its source is.
                ASSERT_LT(Difference(DMat::Of((*made)->mat), DMat::Of((*it)->mat)), 1e-4) << step;
            }
            AdoptCopy(*it, *made, copy, true);
        }
    }

    void CheckTree() {
        ASSERT_EQ(world->CountEntities(), int(refs.size())) << step;
        std::set<Entity*> inworld(world->entities.begin(), world->entities.end());
        for (auto& [e, n] : refs) {
            ASSERT_TRUE(inworld.count(e)) << step;
            ASSERT_EQ(e->GetRefCount(), n) << step;
            ASSERT_EQ(e->GetParent(), parents[e]) << step;
            ASSERT_EQ(std::list<Entity*>(e->kids.begin(), e->kids.end()), kids[e]) << step;
            ASSERT_EQ(e->CountChildren(), int(kids[e].size())) << step;
            ASSERT_EQ(e->keys, keys[e]) << step;
            bool hidden = false;
            // Hidden is inherited: an entity counts as shown only when neither it nor any ancestor
            // in the model has its hidden flag set.
            for (Entity* p = e; p; p = parents[p]) hidden = hidden || p->hidden;
            ASSERT_EQ(e->Hidden(), hidden) << step;
            int lights = 0;
            // Lights are counted over the whole subtree, the entity included, with an explicit
            // stack walk.
            std::vector<Entity*> stack{e};
            while (!stack.empty()) {
                Entity* x = stack.back();
                stack.pop_back();
                if (x->classid == Object::PointLightClass || x->classid == Object::SpotLightClass)
                    ++lights;
                for (Entity* c : kids[x]) stack.push_back(c);
            }
            ASSERT_EQ(e->lightcount, lights) << step;
            // The global matrix is the chain of local ones.
            DMat expected = LocalOf(e);
            // A root's global matrix is its local one. A child's global matrix is its parent's
            // global applied after its own local.
            if (Entity* p = parents[e]) expected = DMat::Of(p->mat) * expected;
            for (auto& row : DMat::Of(e->mat).m) {
                // Finiteness is checked in both modes, including after an axis has been scaled to
                // zero.
                for (double v : row) ASSERT_TRUE(std::isfinite(v)) << step;
            }
            // Under uneven scales a kept global matrix may be sheared, which no local values
            // make: the chain holds again at the next change above.
            if (uneven) continue;
            ASSERT_LT(Difference(DMat::Of(e->mat), expected), 1e-4)
                << step << "\n"
                << Text(DMat::Of(e->mat)) << "\n"
                << Text(expected);
        }
    }

    void CheckOctree() {
        world->FlushOctreeUpdates();
        std::map<OctreeNode*, std::set<Entity*>> filed;
        for (auto& [e, n] : refs) {
            // Only shown roots are filed in the octree. Children must lie inside their root's
            // recursive box, and hidden roots are left out.
            if (parents[e] || e->Hidden()) {
                ASSERT_EQ(e->octreenode, nullptr) << step;
                continue;
            }
            OctreeNode* node = e->octreenode;
            ASSERT_NE(node, nullptr) << step;
            AABB box = e->GetAABB(Entity::RecursiveAABB);
            // The recursive box holds every global box of the subtree.
            std::vector<Entity*> stack{e};
            while (!stack.empty()) {
                Entity* x = stack.back();
                stack.pop_back();
                AABB g = x->GetAABB(Entity::GlobalAABB);
                for (int a = 0; a < 3; ++a) {
                    ASSERT_LE(box.min[a], g.min[a] + 1e-3f) << step;
                    ASSERT_GE(box.max[a], g.max[a] - 1e-3f) << step;
                }
                for (Entity* c : kids[x]) stack.push_back(c);
            }
            // The root must sit in the very node the octree would choose for that box now, not
            // merely in some node that contains it.
            ASSERT_EQ(node, world->octree->FindNodeForAABB(box)) << step;
            filed[node].insert(e);
        }
        // Every node's lists and counts against the entities filed there.
        std::function<std::vector<int>(OctreeNode*)> walk = [&](OctreeNode* node) {
            std::vector<int> counts(5, 0);
            std::set<Entity*> listed;
            // Lists 0..4 are indexed by view range. counts[4] adds the lights in lists 0..3, so a
            // light with view range 4 is not counted there.
            for (int l = 0; l < 5; ++l) {
                for (Entity* e : node->entities[l]) {
                    EXPECT_EQ(e->octreenode, node) << step;
                    EXPECT_EQ(e->viewrange, l) << step;
                    listed.insert(e);
                    ++counts[l];
                    if (l < 4 && (e->classid == Object::PointLightClass ||
                                  e->classid == Object::SpotLightClass))
                        ++counts[4];
                }
            }
            EXPECT_EQ(listed, filed[node]) << step;
            // node->kids is a three-level grid of child pointers, in which a null entry means no
            // child.
            for (auto& a : node->kids) {
                for (auto& b : a) {
                    for (OctreeNode* c : b) {
                        if (!c) continue;
                        std::vector<int> sub = walk(c);
                        for (int n = 0; n < 5; ++n) counts[n] += sub[n];
                    }
                }
            }
            // A node's stored counts are subtree totals: its own lists plus those of every
            // descendant.
            for (int n = 0; n < 5; ++n)
                EXPECT_EQ(node->counts[n], counts[n]) << step << " count " << n;
            return counts;
        };
        walk(world->octree);
    }

    void CheckQueries() {
        for (int q = 0; q < 4; ++q) {
            // The box's low corner lies within ±300, and each side is 0 to 200 long.
            Vec3 a = Point(300), b = a + Vec3(Real(0, 200), Real(0, 200), Real(0, 200));
            AABB box(a, b);
            std::set<Entity*> found, expected;
            world->ForEachEntityInAABBDo(box, &CollectEntity, reinterpret_cast<Object*>(&found));
            for (auto& [e, n] : refs) {
                // Queries see only shown roots with view range 3 or less, matched by their
                // recursive box.
                if (parents[e] || e->Hidden() || e->viewrange > 3) continue;
                if (e->GetAABB(Entity::RecursiveAABB).IntersectsAABB(box, 0)) expected.insert(e);
            }
            ASSERT_EQ(found, expected) << step;

            // A closest pick finds the nearest ball of the live, shown, pickable trees.
            Vec3 p0 = Point(300), p1 = Point(300);
            // best starts at 2, past the end of the segment, which means no hit.
            double best = 2;
            for (auto& [e, n] : refs) {
                if (e->Hidden() || e->pickmode != Entity::SpherePick) continue;
                Entity* root = e;
                while (parents[root]) root = parents[root];
                // A view range of 4 on a tree's root removes the whole tree from picking.
                if (root->viewrange > 3) continue;
                Vec3 c = e->GetPosition(true);
                double r = e->pickradius;
                double dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
                // Solves |o + t·d|² = r², written as aa·t² + 2·bb·t + cc = 0, for the smaller
                // root. For example, p0 = (0,0,0), p1 = (10,0,0), centre (5,0,0) and r = 1 give aa
                // = 100, bb = -50, cc = 24 and t = (50 - 10)/100 = 0.4, the point (4,0,0).
                double ox = p0.x - c.x, oy = p0.y - c.y, oz = p0.z - c.z;
                double aa = dx * dx + dy * dy + dz * dz, bb = ox * dx + oy * dy + oz * dz;
                double cc = ox * ox + oy * oy + oz * oz - r * r;
                double t = -1;
                // cc ≤ 0 means p0 starts inside the sphere, a hit at t = 0. Otherwise bb < 0
                // requires the segment to head toward the centre.
                if (cc <= 0) {
                    t = 0;
                } else if (bb < 0 && bb * bb - aa * cc >= 0) {
                    t = (-bb - std::sqrt(bb * bb - aa * cc)) / aa;
                }
                if (t >= 0 && t <= 1) best = std::min(best, t);
            }
            PickInfo pick;
            bool hit = world->Pick(p0, p1, pick, 0, true);
            // Hits within 0.001 of either end are left unchecked, since rounding can place them on
            // either side. Otherwise the engine's pick point must lie within 0.05 of the expected
            // one.
            if (best < 0.999 && best > 0.001) {
                ASSERT_TRUE(hit) << step;
                Vec3 at = p0 + (p1 - p0) * float(best);
                ASSERT_LT(pick.position.DistanceToPoint(at), 0.05) << step;
            } else if (best > 1.001) {
                ASSERT_FALSE(hit) << step;
            }
        }
    }

    void Run(unsigned seed, int steps) {
        random.seed(seed);
        // A fatal assertion in a helper only returns from that helper, so the loop checks for one
        // and stops itself.
        for (int n = 0; n < steps && !HasFatalFailure(); ++n) {
            Entity* e = Any();
            // Until eight entities exist only creation runs. After that each of 24 ops is equally
            // likely, with 22 and 23 falling to the default case.
            int op = order.size() < 8 ? 0 : Int(24);
            step = "seed " + std::to_string(seed) + " step " + std::to_string(n) + " op " +
                   std::to_string(op);
            if (op == 0 || op == 1) {
                // The parent is picked before the new entity joins order, so the entity can never
                // become its own parent.
                Entity* parent = Int(2) ? Any() : nullptr;
                Entity* made = Make();
                made->SetPosition(Point(400));
                made->SetRotation(Angles());
                made->SetScale(Real(0.25f, 3));
                // The entity is registered as a root first, then moved by Reparent only if
                // SetParent gave it a parent.
                Adopt(made, nullptr);
                if (parent) {
                    made->SetParent(parent, Int(2));
                    Reparent(made, parent);
                }
                continue;
            }
            if (!e) continue;
            // Snapshots taken before the operation: e's global and local matrices, its parent's
            // global (identity for a root), and the global of every entity outside e's subtree.
            DMat before = DMat::Of(e->mat), local = LocalOf(e);
            std::map<Entity*, Mat4> mats;
            for (auto& [x, count] : refs) {
                if (!Above(e, x)) mats[x] = x->mat;
            }
            DMat parentmat;
            if (Entity* p = parents[e]) parentmat = DMat::Of(p->mat);
            switch (op) {
                case 2: {
                    Entity* p = Int(3) ? Any() : nullptr;
                    // A new parent inside e's own subtree would make a cycle, so e becomes a root
                    // instead.
                    if (p && Above(e, p)) p = nullptr;
                    if (p == parents[e]) break;
                    bool global = Int(2);
                    e->SetParent(p, global);
                    Reparent(e, p);
                    DMat pm;
                    if (p) pm = DMat::Of(p->mat);
                    if (global) {
                        // The global matrix can only be kept exactly when a local matrix can
                        // express it, which holds when both e and the new parent are even.
                        if (Even(before) && Even(pm)) {
                            ASSERT_LT(Difference(DMat::Of(e->mat), before), 1e-4) << step;
                        }
                    } else {
                        if (!uneven) {
                            // Keeping the local matrix means the new global one is the new
                            // parent's global applied after it.
                            ASSERT_LT(Difference(DMat::Of(e->mat), pm * local), 1e-4) << step;
                        }
                    }
                    break;
                }
                case 3: {
                    Vec3 v = Point(300);
                    bool global = Int(2);
                    e->SetPosition(v, global);
                    DMat m = DMat::Of(global ? e->mat : e->GetMatrix(false));
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][0], v.x, 1e-2) << step;
                    }
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][1], v.y, 1e-2) << step;
                    }
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][2], v.z, 1e-2) << step;
                    }
                    break;
                }
                case 4: {
                    Vec3 v = Point(20);
                    bool global = Int(2);
                    e->Translate(v.x, v.y, v.z, global);
                    DMat m = DMat::Of(global ? e->mat : e->GetMatrix(false));
                    // The offset is added in the chosen space, to that space's previous
                    // translation.
                    const DMat& was = global ? before : local;
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][0], was.m[3][0] + v.x, 1e-2) << step;
                    }
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][1], was.m[3][1] + v.y, 1e-2) << step;
                    }
                    if (!uneven) {
                        ASSERT_NEAR(m.m[3][2], was.m[3][2] + v.z, 1e-2) << step;
                    }
                    break;
                }
                case 5: {
                    Vec3 v = Point(5);
                    bool global = Int(2);
                    e->Move(v, global);
                    double d[3];
                    for (int c = 0; c < 3; ++c) {
                        // The offset runs along e's previous global axes, scale included: axes
                        // scaled by 2 turn v = (1,0,0) into (2,0,0).
                        d[c] = before.m[0][c] * v.x + before.m[1][c] * v.y + before.m[2][c] * v.z;
                    }
                    if (global) {
                        // In global mode the offset keeps that direction but is rescaled to v's
                        // length, so the same example gives (1,0,0).
                        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                        double want = v.Length();
                        for (double& x : d) x *= want / len;
                    }
                    for (int c = 0; c < 3; ++c)
                        if (!uneven) {
                            // The tolerance grows with the translation's size, since float
                            // precision falls as values grow.
                            ASSERT_NEAR(e->mat.t[c], before.m[3][c] + d[c],
                                        1e-2 + 1e-5 * std::fabs(before.m[3][c]))
                                << step;
                        }
                    break;
                }
                case 6: {
                    Vec3 a = Angles();
                    bool global = Int(2);
                    e->SetRotation(a, global);
                    if (global) {
                        DMat r = Trs(Vec3(), a, 1);
                        // Near the poles the angles read back lose the roll; under an uneven
                        // scale no rotation is exact.
                        bool pole = false;
                        for (int ax = 0; ax < 3; ++ax)
                            pole = pole || std::fabs(r.m[ax][1]) > 0.9995;
                        if (pole || !Even(before) || !Even(parentmat)) break;
                        // The expected axes are the rotation times e's previous uniform scale,
                        // which the new rotation must keep.
                        double s = before.Scale();
                        for (int ax = 0; ax < 3; ++ax) {
                            for (int c = 0; c < 3; ++c)
                                if (!uneven) {
                                    ASSERT_NEAR(e->mat[ax][c], r.m[ax][c] * s,
                                                1e-2 * std::max(1.0, s))
                                        << step;
                                }
                        }
                    }
                    break;
                }
                case 7: {
                    Vec3 a = Angles() * 0.2f;
                    bool global = Int(2);
                    // Turns of at most 36 degrees per axis; only the tree checks after the switch
                    // test the result.
                    e->Turn(a, global);
                    break;
                }
                case 8: {
                    // Non-uniform scales are made only in the uneven run, so the other run never
                    // sets one.
                    if (uneven && Int(3) == 0) {
                        // Now and then an axis scaled to nothing.
                        float x = Int(10) ? Real(0.25f, 3) : 0.0f;
                        // The x axis is zero in about one case in ten, and the z axis is mirrored
                        // in half the cases.
                        e->SetScale(x, Real(0.25f, 3), Int(2) ? Real(0.25f, 3) : -Real(0.25f, 3));
                    } else {
                        e->SetScale(Real(0.25f, 3));
                    }
                    break;
                }
                case 9: {
                    // A random even transform, rounded to float for the setter.
                    DMat m = Trs(Point(300), Angles(), Real(0.25f, 3));
                    Mat4 f;
                    for (int r = 0; r < 4; ++r) {
                        for (int c = 0; c < 3; ++c) f[r][c] = float(m.m[r][c]);
                    }
                    bool global = Int(2);
                    e->SetMatrix(f, global);
                    // In local mode the stored global matrix must be the parent's global applied
                    // after f.
                    DMat want = global ? DMat::Of(f) : parentmat * DMat::Of(f);
                    if (!uneven) {
                        ASSERT_LT(Difference(DMat::Of(e->mat), want), 1e-4) << step;
                    }
                    break;
                }
                case 10:
                    if (Int(2)) {
                        e->Hide();
                    } else {
                        e->Show();
                    }
                    break;
                case 11: {
                    bool recursive = Int(2);
                    // A copy or an instance alike must start at its source's global matrix, as a
                    // new root that the test holds once.
                    Entity* copy = Int(2) ? e->Copy(recursive) : e->Instance(recursive);
                    ASSERT_NE(copy, nullptr) << step;
                    ASSERT_LT(Difference(DMat::Of(copy->mat), before), 1e-4) << step;
                    AdoptCopy(e, copy, nullptr, recursive);
                    break;
                }
                case 12: {
                    // Keys run from a to d. A third of the time the value is empty, which the
                    // model treats as removing the key.
                    std::string key = std::string(1, char('a' + Int(4)));
                    std::string value = Int(3) ? std::to_string(Int(100)) : "";
                    e->SetKeyValue(key, value);
                    if (value.empty()) {
                        keys[e].erase(key);
                    } else {
                        keys[e][key] = value;
                    }
                    // index ranges over -1..4, so out-of-range reads, -1 included, must return an
                    // empty name. In range, the names follow std::map's sorted order.
                    int index = Int(6) - 1;
                    auto it = keys[e].begin();
                    if (index >= 0 && index < int(keys[e].size())) {
                        std::advance(it, index);
                        ASSERT_EQ(e->GetKeyName(index), it->first) << step;
                    } else {
                        ASSERT_EQ(e->GetKeyName(index), "") << step;
                    }
                    ASSERT_EQ(e->CountKeys(), int(keys[e].size())) << step;
                    break;
                }
                case 13:
                    if (Int(3) == 0) {
                        // Destroy removes e whatever references remain, and Gone releases its
                        // children as the destructor would.
                        e->Destroy();
                        Gone(e);
                    } else {
                        // The count is decremented before Release because Release may delete e;
                        // left records whether it did.
                        int left = --refs[e];
                        e->Release();
                        if (left == 0) Gone(e);
                    }
                    break;
                case 14:
                    e->AddRef();
                    ++refs[e];
                    break;
                case 15: world->Update(); break;
                // Range 4 takes the entity out of queries and picks, per CheckQueries.
                case 16: e->SetViewRange(Int(5)); break;
                case 17: {
                    Entity* target = Any();
                    if (target != e) e->Point(target, Int(3), Int(2) ? 1.0f : 0.5f);
                    break;
                }
                case 18: {
                    // Collapsing into nothing destroys the whole subtree below, whatever holds it.
                    if (Int(4)) break;
                    e->Collapse(nullptr);
                    std::vector<Entity*> below;
                    // Gathers every descendant depth first, each ancestor before its descendants.
                    std::vector<Entity*> stack(kids[e].begin(), kids[e].end());
                    while (!stack.empty()) {
                        Entity* x = stack.back();
                        stack.pop_back();
                        below.push_back(x);
                        for (Entity* c : kids[x]) stack.push_back(c);
                    }
                    // Entities are removed deepest first, so Gone never reaches a child through
                    // its parent and drops its reference a second time.
                    for (auto it = below.rbegin(); it != below.rend(); ++it) Gone(*it);
                    ASSERT_EQ(e->CountChildren(), 0) << step;
                    break;
                }
                case 19: {
                    // Children by index and by name.
                    e->SetKeyValue("name", "n" + std::to_string(Int(4)));
                    keys[e]["name"] = e->GetKeyValue("name");
                    const int count = e->CountChildren();
                    for (int k = 0; k < 3 && count > 0; ++k) {
                        int index = Int(count);
                        // Child indices follow the model's newest-first order.
                        ASSERT_EQ(e->GetChild(index), *std::next(kids[e].begin(), index)) << step;
                    }
                    std::string name = "n" + std::to_string(Int(4));
                    // Returns the first match in a depth-first preorder over all descendants,
                    // taking children in list order.
                    std::function<Entity*(Entity*)> find = [&](Entity* x) -> Entity* {
                        for (Entity* c : kids[x]) {
                            if (keys[c].count("name") && keys[c]["name"] == name) return c;
                            if (Entity* f = find(c)) return f;
                        }
                        return nullptr;
                    };
                    ASSERT_EQ(e->FindChild(name), find(e)) << step;
                    break;
                }
                case 20: {
                    // A locked matrix ignores setters until it is unlocked.
                    e->LockMatrix();
                    e->SetPosition(Point(300));
                    e->SetRotation(Angles());
                    e->SetScale(Real(0.25f, 3));
                    for (int r = 0; r < 4; ++r) {
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(e->mat[r][c], float(before.m[r][c])) << step;
                    }
                    e->UnlockMatrix();
                    break;
                }
                case 21: {
                    Vec3 v = Point(1);
                    // Near-zero directions are skipped, and the rate is either 1 or a random
                    // fraction.
                    if (v.Length() > 0.01f) e->AlignToVector(v, Int(3), Int(2) ? 1.0f : Real(0, 1));
                    break;
                }
                default: {
                    Vec3 v = Point(50);
                    // Ops 22 and 23 make a global translation by up to ±50 twice as likely as most
                    // other ops.
                    e->Translate(v.x, v.y, v.z, true);
                    break;
                }
            }
            // Nothing outside the entity's subtree moved.
            for (auto& [x, m] : mats) {
                // Entities deleted during the step are skipped; every other entity outside the
                // subtree must be bit-for-bit unchanged.
                if (refs.count(x)) {
                    ASSERT_EQ(x->mat, m) << step;
                }
            }
            CheckTree();
            // The octree and query checks cost more, so they run only on step 0 and every 25th
            // step.
            if (n % 25 == 0) {
                CheckOctree();
                CheckQueries();
            }
        }
        CheckTree();
        CheckOctree();
        CheckQueries();

        // A clear with release gives up the roots' references; what else holds an entity keeps
        // it, and a parent kept keeps its children.
        step = "clear";
        std::vector<Entity*> roots;
        for (auto& [e, count] : refs) {
            // Roots are collected before Clear, which is expected to give up one reference on each
            // of them.
            if (!parents[e]) roots.push_back(e);
        }
        world->Clear(true);
        for (Entity* root : roots) {
            // A root left with no references goes, taking the children that only it held.
            if (refs.count(root) && --refs[root] == 0) Gone(root);
        }
        CheckTree();
        CheckOctree();
        // Letting go of the rest empties the world.
        while (!refs.empty()) {
            Entity* e = refs.begin()->first;
            int left = --refs[e];
            e->Release();
            if (left == 0) Gone(e);
            CheckTree();
        }
        EXPECT_EQ(world->CountEntities(), 0);
    }
};

TEST_P(SceneSequence, OperationsKeepTheTreeMatricesAndOctree) { Run(GetParam(), 2500); }

TEST_P(SceneSequence, UnevenScalesKeepTheChainOfMatrices) {
    uneven = true;
    // The offset seeds keep the uneven runs from replaying the even runs' random draws.
    Run(GetParam() + 100, 2500);
}

// Two seeds give four runs, each test with seeds 1 and 2.
INSTANTIATE_TEST_SUITE_P(Seeds, SceneSequence, ::testing::Values(1u, 2u));

}  // namespace
