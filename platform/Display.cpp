#include "platform/Display.h"

#include <SDL.h>

namespace engine {

namespace {
int cursorcount = 0;
}

bool Display::Initialize() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The engine reads input inside its own queries; the window system must neither turn
    // signals into quit messages nor minimize full-screen windows behind the engine's back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void Display::GetScreenSize(int& width, int& height) {
    width = height = 0;
    if (!Initialize()) return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        width = bounds.w;
        height = bounds.h;
    }
}

bool Display::TestMode(int width, int height) {
    if (!Initialize() || width <= 0 || height <= 0) return false;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
            return true;
        }
    }
    return false;
}

int Display::ShowCursor() {
    ++cursorcount;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorcount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorcount;
}

int Display::HideCursor() {
    --cursorcount;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorcount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorcount;
}

}  // namespace engine
