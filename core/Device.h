#pragma once

namespace engine {

class Vec3;

// Device orientation and acceleration. A desktop has neither sensor: the orientation is what
// was last stored and the acceleration is always zero.
class Device {
public:
    static constexpr int Landscape = 0;
    static constexpr int Portrait = 1;

    static Vec3 GetAcceleration();
    static void SetOrientation(int orientation);
    static int GetOrientation();
};

}  // namespace engine
