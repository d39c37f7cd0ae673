#include "sound/SoundDriver.h"

namespace engine {

namespace {

SoundDriver* current = nullptr;

}  // namespace

SoundDriver* SoundDriver::GetCurrent() { return current; }

void SoundDriver::SetCurrent(SoundDriver* driver) { current = driver; }

}  // namespace engine
