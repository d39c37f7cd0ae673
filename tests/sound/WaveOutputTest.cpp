#include "SoundTestSupport.h"

#include "scene/Pivot.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/Source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

using namespace engine;
using namespace engine::test;

namespace {

// Runs the named test in a child whose library writes what it plays to "out.wav" in the
// folder, with the given lines of its general settings.
bool RecordInChild(const std::string& test, const std::string& general, TempDir& folder) {
    const std::string config = folder.File("alsoft.conf");
    std::ofstream(config) << "[general]\n"
                          << general
                          << "frequency = 44100\n[wave]\nfile = " << folder.File("out.wav") << "\n";
    return RunInChild(test, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config});
}

// What the library's wave writer played on one of its channels, as samples from -1 to 1.
std::vector<float> ReadOutput(const std::string& path, int channel = 0) {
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
                const char* p = bytes.data() + at + 8 + n + width * channel;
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

// Root mean square of each channel over the middle half of each run of sound between silences;
// a run is where any channel sounds.
std::vector<std::vector<double>> ChannelLoudness(const std::vector<std::vector<float>>& channels,
                                                 int window) {
    size_t length = channels[0].size();
    for (const std::vector<float>& samples : channels) length = std::min(length, samples.size());
    std::vector<std::vector<double>> runs;
    std::vector<std::vector<double>> current;
    for (size_t start = 0; start + window <= length; start += window) {
        std::vector<double> rms;
        for (const std::vector<float>& samples : channels) {
            double sum = 0;
            for (int n = 0; n < window; ++n) sum += double(samples[start + n]) * samples[start + n];
            rms.push_back(std::sqrt(sum / window));
        }
        if (*std::max_element(rms.begin(), rms.end()) > 0.01) {
            current.push_back(rms);
        } else if (!current.empty()) {
            std::vector<double> total(channels.size());
            size_t from = current.size() / 4, to = current.size() - current.size() / 4;
            for (size_t n = from; n < to; ++n) {
                for (size_t c = 0; c < total.size(); ++c)
                    total[c] += current[n][c] / double(to - from);
            }
            runs.push_back(total);
            current.clear();
        }
    }
    return runs;
}

std::vector<std::vector<double>> ChannelLoudness(const std::string& path, int channels) {
    std::vector<std::vector<float>> samples;
    for (int c = 0; c < channels; ++c) samples.push_back(ReadOutput(path, c));
    return ChannelLoudness(samples, 441);
}

void Wait(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// In the child: a driver made current and a looping tone on a source of range 10.
Source* LoopedTone() {
    SoundDriver::SetCurrent(OpenALSoundDriver::Create());
    TempDir folder;
    std::string path = folder.File("tone.wav");
    std::string bytes = WaveFixture::Tone(1, 44100, 16, 44100, 0.5);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    Sound* sound = Sound::Load(path);
    Source* source = Source::Create();
    source->SetSound(sound);
    sound->Release();
    source->SetLoopMode(true);
    source->SetRange(10);
    Wait(200);
    return source;
}

// Plays the source for a while, then leaves a pause.
void PlayOnce(Source* source) {
    source->Play();
    Wait(400);
    source->Stop();
    Wait(300);
}

void EndLoopedTone(Source* source) {
    source->Release();
    SoundDriver* driver = SoundDriver::GetCurrent();
    SoundDriver::SetCurrent(nullptr);
    driver->Release();
}

// In the child: a source beside the listener, then one at half its range, then, on the voice
// they gave back, a source without a range placed 20 away, with a pause between.
void PlayNearThenHalfRange() {
    Source* source = LoopedTone();
    for (Vec3 position : {Vec3(0, 0, -0.001f), Vec3(0, 0, -5)}) {
        source->SetPosition(position);
        PlayOnce(source);
    }
    Source* unranged = Source::Create();
    unranged->SetSound(source->sound);
    unranged->SetLoopMode(true);
    unranged->Play();
    unranged->SetPosition(Vec3(0, 0, -20));
    Wait(400);
    unranged->Release();
    Wait(300);
    EndLoopedTone(source);
}

TEST(WaveOutput, HalfRangeGivesHalfGain) {
    if (InChild()) {
        PlayNearThenHalfRange();
        LeaveChild();
    }
    TempDir folder;
    const std::string output = folder.File("out.wav");
    ASSERT_TRUE(RecordInChild("WaveOutput.HalfRangeGivesHalfGain", "channels = mono\n", folder));

    std::vector<double> runs = Loudness(ReadOutput(output), 441);
    ASSERT_EQ(runs.size(), 3u);
    // The tone's own level is 0.5 / sqrt(2).
    EXPECT_NEAR(runs[0], 0.3536, 0.02);
    EXPECT_NEAR(runs[1] / runs[0], 0.5, 0.02);
    // Without a range nothing fades, however far it is placed: the voice's last range is gone.
    EXPECT_NEAR(runs[2] / runs[0], 1, 0.02);
}

// In the child: a source on the side of the listener's x axis, with the listener under a parent
// plain, mirrored across x and mirrored across z, with a pause between.
void PlayOnTheListenersRight() {
    Source* source = LoopedTone();
    Pivot* rig = Pivot::Create();
    rig->SetPosition(5, 0, 0);
    Listener* listener = Listener::Create(rig);
    listener->SetRotation(0, 30, 0);
    for (Vec3 scale : {Vec3(1, 1, 1), Vec3(-1, 1, 1), Vec3(1, 1, -1)}) {
        rig->SetScale(scale);
        const Mat4 m = listener->GetMatrix(true);
        source->SetPosition(m.GetTranslation() + Vec3(m.i.x, m.i.y, m.i.z) * 3);
        PlayOnce(source);
    }
    listener->Release();
    rig->Release();
    EndLoopedTone(source);
}

TEST(WaveOutput, AMirroredListenerHearsOnTheRightWhatLiesOnItsRight) {
    if (InChild()) {
        PlayOnTheListenersRight();
        LeaveChild();
    }
    TempDir folder;
    const std::string output = folder.File("out.wav");
    ASSERT_TRUE(RecordInChild("WaveOutput.AMirroredListenerHearsOnTheRightWhatLiesOnItsRight",
                              "channels = stereo\nhrtf = false\n", folder));

    // A mirrored camera draws what lies along its x axis on the right: its ears hear it there.
    std::vector<std::vector<double>> runs = ChannelLoudness(output, 2);
    ASSERT_EQ(runs.size(), 3u);
    const char* names[] = {"plain", "mirrored across x", "mirrored across z"};
    for (int n = 0; n < 3; ++n) {
        EXPECT_GT(runs[n][1], 2 * runs[n][0])
            << names[n] << ": left " << runs[n][0] << ", right " << runs[n][1];
    }
}

// In the child: a source ahead of a listener that is turned and stands under a moved parent,
// then one behind it, then one on its right, with a pause between.
void PlayAroundTheListener() {
    Source* source = LoopedTone();
    Pivot* rig = Pivot::Create();
    rig->SetPosition(5, 0, 2);
    rig->SetRotation(0, 40, 0);
    Listener* listener = Listener::Create(rig);
    listener->SetRotation(0, 30, 0);
    rig->Move(0, 0, 3);
    const Mat4 m = listener->GetMatrix(true);
    const Vec3 ahead(m.k.x, m.k.y, m.k.z), right(m.i.x, m.i.y, m.i.z);
    for (Vec3 offset : {ahead * 3, ahead * -3, right * 3}) {
        source->SetPosition(m.GetTranslation() + offset);
        PlayOnce(source);
    }
    listener->Release();
    rig->Release();
    EndLoopedTone(source);
}

TEST(WaveOutput, SurroundSpeakersPlayWhatLiesAheadInFrontAndWhatLiesBehindAtTheBack) {
    if (InChild()) {
        PlayAroundTheListener();
        LeaveChild();
    }
    TempDir folder;
    const std::string output = folder.File("out.wav");
    ASSERT_TRUE(RecordInChild(
        "WaveOutput.SurroundSpeakersPlayWhatLiesAheadInFrontAndWhatLiesBehindAtTheBack",
        "channels = surround51\nhrtf = false\n", folder));

    // Front left, front right, centre, low frequencies, back or side left, back or side right;
    // what lies straight ahead goes to the front pair alike.
    std::vector<std::vector<double>> runs = ChannelLoudness(output, 6);
    ASSERT_EQ(runs.size(), 3u);
    const std::vector<double>& ahead = runs[0];
    const std::vector<double>& behind = runs[1];
    const std::vector<double>& right = runs[2];
    EXPECT_GT(ahead[0] + ahead[1], 2 * (ahead[4] + ahead[5]))
        << "ahead: front " << ahead[0] << " and " << ahead[1] << ", back " << ahead[4] << " and "
        << ahead[5];
    EXPECT_GT(behind[4] + behind[5], 2 * (behind[0] + behind[1]))
        << "behind: front " << behind[0] << " and " << behind[1] << ", back " << behind[4]
        << " and " << behind[5];
    EXPECT_GT(right[1] + right[5], 2 * (right[0] + right[4]))
        << "on the right: left " << right[0] << " and " << right[4] << ", right " << right[1]
        << " and " << right[5];
}

}  // namespace
