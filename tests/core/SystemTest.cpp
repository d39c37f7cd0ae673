/*
 * Exercises the System facade: command-line parsing into a property table, printing to standard
 * output and to print hooks, hook lists kept per hook kind, numbered callback slots, memory
 * statistics and platform helpers. Print hooks record what they receive in the shared received
 * vector, tagged with the hook's name, so the order and count of calls can be compared. The
 * fixture clears that vector and the property table before each test, and the table again after.
 */
#include "core/Object.h"
#include "core/System.h"

#include "TestSupport.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string> received;
void FirstPrintHook(char* text) { received.push_back(std::string("1:") + text); }
void SecondPrintHook(char* text) { received.push_back(std::string("2:") + text); }
// Hook functions are registered and removed through these untyped addresses.
void* const First = reinterpret_cast<void*>(&FirstPrintHook);
void* const Second = reinterpret_cast<void*>(&SecondPrintHook);

// Removes the second print hook while Print is still calling hooks, and the test expects the
// removed hook not to run in that same call.
void RemovesSecond(char* text) {
    received.push_back(std::string("r:") + text);
    System::RemoveHook(System::PrintHook, Second);
}
void PrintsAgain(char* text) {
    // One level of nesting: the line printed here reaches every hook too.
    if (std::string(text) == "outer") System::Print("inner");
}

int navtilecalls = 0;
void NavTileHook() { ++navtilecalls; }

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        System::ClearProperties();
    }
    void TearDown() override { System::ClearProperties(); }

    static std::map<std::string, std::string> Parse(std::vector<const char*> arguments,
                                                    std::vector<std::string> keys) {
        System::ClearProperties();
        System::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
        std::map<std::string, std::string> found;
        for (auto& key : keys) {
            std::string value = System::GetProperty(key, "<none>");
            if (value != "<none>") found[key] = value;
        }
        return found;
    }
};

}  // namespace

TEST_F(SystemTest, CommandLine) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        std::vector<const char*> arguments;
        std::vector<std::string> keys;
        Map properties;
    };
    // Argument 0 is skipped. "+key value" stores the next argument even if it starts with '-' or
    // '+', and "-key" stores "1" without consuming anything. A "+key" with nothing after it is
    // ignored, as are bare words, lone "+" or "-" and empty arguments. The last setting of a key
    // wins, and only one leading dash is stripped from "--double".
    for (auto& [arguments, keys, properties] : std::vector<Case>{
             {{"prog", "+debuggerport", "7777", "-fast", "x", "+a"},
              {"debuggerport", "fast", "x", "a", ""},
              {{"debuggerport", "7777"}, {"fast", "1"}}},
             {{"prog", "+title", "-x"}, {"title", "x", "-x"}, {{"title", "-x"}}},
             {{"prog", "+", "-", "", "x"}, {"", "x"}, {}},
             {{"prog", "+k", "1", "+k", "2"}, {"k"}, {{"k", "2"}}},
             {{"prog", "+k", "2", "-k"}, {"k"}, {{"k", "1"}}},
             {{"prog", "+k", "y", "-f", "+g", "+h"},
              {"k", "f", "g", "+h", "h"},
              {{"k", "y"}, {"f", "1"}, {"g", "+h"}}},
             {{"-first", "+second", "value"}, {"first", "second"}, {{"second", "value"}}},
             {{"prog", "--double"}, {"-double"}, {{"-double", "1"}}},
         }) {
        EXPECT_EQ(Parse(arguments, keys), properties) << arguments.size() << " arguments";
    }
}

TEST_F(SystemTest, PropertyKeysAreCaseSensitive) {
    Parse({"prog", "+debuggerport", "7777"}, {});
    EXPECT_EQ(System::GetProperty("debuggerport"), "7777");
    EXPECT_EQ(System::GetProperty("DebuggerPort", "none"), "none");
    // With no default given, a missing key reads as the empty string.
    EXPECT_EQ(System::GetProperty("missing"), "");
}

TEST_F(SystemTest, PrintWritesTheLineToStandardOutput) {
    testing::internal::CaptureStdout();
    System::Print("hello");
    System::Print(std::string("a\0b", 3));
    // Each line is followed by a newline, and embedded NULs are written too: 6 bytes for "hello\n"
    // and 4 for "a\0b\n" make 10.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("hello\na\0b\n", 10));
}

