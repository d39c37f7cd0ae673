/*
 * Drives a seeded random sequence of engine calls against a world on a manual clock, and checks
 * the world's and the Bullet simulation's body lists against a shadow record of what should be
 * alive. The calls make and release blocks, reshape and re-mass them, move, parent and join them,
 * switch physics modes, steer characters and step frames. The fixture keeps that record in live,
 * joints, alive and parents. Make, Join, Release and the joint case of Run update it next to each
 * engine call, and Check compares it after every stepping operation. A file-level collision hook
 * counts contacts, and separately counts any contact that names an entity outside the record. The
 * test runs the same seed twice in fresh worlds and requires identical final poses.
 */
#include "core/Hook.h"
#include "math/Mat4.h"
#include "physics/Body.h"
#include "physics/Collision.h"
#include "physics/Joint.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"
#include "physics/bullet/BulletBody.h"
#include "physics/bullet/BulletSimulation.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include "SteppedWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <random>
#include <set>
#include <vector>

namespace engine {
namespace {

using test::Block;

// CheckContact dereferences this, so Run points it at the fixture's alive set before any frame can
// dispatch a contact.
const std::set<Entity*>* everyone = nullptr;
// Contacts whose entity, or non-null other, is not in alive; Check requires this to stay zero.
int strangers = 0;
int contacts = 0;

// Matches the engine's collision hook signature; a null other is accepted and only entity is
// checked.
void CheckContact(Entity* entity, Entity* other, Vec3*, Vec3*, float) {
    ++contacts;
    if (!everyone->count(entity) || (other && !everyone->count(other))) ++strangers;
}

// Long seeded runs of what a game does to a world while it steps, checked against what the
// test knows to be alive after every few frames.
class BodySequence : public test::SteppedWorld {
protected:
    std::mt19937 rng;
    std::vector<Block*> live;
    std::vector<Joint*> joints;
    std::set<Entity*> alive;
    std::map<Entity*, Entity*> parents;

