#include "sound/Listener.h"

#include "sound/SoundDriver.h"

namespace engine {

namespace {

// Not counted: a dying listener clears it.
Listener* heardlast = nullptr;

}  // namespace

Listener* Listener::Create(Entity* parent) {
    SoundDriver* driver = SoundDriver::GetCurrent();
    if (!driver) return nullptr;
    Listener* listener = driver->CreateListener();
    listener->SetParent(parent, true);
    listener->classid = ListenerClass;
    // A listener that takes over from one that stood elsewhere hears from its own place at
    // once, not from the old one's until it first moves.
    listener->Hear();
    return listener;
}

void Listener::HearAgain() {
    if (heardlast) heardlast->Hear();
}

Listener::~Listener() {
    if (heardlast == this) heardlast = nullptr;
}

std::string Listener::GetClassName() { return "Listener"; }

void Listener::UpdateGlobalMatrix() {
    Entity::UpdateGlobalMatrix();
    Hear();
}

void Listener::SetMatrix(const Mat4& m, bool global) {
    Entity::SetMatrix(m, global);
    // A global matrix is taken as it is, without being worked out.
    if (global) Hear();
}

void Listener::Hear() {
    heardlast = this;
    // Measured from the origin, a source beside a listener that had walked away would be out
    // of range and silent, and one by the origin would hold a voice nobody can hear.
    if (SoundDriver* driver = SoundDriver::GetCurrent()) driver->listenerpoint = mat.GetTranslation();
}

void Listener::CopyTo(Entity* target, int mode) { Entity::CopyTo(target, mode); }

Entity* Listener::Copy(bool) { return nullptr; }

Entity* Listener::Instance(bool) { return nullptr; }

}  // namespace engine
