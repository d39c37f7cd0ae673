#pragma once

#include <SDL.h>

namespace engine::test {

// Marks the system events a test pushes. The system's own input and window events (other test
// processes move the pointer and take the focus on the same display) are kept out while
// OnlySynthetic filters the queue: SDL_SetEventFilter(&OnlySynthetic, nullptr).
constexpr Uint8 Synthetic = 77;

int OnlySynthetic(void* unused, SDL_Event* event);

}  // namespace engine::test
