/*
 * Gathers helpers for engine tests: hooks that collect printed and error text, a script reset run
 * from the data folder, temporary folders, a comma-decimal locale, and ways to damage and keep
 * fuzz inputs. PrintCapture and ErrorRecorder each register a static hook with System. That hook
 * reaches the live instance through a file-level pointer, so with two alive the text goes to the
 * one made last, and destroying either one clears the pointer. ErrorOf builds on ErrorRecorder to
 * catch a DebugError and return the message recorded with it.
 */
#include "TestSupport.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/System.h"
#include "scene/Pivot.h"
#include "scripting/Interpreter.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine::test {

namespace {
// Set by a constructor and cleared by any destructor, so a hook call after destruction records
// nothing.
PrintCapture* currentcapture = nullptr;
ErrorRecorder* currentrecorder = nullptr;
}  // namespace

PrintCapture::PrintCapture() {
    currentcapture = this;
    System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintCapture::Hook));
}

PrintCapture::~PrintCapture() {
    System::RemoveHook(System::PrintHook, reinterpret_cast<void*>(&PrintCapture::Hook));
    currentcapture = nullptr;
}

bool PrintCapture::Contains(const std::string& line) const {
    for (auto& l : lines) {
        if (l == line) return true;
    }
    return false;
}

void PrintCapture::Hook(char* text) {
    if (currentcapture) currentcapture->lines.emplace_back(text);
}

ErrorRecorder::ErrorRecorder() {
    currentrecorder = this;
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&ErrorRecorder::Hook));
}

ErrorRecorder::~ErrorRecorder() {
    System::RemoveHook(System::DebugErrorHook, reinterpret_cast<void*>(&ErrorRecorder::Hook));
    currentrecorder = nullptr;
}

void ErrorRecorder::Hook(char* text) {
    if (currentrecorder) currentrecorder->messages.emplace_back(text);
}

void FreeEntitiesInOrder(int count, bool backwards) {
    std::vector<Entity*> made;
    // Every entity exists before any is released, so each holds a place of its own when the
    // freeing starts.
    for (int n = 0; n < count; ++n) made.push_back(Pivot::Create());
    if (backwards) std::reverse(made.begin(), made.end());
    for (Entity* entity : made) entity->Release();
}

void ResetScripts() {
    // Saves the current folder so it can be restored afterwards. ENGINE_DATA_DIR, when set,
    // replaces the relative "data" folder.
    std::string previous = FileSystem::GetCurrentDir();
    const char* data = std::getenv("ENGINE_DATA_DIR");
    // A failed change is reported as a test failure, but the reset still runs in whatever folder
    // is current.
    EXPECT_TRUE(FileSystem::ChangeDir(data ? data : "data"));
    Interpreter::Reset();
    FileSystem::ChangeDir(previous);
}

std::string ErrorOf(const std::function<void()>& call) {
    // The recorder spans the call, so the message hooked just before the throw is its last entry.
    // "?" marks a throw that recorded nothing. Exceptions other than DebugError pass through.
    ErrorRecorder recorder;
    try {
        call();
    } catch (const DebugError&) {
        return recorder.Messages().empty() ? std::string("?") : recorder.Messages().back();
    }
    return "";
}

namespace {

// A candidate counts only if setlocale accepts it and its numeric decimal point is then a comma,
// so 3.5 prints as "3,5".
bool SetCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',')
            return true;
    }
    return false;
}

}  // namespace

// Copies the current locale name first, since the string setlocale returns can be overwritten by
// later calls.
CommaLocale::CommaLocale() : previous(std::setlocale(LC_NUMERIC, nullptr)) {
    active = SetCommaLocale();
    if (active) return;
    // Built once for the run; glibc keeps what it loaded, so the folder may go with the process.
    static TempDir built;
    static const std::string command =
        "localedef -i de_DE -f UTF-8 " + built.File("de_DE.UTF-8") + " >/dev/null 2>&1";
    // made is true whenever system could start the command, even if localedef failed; the
    // SetCommaLocale call below is the real test.
    static bool made = std::system(command.c_str()) >= 0;
    const char* locpath = std::getenv("LOCPATH");
    std::string saved = locpath ? locpath : "";
    // LOCPATH points glibc at the built folder only for this one attempt; the old value is then
    // put back, or removed if there was none.
    setenv("LOCPATH", built.Path().c_str(), 1);
    active = made && SetCommaLocale();
    if (locpath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

// Restores the numeric locale that was current before the constructor changed it.
CommaLocale::~CommaLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "enginetest-XXXXXX").string();
    // mkdtemp replaces the Xs in place with a unique suffix and creates the folder. When it fails,
    // path stays empty and the destructor removes nothing.
    char* made = mkdtemp(pattern.data());
    if (made) path = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string Damaged(const std::string& bytes, int n, std::mt19937& rng) {
    std::string damaged = bytes;
    if (bytes.empty()) return damaged;
    // Empty input comes back unchanged without drawing from rng. For example, n = 7 cuts 10 bytes
    // down to at of them, while n = 5 flips bit 5 (value 32) of byte at.
    const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng);
    if (n % 4 == 3) {
        damaged.resize(at);
    } else {
        damaged[at] = char(damaged[at] ^ (1 << (n % 8)));
    }
    return damaged;
}

void WriteFuzzSeed(const std::string& target, const std::string& bytes) {
    const char* corpus = std::getenv("ENGINE_FUZZ_CORPUS");
    if (!corpus || !*corpus) return;
    std::filesystem::path folder = std::filesystem::path(corpus) / target;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    char name[32];
    // Names the file by the hash of the bytes in 16 hex digits, so writing the same input again
    // overwrites one seed file.
    std::snprintf(name, sizeof name, "seed-%016zx", std::hash<std::string>()(bytes));
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

bool HugeAllocationsFail() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    std::ifstream setting("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    setting >> mode;
    // Linux overcommit mode 1 always grants memory. An unreadable file leaves mode at 0, so
    // failure is assumed.
    return mode != 1;
#endif
}

}  // namespace engine::test
