#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::test {

// Builds WAV files byte by byte, well formed or not, for the reader's tests.
class WaveFixture {
public:
    // "RIFF", a size, "WAVE"; the size is the true one unless set.
    WaveFixture& Header(std::int64_t riffsize = -1);
    // A format chunk: its 16 bytes of fields and extra zeros; the declared size may lie.
    WaveFixture& Format(int channels, int rate, int bits, std::int64_t declared = 16, int extra = 0);
    // A data chunk of count bytes of a tone; the declared size may lie.
    WaveFixture& Data(int count, std::int64_t declared = -1);
    // Any chunk: the id, a declared size and the bytes that follow.
    WaveFixture& Chunk(const std::string& id, std::int64_t declared, int count);
    WaveFixture& Bytes(const std::string& bytes);

    const std::string& Text() const { return bytes; }
    // Writes the file and returns its path.
    std::string Save(const std::string& path) const;

    // A whole PCM file: frames samples per channel of a 440 Hz tone at the given amplitude
    // (0 to 1).
    static std::string Tone(int channels, int rate, int bits, int frames, double amplitude = 0.5);

private:
    void U32(std::uint32_t value);
    void U16(std::uint16_t value);
    std::string bytes;
    int riffsizeat = -1;
    bool fixriffsize = false;
};

}  // namespace engine::test
