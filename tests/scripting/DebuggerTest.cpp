#include "FakeNetwork.h"
#include "TestSupport.h"
#include "../physics/ManualClock.h"

#include "scripting/Debugger.h"
#include "scripting/Interpreter.h"

#include <gtest/gtest.h>

#include "core/ScriptHost.h"
#include "core/String.h"
#include "scripting/Breakpoints.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace engine::test {
namespace {

// Little-endian bytes of a breakpoint message.
std::string Int(int value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xff);
    return bytes;
}

std::string Edit(int operation, const std::string& key, int line) {
    return Int(operation) + key + std::string(1, '\0') + Int(line);
}

// The debugger link over a client whose messages the test writes; the clock moves only when
// the link sleeps.
class DebuggerTest : public testing::Test {
protected:
    void SetUp() override {
        previous = NetworkDriver::GetCurrent();
        ResetScripts();
        driver = new FakeNetworkDriver;
        Debugger::ResetClient();
        client = static_cast<FakeClient*>(Debugger::GetClient());
        Debugger::GetBreakpoints().Clear();
        Debugger::SetStepMode(Debugger::NoStep);
    }
    void TearDown() override {
        Debugger::GetBreakpoints().Clear();
        Debugger::SetStepMode(Debugger::NoStep);
        NetworkDriver::SetCurrent(previous);
        Debugger::ResetClient();
        delete driver;
    }
    void Connect() {
        client->Queue(Message::Connected);
        ASSERT_TRUE(Debugger::Connect("127.0.0.1", 7777, 5000));
        client->sent.clear();
        client->pausedatupdate.clear();
    }

    ManualClock clock;
    NetworkDriver* previous = nullptr;
    FakeNetworkDriver* driver = nullptr;
    FakeClient* client = nullptr;
};

TEST_F(DebuggerTest, ConnectWaitsForTheConnectNoticeAndDropsOtherMessages) {
    client->QueueNothing(3);
    client->Queue(Debugger::Continue);
    client->Queue(Message::Connected);
    EXPECT_TRUE(Debugger::Connect("127.0.0.1", 7777, 5000));
    EXPECT_TRUE(Debugger::IsConnected());
    EXPECT_EQ(client->updates, 5);
    EXPECT_EQ(Debugger::GetStepMode(), Debugger::NoStep);
}

TEST_F(DebuggerTest, ConnectFailsWhenTheAttemptCannotStartOrComeUp) {
    client->refuse = true;
    EXPECT_FALSE(Debugger::Connect("127.0.0.1", 7777, 5000));
    EXPECT_EQ(client->updates, 0);

    client->refuse = false;
    int start = Time::Millisecs();
    EXPECT_FALSE(Debugger::Connect("127.0.0.1", 7777, 50));
    EXPECT_GT(Time::Millisecs() - start, 50);
    EXPECT_LT(Time::Millisecs() - start, 60);
    EXPECT_FALSE(Debugger::IsConnected());
}

TEST_F(DebuggerTest, AScriptConnectingWithOnlyAHostUsesPort7777AndWaits5000Milliseconds) {
    int start = Time::Millisecs();
    ASSERT_TRUE(Interpreter::ExecuteString("assert(not Interpreter:Connect('127.0.0.1'))"));
    EXPECT_EQ(client->connects, 1);
    EXPECT_EQ(client->address.port, 7777);
    EXPECT_GT(Time::Millisecs() - start, 5000);
    EXPECT_LT(Time::Millisecs() - start, 5010);
}

TEST_F(DebuggerTest, ANumberOutsideThePortRangeConnectsNowhere) {
    // Cut to 16 bits, each of these would name a port (65536 + 7777 is 7777) and connect there.
    for (int port : {-1, 65536, 65536 + 7777, INT_MAX, INT_MIN}) {
        client->Queue(Message::Connected);
        EXPECT_FALSE(Debugger::Connect("127.0.0.1", port, 5000)) << port;
        EXPECT_FALSE(Debugger::IsConnected()) << port;
        EXPECT_EQ(client->connects, 0) << port;
    }
    client->Queue(Message::Connected);
    EXPECT_TRUE(Debugger::Connect("127.0.0.1", 0xFFFF, 5000));
}

TEST_F(DebuggerTest, ConnectEndsWhenTheLibraryGivesUpEvenWithoutATimeLimit) {
    client->QueueNothing(10);
    client->Queue(Message::Disconnected);
    client->Queue(Message::Connected);
    EXPECT_FALSE(Debugger::Connect("127.0.0.1", 7777, 0));
    EXPECT_FALSE(Debugger::IsConnected());
    EXPECT_EQ(client->updates, 11);
}

