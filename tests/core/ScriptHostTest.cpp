/*
 * Checks that core code (System, Object, Debug) reaches scripting only through whichever
 * ScriptHost is installed. A fake host answers queries from public flags and logs each request as
 * a string, so a test asserts the exact order of requests. The fixture installs the fake in SetUp
 * and puts back the earlier host in TearDown. The last test clears the host and finds a non-null
 * fallback that reports no script call, no debugger and no object table.
 */
#include "core/Debug.h"
#include "core/Object.h"
#include "core/ScriptHost.h"
#include "core/System.h"

#include "TestSupport.h"

#include <string>
#include <vector>

using namespace engine;

namespace {

// A host that answers as told and records what core/ asked of it.
class FakeHost : public ScriptHost {
public:
    bool InScriptCall() override { return inscript; }
    bool IsDebuggerConnected() override { return connected; }
    void SendStackToDebugger() override { calls.push_back("stack"); }
    void CollectGarbage() override { calls.push_back("garbage"); }
    // Answers with hastable, so a test can make the object table lookup fail after the request is
    // already logged.
    bool SetInObjectTable(Object*, bool flag) override {
        calls.push_back(flag ? "enter" : "leave");
        return hastable;
    }
    void PushObject(Object*, bool ownership) override { calls.push_back(ownership ? "push owned" : "push"); }

    bool inscript = false;
    bool connected = false;
    bool hastable = true;
    std::vector<std::string> calls;
};

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is process-wide, so the earlier one is kept and restored in TearDown; later
        // tests depend on that.
        previous = ScriptHost::Get();
        ScriptHost::Set(&host);
    }
    void TearDown() override { ScriptHost::Set(previous); }

    FakeHost host;
    ScriptHost* previous = nullptr;
};

TEST_F(ScriptHostTest, CoreReachesScriptsOnlyThroughTheHost) {
    System::CollectGarbage();
    Object object;
    object.PushToLua(true);
    object.SetInObjectTable(true);
    EXPECT_TRUE(object.InObjectTable());
    object.SetInObjectTable(false);
    // One logged entry per core call, in call order; PushToLua(true) reaches the host as an owned
    // push.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"garbage", "push owned", "enter", "leave"}));
}

TEST_F(ScriptHostTest, AMissingObjectTableLeavesTheObjectOut) {
    host.hastable = false;
    Object object;
    EXPECT_ENGINE_ERROR(object.SetInObjectTable(true), "Object table not found.");
    EXPECT_FALSE(object.InObjectTable());
}

TEST_F(ScriptHostTest, StopSendsTheStackOnlyInAScriptCallWithADebugger) {
    struct Case {
        bool inscript;
        bool connected;
        bool sent;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // Of the four flag pairs, only a script call with a debugger connected sends the stack and
    // prints the notice.
    for (const Case& c : cases) {
        host.inscript = c.inscript;
        host.connected = c.connected;
        host.calls.clear();
        // Captures printed output for this pass only, so each case checks its own message.
        test::PrintCapture printed;
        Debug::Stop();
        EXPECT_EQ(host.calls.size(), c.sent ? 1u : 0u) << c.inscript << c.connected;
        EXPECT_EQ(printed.Contains("Sending stack to debugger..."), c.sent);
    }
}

// A plain test without the fixture, so it saves and restores the installed host by hand.
TEST(ScriptHost, WithoutAnInterpreterNothingRuns) {
    ScriptHost* installed = ScriptHost::Get();
    // Setting null does not leave Get returning null; the assertion below shows a fallback host
    // takes its place.
    ScriptHost::Set(nullptr);
    ScriptHost* none = ScriptHost::Get();
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->InScriptCall());
    EXPECT_FALSE(none->IsDebuggerConnected());
    Object object;
    EXPECT_FALSE(none->SetInObjectTable(&object, true));
    EXPECT_ENGINE_ERROR(object.PushToLua(false), "No script state to push an object to.");
    ScriptHost::Set(installed);
}

}  // namespace
