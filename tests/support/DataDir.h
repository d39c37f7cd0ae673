#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/FileSystem.h"

namespace engine::test {

// The build's data folder: CTest names it; a test run by hand from the build folder finds it
// there.
inline std::string DataDir() {
    const char* data = std::getenv("ENGINE_DATA_DIR");
    return data ? data : "data";
}

// Makes the build's data folder the working directory while it lives, as the program's is, so
// that the engine's relative data paths ("./Shaders/...", "Fonts/...") resolve.
class InDataDir {
public:
    InDataDir() : previous(FileSystem::GetCurrentDir()) {
        EXPECT_TRUE(FileSystem::ChangeDir(DataDir()));
    }
    ~InDataDir() { FileSystem::ChangeDir(previous); }
    InDataDir(const InDataDir&) = delete;
    InDataDir& operator=(const InDataDir&) = delete;

private:
    std::string previous;
};

}  // namespace engine::test
