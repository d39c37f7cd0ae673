#pragma once

#include "sound/SoundDriver.h"

// The library's device and context types, declared here so that users of the driver (the script
// bindings) need no OpenAL headers.
struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

// The sound driver over OpenAL: one device and context, 16 channels (fewer when the device mixes
// fewer voices), the linear distance model.
class OpenALSoundDriver : public SoundDriver {
public:
    // A new driver, not made current. A missing device or context is a Debug::Error.
    static OpenALSoundDriver* Create();

    // Deletes sources, channels and sounds while the context can still take the calls, then
    // destroys the context and closes the device.
    ~OpenALSoundDriver() override;
    std::string GetClassName() override;

    // Each makes this driver's context current first: another driver's may be.
    void Deactivate() override;
    void Activate() override;
    Listener* CreateListener() override;
    int GetMaxChannels() override;
    Channel* CreateChannel() override;
    Sound* CreateSound() override;
    Source* CreateSource() override;

    // Reports a pending OpenAL error through Debug::Error.
    static void CheckError();
    // 0 for a non-finite coordinate: the library refuses it, leaving an error for a later check.
    static float Finite(float value);
    // A point or direction in the library's axes, finite: they are right-handed, so z runs the
    // other way.
    static Vec3 ToLibrary(const Vec3& v);

    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;

private:
    OpenALSoundDriver();
};

}  // namespace engine