TEST_F(DebuggerTest, DisconnectWaitsForTheAcknowledgementOrForces) {
    EXPECT_TRUE(Debugger::Disconnect(5000));
    EXPECT_EQ(client->graceful + client->forced, 0);

    Connect();
    client->QueueNothing(2);
    client->Queue(Message::Disconnected);
    EXPECT_TRUE(Debugger::Disconnect(5000));
    EXPECT_FALSE(Debugger::IsConnected());
    EXPECT_EQ(client->graceful, 1);

    Connect();
    int forced = client->forced;
    int start = Time::Millisecs();
    EXPECT_FALSE(Debugger::Disconnect(100));
    EXPECT_GT(Time::Millisecs() - start, 100);
    EXPECT_EQ(client->forced, forced + 1);
    EXPECT_FALSE(Debugger::IsConnected());
}

// Nothing acknowledged the disconnect: it reports so, as when the debugger does not answer.
TEST_F(DebuggerTest, DisconnectingWhileAConnectionAttemptIsUnansweredEndsAtOnce) {
    for (int timeout : {0, 5000}) {
        SCOPED_TRACE(timeout);
        Connect();
        ASSERT_TRUE(Debugger::Reconnect());
        client->unanswered = true;
        int updates = client->updates;
        // Stands in for the notice that never comes, so that a wait for it cannot last for ever.
        client->onupdate = [this, updates] {
            if (client->updates == updates + 100) client->Queue(Message::Disconnected);
        };
        EXPECT_FALSE(Debugger::Disconnect(timeout));
        EXPECT_FALSE(Debugger::IsConnected());
        EXPECT_EQ(client->updates, updates);
        client->onupdate = nullptr;
        client->unanswered = false;
    }
}

TEST_F(DebuggerTest, CommandsEndTheWaitWithTheirStepMode) {
    struct Case {
        int id;
        int mode;
    } cases[] = {
        {Debugger::StepLine, Debugger::NextLine},
        {Debugger::StepCall, Debugger::NextCall},
        {Debugger::StepReturn, Debugger::NextReturn},
        {Debugger::Continue, Debugger::NoStep},
    };
    Connect();
    for (const Case& c : cases) {
        Debugger::SetStepMode(-1);
        client->QueueNothing(5);
        client->Queue(12345);
        client->Queue(c.id);
        client->Queue(Debugger::StepLine);
        Debugger::Update(true);
        EXPECT_EQ(Debugger::GetStepMode(), c.mode) << c.id;
        // The command after the one that ended the wait is left for later.
        ASSERT_EQ(client->incoming.size(), 1u);
        delete client->Update(0);
    }
    EXPECT_TRUE(Debugger::IsConnected());
}

TEST_F(DebuggerTest, ALostLinkEndsTheWait) {
    Connect();
    client->QueueNothing(3);
    client->Queue(Message::Disconnected);
    Debugger::Update(true);
    EXPECT_FALSE(Debugger::IsConnected());
    // Without a link there is nothing to wait for.
    client->Queue(Debugger::StepLine);
    Debugger::Update(true);
    EXPECT_EQ(client->incoming.size(), 1u);
}

TEST_F(DebuggerTest, PollingServesWaitingMessagesOnlyAndKeepsTheClockPausedMeanwhile) {
    Connect();
    client->Queue(Debugger::EditBreakpoints, Int(1) + Edit(1, "\\a.lua", 4));
    client->Queue(Debugger::StepCall);
    Debugger::Update(false);
    EXPECT_EQ(Debugger::GetStepMode(), Debugger::NextCall);
    EXPECT_TRUE(Debugger::GetBreakpoints().Has("/A.lua", 5));
    for (bool paused : client->pausedatupdate) EXPECT_TRUE(paused);
    EXPECT_FALSE(Time::IsPaused());

    // A clock paused by the application stays paused.
    Time::Pause();
    Debugger::Update(false);
    EXPECT_TRUE(Time::IsPaused());
    Time::Resume();
}

TEST_F(DebuggerTest, TheClockDoesNotAdvanceWhileStopped) {
    Connect();
    int before = Time::GetCurrent();
    client->QueueNothing(500);
    client->Queue(Debugger::Continue);
    Debugger::Stop("dump");
    clock.Advance(10);
    EXPECT_EQ(Time::GetCurrent() - before, 10);
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].id, Debugger::StackDump);
    EXPECT_EQ(client->sent[0].text, "dump");
}