TEST_F(SystemTest, PrintOverloads) {
    Object object;
    test::PrintCapture capture;
    System::Print(-12);
    System::Print(-5000000000L);
    System::Print(18446744073709551615UL);
    System::Print(1.5f);
    System::Print(1234567.0);
    System::Print(static_cast<Object*>(nullptr));
    System::Print(&object);
    System::Print(object);
    System::Print("text");
    Print(std::string("free"));
    Print(7);
    Print(0.25f);
    Print(static_cast<Object*>(nullptr));
    std::string address = Object::GetAddress(&object);
    // A null Object pointer prints as "0x00000000", the pointer and the reference both print the
    // address GetAddress gives, and the free Print functions reach the same capture.
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{"-12", "-5000000000", "18446744073709551615", "1.5", "1.23457e+06",
                                        "0x00000000", address, address, "text", "free", "7", "0.25",
                                        "0x00000000"}));
}

TEST_F(SystemTest, PrintHooksRunInOrderWithoutTheNewline) {
    System::AddHook(System::PrintHook, First);
    System::AddHook(System::PrintHook, Second);
    System::Print("line");
    System::Print("");
    System::RemoveHook(System::PrintHook, First);
    System::RemoveHook(System::PrintHook, Second);
    System::Print("unheard");
    // Hooks run in the order added, get the text without its newline, and still run for an empty
    // line.
    EXPECT_EQ(received, (std::vector<std::string>{"1:line", "2:line", "1:", "2:"}));
}

TEST_F(SystemTest, RemovingAHookAddedTwiceRemovesOne) {
    System::AddHook(System::PrintHook, First);
    System::AddHook(System::PrintHook, First);
    System::RemoveHook(System::PrintHook, First);
    System::RemoveHook(System::PrintHook, Second);  // never added: nothing
    System::Print("x");
    System::RemoveHook(System::PrintHook, First);
    System::Print("y");
    // Adding twice keeps two entries, so one removal leaves one and "x" is heard once; after the
    // second removal "y" reaches no hook.
    EXPECT_EQ(received, std::vector<std::string>{"1:x"});
}

TEST_F(SystemTest, PrintHooksMayChangeTheHooksAndPrint) {
    auto* removes = reinterpret_cast<void*>(&RemovesSecond);
    auto* prints = reinterpret_cast<void*>(&PrintsAgain);
    System::AddHook(System::PrintHook, removes);
    System::AddHook(System::PrintHook, Second);
    System::Print("x");  // the second hook is gone before its turn
    System::RemoveHook(System::PrintHook, removes);
    EXPECT_EQ(received, std::vector<std::string>{"r:x"});

    received.clear();
    System::AddHook(System::PrintHook, prints);
    System::AddHook(System::PrintHook, First);
    System::Print("outer");
    System::RemoveHook(System::PrintHook, prints);
    System::RemoveHook(System::PrintHook, First);
    // The nested Print finishes its hooks before the outer call reaches First, so "inner" is
    // recorded before "outer".
    EXPECT_EQ(received, (std::vector<std::string>{"1:inner", "1:outer"}));
}

TEST_F(SystemTest, HooksWithoutArguments) {
    navtilecalls = 0;
    auto* hook = reinterpret_cast<void*>(&NavTileHook);
    System::AddHook(System::NavTileHook, hook);
    System::CallHooks(System::NavTileHook);
    // Calling the print hooks must not reach a hook registered under another kind.
    System::CallHooks(System::PrintHook, "not a navigation hook");
    System::RemoveHook(System::NavTileHook, hook);
    System::CallHooks(System::NavTileHook);
    EXPECT_EQ(navtilecalls, 1);
}

TEST_F(SystemTest, Callbacks) {
    int marker = 0;
    // The address of marker only serves as a distinct non-null pointer and is never called.
    void* function = &marker;
    for (int kind = 1; kind <= 4; ++kind) {
        System::SetCallback(kind, function);
        EXPECT_EQ(System::GetCallback(kind), function) << kind;
        System::SetCallback(kind, nullptr);
        EXPECT_EQ(System::GetCallback(kind), nullptr) << kind;
    }
    // Kinds outside 1 to 4 are ignored when set and read back as null.
    for (int kind : {0, 5, -1}) {
        System::SetCallback(kind, function);
        EXPECT_EQ(System::GetCallback(kind), nullptr) << kind;
    }
}

TEST_F(SystemTest, MemoryUsageCountsHeapBytes) {
    int before = System::GetMemoryUsage();
    // 16 << 20 is 16777216 bytes; the block is freed only after the second reading, so the growth
    // must show in it.
    const size_t size = 16 << 20;
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    int after = System::GetMemoryUsage();
    std::free(block);
    if (after == before) GTEST_SKIP() << "the allocator in use keeps no glibc statistics";
    EXPECT_GT(before, 0);
    EXPECT_GE(after - before, static_cast<int>(size));
}

TEST_F(SystemTest, PlatformMessageBoxAndGarbage) {
    EXPECT_EQ(System::GetPlatformName(), "Linux");
    test::PrintCapture capture;
    System::MessageBox("Shader section repeated.");
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Shader section repeated."});
    // Only checked to return.
    System::CollectGarbage();
}
