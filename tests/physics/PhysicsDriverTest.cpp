/*
 * Checks the current physics driver's collision response table, its per-thread collision lists,
 * and how the current driver is made, replaced and released. Every test works on the driver that
 * PhysicsDriver::GetCurrent returns. That driver is shared by the whole test process, so a test
 * that changes the table or the current driver puts it back before it ends. Response lookups are
 * expected to give the same answer in either order of the two types, and to answer None for types
 * outside the table.
 */
#include "core/Asset.h"
#include "physics/Collision.h"
#include "physics/PhysicsDriver.h"

#include "TestSupport.h"

namespace engine {
namespace {

// Each pair is listed in both orders to check the defaults are symmetric. Pairs 0,0 and 99,99 have
// no default response, even though type 99 is inside the table, as SetAndClearResponses shows by
// writing to it.
TEST(PhysicsDriver, DefaultResponsesAreSymmetric) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    ASSERT_NE(driver, nullptr);
    struct Case {
        int a, b, response;
    };
    const Case cases[] = {
        {Collision::Character, Collision::Prop, Collision::Collide},
        {Collision::Prop, Collision::Character, Collision::Collide},
        {Collision::Scene, Collision::Character, Collision::Collide},
        {Collision::Character, Collision::Character, Collision::Collide},
        {Collision::Scene, Collision::Debris, Collision::Collide},
        {Collision::Prop, Collision::Debris, Collision::Collide},
        {Collision::Prop, Collision::Scene, Collision::Collide},
        {Collision::Prop, Collision::Prop, Collision::Collide},
        {Collision::Trigger, Collision::Character, Collision::Trigger},
        {Collision::Character, Collision::Trigger, Collision::Trigger},
        {Collision::Prop, Collision::Trigger, Collision::None},
        {Collision::Scene, Collision::Scene, Collision::None},
        {Collision::Scene, Collision::Trigger, Collision::None},
        {Collision::Trigger, Collision::Trigger, Collision::None},
        {Collision::Debris, Collision::Debris, Collision::None},
        {Collision::Debris, Collision::Character, Collision::None},
        {Collision::Debris, Collision::Trigger, Collision::None},
        {0, 0, Collision::None},
        {99, 99, Collision::None},
    };
    for (const Case& c : cases) {
        // Streaming the two types names the pair that failed, since every case runs inside this
        // one test.
        EXPECT_EQ(driver->GetCollisionResponse(c.a, c.b), c.response) << c.a << " " << c.b;
    }
}

TEST(PhysicsDriver, SetAndClearResponses) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    // The driver outlives this test: the suites after it need the table as it was.
    int saved[Collision::MaxTypes][Collision::MaxTypes];
    // Every entry is saved before the table is changed. ClearCollisionResponses wipes the whole
    // table, and the defaults checked in DefaultResponsesAreSymmetric must survive for later
    // suites.
    for (int a = 0; a < Collision::MaxTypes; ++a) {
        for (int b = 0; b < Collision::MaxTypes; ++b) saved[a][b] = driver->GetCollisionResponse(a, b);
    }
    // Setting 4,3 and reading 3,4 shows that one set writes both orders. Writing 99,7 shows that
    // 99 is a valid type, while 100 is rejected in TypesOutsideTheTableAreRejected.
    driver->SetCollisionResponse(4, 3, 0);
    EXPECT_EQ(driver->GetCollisionResponse(3, 4), 0);
    driver->SetCollisionResponse(99, 7, 4);
    EXPECT_EQ(driver->GetCollisionResponse(7, 99), 4);
    driver->ClearCollisionResponses();
    // Steps of 7 and 3 sample the cleared table across its range instead of reading every entry.
    for (int a = 0; a < Collision::MaxTypes; a += 7) {
        for (int b = 0; b < Collision::MaxTypes; b += 3) EXPECT_EQ(driver->GetCollisionResponse(a, b), 0);
    }
    // Because a set writes both orders, each pair is written twice here, both times with the same
    // saved value.
    for (int a = 0; a < Collision::MaxTypes; ++a) {
        for (int b = 0; b < Collision::MaxTypes; ++b) driver->SetCollisionResponse(a, b, saved[a][b]);
    }
}

