#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace engine::test {

// Records every printed line while it lives.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    const std::vector<std::string>& Lines() const { return lines; }
    bool Contains(const std::string& line) const;

private:
    static void Hook(char* text);
    std::vector<std::string> lines;
};

// Records the message of every Debug::Error while it lives.
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    const std::vector<std::string>& Messages() const { return messages; }

private:
    static void Hook(char* text);
    std::vector<std::string> messages;
};

// Runs the call and returns the message of the Debug::Error it raised, or "" when none.
std::string ErrorOf(const std::function<void()>& call);

// A fresh script state, built in the data folder where "Scripts/Error.lua" lives; the working
// directory is the same afterwards.
void ResetScripts();

// Makes that many entities and frees them first to last, or last to first: the next entities
// made take their places in one order or the other. For tests of orders that must not follow
// addresses.
void FreeEntitiesInOrder(int count, bool backwards);

// A folder of its own below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes the bytes to the named file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path;
};

// Sets a locale whose decimal point is a comma for numbers while it lives, as a host program or
// a script's os.setlocale may; where none is installed, one is built with localedef.
// Active() is false when none could be had.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    bool Active() const { return active; }

private:
    std::string previous;
    bool active = false;
};

// Keeps the bytes as a seed input of the named fuzz target when the environment variable
// ENGINE_FUZZ_CORPUS names a folder (the fuzz script sets it); does nothing otherwise.
void WriteFuzzSeed(const std::string& target, const std::string& bytes);

// The bytes with damage number n done to them: every fourth cut short at a random place, the
// others with one bit flipped at a random place.
std::string Damaged(const std::string& bytes, int n, std::mt19937& rng);

// True when an allocation far beyond any machine's memory fails at once with std::bad_alloc.
// Not under the address sanitizer, which ends the process instead, nor where the system is set
// to promise memory it does not have: there the allocation succeeds and filling it does not.
bool HugeAllocationsFail();

}  // namespace engine::test

// Expects the statement to raise Debug::Error with exactly this message.
#define EXPECT_ENGINE_ERROR(statement, message) \
    EXPECT_EQ(::engine::test::ErrorOf([&] { statement; }), message)
