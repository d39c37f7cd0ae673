#include "scene/Entity.h"

#include "core/Debug.h"
#include "sound/Source.h"

namespace engine {

void Entity::EmitSound(Sound* sound, float range, float volume, float pitch, bool loop) {
    Debug::Assert(sound != nullptr);
    Source* source = Source::Create();
    if (!source) return;
    source->SetPosition(GetPosition(true));
    source->SetVolume(volume);
    source->SetPitch(pitch);
    source->SetLoopMode(loop);
    source->SetRange(range);
    source->SetSound(sound);
    source->owner = this;
    source->Play();
    soundsources.push_front(source);
}

void Entity::UpdateSoundSources() {
    if (soundsources.empty()) return;
    Vec3 here = GetPosition(true);
    auto next = soundsources.begin();
    while (next != soundsources.end()) {
        Source* source = *next;
        // A sound without a range plays at the listener: its voice is listener-relative, where
        // the entity's place in the world would put it that far off the ears.
        if (source->range > 0) {
            source->SetPosition(here);
        } else {
            source->position = here;
        }
        if (source->GetState() != Source::Stopped) {
            ++next;
            continue;
        }
        // The entity holds the only reference: a source it drops must go, and must not
        // remember an owner it no longer has.
        next = soundsources.erase(next);
        source->owner = nullptr;
        source->Release();
    }
}

void Entity::ReleaseSoundSources() {
    for (Source* source : soundsources) {
        source->owner = nullptr;
        source->Release();
    }
    soundsources.clear();
}

}  // namespace engine
