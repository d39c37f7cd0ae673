#include "SoundTestSupport.h"

#include "sound/Sound.h"
#include "sound/Source.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace engine;
using namespace engine::test;

namespace {

// What the library's wave writer played, as mono samples from -1 to 1.
std::vector<float> ReadOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    int bits = 0, channels = 0, tag = 0;
    auto U32 = [&](size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto U16 = [&](size_t at) {
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = U32(at + 4);
        if (id == "fmt ") {
            tag = U16(at + 8);
            channels = U16(at + 10);
            bits = U16(at + 22);
        } else if (id == "data") {
            size = std::min(size, bytes.size() - at - 8);
            int width = bits / 8;
            for (size_t n = 0; n + width * channels <= size; n += width * channels) {
                const char* p = bytes.data() + at + 8 + n;
                float value = 0;
                if (bits == 16) {
                    std::int16_t s;
                    std::memcpy(&s, p, 2);
                    value = s / 32768.0f;
                } else if (bits == 32 && tag != 1) {
                    std::memcpy(&value, p, 4);
                }
                samples.push_back(value);
            }
        }
        at += 8 + size;
    }
    return samples;
}

// Root mean square of each run of sound between silences, measured over its middle half.
std::vector<double> Loudness(const std::vector<float>& samples, int window) {
    std::vector<double> runs;
    std::vector<double> current;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (int n = 0; n < window; ++n) sum += double(samples[start + n]) * samples[start + n];
        double rms = std::sqrt(sum / window);
        if (rms > 0.01) {
            current.push_back(rms);
        } else if (!current.empty()) {
            double total = 0;
            size_t from = current.size() / 4, to = current.size() - current.size() / 4;
            for (size_t n = from; n < to; ++n) total += current[n];
            runs.push_back(total / double(to - from));
            current.clear();
        }
    }
    return runs;
}

void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// In the child: a source beside the listener, then one at half its range, with a pause between.
void PlayNearThenHalfRange() {
    OpenALSoundDriver* driver = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(driver);
    TempDir folder;
    std::string path = folder.File("tone.wav");
    std::string bytes = WaveFixture::Tone(1, 44100, 16, 44100, 0.5);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    Sound* sound = Sound::Load(path);
    Source* source = Source::Create();
    source->SetSound(sound);
    source->SetLoopMode(true);
    source->SetRange(10);
    Wait(200);
    for (Vec3 position : {Vec3(0, 0, -0.001f), Vec3(0, 0, -5)}) {
        source->SetPosition(position);
        source->Play();
        Wait(400);
        source->Stop();
        Wait(300);
    }
    source->Release();
    sound->Release();
    SoundDriver::SetCurrent(nullptr);
    driver->Release();
}

TEST(WaveOutput, HalfRangeGivesHalfGain) {
    if (InChild()) {
        PlayNearThenHalfRange();
        LeaveChild();
    }
    TempDir folder;
    std::string output = folder.File("out.wav");
    std::string config = folder.File("alsoft.conf");
    std::ofstream(config) << "[general]\nchannels = mono\nfrequency = 44100\n"
                             "[wave]\nfile = " << output << "\n";
    ASSERT_TRUE(RunInChild("WaveOutput.HalfRangeGivesHalfGain", {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config}));

    std::vector<double> runs = Loudness(ReadOutput(output), 441);
    ASSERT_EQ(runs.size(), 2u);
    // The tone's own level is 0.5 / sqrt(2).
    EXPECT_NEAR(runs[0], 0.3536, 0.02);
    EXPECT_NEAR(runs[1] / runs[0], 0.5, 0.02);
}

}  // namespace
