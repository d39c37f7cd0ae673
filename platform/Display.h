#pragma once

namespace engine {

// The screen, the display mode and the cursor: process-wide state of the window system.
class Display {
public:
    // Starts the window system once; false when there is no display to talk to.
    static bool Initialize();
    static void GetScreenSize(int& width, int& height);
    // Whether the primary screen lists a display mode of this size, at whatever depth it has,
    // without changing anything.
    static bool TestMode(int width, int height);
    // Moves the cursor display count by one; the cursor shows while the count is 0 or more.
    static int ShowCursor();
    static int HideCursor();
};

}  // namespace engine
