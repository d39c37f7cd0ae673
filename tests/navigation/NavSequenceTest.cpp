/*
 * Runs a seeded sequence of random operations over one world and checks the navigation mesh
 * against the test's own record of the ground. Ground slabs are added (up to 12), moved and
 * released, and agents (up to 20) are made, sent, stopped and erased. Frames are stepped, and at
 * rebuild points paths are asked for between random spots. Each Ground entry mirrors its slab's
 * rectangle and top, so every check compares path points with those numbers rather than with the
 * entity. After each operation every agent's position must be finite, and the whole run must yield
 * at least one path and one required path.
 */
#include "navigation/Agent.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"
#include "physics/Shape.h"

#include "NavScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace engine {
namespace {

using test::Block;
using test::NavWorld;

// The block and the rectangle and top it was built with; the checks read only these numbers, so a
// move must change both record and block together.
struct Ground {
    Block* block;
    float x0, z0, x1, z1, top;
};

// Long seeded runs of ground added, moved and released, agents made, sent, stopped and
// released, and paths asked for between them.
class NavSequence : public NavWorld {
protected:
    std::mt19937 rng;
    std::vector<Ground> grounds;
    std::vector<std::unique_ptr<Agent>> agents;

    // Uniform over 0 to n - 1 inclusive; n must be at least 1, which each caller ensures by
    // checking for an empty list first.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    float Real(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

    // Corners start in -40..30 and reach 4 to 20 further, so all ground lies within -40..50 on x
    // and z; block is left null for the caller to fill.
    Ground RandomGround() {
        Ground g{};
        g.x0 = Real(-40, 30);
        g.z0 = Real(-40, 30);
        g.x1 = g.x0 + Real(4, 20);
        g.z1 = g.z0 + Real(4, 20);
        const float tops[] = {0, 1, 3};
        g.top = tops[Pick(3)];
        return g;
    }

    // Same centre and half-unit drop as Slab uses for its box one unit tall, so the top face lands
    // at g.top after the record has moved.
    void Place(Ground& g) {
        g.block->SetPosition(Vec3((g.x0 + g.x1) / 2, g.top - 0.5f, (g.z0 + g.z1) / 2), true);
    }

    // Whether some ground holds the point, with a little room at the edges and above.
    bool OnGround(const Vec3& p) const {
        for (const Ground& g : grounds) {
            // 0.6 units of slack on every edge and in height, e.g. a point at x = x1 + 0.5 still
            // counts.
            if (p.x >= g.x0 - 0.6f && p.x <= g.x1 + 0.6f && p.z >= g.z0 - 0.6f &&
                p.z <= g.z1 + 0.6f && std::fabs(p.y - g.top) < 0.6f)
                return true;
        }
        return false;
    }

    // A ground no other reaches near, so that any two points well inside it are joined.
    bool Alone(size_t index) const {
        const Ground& g = grounds[index];
        for (size_t n = 0; n < grounds.size(); ++n) {
            if (n == index) continue;
            const Ground& o = grounds[n];
            // Rectangles grown by 2 on every side must not overlap; touching at exactly 2 apart
            // still counts as alone, since the comparisons are strict.
            if (o.x0 < g.x1 + 2 && o.x1 > g.x0 - 2 && o.z0 < g.z1 + 2 && o.z1 > g.z0 - 2)
                return false;
        }
        return true;
    }

    // True when no other ground comes within 2 units of the point; the ground at index is ignored.
    bool Clear(const Vec3& p, size_t index) const {
        for (size_t n = 0; n < grounds.size(); ++n) {
            const Ground& o = grounds[n];
            if (n != index && p.x > o.x0 - 2 && p.x < o.x1 + 2 && p.z > o.z0 - 2 && p.z < o.z1 + 2)
                return false;
        }
        return true;
    }

    // A point on the top face, kept margin units inside each edge; margins here are 0.5 or 1.5,
    // both well under the smallest extent of 4.
    Vec3 Inside(const Ground& g, float margin) {
        return Vec3(Real(g.x0 + margin, g.x1 - margin), g.top, Real(g.z0 + margin, g.z1 - margin));
    }

