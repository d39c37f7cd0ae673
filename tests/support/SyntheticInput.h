#pragma once

#include <SDL.h>

namespace engine {
class Window;
}

namespace engine::test {

// Pushes a system event as the window system would deliver it. While OnlySynthetic filters the
// queue (SDL_SetEventFilter(&OnlySynthetic, nullptr)), input and window events arrive only this
// way: the system's own (other test processes move the pointer and take the focus on the same
// display) are kept out. A mark inside the event could not tell them apart, as the system leaves
// the spare bytes of its window and button events as it finds them.
void PushSynthetic(SDL_Event& event);

int OnlySynthetic(void* unused, SDL_Event* event);

// Pushes the size change the system reports once the window's client area is width by height.
void PushSizeChanged(Window* window, int width, int height);

// A window made outside the engine, width by height and shown, wrapped with
// Window::CreateFromHandle; null when either step fails. native is the outside window.
Window* WrapNewNativeWindow(int width, int height, SDL_Window*& native);

}  // namespace engine::test
