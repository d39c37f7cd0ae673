/*
 * Builds WAV byte strings, including broken ones, with little-endian fields appended in call
 * order. Each builder returns the fixture, so calls chain into any chunk order. Declared sizes are
 * written as given, cut to 32 bits, whatever the number of bytes that follow, so tests can make
 * headers that lie. Save and Tone fill in the real RIFF size; Tone builds a whole PCM file of a
 * 440 Hz sine.
 */
#include "WaveFixture.h"

#include <cmath>
#include <fstream>

namespace engine::test {

void WaveFixture::U32(std::uint32_t value) {
    // Low byte first: 0x12345678 becomes 78 56 34 12.
    for (int n = 0; n < 4; ++n) bytes += char((value >> (8 * n)) & 0xff);
}

void WaveFixture::U16(std::uint16_t value) {
    bytes += char(value & 0xff);
    bytes += char(value >> 8);
}

WaveFixture& WaveFixture::Header(std::int64_t riffsize) {
    bytes += "RIFF";
    riffsizeat = int(bytes.size());
    // A negative size writes 0 for now and asks Save to put in the real size.
    fixriffsize = riffsize < 0;
    U32(std::uint32_t(riffsize < 0 ? 0 : riffsize));
    bytes += "WAVE";
    return *this;
}

WaveFixture& WaveFixture::Format(int channels, int rate, int bits, std::int64_t declared, int extra) {
    bytes += "fmt ";
    U32(std::uint32_t(declared));
    U16(1);
    U16(std::uint16_t(channels));
    U32(std::uint32_t(rate));
    // Byte rate, then block align: 2 channels at 8000 Hz with 16 bits give 32000 and 4.
    U32(std::uint32_t(rate * channels * bits / 8));
    U16(std::uint16_t(channels * bits / 8));
    U16(std::uint16_t(bits));
    // Extra zero bytes after the 16-byte body; LongFormat declares 18 and adds 2.
    bytes += std::string(size_t(extra), '\0');
    return *this;
}

WaveFixture& WaveFixture::Data(int count, std::int64_t declared) {
    bytes += "data";
    // A negative declared size means the true count. For example, Data(301, 4000) writes 4000 but
    // only 301 bytes.
    U32(std::uint32_t(declared < 0 ? count : declared));
    // The sample bytes follow a fixed pattern within ±100, so every run builds the same file.
    for (int n = 0; n < count; ++n) bytes += char(std::lround(100 * std::sin(n * 0.3)));
    return *this;
}

WaveFixture& WaveFixture::Chunk(const std::string& id, std::int64_t declared, int count) {
    bytes += id;
    U32(std::uint32_t(declared));
    bytes += std::string(size_t(count), 'x');
    return *this;
}

WaveFixture& WaveFixture::Bytes(const std::string& more) {
    bytes += more;
    return *this;
}

std::string WaveFixture::Save(const std::string& path) const {
    std::string out = bytes;
    if (fixriffsize && riffsizeat >= 0) {
        // The RIFF size counts everything after its own 8-byte header.
        std::uint32_t size = std::uint32_t(out.size() - 8);
        for (int n = 0; n < 4; ++n) out[size_t(riffsizeat + n)] = char((size >> (8 * n)) & 0xff);
    }
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    return path;
}

std::string WaveFixture::Tone(int channels, int rate, int bits, int frames, double amplitude) {
    WaveFixture wave;
    wave.Header().Format(channels, rate, bits);
    wave.bytes += "data";
    // Frames × channels × bits / 8: 50 stereo 16-bit frames give 200.
    wave.U32(std::uint32_t(frames * channels * bits / 8));
    for (int f = 0; f < frames; ++f) {
        double value = amplitude * std::sin(2 * M_PI * 440.0 * f / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit PCM is unsigned around 128; 16-bit PCM is signed and written as two bytes.
                wave.bytes += char(std::uint8_t(std::lround(128 + 127 * value)));
            } else {
                wave.U16(std::uint16_t(std::int16_t(std::lround(32767 * value))));
            }
        }
    }
    std::string out = wave.bytes;
    // Patches the RIFF size at byte 4 whatever Header was given.
    std::uint32_t size = std::uint32_t(out.size() - 8);
    for (int n = 0; n < 4; ++n) out[size_t(4 + n)] = char((size >> (8 * n)) & 0xff);
    return out;
}

}  // namespace engine::test