    void Run(unsigned seed, int count) {
        rng.seed(seed);
        int paths = 0, expected = 0;
        for (int op = 0; op < count; ++op) {
            SCOPED_TRACE(op);
            const int what = Pick(12);
            // -1 when there is no ground; every case that uses it checks for that.
            const int some = grounds.empty() ? -1 : Pick(static_cast<int>(grounds.size()));
            switch (what) {
                case 0:
                case 1:
                    if (grounds.size() < 12) {
                        Ground g = RandomGround();
                        g.block = Slab(g.x0, g.z0, g.x1, g.z1, g.top);
                        grounds.push_back(g);
                    }
                    break;
                case 2:
                    if (some >= 0) {
                        // Only the entity is released; its shape stays in shapes for TearDown to
                        // free.
                        grounds[size_t(some)].block->Release();
                        grounds.erase(grounds.begin() + some);
                    }
                    break;
                case 3:
                    if (some >= 0) {
                        Ground& g = grounds[size_t(some)];
                        const float dx = Real(-10, 10), dz = Real(-10, 10);
                        g.x0 += dx, g.x1 += dx, g.z0 += dz, g.z1 += dz;
                        Place(g);
                    }
                    break;
                case 4:
                    if (some >= 0 && agents.size() < 20) {
                        agents.push_back(
                            std::make_unique<Agent>(mesh, Inside(grounds[size_t(some)], 0.5f)));
                    }
                    break;
                case 5:
                    if (!agents.empty())
                        agents.erase(agents.begin() + Pick(static_cast<int>(agents.size())));
                    break;
                case 6:
                    if (!agents.empty() && some >= 0) {
                        const Vec3 to = Inside(grounds[size_t(some)], 0.5f);
                        agents[size_t(Pick(static_cast<int>(agents.size())))]->GoToPoint(to.x, to.y,
                                                                                         to.z);
                    }
                    break;
                case 7:
                    if (!agents.empty())
                        agents[size_t(Pick(static_cast<int>(agents.size())))]->Stop();
                    break;
                case 8: {
                    // Rebuild everything, then ask for paths.
                    BuildAll();
                    for (int q = 0; q < 5 && !grounds.empty(); ++q) {
                        const size_t a = size_t(Pick(static_cast<int>(grounds.size())));
                        // Half the queries keep both ends on one ground, the only pairing that can
                        // be required.
                        const size_t b =
                            Pick(2) ? a : size_t(Pick(static_cast<int>(grounds.size())));
                        const Vec3 start = Inside(grounds[a], 1.5f);
                        const Vec3 end = Inside(grounds[b], 1.5f);
                        std::unique_ptr<NavPath> path(mesh->FindPath(start, end));
                        // Only an isolated ground guarantees a path; other pairs may or may not
                        // connect, so a missing path is then skipped.
                        const bool must = a == b && Alone(a);
                        if (must) {
                            ++expected;
                            ASSERT_NE(path, nullptr) << "op " << op;
                        }
                        if (!path) continue;
                        ++paths;
                        ASSERT_GE(path->points.size(), 2u);
                        // Path points are compared one unit lower than the mesh returns them, to
                        // match the ground tops.
                        const Vec3 first = path->points.front() - Vec3(0, 1, 0);
                        const Vec3 last = path->points.back() - Vec3(0, 1, 0);
                        // Where no other ground covers or borders a point, the path starts or ends
                        // at it.
                        if (Clear(start, a)) {
                            EXPECT_LT(std::hypot(first.x - start.x, first.z - start.z), 0.3f)
                                << "op " << op;
                        }
                        if (Clear(end, b)) {
                            EXPECT_LT(std::hypot(last.x - end.x, last.z - end.z), 0.3f)
                                << "op " << op;
                        }
                        for (size_t n = 0; n < path->points.size(); ++n) {
                            const Vec3 p = path->points[n] - Vec3(0, 1, 0);
                            ASSERT_TRUE(OnGround(p)) << "op " << op << " point " << n << " at "
                                                     << p.x << "," << p.y << "," << p.z;
                            if (n == 0) continue;
                            const Vec3 q = path->points[n - 1] - Vec3(0, 1, 0);
                            // Quarter, half and three-quarter points along each segment are
                            // sampled.
                            for (float t : {0.25f, 0.5f, 0.75f}) {
                                const Vec3 m = q + (p - q) * t;
                                // Between corners at different heights the line leaves the ground's
                                // height; only level runs are checked along their length.
                                if (std::fabs(p.y - q.y) < 0.1f) {
                                    ASSERT_TRUE(OnGround(m)) << "op " << op << " segment " << n;
                                }
                            }
                        }
                    }
                    break;
                }
                // Picks 9 to 11 fall here, stepping one to four frames of 17 ms each.
                default: Frame(1 + Pick(4)); break;
            }
            for (auto& agent : agents) {
                const Vec3 p = agent->GetPosition();
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            }
        }
        // Both counts guard against a run that asserted nothing; with seed 3 and 1500 operations
        // each must be positive.
        EXPECT_GT(paths, 0);
        EXPECT_GT(expected, 0);
    }
};

// Paths run over ground that is there now, start and end where asked when nothing else is near,
// and are found across any one ground on its own; agents stay finite whatever goes under them.
TEST_F(NavSequence, RandomGroundAgentsAndPathsStayOnTheGround) { Run(3, 1500); }

}  // namespace
}  // namespace engine
