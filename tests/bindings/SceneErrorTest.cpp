#include "TestSupport.h"

#include "core/System.h"
#include "scripting/Interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace engine;

namespace {

// Death tests read what the dying process printed on its error output.
void PrintToError(char* text) { std::fprintf(stderr, "%s\n", text); }

struct EngineErrorCase {
    const char* script;
    const char* message;
};

// Scene operations whose own checks fail: the glue passes their errors on, and an engine error
// inside a script ends the process with the message.
const EngineErrorCase EngineErrors[] = {
    {"Pivot:Create():GetChild(0)", "Error: Child index out of range\\."},
    {"local e = Pivot:Create() e:SetParent(e)", "Error: Cannot parent an entity to itself\\."},
    {"Pivot:Create():SetPhysicsMode(7)", "Error: Invalid physics mode\\."},
    {"Pivot:Create():GetAnimationLength()", "Error: Index out of range\\."},
    {"Pivot:Create():GetAnimationFrame(0)", "Error: Index out of range\\."},
    {"Pivot:Create():EmitSound(nil)", "Error: Assert failed\\."},
    // A world walk calls under the handler it pushed, which must be a function.
    {"World:Create() Pivot:Create() function Visit() end LuaErrorHandler = nil "
     "World:GetCurrent():ForEachEntityInAABBDo(AABB(-1, -1, -1, 1, 1, 1), 'Visit')",
     "Error: Assert failed\\."},
    // Meshes and particles.
    {"Model:Create():GetSurface(0)", "Error: Surface index out of range\\."},
    {"Model:Box():GetSurface(-1)", "Error: Surface index out of range\\."},
    {"Surface:Create():AddTriangle(0, 1, 2)", "Error: Invalid vertex indice\\."},
    {"Emitter:Create():GetVelocity(2)", "Error: Velocity index out of range\\."},
    {"Emitter:Create():SetParticleColor(1, 1, 1, 1, -1)", "Error: Color index out of range\\."},
};

class SceneErrorDeathTest : public ::testing::TestWithParam<EngineErrorCase> {};

TEST_P(SceneErrorDeathTest, EndsTheProcessWithTheEngineMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EngineErrorCase& error = GetParam();
    EXPECT_EXIT(
        {
            test::ResetScripts();
            System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
            Interpreter::ExecuteString(error.script);
            std::fprintf(stderr, "survived\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), error.message);
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneErrorDeathTest, ::testing::ValuesIn(EngineErrors));

}  // namespace
