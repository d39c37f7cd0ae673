/*
 * Holds the state that all physics worlds share. GetCurrent creates a current driver when none is
 * set, using the default back end. Collision responses sit in a symmetric table that both orders
 * of a type pair read and write through the same cell. Collisions are recorded into per-thread
 * lists, grouped in blocks of MaxThreads. A stepping thread appends to its own list through
 * AddCollision, and the application reads the list back and resets its count before the next step.
 */
#include "physics/PhysicsDriver.h"

#include "core/System.h"
#include "physics/Shape.h"
#include "physics/bullet/BulletPhysicsDriver.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {
PhysicsDriver* current = nullptr;
}

PhysicsDriver::PhysicsDriver() {
    ClearCollisionResponses();
    SetCollisionResponse(Collision::Scene, Collision::Character, Collision::Collide);
    SetCollisionResponse(Collision::Character, Collision::Character, Collision::Collide);
    SetCollisionResponse(Collision::Prop, Collision::Character, Collision::Collide);
    SetCollisionResponse(Collision::Debris, Collision::Scene, Collision::Collide);
    SetCollisionResponse(Collision::Debris, Collision::Prop, Collision::Collide);
    SetCollisionResponse(Collision::Scene, Collision::Prop, Collision::Collide);
    SetCollisionResponse(Collision::Prop, Collision::Prop, Collision::Collide);
    SetCollisionResponse(Collision::Character, Collision::Trigger, Collision::Trigger);
    // Block 0 is made here, so thread indices 0 to 31 have lists from the start; a later block
    // first appears when ResetCollisions(thread) is called for one of its indices.
    blocks[0] = std::make_unique<CollisionBlock>();
}

PhysicsDriver::~PhysicsDriver() {
    // The next caller gets a new driver rather than this freed one.
    if (current == this) current = nullptr;
    // Each field registered through AddNaming is set to null, so its holder sees that the driver
    // is gone instead of keeping a pointer to freed memory.
    for (PhysicsDriver** field : namings) *field = nullptr;
    namings.clear();
    // Destroyed outright: the driver made it and nothing else holds it.
    delete picksphere;
    picksphere = nullptr;
}

PhysicsDriver* PhysicsDriver::GetCurrent() {
    // With nothrow, a failed allocation leaves current null and returns null, and callers such as
    // Joint::Create and Shape::Load then return null too.
    if (!current) current = new (std::nothrow) BulletPhysicsDriver;
    return current;
}

void PhysicsDriver::SetCurrent(PhysicsDriver* driver) { current = driver; }

PhysicsDriver::Naming PhysicsDriver::AddNaming(PhysicsDriver** field) {
    // A std::list iterator stays valid while other elements are added or erased, so the returned
    // position can later be given to RemoveNaming.
    return namings.insert(namings.end(), field);
}

void PhysicsDriver::RemoveNaming(Naming naming) { namings.erase(naming); }

void PhysicsDriver::AddCollision(Body* a, Body* b, const Vec3& position, const Vec3& normal, float speed,
                                 int thread) {
    // The thread index picks a block and a slot in it; for example, thread 70 goes to block 2,
    // list 6.
    CollisionBlock* block = blocks[thread / MaxThreads].get();
    // No simulation of this driver holds the list: nothing would read the record.
    if (!block) return;
    std::vector<CollisionInfo>& list = block->lists[thread % MaxThreads];
    const int n = ++block->counts[thread % MaxThreads];
    // The count is raised first and the vector grows only past its old size, so its storage is
    // reused from step to step. For example, with size 5 and count 5, the count becomes 6, the
    // vector is resized to 6 and index 5 is written.
    if (static_cast<int>(list.size()) < n) list.resize(n);
    // Every touching point of a step comes through here.
    CollisionInfo& info = list[n - 1];
    info.bodya = a;
    info.bodyb = b;
    info.position.x = position.x;
    info.position.y = position.y;
    info.position.z = position.z;
    info.normal.x = normal.x;
    info.normal.y = normal.y;
    info.normal.z = normal.z;
    info.speed = speed;
}

void PhysicsDriver::ClearCollisionResponses() {
    for (auto& row : responses) {
        for (std::atomic<int>& response : row) response.store(Collision::None, std::memory_order_relaxed);
    }
}

void PhysicsDriver::SetCollisionResponse(int typea, int typeb, int response) {
    if (!Collision::IsValidType(typea) || !Collision::IsValidType(typeb)) {
        System::Print("Error: Invalid collision type.");
        return;
    }
    // Storing at [min][max] makes the order of the pair irrelevant: (Character, Prop) and (Prop,
    // Character) both use responses[1][3].
    responses[std::min(typea, typeb)][std::max(typea, typeb)].store(response, std::memory_order_relaxed);
}

int PhysicsDriver::GetCollisionResponse(int typea, int typeb) {
    if (!Collision::IsValidType(typea) || !Collision::IsValidType(typeb)) return Collision::None;
    return responses[std::min(typea, typeb)][std::max(typea, typeb)].load(std::memory_order_relaxed);
}

int PhysicsDriver::CountCollisions(int thread) const {
    return blocks[thread / MaxThreads] ? Count(thread) : 0;
}

int PhysicsDriver::CollisionCapacity(int thread) const {
    return blocks[thread / MaxThreads] ? static_cast<int>(List(thread).size()) : 0;
}

void PhysicsDriver::ResetCollisions() {
    for (auto& block : blocks) {
        // Only the counts are zeroed; the vectors keep their records and capacity for the next
        // step to overwrite.
        if (block) block->counts.fill(0);
    }
}

void PhysicsDriver::ResetCollisions(int thread) {
    std::unique_ptr<CollisionBlock>& block = blocks[thread / MaxThreads];
    if (!block) block = std::make_unique<CollisionBlock>();
    block->counts[thread % MaxThreads] = 0;
}

}  // namespace engine
