#pragma once

#include "core/Asset.h"

#include <string>

namespace engine {

class Bank;
class SoundDriver;

// The samples of one WAV file, cached in its sound driver under the lower-cased path. The back
// end takes the samples after every successful read. Sources play sounds.
class Sound : public Asset {
public:
    // Sample formats.
    static constexpr int Mono8 = 1;
    static constexpr int Stereo8 = 2;
    static constexpr int Mono16 = 3;
    static constexpr int Stereo16 = 4;
    // Named for scripts; the reader takes only 8 and 16 bits.
    static constexpr int Mono32 = 5;
    static constexpr int Stereo32 = 6;

    // The cached sound of the path with one more reference, or a new one read from it; NULL
    // after "Error: Failed to load sound ..." (or without a sound driver).
    static Sound* Load(const std::string& path, int flags = 0);

    // Prints "Deleting sound ..." with the path.
    ~Sound() override;
    std::string GetClassName() override;

    // Reads the WAV file at the path and hands the samples to the back end.
    bool Reload(int flags) override;
    // Lets go of the samples.
    void Reset() override;
    // The same samples in a new sound without path, format or length; nothing is uploaded.
    Asset* Copy() override;
    // Seconds.
    virtual float GetLength();
    // Plays the sound once on a new source that only the driver's list keeps.
    virtual void Play();

    SoundDriver* driver = nullptr;
    // How many of the references are held by sources: a script that gave back its own may not
    // give back one of those.
    int ownerreferences = 0;
    // The bytes of the file's data chunk, owned; NULL when none were read.
    Bank* data = nullptr;
    float length = 0;
    int channels = 0;
    int format = 0;
    int frequency = 0;
    int bits = 0;

protected:
    explicit Sound(SoundDriver* driver);
    // Gives the back end the samples just read; false when it cannot take them.
    virtual bool Upload() = 0;
};

}  // namespace engine
