/*
 * Tests the engine's error reporting. Debug::Error prints "Error: " plus its message and then
 * throws a DebugError, a std::exception whose text is the printed line. The callback in slot 2
 * runs before the DebugErrorHook hooks, and the hooks run in the order they were added.
 * Debug::Stop prints nothing when no script call or debugger is active. Inside a script call, an
 * error ends the process with code 1.
 */
#include "core/Debug.h"
#include "core/System.h"
#include "scripting/Interpreter.h"

#include "TestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string> order;
void Callback(char* text) { order.push_back(std::string("callback:") + text); }
void FirstHook(char* text) { order.push_back(std::string("hook1:") + text); }
void SecondHook(char* text) { order.push_back(std::string("hook2:") + text); }

// Death tests see standard error only: the child copies each printed line there.
void PrintToError(char* text) { std::fprintf(stderr, "[%s]\n", text); }

}  // namespace

TEST(Debug, ErrorPrintsAndThrowsThePrintedLine) {
    test::PrintCapture capture;
    try {
        Debug::Error("Surface index out of range.");
        FAIL() << "Debug::Error returned";
    } catch (const DebugError& error) {
        EXPECT_STREQ(error.what(), "Error: Surface index out of range.");
    }
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Surface index out of range."});
}

TEST(Debug, ErrorIsOfTheStandardExceptionFamily) {
    EXPECT_THROW(Debug::Error("Broken."), std::exception);
}

TEST(Debug, CallbackRunsBeforeTheHooks) {
    order.clear();
    System::SetCallback(2, reinterpret_cast<void*>(&Callback));
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&FirstHook));
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&SecondHook));
    // The callback and hooks are removed before the comparison, so a failed check still leaves no
    // handlers for later tests.
    EXPECT_THROW(Debug::Error("Illegal bank offset."), DebugError);
    System::SetCallback(2, nullptr);
    System::RemoveHook(System::DebugErrorHook, reinterpret_cast<void*>(&FirstHook));
    System::RemoveHook(System::DebugErrorHook, reinterpret_cast<void*>(&SecondHook));
    EXPECT_EQ(order, (std::vector<std::string>{"callback:Illegal bank offset.", "hook1:Illegal bank offset.",
                                               "hook2:Illegal bank offset."}));
}

TEST(Debug, Assert) {
    // The second argument is the expected error text; it is empty where the assert holds and
    // nothing should be raised.
    EXPECT_ENGINE_ERROR(Debug::Assert(true), "");
    EXPECT_ENGINE_ERROR(Debug::Assert(true, "Never."), "");
    EXPECT_ENGINE_ERROR(Debug::Assert(false), "Assert failed.");
    EXPECT_ENGINE_ERROR(Debug::Assert(false, "Stack size error."), "Stack size error.");
}

TEST(Debug, StopWithoutAScriptCallOrDebuggerDoesNothing) {
    test::PrintCapture capture;
    Debug::Stop();
    Debug::Stop("message");
    Interpreter::SetInScriptCall(true);
    Debug::Stop();
    Interpreter::SetInScriptCall(false);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(Debug, ErrorInsideAScriptCallEndsTheProcess) {
    // In the threadsafe style the child runs the test binary again from the start, rather than
    // forking mid-test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* message;
        const char* printed;
    };
    // A message that already starts with "Lua Error: " is printed unchanged. Any other message,
    // including a bare "Lua Error", gets the "Error: " prefix. Each pattern matches the whole of
    // standard error as one line.
    for (auto [message, printed] : std::vector<Case>{
             {"Lua Error: [string \"x\"]:1: boom", "^\\[Lua Error: \\[string \"x\"\\]:1: boom\\]\n$"},
             {"Object table not found.", "^\\[Error: Object table not found\\.\\]\n$"},
             {"Lua Error", "^\\[Error: Lua Error\\]\n$"},
         }) {
        // The print hook is added inside the child, so the parent's hooks stay unchanged.
        EXPECT_EXIT(
            {
                System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
                Interpreter::SetInScriptCall(true);
                Debug::Error(message);
            },
            testing::ExitedWithCode(1), printed)
            << message;
    }
}
