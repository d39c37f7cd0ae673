#include "sound/Listener.h"

#include "sound/SoundDriver.h"

namespace engine {

Listener* Listener::Create(Entity* parent) {
    SoundDriver* driver = SoundDriver::GetCurrent();
    if (!driver) return nullptr;
    Listener* listener = driver->CreateListener();
    listener->SetParent(parent, true);
    listener->classid = ListenerClass;
    return listener;
}

std::string Listener::GetClassName() { return "Listener"; }

void Listener::CopyTo(Entity* target, int mode) { Entity::CopyTo(target, mode); }

Entity* Listener::Copy(bool) { return nullptr; }

Entity* Listener::Instance(bool) { return nullptr; }

}  // namespace engine
