#pragma once

#include "TestSupport.h"
#include "WaveFixture.h"

#include "sound/openal/OpenALSoundDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::test {

// A fresh OpenAL driver made current for each test and destroyed after it, and a folder for
// the test's WAV files.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes under the name in the test's folder; returns the path.
    std::string Save(const std::string& name, const std::string& bytes);
    // A mono 16-bit tone of the given length in seconds at 8000 Hz.
    std::string ToneFile(const std::string& name, double seconds);
    // Runs the driver's update every few milliseconds until the condition holds; false when
    // it still does not after thirty seconds (the mixer may be kept off a loaded machine's
    // cores for long).
    bool UpdateUntil(const std::function<bool()>& condition);

    TempDir folder;
    OpenALSoundDriver* driver = nullptr;
};

// Runs one test of this program again in a child process whose OpenAL settings come from the
// given variables (the library reads them once per process) and ENGINE_SOUND_CHILD=1; true
// when the child ran that test and it passed.
bool RunInChild(const std::string& test, const std::vector<std::string>& variables);
// Whether this process is such a child.
bool InChild();
// Ends the child with the outcome of its test.
[[noreturn]] void LeaveChild();

}  // namespace engine::test
