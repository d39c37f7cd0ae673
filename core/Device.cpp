#include "core/Device.h"

// The acceleration is a math value type; core reaches it only here.
#include "math/Vec3.h"

namespace engine {

namespace {

int orientation = Device::Landscape;

}  // namespace

Vec3 Device::GetAcceleration() { return Vec3(0.0f, 0.0f, 0.0f); }

void Device::SetOrientation(int value) { orientation = value; }

int Device::GetOrientation() { return orientation; }

}  // namespace engine
