#pragma once

#include "sound/Listener.h"

namespace engine {

// Hands the listener's global pose to OpenAL whenever its matrix is recomputed.
class OpenALListener : public Listener {
public:
    void UpdateMatrix() override;
};

}  // namespace engine
