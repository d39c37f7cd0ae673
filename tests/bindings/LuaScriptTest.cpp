/*
 * Runs each script file the harness lists as its own test; a test passes when the harness reports
 * the script ran to the end, and otherwise shows the script's output lines.
 */
#include "ScriptHarness.h"

#include <gtest/gtest.h>

using namespace engine::test;

namespace {

class LuaScript : public ::testing::TestWithParam<std::string> {};

TEST_P(LuaScript, RunsToTheEnd) {
    std::vector<std::string> lines;
    bool passed = ScriptHarness::Run(GetParam(), lines);
    std::string log;
    for (const std::string& line : lines) log += line + "\n";
    EXPECT_TRUE(passed) << log;
}

// Each test takes its script's file name as its name.
INSTANTIATE_TEST_SUITE_P(Bindings, LuaScript, ::testing::ValuesIn(ScriptHarness::Files()),
                         [](const auto& info) { return info.param; });

TEST(LuaScripts, AreFound) { EXPECT_FALSE(ScriptHarness::Files().empty()); }

}  // namespace
