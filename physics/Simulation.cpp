#include "physics/Simulation.h"

#include "core/Hook.h"
#include "core/ScopedValue.h"
#include "core/System.h"
#include "core/Time.h"
#include "navigation/NavMesh.h"
#include "physics/Body.h"
#include "physics/CharacterController.h"
#include "physics/Joint.h"
#include "physics/PhysicsDriver.h"
#include "scene/Entity.h"
#include "scene/EntityWalk.h"
#include "scene/World.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// The collision lists held by live simulations, one bit each. A list goes back when its
// simulation ends, so worlds made and released over a long run never come round to one still
// in use. Simulations are made and ended on the application thread only.
std::bitset<PhysicsDriver::MaxLists> takenthreads;
// Only when every list is held at once do two simulations share one.
int nextshared = 0;

}  // namespace

Simulation::Simulation(PhysicsDriver* driver) : driver(driver) {
    // Held for the steps: a script may release the current driver, whose reference that is.
    if (driver) driver->AddRef();
    for (int free = 0; free < PhysicsDriver::MaxLists; ++free) {
        if (takenthreads[std::size_t(free)]) continue;
        takenthreads[std::size_t(free)] = true;
        thread = free;
        ownsthread = true;
        return;
    }
    thread = nextshared++ % PhysicsDriver::MaxLists;
}

Simulation::~Simulation() {
    if (ownsthread) takenthreads[std::size_t(thread)] = false;
    if (driver) driver->Release();
}

std::string Simulation::GetClassName() { return "Simulation"; }

void Simulation::FinishStep() {
    PostStep();
    lastupdate = Time::GetCurrent();
}

void Simulation::Update() {
    // Scripts and hooks run inside an update; one that updated the world again would step,
    // dispatch and free bodies under the update that called it.
    if (updating) {
        System::Print("Error: A world cannot update from inside its own physics update.");
        return;
    }
    ScopedValue<bool> hold(updating, true);
    // The clock may have run long before this world's first update (a world made minutes into
    // the run): that time is no step the world owes, or it would play at four steps a frame
    // until it had caught up with the clock's start. Frames longer than the four steps an update
    // may take owe more every time: after weeks of them the sum stops at what an int holds,
    // where it would turn negative and the world never step again.
    const int elapsed =
        stepcounter == 0
            ? 0
            : static_cast<int>(std::min<long long>(
                  static_cast<long long>(Time::Between(lastupdate, Time::GetCurrent())) + remainder,
                  std::numeric_limits<int>::max()));
    // A frame the limiter slept out owes a step; one the clock measured owes what it measured.
    const bool measured = !Time::IsStepMode() && lastupdate != 0;
    // While the clock is paused only time from before the pause is owed, in step mode too: the
    // limiter sleeps no more then, and it, like a clock paused at 0, would have the world step
    // as fast as frames came. The first update still starts the world's steps.
    const bool started = stepcounter != 0;
    if (started && (measured || Time::IsPaused()) && elapsed < StepTime) {
        Interpolate(false);
        return;
    }
    WaitForStep();
    FinishStep();
    const int t = static_cast<int>(elapsed - StepTime);
    int count = static_cast<int>(std::floor(t / StepTime));
    if (count > 0) {
        count = std::min(count, MaxSynchronousSteps);
        for (int n = 0; n < count; ++n) {
            PreStep();
            Step();
            FinishStep();
        }
    }
    Interpolate(true);
    // Time beyond the synchronous steps is carried over rather than dropped.
    remainder = static_cast<int>(t - count * StepTime);
    PreStep();
    StartStep();
}

void Simulation::PreStep() {
    ++stepcounter;
    if (world) {
        if (NavMesh* navmesh = world->navmesh) {
            navmesh->UpdateAgents(StepSeconds);
            navmesh->UpdateTiles();
        }
        WalkUpdatePhysics();
        // A gravity that is not a number would stay in every body's velocity for good.
        SetGravity(world->gravity.IsFinite() ? world->gravity : Vec3());
    }
    ApplyQueued();
    // Joints after bodies: both sides have their library bodies by now. A joint whose build
    // waits queues itself again, for the next step.
    for (size_t n = jointqueue.size(); n > 0 && !jointqueue.empty(); --n) {
        Joint* joint = jointqueue.front();
        jointqueue.pop_front();
        joint->Build();
    }
    driver->ResetCollisions(thread);
}

