#include "sound/SoundDriver.h"

#include "core/ScopedValue.h"
#include "scene/Entity.h"
#include "sound/Channel.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/Source.h"
#include "sound/openal/OpenALSoundDriver.h"

namespace engine {

namespace {

SoundDriver* current = nullptr;

}  // namespace

SoundDriver* SoundDriver::GetCurrent() {
    if (!current) SetCurrent(OpenALSoundDriver::Create());
    return current;
}

void SoundDriver::SetCurrent(SoundDriver* driver) {
    if (driver == current) return;
    if (current) current->Deactivate();
    current = driver;
    if (driver) driver->Activate();
}

bool SoundDriver::IsCurrent() const { return current == this; }

SoundDriver::~SoundDriver() {
    if (current == this) current = nullptr;
    DeleteSourcesAndChannels();
}

void SoundDriver::DeleteSourcesAndChannels() {
    while (!sources.empty()) {
        Source* source = sources.front();
        sources.pop_front();
        source->driver = nullptr;
        // An entity that emitted the source must not release it again.
        if (source->owner) {
            source->owner->soundsources.remove(source);
            source->owner = nullptr;
        }
        delete source;
    }
    for (Channel* channel : channels) delete channel;
    channels.clear();
    usedchannels = 0;
}

void SoundDriver::Deactivate() {
    for (Source* source : sources) {
        if (!source->channel) continue;
        source->channel->Free();
        source->channel = nullptr;
    }
}

void SoundDriver::Activate() {
    // Ranges count from where the listener stands now, not from where it stood when this
    // driver was last current.
    Listener::HearAgain();
    Update();
}

Channel* SoundDriver::AcquireChannel() {
    if (channels.empty()) {
        int count = GetMaxChannels();
        for (int n = 0; n < count; ++n) channels.push_back(CreateChannel());
    }
    // Virtual sources ask every frame: a full pool answers without a scan.
    if (usedchannels >= int(channels.size())) return nullptr;
    for (Channel* channel : channels) {
        if (!channel->free) continue;
        channel->free = 0;
        ++usedchannels;
        return channel;
    }
    return nullptr;
}

int SoundDriver::CountUsedChannels() { return usedchannels; }

bool SoundDriver::OutOfRange(Source* source) {
    if (source->range <= 0) return false;
    // Squared lengths: the update asks this of every source every frame. In doubles, as in
    // floats the squares of a far position and of a large range both overflowed to infinity,
    // which is not above itself, and such a source held a channel it could not be heard on.
    double dx = double(source->position.x) - listenerpoint.x;
    double dy = double(source->position.y) - listenerpoint.y;
    double dz = double(source->position.z) - listenerpoint.z;
    return dx * dx + dy * dy + dz * dz > double(source->range) * source->range;
}

void SoundDriver::DetachSound(Sound* sound) {
    for (Source* source : sources) {
        if (source->sound != sound || !source->channel) continue;
        source->channel->Free();
        source->channel = nullptr;
    }
}

void SoundDriver::RemoveSource(std::list<Source*>::iterator place) {
    for (UpdateWalk* walk = updatewalk; walk; walk = walk->outer) {
        if (walk->next == place) ++walk->next;
    }
    sources.erase(place);
}

void SoundDriver::Update() {
    // A finished source is released below, and its death hooks may release any other source:
    // each leaves the list by RemoveSource, which keeps this walk's next entry listed.
    UpdateWalk walk{sources.begin(), updatewalk};
    ScopedValue<UpdateWalk*> listed(updatewalk, &walk);
    while (walk.next != sources.end()) {
        Source* source = *walk.next++;
        bool outofrange = OutOfRange(source);
        // The voice is asked once, so a sound that ends during the update is seen as ended
        // rather than as out of range (which would play it again).
        if (source->channel && !source->channel->Playing()) {
            source->channel->Free();
            source->channel = nullptr;
            source->state = Source::Stopped;
            if (Entity* owner = source->owner) {
                owner->soundsources.remove(source);
                source->owner = nullptr;
                source->Release();
                continue;
            }
        }
        if (outofrange && source->channel) {
            source->channel->Free();
            source->channel = nullptr;
        }
        // A source without a sound has nothing to bind.
        if (!outofrange && !source->channel && source->state == Source::Playing && source->sound) {
            source->channel = AcquireChannel();
            if (source->channel) {
                source->channel->Bind(source);
                source->channel->Play();
            }
        }
    }
}

}  // namespace engine
