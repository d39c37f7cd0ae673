#include "ChildProcess.h"
#include "TestDebugger.h"
#include "TestSupport.h"

#include "scripting/Breakpoints.h"
#include "scripting/Debugger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>

namespace engine::test {
namespace {

// What the dump says of the function that runs: its level count, line and name.
struct Innermost {
    int levels = 0;
    int line = -1;
    std::string name;
};

Innermost Read(const std::string& dump) {
    Innermost result;
    std::smatch match;
    static const std::regex level("(^|\n)\t*Level[0-9]+ \\{");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), level); it != std::sregex_iterator(); ++it) {
        ++result.levels;
    }
    std::string inner = dump.substr(dump.find("Level0 {"));
    inner = inner.substr(0, inner.find("locals {"));
    if (std::regex_search(inner, match, std::regex("\tcurrentline: (-?[0-9]+)\n"))) result.line = std::stoi(match[1]);
    if (std::regex_search(inner, match, std::regex("\tname: ([^\n]*)\n"))) result.name = match[1];
    return result;
}

// The engine in a child process running one script, with a test debugger attached.
class DebuggerSessionTest : public testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::canonical(dir.Path()).string();
        std::filesystem::create_directories(root + "/Scripts");
        const char* data = std::getenv("ENGINE_DATA_DIR");
        std::filesystem::copy_file(std::string(data ? data : "data") + "/Scripts/Error.lua",
                                   root + "/Scripts/Error.lua");
    }

    // Writes the script; its breakpoint key.
    std::string Script(const std::string& name, const std::string& text) {
        std::ofstream(root + "/Scripts/" + name, std::ios::binary) << text;
        return Breakpoints::Key(root + "/Scripts/" + name);
    }

    void Start(const std::string& script, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"+debuggerhostname", "127.0.0.1", "+debuggerport",
                                              std::to_string(debugger.Port()), "+script", "Scripts/" + script};
        arguments.insert(arguments.end(), more.begin(), more.end());
        child = std::make_unique<ChildProcess>(BuiltProgram("tests/debuggee"), arguments, root);
        ASSERT_TRUE(debugger.WaitConnected());
    }

    std::string NextDump() {
        std::string dump;
        EXPECT_TRUE(debugger.WaitDump(dump)) << "no dump";
        return dump;
    }

    // Serves the link until the engine ends; its exit status.
    int Finish() {
        int status = -1;
        debugger.Until([&] { return (status = child->Wait(0)) != -1; });
        return status;
    }

    TempDir dir;
    std::string root;
    TestDebugger debugger;
    std::unique_ptr<ChildProcess> child;
};

// Lua's short form of a chunk name: cut to 43 characters with "..." when longer.
std::string ShortSource(const std::string& source) {
    if (source.size() > 43) return "[string \"" + source.substr(0, 43) + "...\"]";
    return "[string \"" + source + "\"]";
}

TEST_F(DebuggerSessionTest, ABreakpointFromTheFileStopsWithTheDumpOfTheMoment) {
    std::string key = Script("test.lua", "counter = 3\nlocal x = 5\nprint(\"three\")\n");
    std::ofstream(root + "/breakpoints.txt") << key << "\r\n2\r\n";
    Start("test.lua", {"+breakpointsfile", "breakpoints.txt"});
    std::string source = root + "/Scripts/test.lua";
    EXPECT_EQ(NextDump(), "Level0 {\n"
                          "\tsource: " + source + "\n"
                          "\tshort_src: " + ShortSource(source) + "\n"
                          "\tlinedefined: 0\n"
                          "\tlastlinedefined: 0\n"
                          "\twhat: main\n"
                          "\tcurrentline: 3\n"
                          "\tnamewhat: \n"
                          "\tnups: 0\n"
                          "\tlocals {\n"
                          "\t\tx=5\n"
                          "\t}\n"
                          "\n"
                          "\tGlobals {\n"
                          "\tcounter=3\n"
                          "\t}}");
    // Stopped before the line ran.
    EXPECT_FALSE(child->HasLine("three"));
    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("three"));
    EXPECT_TRUE(child->HasLine("Successfully connected to debugger."));
    // The engine said goodbye at the end.
    EXPECT_TRUE(debugger.disconnected);
    EXPECT_EQ(debugger.dumps.size(), 1u);
}

