/*
 * Gives every libFuzzer target a shared start: a data folder as working directory, a seed mode, an
 * optional graphics device and a temporary folder for inputs. The ENGINE_FUZZ_SEEDS and
 * ENGINE_FUZZ_NEEDS_GRAPHICS macros call RegisterSeeds and NeedGraphics from static initialisers,
 * which set the file-scope seedwriter and needsgraphics before LLVMFuzzerInitialize reads them.
 * With ENGINE_FUZZ_SEEDS set, LLVMFuzzerInitialize runs the seed writer and ends the process.
 * Otherwise it makes the window first if a target asked. The temporary folder is created on first
 * use and removed at exit.
 */
#include "FuzzSupport.h"

#include "core/Debug.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine::fuzz {

namespace {

// Stays null for a target without ENGINE_FUZZ_SEEDS; seed mode then writes nothing and reports 0
// seeds.
SeedWriter seedwriter = nullptr;
bool needsgraphics = false;
std::string tempfolder;

// The window and context stay for the whole run.
void MakeGraphics() {
    // The window and context pointers are not kept, and nothing releases them before the process
    // ends.
    Window* window = Window::Create("fuzz", 0, 0, 64, 48, 0);
    if (!window || !Context::Create(window, 0)) {
        std::fprintf(stderr, "fuzz: this target needs a display with OpenGL 2.1\n");
        std::exit(1);
    }
}

void RemoveTempFolder() {
    std::error_code ignored;
    if (!tempfolder.empty()) std::filesystem::remove_all(tempfolder, ignored);
}

void WriteBytes(const std::string& path, const unsigned char* data, size_t size) {
    // Truncating replaces the previous input entirely, so a shorter input leaves no tail of the
    // last one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

void Seeds::Add(const std::string& name, const Bytes& bytes) {
    // count rises with each call, even when a name repeats and overwrites an earlier seed.
    WriteBytes(folder + "/" + name, bytes.data(), bytes.size());
    ++count;
}

void Seeds::Add(const std::string& name, const std::string& text) {
    Add(name, Bytes(text.begin(), text.end()));
}

void Seeds::AddDataFile(const std::string& name, const std::string& datapath) {
    Bytes bytes = ReadFile(datapath);
    // An empty file reads the same as a missing one, so it also ends the process.
    if (bytes.empty()) {
        std::fprintf(stderr, "fuzz: seed file %s is missing\n", datapath.c_str());
        std::exit(1);
    }
    Add(name, bytes);
}

int RegisterSeeds(SeedWriter writer) {
    seedwriter = writer;
    return 1;
}

const std::string& TempFolder() {
    if (tempfolder.empty()) {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "enginefuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::exit(1);
        }
        tempfolder = pattern;
        // Registered only once, on the first call that creates the folder.
        std::atexit(&RemoveTempFolder);
    }
    return tempfolder;
}

std::string WriteInput(const uint8_t* data, size_t size, const std::string& name) {
    std::string path = TempFolder() + "/" + name;
    WriteBytes(path, data, size);
    return path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int NeedGraphics() {
    needsgraphics = true;
    return 1;
}

// Only DebugError is caught; any other exception still reaches libFuzzer.
void AllowEngineError(const std::function<void()>& call) {
    try {
        call();
    } catch (const DebugError&) {
    }
}

Writer& Writer::Raw(const void* data, size_t count) {
    // The value's bytes are copied in the host's own byte order.
    auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return *this;
}

}  // namespace engine::fuzz

// Runs before the first input: every target reads the engine's data folder as the program does,
// and with ENGINE_FUZZ_SEEDS=<folder> writes its seeds there and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* data = std::getenv("ENGINE_DATA_DIR");
    // ENGINE_DATA_DIR, when set, overrides the folder built in at compile time.
    std::string datadir = data ? data : ENGINE_FUZZ_DATA_DIR;
    if (chdir(datadir.c_str()) != 0) {
        std::fprintf(stderr, "fuzz: no data folder %s\n", datadir.c_str());
        std::exit(1);
    }
    if (const char* folder = std::getenv("ENGINE_FUZZ_SEEDS")) {
        std::filesystem::create_directories(folder);
        engine::fuzz::Seeds seeds(folder);
        // The exit code is 0 even when no writer is registered and no seeds are written.
        if (engine::fuzz::seedwriter) engine::fuzz::seedwriter(seeds);
        std::printf("fuzz: %d seeds written to %s\n", seeds.Count(), folder);
        std::exit(0);
    }
    // Made here rather than in the first input, whose time limit it would take.
    if (engine::fuzz::needsgraphics) engine::fuzz::MakeGraphics();
    return 0;
}
