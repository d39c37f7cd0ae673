#pragma once

#include "core/Driver.h"
#include "math/Vec3.h"

#include <list>
#include <vector>

namespace engine {

class Channel;
class Listener;
class Sound;
class Source;

// The audio back end as the engine sees it: the sound cache, every source made through it, and
// a fixed pool of channels lent to the sources while they are audible. A playing source without
// a channel is virtual: it keeps its state and gets a channel back, restarting from the
// beginning, once one is free and it is within range.
class SoundDriver : public Driver {
public:
    // The current driver; the first call makes the default back end current.
    static SoundDriver* GetCurrent();
    // Deactivates the old driver and activates the new one. NULL leaves none, and the next
    // GetCurrent makes a new default back end.
    static void SetCurrent(SoundDriver* driver);
    // Only the current driver's context is the library's: only it lends channels.
    bool IsCurrent() const;

    // Deletes the sources still listed, then the channels.
    ~SoundDriver() override;

    // Takes every channel back; the sources keep their states.
    virtual void Deactivate();
    // Hands the driver the listener's pose, then gives the channels out again.
    virtual void Activate();
    virtual Listener* CreateListener() = 0;
    virtual int GetMaxChannels() = 0;
    virtual Channel* CreateChannel() = 0;
    // The first free channel in index order, or NULL: there is no priority and no stealing.
    virtual Channel* AcquireChannel();
    virtual Sound* CreateSound() = 0;
    virtual Source* CreateSource() = 0;
    // Once a frame: finished sources stop (and are released when an entity emitted them),
    // sources out of range lose their channel, and virtual ones within range get one back.
    virtual void Update();
    virtual int CountUsedChannels();

    // True when the source has a range and stands farther than it from the listener point.
    bool OutOfRange(Source* source);
    // Frees the channels that play the sound, so that its samples can be replaced; the
    // sources go virtual and pick the new samples up at the next update.
    void DetachSound(Sound* sound);

    // Takes a dying source's entry out of sources, moving any update under way past it.
    void RemoveSource(std::list<Source*>::iterator place);

    // Every live source made by this driver; not counted references.
    std::list<Source*> sources;
    // Empty until the first acquisition, then GetMaxChannels entries, owned.
    std::vector<Channel*> channels;
    int usedchannels = 0;
    // Ranges count from this world-space point: where a listener last moved, else the origin.
    Vec3 listenerpoint;

protected:
    // An update under way: the entry it visits next. Updates nest (a source's death hook may
    // update again), each linking to the one it interrupted.
    struct UpdateWalk {
        std::list<Source*>::iterator next;
        UpdateWalk* outer;
    };
    UpdateWalk* updatewalk = nullptr;

    // Deletes the listed sources (after clearing their driver) and then the channels. Back
    // ends call it while their library can still take the calls.
    void DeleteSourcesAndChannels();
};

}  // namespace engine
