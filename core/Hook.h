#pragma once

namespace engine {

// Object hook ids, shared with scripts and every subsystem. Id 3 is unused.
struct Hook {
    static constexpr int Delete = 1;
    static constexpr int UpdateWorld = 2;
    static constexpr int UpdatePhysics = 4;
    static constexpr int Draw = 5;
    static constexpr int DrawEach = 6;
    static constexpr int UpdateMatrix = 7;
    static constexpr int Collision = 8;
    static constexpr int PostRender = 9;
    static constexpr int CameraPostDraw = 101;
    static constexpr int CameraDraw = 102;
};

}  // namespace engine