TEST_F(DebuggerTest, PauseRequestsWhileStoppedResendTheDumpWithoutNesting) {
    Connect();
    for (int i = 0; i < 100000; ++i) client->Queue(Debugger::Pause);
    client->Queue(Debugger::Continue);
    Debugger::Stop("");
    EXPECT_EQ(client->sent.size(), 100001u);
    EXPECT_TRUE(client->incoming.empty());
}

TEST_F(DebuggerTest, APauseRequestWhilePollingStopsOnce) {
    Connect();
    client->Queue(Debugger::Pause);
    client->QueueNothing(3);
    client->Queue(Debugger::StepLine);
    Debugger::Update(false);
    EXPECT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(Debugger::GetStepMode(), Debugger::NextLine);
}

TEST_F(DebuggerTest, HostileBreakpointMessagesChangeOnlyWhatFitsWhole) {
    Connect();
    Debugger::GetBreakpoints().Add("\\kept.lua", 1);
    const std::string hostile[] = {
        "",                                            // no payload at all
        Int(1).substr(0, 3),                           // a count cut short
        Int(-1) + Edit(1, "\\x.lua", 2),               // a negative count
        Int(0x7fffffff) + Edit(1, "\\x.lua", 2),       // a count far beyond the payload
        Int(1) + Int(1) + "\\x.lua",                   // a key without its end
        Int(1) + Int(2) + "\\kept.lua" + std::string(1, '\0') + Int(1).substr(0, 2),  // a line cut short
    };
    for (const std::string& payload : hostile) {
        client->Queue(Debugger::EditBreakpoints, payload);
        WriteFuzzSeed("DebuggerMessage", payload);
    }
    // Well formed, and still nothing to change: no edits, and a removal of what is not set.
    for (const std::string& payload : {Int(0), Int(1) + Edit(2, "\\kept.lua", 9)})
        client->Queue(Debugger::EditBreakpoints, payload);
    WriteFuzzSeed("DebuggerMessage", Int(2) + Edit(1, "\\work\\a.lua", 3) + Edit(2, "\\work\\a.lua", 16));
    // Two edits announced and one whole: the whole one is applied.
    client->Queue(Debugger::EditBreakpoints, Int(2) + Edit(1, "\\y.lua", 7) + Int(1) + "\\z");
    client->Queue(Debugger::Continue);
    Debugger::Update(true);
    EXPECT_TRUE(Debugger::IsConnected());
    const auto& lines = Debugger::GetBreakpoints().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.at(1).size(), 1u);
    EXPECT_EQ(lines.at(1).count("\\kept.lua"), 1u);
    EXPECT_EQ(lines.at(7).size(), 1u);
    EXPECT_EQ(lines.at(7).count("\\y.lua"), 1u);
}

TEST_F(DebuggerTest, BreakpointsMatchTheLowerCasedBackslashKeyFromTheFirstLineOn) {
    TempDir dir;
    std::string path = dir.File("Mixed/Case.lua");
    std::filesystem::create_directories(dir.File("Mixed"));
    std::ofstream(path) << "first = 1\nsecond = 2\n";
    std::string real = std::filesystem::canonical(path).string();
    Connect();
    Debugger::GetBreakpoints().Add(Breakpoints::Key(real), 0);
    // The key as written with forward slashes never matches.
    Debugger::GetBreakpoints().Add(String::Lower(real), 1);
    client->Queue(Debugger::Continue);
    ASSERT_TRUE(Interpreter::ExecuteFile(real));
    ASSERT_EQ(client->sent.size(), 1u);
    const std::string& dump = client->sent[0].text;
    EXPECT_NE(dump.find("\tcurrentline: 1\n"), std::string::npos) << dump;
    // Stopped before the first line ran: the global did not exist yet.
    EXPECT_EQ(dump.find("first="), std::string::npos) << dump;
}

TEST_F(DebuggerTest, AScriptWhoseGlobalsRefuseUnknownNamesRunsOnThroughItsStops) {
    Connect();
    // Stopped at the breakpoint; on continue, the next poll serves a pause request.
    Debugger::GetBreakpoints().Add("", 2);
    client->QueueNothing(Debugger::PollInterval);
    client->Queue(Debugger::Continue);
    client->Queue(Debugger::Pause);
    client->Queue(Debugger::Continue);
    PrintCapture output;
    EXPECT_TRUE(Interpreter::ExecuteString("setmetatable(_G, {__index = function(t, k) error('undeclared ' .. k) end})\n"
                                           "rawset(_G, '_G', nil)\n"
                                           "local x = 1\n"
                                           "x = 2\n"
                                           "x = 3\n"));
    EXPECT_TRUE(output.Lines().empty()) << output.Lines().front();
    EXPECT_EQ(client->sent.size(), 2u);
    EXPECT_FALSE(Time::IsPaused());
}

