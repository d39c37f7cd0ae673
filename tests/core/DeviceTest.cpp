/*
 * Checks that Device starts in Landscape (0), stores any orientation number without checking it (7
 * is kept), and reports zero acceleration. Each read of the acceleration returns a fresh value.
 */
#include "core/Device.h"
#include "math/Vec3.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Device, OrientationIsStoredAndAccelerationIsZero) {
    EXPECT_EQ(Device::GetOrientation(), Device::Landscape);
    EXPECT_EQ(Device::Landscape, 0);
    EXPECT_EQ(Device::Portrait, 1);
    Device::SetOrientation(Device::Portrait);
    EXPECT_EQ(Device::GetOrientation(), 1);
    Device::SetOrientation(7);
    EXPECT_EQ(Device::GetOrientation(), 7);
    // Restores the default, so later tests see Landscape.
    Device::SetOrientation(Device::Landscape);

    Vec3 acceleration = Device::GetAcceleration();
    EXPECT_EQ(acceleration.x, 0.0f);
    EXPECT_EQ(acceleration.y, 0.0f);
    EXPECT_EQ(acceleration.z, 0.0f);
    // A copy each time: changing one leaves the next untouched.
    acceleration.x = 5.0f;
    EXPECT_EQ(Device::GetAcceleration().x, 0.0f);
}
