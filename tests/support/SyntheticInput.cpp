#include "SyntheticInput.h"

namespace engine::test {

int OnlySynthetic(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_WINDOWEVENT: return event->window.padding1 == Synthetic;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event->key.padding2 == Synthetic;
        case SDL_MOUSEMOTION: return event->motion.which == Synthetic;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event->button.padding1 == Synthetic;
        default: return 1;
    }
}

}  // namespace engine::test