TEST_F(DebuggerTest, AStringHoldingANulReachesTheDebuggerWholeInTheDump) {
    Connect();
    Debugger::GetBreakpoints().Add("", 2);
    client->Queue(Debugger::Continue);
    ASSERT_TRUE(Interpreter::ExecuteString("local text = 'a\\0b'\n"
                                           "nul = {['k\\0'] = 1}\n"
                                           "text = nil\n"));
    ASSERT_EQ(client->sent.size(), 1u);
    const std::string& dump = client->sent[0].text;
    EXPECT_NE(dump.find("\t\ttext=\"a b\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\tnul={k =1}\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.substr(dump.size() - 3), "\t}}") << dump;
}

TEST_F(DebuggerTest, AStopAskedForInACoroutineDumpsTheCoroutine) {
    Connect();
    client->Queue(Debugger::Continue);
    // A wrapped coroutine resumed by another: the dump is the inner one's, Stop's frame on
    // the function that asked, and nothing of the threads that wait in their resumes.
    ASSERT_TRUE(
        Interpreter::ExecuteString("local outside = 1\n"
                                   "coroutine.resume(coroutine.create(function()\n"
                                   "    local middle = 2\n"
                                   "    coroutine.wrap(function()\n"
                                   "        local inside = 42\n"
                                   "        Debug:Stop()\n"
                                   "    end)()\n"
                                   "end))\n"));
    ASSERT_EQ(client->sent.size(), 1u);
    const std::string& dump = client->sent[0].text;
    EXPECT_EQ(dump.find("Level2 {"), std::string::npos) << dump;
    std::string level1 = dump.substr(dump.find("Level1 {"));
    EXPECT_NE(level1.find("\tcurrentline: 6\n"), std::string::npos) << dump;
    EXPECT_NE(level1.find("\t\tinside=42\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t\tname: Stop\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("middle="), std::string::npos) << dump;
}

TEST_F(DebuggerTest, WithoutALinkAStopDoesNotWait) {
    client->QueueNothing(1000);
    PrintCapture printed;
    Debugger::Stop("dump");
    // The send fails quietly.
    EXPECT_TRUE(printed.Lines().empty());
    EXPECT_EQ(client->updates, 0);
    EXPECT_FALSE(Time::IsPaused());
}

TEST_F(DebuggerTest, AStopWhoseDumpTheLinkRefusesDoesNotWait) {
    Connect();
    client->refusesends = true;
    client->updates = 0;
    // A wait would end only as the link goes.
    client->QueueNothing(3);
    client->Queue(Message::Disconnected);
    // A breakpoint's or a pause's stop, and the stop of an engine error inside a script call.
    const std::function<void()> stops[] = {[] { Debugger::Stop("dump"); },
                                           [] { ScriptHost::Get()->SendStackToDebugger(); }};
    for (const auto& stop : stops) {
        PrintCapture printed;
        stop();
        EXPECT_EQ(client->updates, 0);
        EXPECT_FALSE(Time::IsPaused());
        ASSERT_EQ(printed.Lines().size(), 1u);
        EXPECT_EQ(String::Left(printed.Lines()[0], 38), "Error: Failed to send a stack dump of ");
    }
    EXPECT_EQ(client->sent.size(), 2u);
    EXPECT_TRUE(Debugger::IsConnected());
}

TEST_F(DebuggerTest, ADumpThatOutgrowsTheLinkIsNotBuiltWholeAndTheScriptRunsOn) {
    Connect();
    const std::size_t packet = 1 << 20;
    static_cast<FakePeer*>(client->serverpeer)->largest = packet;
    // Shown three levels deep, a table that holds itself 300 times takes 300^3 entries: hundreds
    // of megabytes of text.
    ASSERT_TRUE(
        Interpreter::ExecuteString("looped = {}\nfor i = 1, 300 do looped[i] = looped end\n"));
    Debugger::GetBreakpoints().Add("", 1);
    // A breakpoint's stop, a pause served by a poll, and the stop of an engine error inside a
    // script call.
    const std::function<void()> stops[] = {
        [] { EXPECT_TRUE(Interpreter::ExecuteString("local x = 1\nafter = 1\n")); },
        [this] {
            client->Queue(Debugger::Pause);
            Debugger::Update(false);
        },
        [] { ScriptHost::Get()->SendStackToDebugger(); }};
    for (const auto& stop : stops) {
        SCOPED_TRACE(&stop - stops);
        PrintCapture printed;
        stop();
        EXPECT_FALSE(Time::IsPaused());
        ASSERT_EQ(printed.Lines().size(), 1u);
        // The packet holds the id and the text's NUL besides the text.
        EXPECT_EQ(printed.Lines()[0], "Error: Failed to send a stack dump of more than " +
                                          String::FromNumber(packet - 5) +
                                          " bytes to the debugger.");
    }
    EXPECT_TRUE(client->sent.empty());
    // Stopped already, a pause request sends nothing the link cannot carry either.
    client->Queue(Debugger::Pause);
    client->Queue(Debugger::Continue);
    Debugger::Stop("dump");
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].text, "dump");
    Debugger::GetBreakpoints().Clear();
    EXPECT_TRUE(Interpreter::ExecuteString("assert(after == 1)"));
}

