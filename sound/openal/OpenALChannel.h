#pragma once

#include "sound/Channel.h"

#include <AL/al.h>

namespace engine {

// One AL source, made once and reused for every source bound to the channel.
class OpenALChannel : public Channel {
public:
    explicit OpenALChannel(SoundDriver* driver);
    ~OpenALChannel() override;
    std::string GetClassName() override;

    // Also detaches the buffer, so that a sound may be deleted once its sources let go.
    void Free() override;
    void Bind(Source* source) override;
    void Play() override;
    bool Playing() override;
    float GetOffset() override;
    void SetOffset(float seconds) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetPitch() override;
    void Place(Source* source) override;
    void SetLooping(bool loop) override;
    void SetPosition(const Vec3& position) override;

    ALuint name = 0;
};

}  // namespace engine
