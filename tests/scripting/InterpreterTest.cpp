#include "TestSupport.h"

#include "core/FileSystem.h"
#include "core/String.h"
#include "core/System.h"
#include "math/Math.h"
#include "math/Vec3.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScripts(); }

    // The lines printed while the call runs.
    template <typename Call>
    Lines Printed(Call call) {
        PrintCapture capture;
        call();
        return capture.Lines();
    }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(InterpreterTest, ResetLeavesTheHandlerAloneOnTheStack) {
    const char* data = std::getenv("ENGINE_DATA_DIR");
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(data ? data : "data"));
    Lines lines = Printed([] { Interpreter::Reset(); });
    EXPECT_EQ(lines, (Lines{"Initializing Lua...", "Executing file \"" + FileSystem::GetCurrentDir() +
                                                       "/Scripts/Error.lua\""}));
    FileSystem::ChangeDir(previous);
    EXPECT_EQ(Interpreter::GetStackSize(), 1);
    EXPECT_TRUE(Interpreter::IsFunction(1));
    Interpreter::CheckError();
    for (const char* table : {"componenttable", "scriptbasetable", "entityscripttable"}) {
        Interpreter::GetGlobal(table);
        EXPECT_TRUE(Interpreter::IsTable(-1)) << table;
        Interpreter::Pop();
    }
    // The libraries, the bindings and the fixed names entered before the state.
    const std::string builtin =
        "print string Entity Object dofile tolua _G componenttable scriptbasetable "
        "entityscripttable Vec2 Vec3 Vec4 Mat3 Mat4 AABB Window Buffer Context World Model "
        "Camera Pivot Material Shader";
    for (const std::string& name : String::Split(builtin, " "))
        EXPECT_TRUE(Interpreter::IsBuiltinName(name)) << name;
    EXPECT_FALSE(Interpreter::IsBuiltinName("LuaErrorHandler"));
    EXPECT_TRUE(Interpreter::GetLoadedFiles().empty() == false);
}

TEST_F(InterpreterTest, ResetWithoutTheErrorScriptFailsItsAssertion) {
    TempDir empty;
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(empty.Path()));
    EXPECT_ENGINE_ERROR(Interpreter::Reset(), "Assert failed.");
    FileSystem::ChangeDir(previous);
    ResetScripts();
}

TEST_F(InterpreterTest, FinalisersRunAtResetWorkOnTheClosingState) {
    for (const char* call : {"Interpreter:GetStackSize()", "Interpreter:ExecuteString('x = 1')",
                             "Interpreter:Reset()"}) {
        ASSERT_TRUE(Interpreter::ExecuteString(
            std::string("kept = newproxy(true) getmetatable(kept).__gc = function() ") + call + " end"));
        Lines lines = Printed([] { ResetScripts(); });
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Initializing Lua..."), 1) << call;
        EXPECT_EQ(Interpreter::GetStackSize(), 1) << call;
        Interpreter::CheckError();
    }
}

TEST_F(InterpreterTest, PushesAndReads) {
    int base = Interpreter::GetStackSize();
    Interpreter::PushInt((1 << 24) + 1);
    Interpreter::PushInt(3);
    lua_State* L = Interpreter::GetState();
    EXPECT_EQ(lua_tonumber(L, -2), 16777216.0);
    EXPECT_EQ(lua_tonumber(L, -1), 3.0);
    EXPECT_TRUE(Interpreter::IsString(-1));
    EXPECT_EQ(Interpreter::ToString(-1), "3");
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    Interpreter::PushString(std::string("ab\0cd", 5));
    EXPECT_EQ(Interpreter::ToString(), "ab");
    int local = 0;
    Interpreter::PushCObject(&local);
    EXPECT_TRUE(Interpreter::IsObject());
    EXPECT_EQ(Interpreter::ToObject(), nullptr);
    int top = Interpreter::GetStackSize();
    EXPECT_EQ(Interpreter::ToObject(top + 1), nullptr);
    EXPECT_FALSE(Interpreter::ToBool(top + 1));
    Interpreter::PushBool(true);
    EXPECT_TRUE(Interpreter::IsBool());
    EXPECT_TRUE(Interpreter::ToBool());
    // Lua's truth: only nil and false are false, a number (even 0) or a table is true.
    Interpreter::PushInt(0);
    EXPECT_TRUE(Interpreter::ToBool());
    Interpreter::NewTable();
    EXPECT_TRUE(Interpreter::ToBool());
    Interpreter::PushNull();
    EXPECT_FALSE(Interpreter::ToBool());
    // A userdata of another library is no engine object.
    Interpreter::GetGlobal("io");
    Interpreter::GetField("stdout");
    EXPECT_TRUE(Interpreter::IsObject());
    EXPECT_EQ(Interpreter::ToObject(), nullptr);
    Interpreter::SetStackSize(base);
}

