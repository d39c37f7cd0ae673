#pragma once

#include <cstdint>

namespace engine {

class Bank;
class Stream;

// The PCM samples of a RIFF WAVE file, read chunk by chunk: 8 or 16 bits, mono or stereo.
// Every size in the file is checked against the bytes that remain before it sizes a block or
// moves the position, so a damaged or hostile file fails instead of misleading the reader.
class WaveFile {
public:
    // Sample formats, as Sound names them.
    static constexpr int Mono8 = 1;
    static constexpr int Stereo8 = 2;
    static constexpr int Mono16 = 3;
    static constexpr int Stereo16 = 4;

    WaveFile() = default;
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;
    ~WaveFile();

    // Reads the stream from its current position; false when it is no WAVE file of a known
    // format or has no data chunk. A data chunk cut short gives the whole frames that are there.
    bool Read(Stream* stream);
    // The samples, handed over to the caller.
    Bank* TakeData();

    int channels = 0;
    int frequency = 0;
    int bits = 0;
    int format = 0;
    // Seconds.
    float length = 0;
    Bank* data = nullptr;

private:
    bool ReadFormat(Stream* stream, std::int64_t size);
    bool ReadData(Stream* stream, std::int64_t size);
};

}  // namespace engine
