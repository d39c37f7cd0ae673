#pragma once

#include "core/Object.h"

namespace engine {

// The sound subsystem as the world sees it. Until a back end is installed there is no
// current driver and the world's sound step is skipped.
class SoundDriver : public Object {
public:
    // The current driver, or NULL when none is installed.
    static SoundDriver* GetCurrent();
    static void SetCurrent(SoundDriver* driver);

    // Updates the playing sources and channels.
    virtual void Update() = 0;
};

}  // namespace engine