TEST_F(DebuggerSessionTest, StepsGoIntoOverAndOutAndBreakpointsComeFromTheDebugger) {
    std::string key = Script("steps.lua",
                             "local function inner(a)\n"    // 1
                             "    local b = a + 1\n"       // 2
                             "    return b\n"              // 3
                             "end\n"                       // 4
                             "local function outer()\n"    // 5
                             "    local r = inner(1)\n"    // 6
                             "    return r + 1\n"          // 7
                             "end\n"                       // 8
                             "local v = outer()\n"         // 9
                             "local w = v * 2\n"           // 10
                             "print(\"done\", w)\n");      // 11
    std::ofstream(root + "/breakpoints.txt") << key << "\n8\n";
    Start("steps.lua", {"+breakpointsfile", "breakpoints.txt"});

    Innermost at = Read(NextDump());
    EXPECT_EQ(at.levels, 1);
    EXPECT_EQ(at.line, 9);

    // Into: the next call is outer's.
    debugger.Send(Debugger::StepCall);
    at = Read(NextDump());
    EXPECT_EQ(at.levels, 2);
    EXPECT_EQ(at.name, "outer");

    // The next line runs in outer.
    debugger.Send(Debugger::StepLine);
    at = Read(NextDump());
    EXPECT_EQ(at.levels, 2);
    EXPECT_EQ(at.line, 6);

    // Out: the next return is inner's, called from line 6.
    debugger.Send(Debugger::StepReturn);
    at = Read(NextDump());
    EXPECT_EQ(at.levels, 3);
    EXPECT_EQ(at.name, "inner");
    EXPECT_EQ(at.line, 3);

    // A breakpoint set and one removed while stopped; continue runs to the one that is left.
    debugger.SendEdits({{1, key, 10}, {1, key, 9}, {2, key, 9}, {2, key, 8}});
    debugger.Send(Debugger::Continue);
    at = Read(NextDump());
    EXPECT_EQ(at.levels, 1);
    EXPECT_EQ(at.line, 11);
    EXPECT_FALSE(child->HasLine("done\t6"));

    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("done\t6"));
    EXPECT_EQ(debugger.dumps.size(), 5u);
}

TEST_F(DebuggerSessionTest, TailReturnsStopAStepOut) {
    std::string key = Script("tail.lua",
                             "local function leaf() return 7 end\n"   // 1
                             "local function middle()\n"              // 2
                             "    return leaf()\n"                    // 3
                             "end\n"                                  // 4
                             "local n = middle()\n"                   // 5
                             "print(n)\n");                           // 6
    std::ofstream(root + "/breakpoints.txt") << key << "\n2\n";
    Start("tail.lua", {"+breakpointsfile", "breakpoints.txt"});
    EXPECT_EQ(Read(NextDump()).line, 3);
    // leaf, called in middle's tail position, returns first; the tail call it replaced
    // returns right after it.
    debugger.Send(Debugger::StepReturn);
    std::string dump = NextDump();
    EXPECT_EQ(Read(dump).levels, 3);
    EXPECT_NE(dump.find("\t\twhat: tail\n"), std::string::npos);
    debugger.Send(Debugger::StepReturn);
    dump = NextDump();
    EXPECT_EQ(Read(dump).levels, 2);
    EXPECT_EQ(dump.find("what: tail"), std::string::npos);
    EXPECT_FALSE(child->HasLine("7"));
    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("7"));
}

TEST_F(DebuggerSessionTest, PauseStopsARunningScriptAndTheClockWaitsWithIt) {
    Script("busy.lua",
           "local start = os.clock()\n"
           "while os.clock() - start < 1.5 do end\n"
           "print(\"finished\")\n");
    Start("busy.lua");
    debugger.Send(Debugger::Pause);
    std::string dump = NextDump();
    EXPECT_NE(dump.find("\twhat: main\n"), std::string::npos);
    EXPECT_NE(dump.find("\t\tstart="), std::string::npos);
    // Further pause requests and broken breakpoint messages while stopped change nothing:
    // each request only brings the dump again.
    for (int i = 0; i < 20; ++i) debugger.Send(Debugger::Pause);
    debugger.SendRaw(std::string("\x91\xff\xff\xff", 4));
    debugger.SendRaw(std::string("\x91\xff\xff\xff\xff\xff\xff\x7f", 8));
    debugger.SendRaw(std::string("\x91\xff\xff\xff\x01\x00\x00\x00\x01\x00\x00\x00\\no-end", 18));
    debugger.SendRaw(std::string("\x91\xff", 2));
    ASSERT_TRUE(debugger.Until([&] { return debugger.dumps.size() == 21; }));
    // Stopped for a while: the application clock does not count it.
    debugger.Until([] { return false; }, 800);
    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("finished"));
    std::smatch match;
    std::string last = child->lines.empty() ? "" : child->lines.back();
    ASSERT_TRUE(std::regex_match(last, match, std::regex("clock ([0-9]+) timer ([0-9]+)"))) << last;
    int clock = std::stoi(match[1]), timer = std::stoi(match[2]);
    EXPECT_GE(timer - clock, 800);
    EXPECT_GE(clock, 1400);
}

