#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/FileSystem.h"

namespace engine::test {

// Makes the build's data folder the working directory while it lives, as the program's is, so
// that the engine's relative data paths ("./Shaders/...", "Fonts/...") resolve.
class InDataDir {
public:
    // Tests run in the build folder, which holds the data folder.
    InDataDir() : previous(FileSystem::GetCurrentDir()) {
        const char* data = std::getenv("ENGINE_DATA_DIR");
        EXPECT_TRUE(FileSystem::ChangeDir(data ? data : "data"));
    }
    ~InDataDir() { FileSystem::ChangeDir(previous); }
    InDataDir(const InDataDir&) = delete;
    InDataDir& operator=(const InDataDir&) = delete;

private:
    std::string previous;
};

}  // namespace engine::test