TEST_F(InterpreterTest, TablesAndGlobals) {
    int base = Interpreter::GetStackSize();
    Interpreter::NewTable();
    Interpreter::PushString("value");
    Interpreter::SetField("key");
    Interpreter::PushString("key");
    Interpreter::GetTable();
    EXPECT_EQ(Interpreter::ToString(), "value");
    Interpreter::Pop();
    Interpreter::PushInt(1);
    Interpreter::PushString("one");
    Interpreter::SetTable();
    Interpreter::SetGlobal("made");
    EXPECT_EQ(Interpreter::GetStackSize(), base);
    ASSERT_TRUE(Interpreter::ExecuteString("assert(made.key == 'value' and made[1] == 'one')"));
    Interpreter::GetGlobal("made");
    Interpreter::PushValue(-1);
    Interpreter::Remove(-2);
    Interpreter::GetField("key", -1);
    EXPECT_EQ(Interpreter::ToString(), "value");
    Interpreter::SetStackSize(base);
}

TEST_F(InterpreterTest, StackMisuseIsAnEngineError) {
    int base = Interpreter::GetStackSize();
    EXPECT_ENGINE_ERROR(Interpreter::SetStackSize(base + 1), "Stack size error.");
    EXPECT_ENGINE_ERROR(Interpreter::SetStackSize(-1), "Stack size error.");
    EXPECT_ENGINE_ERROR(Interpreter::Pop(base + 1), "Stack size error.");
    EXPECT_ENGINE_ERROR(Interpreter::PushValue(base + 1), "Stack index out of range.");
    EXPECT_ENGINE_ERROR(Interpreter::IsString(-(base + 1)), "Stack index out of range.");
    EXPECT_ENGINE_ERROR(Interpreter::Invoke(base, 0, 0), "Stack size error.");
    Interpreter::PushObject(nullptr);
    EXPECT_ENGINE_ERROR(Interpreter::ToString(-1), "Lua index -1 is not a string.");
    Interpreter::SetStackSize(base);
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

// A registered function whose frame holds something to undo, as glue holds its string
// arguments: the stack operation chosen by its argument raises a script error.
int unwound = 0;
int RaisingAccess(lua_State* L) {
    struct Witness {
        ~Witness() { ++unwound; }
    } witness;
    const std::string name = "a name longer than any short string";
    switch (static_cast<int>(lua_tonumber(L, 1))) {
        case 1: Interpreter::GetField(name, 99); break;
        case 2: Interpreter::SetField(name, 99); break;
        case 3: lua_getglobal(L, "strict"); Interpreter::GetField(name); break;
        case 4: lua_getglobal(L, "strict"); lua_pushnil(L); Interpreter::SetField(name); break;
        case 5: lua_getglobal(L, "strict"); lua_pushstring(L, "k"); Interpreter::GetTable(); break;
        case 6:
            lua_getglobal(L, "strict");
            lua_pushstring(L, "k");
            lua_pushnil(L);
            Interpreter::SetTable();
            break;
        case 7: Interpreter::GetGlobal(name); break;
        case 8: lua_pushnil(L); Interpreter::SetGlobal(name); break;
    }
    return 0;
}

TEST_F(InterpreterTest, ScriptErrorsOfRegisteredFunctionsUnwindTheirFrames) {
    lua_State* L = Interpreter::GetState();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    ScriptTypes::RegisterFunction(L, "access", RaisingAccess);
    lua_pop(L, 1);
    unwound = 0;
    ASSERT_TRUE(Interpreter::ExecuteString(R"(
        local refusal = {}
        local function refuse() error(refusal) end
        strict = setmetatable({}, {__index = refuse, __newindex = refuse})
        local CASES = {"Stack index out of range.", "Stack index out of range.", refusal, refusal,
                       refusal, refusal, refusal, refusal}
        for i, expected in ipairs(CASES) do
            if i >= 7 then setmetatable(_G, getmetatable(strict)) end
            local ok, message = pcall(access, i)
            setmetatable(_G, nil)
            assert(not ok and message == expected, i .. ": " .. tostring(message))
        end
    )"));
    EXPECT_EQ(unwound, 8);
    EXPECT_EQ(Interpreter::GetStackSize(), 1);
}

TEST_F(InterpreterTest, ValueCopiesBelongToTheScript) {
    int base = Interpreter::GetStackSize();
    Vec3 v(1, 2, 3);
    Interpreter::PushVec3(v);
    auto* copy = static_cast<Vec3*>(Interpreter::ToObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &v);
    EXPECT_EQ(copy->y, 2);
    Interpreter::SetStackSize(base);
    Interpreter::CollectGarbage();
}

TEST_F(InterpreterTest, FinaliserErrorsOfACollectionOutsideScriptsAreReported) {
    int base = Interpreter::GetStackSize();
    // Stopped, the collector finalises nothing before the collection asked for.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "collectgarbage('stop')\n"
        "for _, e in ipairs({'gc boom', {}}) do\n"
        "    getmetatable(newproxy(true)).__gc = function() error(e) end\n"
        "end"));
    Lines lines = Printed([] {
        Interpreter::CollectGarbage();
        Interpreter::CollectGarbage();
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Lua Error: table"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(": gc boom") != std::string::npos;
    }));
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