    // Uniform in [0, n-1], so n must be positive; for example Pick(6) yields 0 to 5. Callers check
    // that joints is non-empty before Pick(joints.size()).
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    float Real(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
    // Returns nullptr on an empty list; Run skips every operation but making when that happens.
    Block* Any() { return live.empty() ? nullptr : live[size_t(Pick(int(live.size())))]; }

    // One case in six gives no shape; the others give a box, sphere, cylinder, cone or eight-point
    // hull of random size or offset, each passed through Keep.
    Shape* AnyShape() {
        switch (Pick(6)) {
            case 0: return nullptr;
            case 1:
                return Keep(
                    Shape::Box(0, 0, 0, 0, 0, 0, Real(0.2f, 3), Real(0.2f, 3), Real(0.2f, 3)));
            case 2:
                return Keep(
                    Shape::Sphere(0, 0, 0, 0, 0, 0, Real(0.2f, 2), Real(0.2f, 2), Real(0.2f, 2)));
            case 3: return Keep(Shape::Cylinder(Real(-1, 1), 0, 0, 0, 0, 0, 1, 2, 1));
            case 4: return Keep(Shape::Cone(0, Real(-1, 1), 0, 0, 0, 0, 1, 1, 1));
            default: {
                std::vector<Vec3> points;
                for (int n = 0; n < 8; ++n)
                    points.push_back(Vec3(Real(-1, 1), Real(-1, 1), Real(-1, 1)));
                return Keep(Shape::ConvexHull(points));
            }
        }
    }

    // Mass is zero when Pick(3) returns 0, so about one block in three is static. Each block gets
    // the counting hook and enters both live and alive.
    Block* Make() {
        auto* block = new Block();
        block->SetShape(AnyShape());
        block->SetMass(Pick(3) ? Real(0.5f, 5) : 0);
        block->SetPosition(Vec3(Real(-10, 10), Real(-2, 10), Real(-10, 10)), true);
        block->AddHook(Hook::Collision, reinterpret_cast<void*>(&CheckContact));
        live.push_back(block);
        alive.insert(block);
        return block;
    }

    // True when ancestor is the entity itself or any parent recorded above it. A nullptr entry,
    // which marks a detached block, ends the walk. Case 17 refuses parents that would close a
    // loop.
    bool Below(Entity* entity, Entity* ancestor) {
        for (Entity* up = entity; up; up = parents.count(up) ? parents[up] : nullptr) {
            if (up == ancestor) return true;
        }
        return false;
    }

    // The entity goes with everything under it, and joints go with either of their entities.
    void Release(Block* root) {
        // Root is included, since Below returns true for the entity itself. Every joint touching a
        // gone block leaves the record too.
        std::vector<Block*> gone;
        for (Block* block : live) {
            if (Below(block, root)) gone.push_back(block);
        }
        for (Block* block : gone) {
            alive.erase(block);
            parents.erase(block);
            std::erase(live, block);
            std::erase_if(joints, [&](Joint* joint) {
                const bool ends = joint->parententity == block || joint->childentity == block;
                if (ends) alive.erase(joint);
                return ends;
            });
        }
        // Only the root is released in the engine; the record above assumes its descendants and
        // their joints go with it.
        root->Release();
    }

    void Join() {
        Block* a = Any();
        Block* b = Any();
        // A joint to a character cannot be built.
        if (joints.size() >= 10 || a == b || a->GetPhysicsMode() == Entity::CharacterPhysics ||
            b->GetPhysicsMode() == Entity::CharacterPhysics)
            return;
        // The joint is anchored midway between the two global positions.
        const Vec3 p = (a->GetPosition(true) + b->GetPosition(true)) * 0.5f;
        Joint* joint = nullptr;
        switch (Pick(4)) {
            case 0: joint = Joint::Hinge(p.x, p.y, p.z, 0, 1, 0, a, b); break;
            case 1: joint = Joint::Ball(p.x, p.y, p.z, a, b); break;
            case 2: joint = Joint::Slider(p.x, p.y, p.z, 1, 0, 0, a, b); break;
            default: joint = Joint::Fixed(p.x, p.y, p.z, a, b); break;
        }
        // A failed ASSERT only returns from this helper; Run stops on HasFatalFailure after each
        // operation.
        ASSERT_NE(joint, nullptr);
        joints.push_back(joint);
        alive.insert(joint);
    }

    void Check() {
        ASSERT_EQ(strangers, 0);
        size_t withbody = 0;
        // Joints are in alive as well, so every alive entity with a body counts, whatever its
        // kind.
        for (Entity* entity : alive) withbody += entity->body != nullptr;
        ASSERT_EQ(world->bodies.size(), withbody);
        for (Body* body : world->bodies) ASSERT_TRUE(alive.count(body->entity));
        // Assumes the world runs the Bullet simulation; queue, moved and dynamicsworld are read
        // directly.
        auto* simulation = static_cast<BulletSimulation*>(world->simulation);
        for (BulletBody* body : simulation->queue) ASSERT_TRUE(alive.count(body->entity));
        for (Body* body : simulation->moved) ASSERT_TRUE(alive.count(body->entity));
        btDiscreteDynamicsWorld* dynamics = simulation->dynamicsworld;
        int librarybodies = 0;
        for (int n = 0; n < dynamics->getNumCollisionObjects(); ++n) {
            btCollisionObject* object = dynamics->getCollisionObjectArray()[n];
            // Objects without the engine's tag are not engine bodies and are neither checked nor
            // counted.
            if (object->getUserIndex() != BulletBody::Tag) continue;
            ASSERT_TRUE(alive.count(static_cast<BulletBody*>(object->getUserPointer())->entity));
            ++librarybodies;
        }
        // Rigid bodies with a shape or a mass are in the library, characters never; an empty
        // body left by a joint, and one in mode 0, may or may not be.
        int least = 0, most = 0;
        // For example, a shaped rigid floor, one character and one rigid block with no shape and
        // zero mass give least 1 and most 2.
        for (Block* block : live) {
            const int mode = block->GetPhysicsMode();
            if (mode == Entity::CharacterPhysics) continue;
            ++most;
            if (mode == Entity::RigidBodyPhysics && (block->GetShape() || block->body->mass > 0))
                ++least;
        }
        ASSERT_GE(librarybodies, least);
        ASSERT_LE(librarybodies, most);
        // A frame that ends on a step leaves every moved entity on its body's previous pose.
        for (Block* block : live) {
            const Vec3 p = block->GetPosition(true);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            if (block->GetPhysicsMode() == Entity::RigidBodyPhysics && block->GetBodyMoved()) {
                // Within 1e-3 of the previous pose's translation.
                ASSERT_LT((p - block->body->previousmatrix.GetTranslation()).Length(), 1e-3f);
            }
        }
    }

    void Run(unsigned seed, int count) {
        rng.seed(seed);
        // Set before the first Make, because Make installs the hook that reads it.
        everyone = &alive;
        strangers = contacts = 0;
        Block* floor = Make();
        // Overrides Make's random shape, mass and position with a 40 by 1 by 40 static scene slab
        // at y = -1. The slab also feeds the first navmesh built below.
        floor->SetShape(Keep(Shape::Box(0, 0, 0, 0, 0, 0, 40, 1, 40)));
        floor->SetMass(0);
        floor->SetPosition(Vec3(0, -1, 0), true);
        floor->SetCollisionType(Collision::Scene);
        floor->SetNavigationMode(true);
        world->BuildNavMesh();
        for (int n = 0; n < 6; ++n) Make();
        for (int op = 0; op < count; ++op) {
            SCOPED_TRACE(op);
            Block* some = Any();
            // Values 0 to 20 are explicit operations and 21 to 26 all step, so about six draws in
            // 27 step and check.
            const int what = Pick(27);
            // With no live blocks, only cases 0 and 1, which make a block, can run.
            if (!some && what > 1) continue;
            const bool character = some && some->GetPhysicsMode() == Entity::CharacterPhysics;
            switch (what) {
                case 0:
                case 1:
                    if (live.size() < 30) Make();
                    break;
                case 2: Release(some); break;
                case 3: some->SetShape(AnyShape()); break;
                case 4: some->SetMass(Pick(2) ? 0 : Real(0.5f, 5)); break;
                case 5:
                    some->SetPosition(Vec3(Real(-10, 10), Real(-2, 10), Real(-10, 10)), Pick(2));
                    break;
                case 6:
                    some->Turn(Vec3(Real(-90, 90), Real(-90, 90), Real(-90, 90)), Pick(2));
                    break;
                case 7: {
                    Mat4 m;
                    m.SetRotation(Vec3(Real(-180, 180), Real(-180, 180), 0));
                    m.t = Vec4(Vec3(Real(-5, 5), Real(0, 5), Real(-5, 5)), 1);
                    some->SetMatrix(m, true);
                    break;
                }
                // Collision type drawn from 0 to 5.
                case 8: some->SetCollisionType(Pick(6)); break;
                case 9: some->SetGravityMode(Pick(2)); break;
                case 10: some->body->SetVelocity(Real(-5, 5), Real(-5, 5), Real(-5, 5)); break;
                case 11: Join(); break;
                case 12:
                    if (!joints.empty()) {
                        Joint* joint = joints[size_t(Pick(int(joints.size())))];
                        std::erase(joints, joint);
                        alive.erase(joint);
                        joint->Release();
                    }
                    break;
                case 13:
                    // Modes change only on unjointed blocks, because Join refuses characters and a
                    // jointed block must not become one. Pick(3) gives modes 0 to 2.
                    if (some->joints.empty()) some->SetPhysicsMode(Pick(3));
                    break;
                case 14:
                    if (character)
                        some->SetInput(Real(0, 360), Real(-3, 3), Real(-1, 1), Pick(5) ? 0 : 5,
                                       !Pick(4), 1);
                    break;
                case 15:
                    some->AddForce(Vec3(Real(-50, 50), Real(-50, 50), Real(-50, 50)), Pick(2));
                    break;
                case 16: some->SetScale(Real(0.5f, 2), Real(0.5f, 2), Real(0.5f, 2)); break;
                case 17: {
                    // In one case in three the parent is nullptr, which detaches the block.
                    Block* parent = Pick(3) ? Any() : nullptr;
                    // Below(some, some) is true, so this also refuses parenting a block to itself.
                    if (parent && Below(parent, some)) break;
                    some->SetParent(parent, true);
                    // A nullptr value is recorded for a detached block so that Below stops there.
                    parents[some] = parent;
                    break;
                }
                case 18:
                    if (!character) break;
                    if (Pick(2))
                        some->GoToPoint(Real(-10, 10), 0, Real(-10, 10));
                    else if (Block* target = Any(); target != some)
                        some->Follow(target, Real(0.5f, 3), 1);
                    break;
                case 19:
                    some->SetNavigationMode(!Pick(2));
                    // The navmesh is rebuilt in about one case in four.
                    if (!Pick(4)) world->BuildNavMesh();
                    break;
                case 20:
                    if (character) some->Stop();
                    break;
                default: {
                    // Frames of any length, some taking their step on the worker, then one that
                    // ends on a step.
                    for (int n = 1 + Pick(3); n > 0; --n) {
                        if (Pick(3))
                            clock.Step(17);
                        else
                            clock.Advance(Pick(60));
                        world->Update();
                    }
                    Frame();
                    Check();
                }
            }
            // Stops at the first fatal failure raised by Check or Join, so later operations do not
            // run on a broken record.
            if (HasFatalFailure()) return;
        }
        // Over the whole run, at least one contact must have been dispatched.
        EXPECT_GT(contacts, 0);
    }

    // Poses are in live order, which the seed alone determines, so both runs can be compared index
    // by index.
    std::vector<Mat4> Poses() {
        std::vector<Mat4> poses;
        for (Block* block : live) poses.push_back(block->GetMatrix(true));
        return poses;
    }
};

// Bodies, shapes, masses, poses, joints, parents and characters changed at random: the world
// keeps bodies of live entities only, the library holds what it should, contacts name live
// entities, entities sit on their bodies, and the same seed on the same clock comes out the same.
TEST_F(BodySequence, RandomChangesWhileSteppingKeepTheWorldWhole) {
    Run(7, 1500);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Mat4> first = Poses();
    // The first world and its entities go. The clock is rebuilt in place so the second run starts
    // at the same time, and the record is cleared because its pointers belonged to the released
    // world.
    world->Release();
    clock.~ManualClock();
    new (&clock) test::ManualClock();
    world = World::Create();
    World::SetCurrent(world);
    world->Update();
    live.clear();
    joints.clear();
    alive.clear();
    parents.clear();
    Run(7, 1500);
    const std::vector<Mat4> second = Poses();
    ASSERT_EQ(second.size(), first.size());
    // Matrices must match exactly, not within a tolerance.
    for (size_t n = 0; n < first.size(); ++n) EXPECT_EQ(second[n], first[n]) << n;
}

}  // namespace
}  // namespace engine
