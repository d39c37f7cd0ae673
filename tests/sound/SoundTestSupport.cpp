#include "SoundTestSupport.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace engine::test {

void SoundTest::SetUp() {
    driver = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(driver);
}

void SoundTest::TearDown() {
    SoundDriver::SetCurrent(nullptr);
    driver->Release();
}

std::string SoundTest::Save(const std::string& name, const std::string& bytes) {
    std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string SoundTest::ToneFile(const std::string& name, double seconds) {
    return Save(name, WaveFixture::Tone(1, 8000, 16, int(seconds * 8000)));
}

bool SoundTest::UpdateUntil(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        driver->Update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

}  // namespace engine::test