TEST(PhysicsDriver, TypesOutsideTheTableAreRejected) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    test::PrintCapture capture;
    // Types 100 and -1 are out of range. Each bad set prints one error line, reads of such types
    // answer None, and the Collide response of 1,1 is left untouched.
    driver->SetCollisionResponse(100, 1, 1);
    driver->SetCollisionResponse(1, -1, 1);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Error: Invalid collision type.",
                                                          "Error: Invalid collision type."}));
    EXPECT_EQ(driver->GetCollisionResponse(100, 1), Collision::None);
    EXPECT_EQ(driver->GetCollisionResponse(-1, 1), Collision::None);
    EXPECT_EQ(driver->GetCollisionResponse(1, 1), Collision::Collide);
}

TEST(PhysicsDriver, CollisionListsKeepTheirStorage) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    // Clears every thread's list first, since earlier tests may have left collisions behind.
    driver->ResetCollisions();
    // The last argument sends every collision to thread 2's list. Entry n holds x = n and speed
    // 2n, so entry 3 reads x 3 and speed 6.
    for (int n = 0; n < 5; ++n) driver->AddCollision(nullptr, nullptr, Vec3(n, 0, 0), Vec3(0, 1, 0), 2.0f * n, 2);
    for (int thread = 0; thread < PhysicsDriver::MaxThreads; ++thread) {
        EXPECT_EQ(driver->CountCollisions(thread), thread == 2 ? 5 : 0);
    }
    EXPECT_EQ(driver->GetCollision(2, 3).position.x, 3.0f);
    EXPECT_EQ(driver->GetCollision(2, 3).speed, 6.0f);
    // After a reset, additions start again at index 0. The second one lands at index 1 with x 8,
    // in place of the old entry that held x 1.
    driver->ResetCollisions();
    driver->AddCollision(nullptr, nullptr, Vec3(7, 0, 0), Vec3(), 0, 2);
    driver->AddCollision(nullptr, nullptr, Vec3(8, 0, 0), Vec3(), 0, 2);
    EXPECT_EQ(driver->CountCollisions(2), 2);
    // Earlier tests in the process may have grown the list further; it never shrinks.
    EXPECT_GE(driver->CollisionCapacity(2), 5);
    EXPECT_EQ(driver->GetCollision(2, 1).position.x, 8.0f);
    // Leaves every list empty for the tests that follow.
    driver->ResetCollisions();
}

TEST(PhysicsDriver, CurrentDriverIsMadeOnceAndReplaceable) {
    PhysicsDriver* first = PhysicsDriver::GetCurrent();
    EXPECT_EQ(PhysicsDriver::GetCurrent(), first);
    EXPECT_NE(first->picksphere, nullptr);
    // Clearing the current driver makes the next GetCurrent build a new one, distinct from first.
    PhysicsDriver::SetCurrent(nullptr);
    PhysicsDriver* second = PhysicsDriver::GetCurrent();
    EXPECT_NE(second, first);
    PhysicsDriver::SetCurrent(first);
    EXPECT_EQ(PhysicsDriver::GetCurrent(), first);
    // second is released only after first is current again, so the driver later tests use stays
    // alive.
    second->Release();
}

TEST(PhysicsDriver, ReleasingTheCurrentDriverLeavesNoneCurrent) {
    PhysicsDriver* kept = PhysicsDriver::GetCurrent();
    PhysicsDriver::SetCurrent(nullptr);
    PhysicsDriver* doomed = PhysicsDriver::GetCurrent();
    ASSERT_NE(doomed, kept);
    // A result of 0 shows that the reference GetCurrent handed out was the only one.
    EXPECT_EQ(doomed->Release(), 0);
    // A new driver is made, with its pick sphere, rather than the freed one handed out.
    size_t assets = Asset::GetList().size();
    PhysicsDriver* next = PhysicsDriver::GetCurrent();
    // Comparing the asset count before and after shows the call adds exactly one asset, and the
    // new driver starts with one reference.
    ASSERT_EQ(Asset::GetList().size(), assets + 1);
    EXPECT_EQ(next->GetRefCount(), 1);
    // Restoring kept before releasing next leaves the driver the later tests expect as the current
    // one.
    PhysicsDriver::SetCurrent(kept);
    next->Release();
    EXPECT_EQ(PhysicsDriver::GetCurrent(), kept);
}

}  // namespace
}  // namespace engine