void Simulation::WalkUpdatePhysics() {
    EntityWalk walk(world->updatephysicslist);
    while (Entity* entity = walk.Next()) {
        bool handled = entity->CallFunction("UpdatePhysics", nullptr);
        if (!walk.Current()) continue;
        if (entity->HasHooks(Hook::UpdatePhysics)) {
            handled = true;
            entity->CallHooks(Hook::UpdatePhysics, entity);
            if (!walk.Current()) continue;
        }
        if (handled || !entity->updatephysics.member) continue;
        entity->updatephysics.member = false;
        EntityWalk::Erase(world->updatephysicslist, entity->updatephysics.position);
    }
}

void Simulation::PostStep() {
    if (world) CharacterController::UpdateAll(world);
    dispatching = true;
    const int count = driver->CountCollisions(thread);
    // The last record whose pair had nobody listening. The points of one pair come one after
    // another, and with nothing called since, the next point of that pair has nobody either.
    const CollisionInfo* unheard = nullptr;
    for (int n = 0; n < count; ++n) {
        // Nothing records collisions during a dispatch, so the record stays where it is.
        const CollisionInfo& info = driver->GetCollision(thread, n);
        if (!unheard || unheard->bodya != info.bodya || unheard->bodyb != info.bodyb) {
            unheard = DispatchCollision(info) ? nullptr : &info;
        }
        CollisionDispatched(info.bodya, info.bodyb);
    }
    ReadBack();
    dispatching = false;
    FreeDeferred();
    CharacterController::DeliverContacts();
}

bool Simulation::DispatchCollision(const CollisionInfo& info) {
    Entity* first = info.bodya->entity;
    Entity* second = info.bodyb->entity;
    if (!first || !second) return false;
    // Most contacts have nobody listening: nothing to call, nothing to hold.
    if (first->components.empty() && second->components.empty() && !first->HasHooks(Hook::Collision) &&
        !second->HasHooks(Hook::Collision)) {
        return false;
    }
    // Scripts and hooks may release either entity; both stay whole until this record is done.
    // Pinned rather than merely held, so that a parent dying meanwhile knows the hold is not its
    // own reference to a child; and let go of as well when an engine error leaves the dispatch.
    Entity::ScriptPin firstpin(first);
    Entity::ScriptPin secondpin(second);
    const Vec3 where(info.position.x, info.position.y, info.position.z);
    const Vec3 facing(info.normal.x, info.normal.y, info.normal.z);
    first->CallFunction("Collision", second, where, facing, info.speed);
    second->CallFunction("Collision", first, where, facing, info.speed);
    // Hooks get pointers: each call has copies of its own.
    Vec3 position = where;
    Vec3 normal = facing;
    first->CallHooks(Hook::Collision, first, second, &position, &normal, info.speed);
    position = where;
    normal = facing * -1.0f;
    second->CallHooks(Hook::Collision, second, first, &position, &normal, info.speed);
    return true;
}

void Simulation::Interpolate(bool final) {
    const float f = static_cast<float>(Time::Between(lastupdate, Time::GetCurrent()) / StepTime);
    for (Body* body : moved) {
        if (!body) continue;
        if (body->entity && body->entity->GetPhysicsMode() == Entity::RigidBodyPhysics) {
            body->entity->InterpolatePhysicsPose(f);
        }
        if (final) body->moved = false;
    }
    if (world) CharacterController::InterpolateAll(world, f);
    if (final) moved.clear();
}

void Simulation::SetGravity(const Vec3&) {}

void Simulation::ApplyQueued() {}

void Simulation::CollisionDispatched(Body*, Body*) {}

void Simulation::ReadBack() {}

void Simulation::FreeDeferred() {}

}  // namespace engine
