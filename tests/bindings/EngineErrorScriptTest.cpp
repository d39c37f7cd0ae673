// What scripts cannot check themselves: an engine error inside a script call ends the process
// with its message, the state of a process in which no window was made yet, and an allocation
// too large to make.

#include "TestSupport.h"

#include "core/System.h"
#include "scripting/Interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace engine;
using namespace engine::test;

namespace {

// Death tests read what the dying process printed on its error output.
void PrintToError(char* text) { std::fprintf(stderr, "%s\n", text); }

// Each chunk runs in a fresh process. WithContext names a window "w" and its context "c" for
// the chunk after it.
constexpr const char* WithContext = "local w = Window:Create('errors', 0, 0, 32, 24, 0) "
                                    "local c = Context:Create(w) ";

struct Case {
    std::string code;
    const char* message;
};

// Each case starts a process with a GL context, which is slow under the sanitizers: as a
// parameterised test the cases spread over the suite's shards.
const Case Cases[] = {
    {std::string(WithContext) + "Context:Create(w)", "Error: Window already has a context\\."},
    {"Context:Create(nil)", "Error: Assert failed\\."},
    {std::string(WithContext) + "c:DrawImage(nil, 1, 2, 3, 4)", "Error: Assert failed\\."},
    {std::string(WithContext) + "c:DrawImage(nil, 1, 2)", "Error: Assert failed\\."},
    {std::string(WithContext) + "c:SetFont(nil)", "Error: Assert failed\\."},
    // Slots and modes outside the engine's tables are refused before anything is touched.
    {"Material:Create():SetTexture(nil, 32)", "Error: Texture index out of range\\."},
    {"Material:Create():GetTexture(-1)", "Error: Texture index out of range\\."},
    {"Material:Create():SetShader(nil, 3)", "Error: Shader index out of range\\."},
    {"Material:Create():GetShader(-1)", "Error: Shader index out of range\\."},
    {"Material:Create():GetColor(3)", "Error: Color mode out of range\\."},
    {"Material:Create():SetColor(1, 1, 1, 1, -1)", "Error: Color mode out of range\\."},
    {std::string(WithContext) + "Texture:Create(2, 2):Bind(-1)",
     "Error: Texture unit out of range\\."},
    {std::string(WithContext) + "Texture:Create(2, 2):Bind(1000)",
     "Error: Texture unit out of range\\."},
};

class EndsTheProcess : public ::testing::TestWithParam<Case> {};

TEST_P(EndsTheProcess, WithTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case& c = GetParam();
    EXPECT_EXIT(
        {
            ResetScripts();
            System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
            Interpreter::ExecuteString(c.code);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.code;
}

INSTANTIATE_TEST_SUITE_P(EngineErrorScript, EndsTheProcess, ::testing::ValuesIn(Cases));

TEST(EngineErrorScript, NoWindowIsCurrentBeforeOneIsMade) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResetScripts();
            Interpreter::ExecuteString(
                "if Window:GetCurrent() == nil then os.exit(3) end");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

// The script gets an error it can catch, and the emitter keeps the pool it had.
TEST(EngineErrorScript, AnAllocationTooLargeToMakeIsAnErrorTheScriptCanCatch) {
    if (!test::HugeAllocationsFail()) GTEST_SKIP();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResetScripts();
            System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
            Interpreter::ExecuteString(std::string(WithContext) + R"(
                local world = World:Create()
                local emitter = Emitter:Create(20)
                local ok, message = pcall(Emitter.Create, Emitter, 2147483647)
                assert(not ok and message:find("not enough memory"), tostring(message))
                ok, message = pcall(emitter.SetParticleCount, emitter, 2147483647)
                assert(not ok and message:find("not enough memory"), tostring(message))
                assert(emitter:GetParticleCount() == 20)
                world:Update()
                emitter:SetParticleCount(30)
                assert(emitter:GetParticleCount() == 30)
                os.exit(3)
            )");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
