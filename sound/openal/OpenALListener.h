#pragma once

#include "sound/Listener.h"

namespace engine {

// Hands the listener's global pose to OpenAL whenever its matrix changes.
class OpenALListener : public Listener {
protected:
    void Hear() override;
};

}  // namespace engine
