#include "SyntheticInput.h"

#include "graphics/Window.h"
#include "platform/PlatformWindow.h"

#include <SDL_syswm.h>

namespace engine::test {

namespace {
// The filter runs inside SDL_PushEvent on the pushing thread; events the system reads in come
// through the same filter from its own pump, with this unset.
thread_local bool pushing = false;
}  // namespace

void PushSynthetic(SDL_Event& event) {
    pushing = true;
    SDL_PushEvent(&event);
    pushing = false;
}

int OnlySynthetic(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_WINDOWEVENT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return pushing;
        default: return 1;
    }
}

void PushSizeChanged(Window* window, int width, int height) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->GetHandle()->GetId();
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.data1 = width;
    event.window.data2 = height;
    PushSynthetic(event);
}

Window* WrapNewNativeWindow(int width, int height, SDL_Window*& native) {
    native = SDL_CreateWindow("native", 0, 0, width, height, SDL_WINDOW_SHOWN);
    if (!native) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return Window::CreateFromHandle(reinterpret_cast<void*>(info.info.x11.window));
}

}  // namespace engine::test
