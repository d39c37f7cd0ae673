/*
 * Checks WaveFile::Read against a table of built files. Each Case holds the bytes, whether they
 * should load, and for those that load the expected format code, data size in bytes and length in
 * seconds. Read serves the bytes through a Bank wrapped in a BankStream, the way a file would be
 * read. Each case's bytes are also passed to WriteFuzzSeed under the name WaveFile. A last test
 * checks that the sample bytes come through unchanged and that TakeData hands the bank over.
 */
#include "TestSupport.h"
#include "WaveFixture.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "sound/WaveFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace engine;
using namespace engine::test;

namespace {

// Refused cases leave format, datasize and length at 0; the test returns before checking them.
struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    int format = 0;
    int datasize = 0;
    float length = 0;
};

// A failure names the case; printed as raw bytes, the struct's padding would be read unset.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Reads the bytes as a stream would serve them from a file.
bool Read(const std::string& bytes, WaveFile& wave) {
    Bank* bank = Bank::Create(int(bytes.size()));
    if (!bytes.empty()) std::memcpy(bank->GetData(), bytes.data(), bytes.size());
    BankStream* stream = BankStream::Create(bank, true);
    bool read = wave.Read(stream);
    stream->Release();
    return read;
}

std::string Text(const WaveFixture& wave) { return wave.Text(); }

std::vector<Case> Cases() {
    // A declared format chunk size far past the end of any case's bytes.
    const std::int64_t Lie = 0xfffffff0;
    // Worked sizes: Mono8 is 800 frames at 8000 Hz, so 800 bytes and 0.1 s. Truncated holds 301
    // bytes of 2-byte frames, so 150 whole frames, 300 bytes and 150/8000 s. OddBytesOf16Bit holds
    // 403 bytes of 4-byte stereo frames, so 100 frames and 400 bytes. As 32-bit signed values,
    // 0xfffffff8 is -8 and 0x80000000 is the lowest int. NotWave overwrites bytes 8 to 11, the
    // form type. CutHeader is 11 bytes, one short of the 12-byte RIFF header.
    return {
        {"Mono8", WaveFixture::Tone(1, 8000, 8, 800), true, WaveFile::Mono8, 800, 0.1f},
        {"Stereo8", WaveFixture::Tone(2, 8000, 8, 800), true, WaveFile::Stereo8, 1600, 0.1f},
        {"Mono16", WaveFixture::Tone(1, 11025, 16, 11025), true, WaveFile::Mono16, 22050, 1.0f},
        // Four times the rate in bytes of 16-bit stereo is one second.
        {"Stereo16", WaveFixture::Tone(2, 22050, 16, 22050), true, WaveFile::Stereo16, 88200, 1.0f},
        {"ListBetween", Text(WaveFixture().Header().Format(1, 8000, 8).Chunk("LIST", 26, 26).Data(400)),
         true, WaveFile::Mono8, 400, 0.05f},
        // Odd sizes are taken as they stand, with no pad byte; a trailing byte is ignored.
        {"OddChunks", Text(WaveFixture().Header().Chunk("junk", 3, 3).Format(1, 8000, 8).Data(401).Bytes(std::string(1, 0))),
         true, WaveFile::Mono8, 401, 401 / 8000.0f},
        // Writers that keep chunks at even offsets put a zero after an odd-sized chunk.
        {"PaddedOddData", Text(WaveFixture().Header().Format(1, 8000, 8).Data(401).Bytes(std::string(1, 0)).Chunk("LIST", 26, 26)),
         true, WaveFile::Mono8, 401, 401 / 8000.0f},
        {"PaddedOddChunk", Text(WaveFixture().Header().Chunk("junk", 3, 3).Bytes(std::string(1, 0)).Format(2, 8000, 16).Data(800)),
         true, WaveFile::Stereo16, 800, 0.025f},
        {"LongFormat", Text(WaveFixture().Header().Format(2, 8000, 16, 18, 2).Data(800)), true,
         WaveFile::Stereo16, 800, 0.025f},
        // A data chunk cut short gives the whole frames that are there.
        {"Truncated", Text(WaveFixture().Header().Format(1, 8000, 16).Data(301, 4000)), true,
         WaveFile::Mono16, 300, 150 / 8000.0f},
        {"SizeLiesHuge", Text(WaveFixture().Header().Format(1, 8000, 8).Data(100, 0xffffffff)), true,
         WaveFile::Mono8, 100, 100 / 8000.0f},
        {"OddBytesOf16Bit", Text(WaveFixture().Header().Format(2, 8000, 16).Data(403)), true,
         WaveFile::Stereo16, 400, 100 / 8000.0f},
        {"EmptyData", Text(WaveFixture().Header().Format(1, 8000, 8).Data(0)), true, WaveFile::Mono8, 0, 0},
        {"Bits24", WaveFixture::Tone(1, 8000, 24, 10), false},
        {"Bits32", WaveFixture::Tone(1, 8000, 32, 10), false},
        {"ThreeChannels", WaveFixture::Tone(3, 8000, 16, 10), false},
        {"NoData", Text(WaveFixture().Header().Format(1, 8000, 8)), false},
        {"DataBeforeFormat", Text(WaveFixture().Header().Data(100).Format(1, 8000, 8)), false},
        {"FormatAfterData", Text(WaveFixture().Header().Format(1, 8000, 8).Data(100).Format(2, 8000, 16)), false},
        {"RateZero", Text(WaveFixture().Header().Format(1, 0, 16).Data(100)), false},
        {"RateNegative", Text(WaveFixture().Header().Format(1, -8000, 16).Data(100)), false},
        {"ShortFormat", Text(WaveFixture().Header().Format(1, 8000, 8, 8).Data(100)), false},
        {"FormatSizeLies", Text(WaveFixture().Header().Format(1, 8000, 8, Lie).Data(100)), false},
        // Sizes that would seek backwards or far past the end.
        {"ChunkSeeksBack", Text(WaveFixture().Header().Format(1, 8000, 8).Chunk("junk", 0xfffffff8, 0).Data(10)),
         false},
        {"ChunkSizeNegative", Text(WaveFixture().Header().Format(1, 8000, 8).Chunk("junk", 0x80000000, 4).Data(10)),
         false},
        {"ChunkPastTheEnd", Text(WaveFixture().Header().Format(1, 8000, 8).Data(10).Chunk("junk", 100, 4)), false},
        {"NotRiff", "RIFX" + WaveFixture::Tone(1, 8000, 8, 10).substr(4), false},
        {"NotWave", WaveFixture::Tone(1, 8000, 8, 10).replace(8, 4, "AVI "), false},
        {"Empty", "", false},
        {"HeaderOnly", Text(WaveFixture().Header()), false},
        {"CutHeader", std::string("RIFF\0\0\0\0WAV", 11), false},
    };
}