TEST_F(InterpreterTest, ErrorsAreReportedOnOneLine) {
    int base = Interpreter::GetStackSize();
    Lines lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("error('first\\n  second')")); });
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:1: first|second"}));
    lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("x = = 1")); });
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:1: unexpected symbol near '='"}));
    // A compile error can span lines too: an escaped line break inside an unfinished string.
    lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("x = 'a\\\n  b\n")); });
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:2: unfinished string near ''a|b'"}));
    lines = Printed([] { EXPECT_FALSE(Interpreter::EvaluateString("x = = 1")); });
    EXPECT_EQ(lines, (Lines{"Lua:[string \"\"]:1: unexpected symbol near '='"}));
    lines = Printed([] { EXPECT_TRUE(Interpreter::EvaluateString("never = 1")); });
    EXPECT_TRUE(lines.empty());
    Interpreter::GetGlobal("never");
    EXPECT_FALSE(Interpreter::ToBool());
    Interpreter::Pop();
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

TEST_F(InterpreterTest, EngineCallsGoThroughTheHandler) {
    ASSERT_TRUE(Interpreter::ExecuteString(
        "function LuaErrorHandler(message) return 'handled: ' .. message end\n"
        "function Fail(self) error('no ' .. self.name, 0) end"));
    int base = Interpreter::GetStackSize();
    Interpreter::GetGlobal("LuaErrorHandler");
    int handler = Interpreter::GetStackSize();
    Interpreter::GetGlobal("Fail");
    Interpreter::NewTable();
    Interpreter::PushString("luck");
    Interpreter::SetField("name");
    Lines lines = Printed([&] {
        EXPECT_FALSE(Interpreter::Invoke(1, 0, handler - Interpreter::GetStackSize() - 1));
    });
    EXPECT_EQ(lines, (Lines{"Lua Error: handled: no luck"}));
    Interpreter::SetStackSize(base);
    // Whole strings report the bare message.
    lines = Printed([] { Interpreter::ExecuteString("error('bare', 0)"); });
    EXPECT_EQ(lines, (Lines{"Lua Error: bare"}));
}

int InCall(lua_State* L) {
    lua_pushboolean(L, Interpreter::InScriptCall());
    return 1;
}

TEST_F(InterpreterTest, ScriptCallsAreMarked) {
    lua_register(Interpreter::GetState(), "InCall", InCall);
    EXPECT_FALSE(Interpreter::InScriptCall());
    ASSERT_TRUE(Interpreter::ExecuteString("assert(InCall())"));
    EXPECT_FALSE(Interpreter::InScriptCall());
}

