#include "TestSupport.h"

#include "core/Object.h"
#include "math/Vec3.h"
#include "scripting/Interpreter.h"
#include "scripting/StackDump.h"

extern "C" {
#include <lua.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::test {
namespace {

std::string captured;

// Called from scripts: keeps the dump of the moment.
int Capture(lua_State*) {
    captured = Interpreter::GetStackDump();
    return 0;
}

std::vector<std::string> bounded;

// Called from scripts: the dump of the moment, then the same built with every limit up to its
// length.
int CaptureBounded(lua_State* L) {
    captured = StackDump::Build(L);
    bounded.clear();
    for (std::size_t limit = 0; limit <= captured.size(); ++limit)
        bounded.push_back(StackDump::Build(L, limit));
    return 0;
}

class StackDumpTest : public testing::Test {
protected:
    void SetUp() override {
        ResetScripts();
        lua_register(Interpreter::GetState(), "capture", Capture);
    }

    // The text of the global's value.
    std::string Text(const std::string& global, int depth = 3, bool quote = true) {
        int base = Interpreter::GetStackSize();
        Interpreter::GetGlobal(global);
        std::string text = Interpreter::ValueToString(-1, depth, quote);
        Interpreter::SetStackSize(base);
        return text;
    }
};

TEST_F(StackDumpTest, ValuesShowAsTheDebuggerExpects) {
    ASSERT_TRUE(Interpreter::ExecuteString(
        "n = 2.5 s = '42' q = 'a\\nb' t = {a = {b = {c = {d = 1}}}} yes = true"
        " co = coroutine.create(function() end) f = function() end l = {'x', 2, {3}}"));
    struct Case {
        const char* global;
        int depth;
        bool quote;
        const char* text;
    } cases[] = {
        {"n", 3, true, "2.5"},
        // A string that reads as a number shows as the number, never quoted.
        {"s", 3, true, "42"},
        {"q", 3, true, "\"a b\""},
        {"q", 3, false, "a\nb"},
        // The third level of a nested table shows empty.
        {"t", 3, true, "{a={b={c={}}}}"},
        {"t", 0, true, "{}"},
        // Entries are parted by commas, their values quoted.
        {"l", 3, true, "{1=\"x\",2=2,3={1=3}}"},
        {"missing", 3, true, "nil"},
        {"f", 3, true, "[Function]"},
        {"print", 3, true, "[CFunction]"},
        {"co", 3, true, "[Thread]"},
        {"yes", 3, true, "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.global, c.depth, c.quote), c.text) << c.global;

    lua_State* L = Interpreter::GetState();
    lua_pushlightuserdata(L, &captured);
    EXPECT_EQ(Interpreter::ValueToString(-1, 3, true), "[LightUserData]");
    lua_newuserdata(L, 8);
    EXPECT_EQ(Interpreter::ValueToString(-1, 3, true), "<userdata>");
    // Another library's block whose first word is zero (a closed file) is no dead object.
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = nullptr;
    EXPECT_EQ(Interpreter::ValueToString(-1, 3, true), "<userdata>");
    ASSERT_TRUE(Interpreter::ExecuteString("closed = io.tmpfile() closed:close()"));
    EXPECT_EQ(Text("closed", 3), "<userdata>");
    lua_pop(L, 3);
}

TEST_F(StackDumpTest, EngineObjectsShowTheirAddressOrTheirOwnText) {
    Vec3 vector(1, 2, 3);
    int base = Interpreter::GetStackSize();
    Interpreter::PushObject(&vector);
    EXPECT_EQ(Interpreter::ValueToString(-1, 0, true), Object::GetAddress(&vector));
    EXPECT_EQ(Interpreter::ValueToString(-1, 1, true), vector.Debug());
    Interpreter::SetStackSize(base);

    // A script value whose object is gone shows the null address at every depth.
    {
        Vec3 gone(4, 5, 6);
        Interpreter::PushObject(&gone);
        Interpreter::SetGlobal("gone");
    }
    EXPECT_EQ(Text("gone", 0), "0x00000000");
    EXPECT_EQ(Text("gone", 1), "0x00000000");

    // Userdata of others given a class's metatable by the script hold no object at all: a
    // block with no room for a pointer, and a file handle.
    ASSERT_TRUE(Interpreter::ExecuteString("local class = getmetatable(Vec3(1, 2, 3))\n"
                                           "proxy = newproxy(false)\n"
                                           "debug.setmetatable(proxy, class)\n"
                                           "handle = io.tmpfile()\n"
                                           "debug.setmetatable(handle, class)\n"));
    for (const char* global : {"proxy", "handle"}) {
        EXPECT_EQ(Text(global, 0), "<userdata>") << global;
        EXPECT_EQ(Text(global, 1), "<userdata>") << global;
    }
}

TEST_F(StackDumpTest, LevelsNestOutermostFirstAndGlobalsFollow) {
    ASSERT_TRUE(
        Interpreter::ExecuteString("counter = 3\n"
                                   "function inner(a)\n"
                                   "  local _private, shown = 1, 'x'\n"
                                   "  select('#', capture())\n"
                                   "end\n"
                                   "inner(7)\n"));
    // Three levels: the chunk, inner and capture; each nested one tab deeper.
    EXPECT_EQ(Interpreter::CountStackLevels(), 0);
    std::size_t chunk = captured.find("Level2 {\n");
    std::size_t function = captured.find("\tLevel1 {\n");
    std::size_t call = captured.find("\t\tLevel0 {\n");
    EXPECT_EQ(chunk, 0u);
    EXPECT_LT(chunk, function);
    EXPECT_LT(function, call);
    EXPECT_NE(captured.find("\t\ta=7\n\t\t\tshown=\"x\"\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("_private"), std::string::npos);
    // inner holds select as a temporary below the call: the script never named it.
    EXPECT_EQ(captured.find("(*"), std::string::npos) << captured;
    EXPECT_NE(captured.find("\t\tname: capture\n"), std::string::npos);
    // inner's level names the lines its definition spans.
    EXPECT_NE(captured.find("\t\tlinedefined: 2\n\t\tlastlinedefined: 5\n"), std::string::npos)
        << captured;
    // The closing lines, an empty line, the script's globals but no functions, and the end.
    std::string tail = "\t\t}\n\t}\n\n\tGlobals {\n\tcounter=3\n\t}}";
    ASSERT_GE(captured.size(), tail.size());
    EXPECT_EQ(captured.substr(captured.size() - tail.size()), tail) << captured;
    EXPECT_EQ(captured.find("inner="), std::string::npos);
    EXPECT_EQ(captured.find("LuaErrorHandler"), std::string::npos);
}

TEST_F(StackDumpTest, ABoundedDumpIsTheWholeDumpOrItsStartPastTheLimit) {
    lua_State* L = Interpreter::GetState();
    lua_register(L, "capturebounded", CaptureBounded);
    ASSERT_TRUE(
        Interpreter::ExecuteString("nested = {a = {b = {c = 1}}, d = 'x'}\n"
                                   "function inner(a)\n"
                                   "  local list = {1, 2, {3, {4}}}\n"
                                   "  capturebounded()\n"
                                   "end\n"
                                   "inner(7)\n"));
    ASSERT_EQ(bounded.size(), captured.size() + 1);
    EXPECT_EQ(bounded.back(), captured);
    for (std::size_t limit = 0; limit < captured.size(); ++limit) {
        const std::string& cut = bounded[limit];
        EXPECT_GT(cut.size(), limit);
        EXPECT_EQ(captured.compare(0, cut.size(), cut), 0) << limit << ": " << cut;
    }

    // Shown whole, 300^3 entries.
    ASSERT_TRUE(
        Interpreter::ExecuteString("looped = {}\nfor i = 1, 300 do looped[i] = looped end\n"));
    int base = lua_gettop(L);
    std::string cut = StackDump::Build(L, 4096);
    EXPECT_EQ(lua_gettop(L), base);
    EXPECT_GT(cut.size(), 4096u);
    EXPECT_LT(cut.size(), 4096u + 100u) << cut.substr(4000);
}

}  // namespace
}  // namespace engine::test