class WaveFileCases : public ::testing::TestWithParam<Case> {};

TEST_P(WaveFileCases, ReadsWhatIsThereAndRefusesTheRest) {
    const Case& c = GetParam();
    WriteFuzzSeed("WaveFile", c.bytes);
    WaveFile wave;
    ASSERT_EQ(Read(c.bytes, wave), c.loads);
    if (!c.loads) return;
    EXPECT_EQ(wave.format, c.format);
    // Bits and channels are derived from the format code: codes up to 2 are 8-bit, and odd codes
    // are mono.
    EXPECT_EQ(wave.bits, c.format <= 2 ? 8 : 16);
    EXPECT_EQ(wave.channels, c.format % 2 ? 1 : 2);
    ASSERT_NE(wave.data, nullptr);
    EXPECT_EQ(wave.data->GetSize(), c.datasize);
    // FLOAT_EQ allows a few units in the last place, enough for lengths such as 401/8000 computed
    // in another order.
    EXPECT_FLOAT_EQ(wave.length, c.length);
}

// Each test is named after its case, and PrintTo gives the same name in failure messages.
INSTANTIATE_TEST_SUITE_P(Files, WaveFileCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFile, SamplesAreTheDataChunkBytes) {
    std::string bytes = WaveFixture::Tone(2, 8000, 16, 50);
    WaveFile wave;
    ASSERT_TRUE(Read(bytes, wave));
    ASSERT_EQ(wave.data->GetSize(), 200);
    // The samples start at byte 44: 12 for the RIFF header, 8 + 16 for the format chunk and 8 for
    // the data chunk's header. 50 stereo 16-bit frames make 200 bytes.
    EXPECT_EQ(std::memcmp(wave.data->GetData(), bytes.data() + 44, 200), 0);
    EXPECT_EQ(wave.frequency, 8000);
    // After TakeData the bank belongs to the caller, which must release it.
    Bank* taken = wave.TakeData();
    EXPECT_EQ(wave.data, nullptr);
    taken->Release();
}

}  // namespace