TEST_F(DebuggerTest, ADumpOfExactlyTheLargestTextTheLinkCarriesIsSent) {
    Connect();
    const std::string dump = Debugger::GetStackDump();
    auto* server = static_cast<FakePeer*>(client->serverpeer);
    // The packet holds the id and the text's NUL besides the text.
    for (std::size_t packet : {dump.size() + 5, dump.size() + 4}) {
        SCOPED_TRACE(packet);
        const bool fits = packet == dump.size() + 5;
        server->largest = packet;
        client->sent.clear();
        // The stop's own dump, then the same again for a pause request while stopped.
        client->Queue(Debugger::Pause);
        client->Queue(Debugger::Continue);
        PrintCapture printed;
        Debugger::Stop(dump);
        EXPECT_EQ(client->sent.size(), fits ? 2u : 0u);
        EXPECT_EQ(printed.Lines().size(), fits ? 0u : 1u);
        while (!client->incoming.empty()) delete client->Update(0);
    }
}

TEST_F(DebuggerTest, AStepStopsOnceAtTheNextLineWhateverBreakpointsOtherFilesHave) {
    Connect();
    // Line 2 of another file holds a breakpoint.
    Debugger::GetBreakpoints().Add("\\other.lua", 1);
    Debugger::SetStepMode(Debugger::NextLine);
    // The link goes while stopped: no command sets the step mode again.
    client->Queue(Message::Disconnected);
    ASSERT_TRUE(Interpreter::ExecuteString("local x = 1\nx = 2\nx = 3\n"));
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_NE(client->sent[0].text.find("\tcurrentline: 1\n"), std::string::npos)
        << client->sent[0].text;
    EXPECT_EQ(Debugger::GetStepMode(), Debugger::NoStep);

    // Stepping onto the line that holds the other file's breakpoint.
    Connect();
    client->Queue(Debugger::StepLine);
    client->Queue(Debugger::Continue);
    Debugger::GetBreakpoints().Add("", 0);
    ASSERT_TRUE(Interpreter::ExecuteString("local x = 1\nx = 2\nx = 3\n"));
    ASSERT_EQ(client->sent.size(), 2u);
    EXPECT_NE(client->sent[1].text.find("\tcurrentline: 2\n"), std::string::npos)
        << client->sent[1].text;
}

TEST_F(DebuggerTest, AStepIntoPassesTheReturnsBeforeTheNextCall) {
    Connect();
    // Stopped on the return line of f, stepping in goes past f's return to the call of g.
    Debugger::GetBreakpoints().Add("", 2);
    client->Queue(Debugger::StepCall);
    client->Queue(Debugger::Continue);
    ASSERT_TRUE(Interpreter::ExecuteString(
        "local function g() end\nlocal function f()\n  return 1\nend\nlocal x = f()\ng()\n"));
    ASSERT_EQ(client->sent.size(), 2u);
    EXPECT_NE(client->sent[0].text.find("\tname: f\n"), std::string::npos) << client->sent[0].text;
    EXPECT_NE(client->sent[1].text.find("\tname: g\n"), std::string::npos) << client->sent[1].text;
    EXPECT_EQ(client->sent[1].text.find("\tname: f\n"), std::string::npos) << client->sent[1].text;
}

TEST_F(DebuggerTest, PollingLooksAtTheNetworkEvery200Milliseconds) {
    Connect();
    int updates = client->updates;
    Debugger::Poll();
    clock.Advance(Debugger::PollInterval);
    Debugger::Poll();
    Debugger::Poll();
    clock.Advance(Debugger::PollInterval - 1);
    Debugger::Poll();
    clock.Advance(1);
    Debugger::Poll();
    EXPECT_EQ(client->updates - updates, 2);
}

}  // namespace
}  // namespace engine::test
