#pragma once

namespace engine {

// Translates the system's physical key codes into Windows virtual-key codes, the key codes the
// engine's input tables, events and scripts use.
class KeyMap {
public:
    // The virtual-key code of a scan code, 0 when the key has none.
    static int FromScancode(int scancode);
};

}  // namespace engine
