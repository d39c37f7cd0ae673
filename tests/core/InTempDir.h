#pragma once

#include "core/FileSystem.h"

#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <string>

namespace engine::test {

inline void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs each test in a fresh temporary folder as the current directory.
class InTempDir : public testing::Test {
protected:
    void SetUp() override {
        old = FileSystem::GetCurrentDir();
        ASSERT_TRUE(FileSystem::ChangeDir(folder.Path()));
        cwd = FileSystem::GetCurrentDir();
    }
    void TearDown() override { FileSystem::ChangeDir(old); }

    TempDir folder;
    std::string old, cwd;
};

}  // namespace engine::test
