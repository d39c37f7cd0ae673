/*
 * Gives each sound test a fresh OpenAL driver, a folder for its files and a way to poll the driver
 * until a condition holds. SetUp makes the driver current and TearDown clears it before releasing
 * it. RunInChild starts this same program again with a test filter and an edited environment. The
 * child knows itself by InChild and ends through LeaveChild, whose exit status carries the result
 * back to waitpid in the parent.
 */
#include "SoundTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace engine::test {

void SoundTest::SetUp() {
    driver = OpenALSoundDriver::Create();
    SoundDriver::SetCurrent(driver);
}

void SoundTest::TearDown() {
    // Current is cleared before the release, so the current driver is never one already released.
    SoundDriver::SetCurrent(nullptr);
    driver->Release();
}

std::string SoundTest::Save(const std::string& name, const std::string& bytes) {
    std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string SoundTest::ToneFile(const std::string& name, double seconds) {
    // The frame count is truncated: 0.05 seconds gives 400 frames and 2 seconds gives 16000.
    return Save(name, WaveFixture::Tone(1, 8000, 16, int(seconds * 8000)));
}

bool SoundTest::UpdateUntil(const std::function<bool()>& condition) {
    // The deadline uses the steady clock, so a change to the wall clock cannot shorten or stretch
    // the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        // At least one update always runs before the condition is checked, even when it already
        // holds.
        driver->Update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

namespace {

// The exit status of a child whose test passed: a child that ran no test exits with 0.
constexpr int ChildPassed = 42;

}  // namespace

bool RunInChild(const std::string& test, const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        // Dropping the parent's ALSOFT_ entries leaves the given variables as the only source of
        // the child's OpenAL settings.
        std::string entry = *e;
        // The child runs its one test whole, whatever shard the parent is.
        if (entry.rfind("ALSOFT_", 0) != 0 && entry.rfind("GTEST_", 0) != 0) environment.push_back(entry);
    }
    // The given variables and the child marker are added after the filtering, so they are never
    // dropped.
    environment.insert(environment.end(), variables.begin(), variables.end());
    environment.push_back("ENGINE_SOUND_CHILD=1");
    std::vector<char*> envp;
    // Each pointer refers into a string's buffer, so environment must stay alive and unchanged
    // until the spawn returns.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // On Linux, /proc/self/exe names this program's own executable.
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A child killed by a signal, a failing child (1) and a child whose filter ran no test (0) all
    // count as not passed.
    return WIFEXITED(status) && WEXITSTATUS(status) == ChildPassed;
}

bool InChild() { return std::getenv("ENGINE_SOUND_CHILD") != nullptr; }

void LeaveChild() {
    std::fflush(stdout);
    // _Exit runs no exit handlers and flushes no streams, so stdout is flushed just above. A
    // failing test exits with 1 and a passing one with 42.
    std::_Exit(::testing::Test::HasFailure() ? 1 : ChildPassed);
}

}  // namespace engine::test