TEST_F(DebuggerSessionTest, APauseInACoroutineDumpsTheCoroutine) {
    // The loop calls nothing, so every hook event in it is one of its own lines.
    Script("coroutine.lua",
           "local co = coroutine.create(function()\n"   // 1
           "    local inside = 42\n"                    // 2
           "    print(\"inside\") io.stdout:flush()\n"  // 3
           "    while true do end\n"                    // 4
           "end)\n"                                     // 5
           "coroutine.resume(co)\n");                   // 6
    Start("coroutine.lua");
    // Paused only once the coroutine runs, however slowly the child starts.
    ASSERT_TRUE(debugger.Until([&] { return child->HasLine("inside"); }));
    // Twice, the second time after the wait for the first ended.
    for (int pause = 0; pause < 2; ++pause) {
        debugger.Send(Debugger::Pause);
        std::string dump = NextDump();
        // The innermost level comes last.
        std::string level0 = dump.substr(dump.find("Level0 {"));
        EXPECT_NE(level0.find("\twhat: Lua\n"), std::string::npos) << dump;
        EXPECT_NE(level0.find("\tinside=42\n"), std::string::npos) << dump;
        EXPECT_EQ(Read(dump).line, 4);
        debugger.Send(Debugger::Continue);
    }
    child->Kill();
}

TEST_F(DebuggerSessionTest, ForgedNoticesWhileStoppedLeaveTheEngineStopped) {
    std::string key = Script("forged.lua", "local x = 1\nprint(\"between\")\nprint(\"after\")\n");
    std::ofstream(root + "/breakpoints.txt") << key << "\n1\n" << key << "\n2\n";
    Start("forged.lua", {"+breakpointsfile", "breakpoints.txt"});
    EXPECT_EQ(Read(NextDump()).line, 2);
    debugger.SendRaw(std::string("\xff\xff\xff\xff", 4));
    debugger.SendRaw(std::string("\xfe\xff\xff\xff", 4));
    // Still stopped: a pause request only brings the dump of the same line again.
    debugger.Send(Debugger::Pause);
    EXPECT_EQ(Read(NextDump()).line, 2);
    // The link still counts as up, so the next breakpoint is honoured.
    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Read(NextDump()).line, 3);
    debugger.Send(Debugger::Continue);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("after"));
    EXPECT_EQ(debugger.dumps.size(), 3u);
}

TEST_F(DebuggerSessionTest, AStopWhoseDumpTheLinkRefusesRunsOnWithAnErrorLine) {
    // A global string beyond the largest packet the link carries makes the dump too big to send.
    std::string key = Script("test.lua",
                             "big = string.rep(\"x\", 40 * 1024 * 1024)\n"
                             "local x = 5\nprint(\"three\")\n");
    std::ofstream(root + "/breakpoints.txt") << key << "\r\n1\r\n";
    Start("test.lua", {"+breakpointsfile", "breakpoints.txt"});
    // No command comes: the engine must not wait for one.
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(child->HasLine("three"));
    // The link's largest packet (32 MiB) less the id and the text's NUL.
    const std::string refused =
        "Error: Failed to send a stack dump of more than 33554427 bytes to the debugger.";
    EXPECT_TRUE(std::find(child->lines.begin(), child->lines.end(), refused) != child->lines.end());
    EXPECT_TRUE(debugger.dumps.empty());
}

// Random runs of commands against a script of plain lines, whose model is where it stands, the
// breakpoints and the step asked for: every stop must be where the model says, every dump must
// show the global the lines count with, and nothing but a resuming command may move the script.
class RandomDebuggerSessionTest : public DebuggerSessionTest,
                                  public testing::WithParamInterface<unsigned> {};