TEST_F(InterpreterTest, FilesRunOnceByRequireAndAlwaysByDofile) {
    TempDir dir;
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(dir.Path()));
    FileSystem::CreateDir("sub");
    Write("Count.lua", "count = (count or 0) + 1");
    // dofile resolves against the working directory, also from a script elsewhere.
    Write("sub/caller.lua", "dofile('Count.lua')");
    std::string real = FileSystem::RealPath("Count.lua");
    Lines lines = Printed([] { EXPECT_TRUE(Interpreter::ExecuteFile("sub/caller.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + FileSystem::RealPath("sub/caller.lua") + "\"",
                            "Executing file \"" + real + "\""}));
    EXPECT_TRUE(Interpreter::GetLoadedFiles().count(String::Lower(real)));
    lines = Printed([] { EXPECT_TRUE(Interpreter::Require("count.LUA")); });
    EXPECT_TRUE(lines.empty());
    lines = Printed([] { EXPECT_TRUE(Interpreter::DoFile("Count.lua")); });
    EXPECT_EQ(lines.size(), 1u);
    Interpreter::GetGlobal("count");
    EXPECT_EQ(Interpreter::ToString(), "2");
    Interpreter::Pop();

    // A compile error still marks the file as run.
    Write("Broken.lua", "x = = 1");
    lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteFile("Broken.lua")); });
    std::string broken = FileSystem::RealPath("Broken.lua");
    EXPECT_EQ(lines, (Lines{"Executing file \"" + broken + "\"",
                            "Lua Error: [string \"" + broken + "\"]:1: unexpected symbol near '='"}));
    EXPECT_TRUE(Interpreter::Require("Broken.lua"));
    EXPECT_FALSE(Interpreter::EvaluateFile("Missing.lua"));
    // A file that is not there is tried once; asked for again, it counts as run.
    std::string missing = String::Lower(FileSystem::RealPath("Missing.lua"));
    lines = Printed([] { EXPECT_FALSE(Interpreter::Require("Missing.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + missing + "\"",
                            "Error: Failed to read file \"" + missing + "\"."}));
    lines = Printed([] { EXPECT_TRUE(Interpreter::Require("MISSING.lua")); });
    EXPECT_TRUE(lines.empty());

    // Compiling a file does not run it, so require still does; a reset forgets what ran.
    Write("Checked.lua", "checked = (checked or 0) + 1");
    EXPECT_TRUE(Interpreter::EvaluateFile("Checked.lua"));
    EXPECT_FALSE(
        Interpreter::GetLoadedFiles().count(String::Lower(FileSystem::RealPath("Checked.lua"))));
    EXPECT_TRUE(Interpreter::Require("Checked.lua"));
    ResetScripts();
    EXPECT_TRUE(Interpreter::Require("Checked.lua"));
    Interpreter::GetGlobal("checked");
    EXPECT_EQ(Interpreter::IsString() ? Interpreter::ToString() : "nil", "1");
    Interpreter::Pop();
    FileSystem::ChangeDir(previous);
}

// Letter case matters on this file system: the lower-cased key of a path may spell another
// file, and only the file the path names is run.
TEST_F(InterpreterTest, RequireRunsTheFileItsPathNames) {
    TempDir dir;
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(dir.Path()));
    // Made beside each other on the disk: the engine's own calls would take one for the other.
    std::filesystem::create_directory("Game");
    std::filesystem::create_directory("game");
    Write("Game/Lib.lua", "which = 'named'");
    Write("game/lib.lua", "which = 'other'");
    ASSERT_TRUE(FileSystem::ChangeDir("Game"));
    std::string key = String::Lower(FileSystem::RealPath("Lib.lua"));
    Lines lines = Printed([] { EXPECT_TRUE(Interpreter::Require("Lib.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + key + "\""}));
    Interpreter::GetGlobal("which");
    EXPECT_EQ(Interpreter::ToString(), "named");
    Interpreter::Pop();
    EXPECT_TRUE(Interpreter::GetLoadedFiles().count(key));
    FileSystem::ChangeDir(previous);
}

TEST_F(InterpreterTest, ScriptsShareTheEngineRandomNumbers) {
    std::srand(5);
    ASSERT_TRUE(Interpreter::ExecuteString("math.random()"));
    float after = Math::Rnd(0, 1);
    std::srand(5);
    std::rand();
    EXPECT_EQ(Math::Rnd(0, 1), after);
}

// Death tests read what the dying process printed on its error output.
void PrintToError(char* text) { std::fprintf(stderr, "%s\n", text); }

using InterpreterDeathTest = InterpreterTest;

TEST_F(InterpreterDeathTest, EngineErrorsInScriptsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
    EXPECT_EXIT(Interpreter::ExecuteString("Debug:Error('Broken.')"), ::testing::ExitedWithCode(1),
                "Error: Broken\\.");
    EXPECT_EXIT(Interpreter::ExecuteString("error({})"), ::testing::ExitedWithCode(1),
                "Error: Assert failed\\.");
    EXPECT_EXIT(Interpreter::ExecuteString("Interpreter:CheckError()"),
                ::testing::ExitedWithCode(1), "Error: Assert failed\\.");
    EXPECT_EXIT(Interpreter::ExecuteString("Interpreter:ToString()"),
                ::testing::ExitedWithCode(1), "Error: Lua index -1 is not a string\\.");
    EXPECT_EXIT(
        {
            Interpreter::SetInScriptCall(true);
            lua_error(Interpreter::GetState());
        },
        ::testing::ExitedWithCode(1), "Error: Lua panic triggered\\.");
    System::RemoveHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
}

}  // namespace