TEST_P(RandomDebuggerSessionTest, CommandsStopWhereTheModelSays) {
    const int lines = 80;  // "v = 0", then v counts up, then the print
    std::string text = "v = 0\n";
    for (int line = 2; line <= lines; ++line) text += "v = v + 1\n";
    text += "print(\"done\", v)\n";
    const int printline = lines + 1;
    {
        std::mt19937 random(GetParam());
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        std::string key = Script("lines.lua", text);
        std::ofstream(root + "/breakpoints.txt") << key << "\n0\n";
        Start("lines.lua", {"+breakpointsfile", "breakpoints.txt"});
        // Where the script stands: a line, or inside the print.
        enum { AtLine, InPrint, Ended } where = AtLine;
        int at = 1;
        std::set<int> breakpoints = {1};  // 1-based
        std::string last = NextDump();
        std::size_t dumps = 1;
        auto check = [&](const std::string& dump) {
            Innermost inner = Read(dump);
            if (where == AtLine) {
                EXPECT_EQ(inner.levels, 1) << "at " << at;
                EXPECT_EQ(inner.line, at);
                bool counted =
                    dump.find("\tv=" + std::to_string(at - 2) + "\n") != std::string::npos;
                EXPECT_EQ(counted, at >= 2) << "at " << at << "\n" << dump;
            } else {
                // print itself, or what it calls to turn its arguments to text.
                EXPECT_GE(inner.levels, 2);
            }
        };
        check(last);
        // The next line at or after from that has a breakpoint, or 0.
        auto nextbreak = [&](int from) {
            auto it = breakpoints.lower_bound(from);
            return it == breakpoints.end() ? 0 : *it;
        };
        for (int step = 0; step < 2000 && where != Ended && !HasFailure(); ++step) {
            int op = pick(20);
            if (op < 8) {
                std::vector<TestDebugger::Edit> edits;
                for (int n = 1 + pick(4); n > 0; --n) {
                    int operation = pick(3) == 0 ? pick(5) - 2 : 1;
                    // Keys are compared as stored: another case or another file never matches.
                    std::string other = key;
                    switch (pick(4)) {
                        case 0: other = Breakpoints::Key(root + "/Scripts/other.lua"); break;
                        case 1:
                            for (char& c : other) c = char(std::toupper(c));
                            break;
                    }
                    int line = pick(lines + 3) - 1;
                    edits.push_back({operation, other, line});
                    if (edits.back().key != key) continue;
                    if (operation == 1) {
                        breakpoints.insert(line + 1);
                    } else {
                        breakpoints.erase(line + 1);
                    }
                }
                debugger.SendEdits(edits);
                continue;
            }
            if (op < 10) {
                // A pause while stopped brings the same dump again.
                debugger.Send(Debugger::Pause);
                std::string again = NextDump();
                ++dumps;
                EXPECT_EQ(again, last);
                continue;
            }
            int command;
            if (where != AtLine || op < 13) {
                command = Debugger::Continue;
            } else if (op < 17 && at < printline) {
                command = Debugger::StepLine;
            } else if (op == 19 && pick(10) == 0) {
                command = 0;
            } else {
                command = op < 18 ? Debugger::StepCall : Debugger::StepReturn;
            }
            if (command == 0) {
                debugger.Disconnect();
                where = Ended;
                break;
            }
            debugger.Send(command);
            if (command == Debugger::StepLine) {
                ++at;
            } else if (int next = nextbreak(at + 1); where == AtLine && next) {
                at = next;
            } else if (where == AtLine && command != Debugger::Continue) {
                where = InPrint;
            } else {
                where = Ended;
                break;
            }
            last = NextDump();
            ++dumps;
            check(last);
        }
        if (where != Ended) {
            std::vector<TestDebugger::Edit> clear;
            for (int line : breakpoints) clear.push_back({0, key, line - 1});
            debugger.SendEdits(clear);
            debugger.Send(Debugger::Continue);
        }
        EXPECT_EQ(Finish(), 0);
        EXPECT_TRUE(child->HasLine("done\t" + std::to_string(lines - 1)));
        EXPECT_EQ(debugger.dumps.size(), dumps);
        EXPECT_TRUE(debugger.others.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDebuggerSessionTest, testing::Range(1u, 9u));

}  // namespace
}  // namespace engine::test
