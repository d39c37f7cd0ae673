/*
 * Tests wiring a component's named output to a function of a target component's script: AddOutput
 * makes a Connection, SetArgument fills its arguments by position from other components'
 * functions, and CallOutputs fires every connection of one output. The fixture loads a Source
 * script and two components of one Target script, whose Open turns each call into a single note
 * line, so the tests compare Notes() with the expected lines. The file-scope pointers let the C
 * functions registered into Lua reach components. A seeded random test checks outputs, inputs and
 * reference counts against a model of the wires.
 */
#include "ComponentFixture.h"

#include "core/String.h"
#include "scripting/Connection.h"

#include <random>

extern "C" {
#include <lua.h>
}

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

// Argument providers: Value and Text return plain values, Bad raises an error, and Fire fires the
// component's own "Fired" output from inside the script.
const char* const Source = R"(
function Script:Value() return 7 end
function Script:Text() return "text" end
function Script:Bad() error("bad value") end
function Script:Fire() self.component:CallOutputs("Fired") end
)";

// The note is the name (or "target"), whether self is the table componenttable maps the component
// to, the argument count from select("#"), then each argument through tostring, so gaps show as
// "nil".
const char* const Target = R"(
function Script:Open(...)
    local words = {}
    for i = 1, select("#", ...) do words[i] = tostring((select(i, ...))) end
    note(self.name or "target", rawequal(self, componenttable[self.component]),
         select("#", ...), unpack(words))
end
)";

class ConnectionTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        source = LoadScript("Source.lua", Source);
        target = LoadScript("Target.lua", Target);
        // Loaded from the same file as target, so both share one script and only their names tell
        // their notes apart.
        second = Component::Load(dir.File("Target.lua"));
        ASSERT_TRUE(source && target && second);
        target->SetString("name", "first");
        second->SetString("name", "second");
    }
    // Each pointer is checked because tests that release a fixture component set it to nullptr
    // first.
    void TearDown() override {
        for (Component* c : {source, target, second}) {
            if (c) c->Release();
        }
    }

    // Fires the output; the lines printed meanwhile.
    Lines Fire(const std::string& output) {
        // Only what is printed while the output fires is captured, such as warnings and Lua
        // errors.
        PrintCapture capture;
        source->CallOutputs(output);
        return capture.Lines();
    }

    Component* source = nullptr;
    Component* target = nullptr;
    Component* second = nullptr;
};

TEST_F(ConnectionTest, ArgumentsByPosition) {
    struct Case {
        const char* what;
        // The index is zero-based; setting only index 2 makes three arguments, the first two nil,
        // as "a gap before the third" expects.
        std::vector<std::pair<unsigned, std::string>> arguments;  // index, source function
        Lines printed;
        const char* note;
    };
    // A missing function prints a warning and passes nil at its position; a failing one prints a
    // Lua error and passes its error text, so only the prefix "first true 1 " is fixed.
    const Case cases[] = {
        {"none", {}, {}, "first true 0"},
        {"one", {{0, "Value"}}, {}, "first true 1 7"},
        {"a gap before the third", {{2, "Text"}}, {}, "first true 3 nil nil text"},
        {"replaced", {{0, "Value"}, {0, "Text"}}, {}, "first true 1 text"},
        {"missing function",
         {{0, "Value"}, {1, "Nothing"}, {2, "Value"}},
         {"Warning: Componentis missing function \"Nothing\"."},
         "first true 3 7 nil 7"},
        {"failing function", {{0, "Bad"}}, {"Lua Error: "}, "first true 1 "},
    };
    for (const Case& c : cases) {
        Connection* connection = source->AddOutput("Fired", target, "Open");
        for (const auto& [index, function] : c.arguments)
            connection->SetArgument(source, function, index);
        // The stack size is compared after firing to show that each case, error paths included,
        // leaves the Lua stack as it found it.
        int size = Interpreter::GetStackSize();
        Lines printed = Fire("Fired");
        ASSERT_EQ(printed.size(), c.printed.size()) << c.what;
        for (size_t n = 0; n < printed.size(); ++n) {
            // Prefixes only, since warning and error lines may carry more text after them.
            EXPECT_EQ(printed[n].substr(0, c.printed[n].size()), c.printed[n]) << c.what;
        }
        Lines notes = Notes();
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_EQ(notes[0].substr(0, std::string(c.note).size()), c.note) << c.what;
        EXPECT_EQ(Interpreter::GetStackSize(), size) << c.what;
        // Deleting a connection must unlink it from both the source's outputs and the target's
        // inputs before the next case adds a fresh one.
        delete connection;
        EXPECT_TRUE(source->outputs.empty());
        EXPECT_TRUE(target->inputs.empty());
    }
}

TEST_F(ConnectionTest, AFailingArgumentPassesItsErrorText) {
    source->AddOutput("Fired", target, "Open")->SetArgument(source, "Bad", 0);
    Fire("Fired");
    Lines notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("bad value"), std::string::npos) << notes[0];

    // The text passed is the message handler's, as for every call the engine makes.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "LuaErrorHandler = function(message) return 'handled: ' .. tostring(message) end"));
    // With LuaErrorHandler set, the failing argument now passes that handler's return value.
    Fire("Fired");
    notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("handled: "), std::string::npos) << notes[0];
}

// Wires of "Fired" are called in the order they were added; the match is case-sensitive, so
// "fired" and "Nothing" call nothing.
TEST_F(ConnectionTest, OutputsFireInOrderByExactName) {
    source->AddOutput("Fired", target, "Open");
    source->AddOutput("Other", target, "Open");
    source->AddOutput("Fired", second, "Open");
    Connection* missing = source->AddOutput("Fired", second, "Missing");
    // A connection to a function the target lacks returns false, and firing it prints nothing at
    // all.
    EXPECT_FALSE(missing->Call());
    EXPECT_TRUE(Fire("Fired").empty());
    EXPECT_EQ(Notes(), (Lines{"first true 0", "second true 0"}));
    Fire("fired");
    Fire("Nothing");
    EXPECT_EQ(Notes(), Lines{});
    // Scripts fire outputs through their component.
    EXPECT_TRUE(source->CallFunction("Fire"));
    EXPECT_EQ(Notes(), (Lines{"first true 0", "second true 0"}));
}

// What the script function "addwire" wires: the output "Fired" of the source to the target.
Component* wiresource = nullptr;
Component* wiretarget = nullptr;

// Registered as the Lua function "addwire"; it ignores its arguments and returns no results.
int AddWire(lua_State*) {
    wiresource->AddOutput("Fired", wiretarget, "Open");
    return 0;
}

// Grow runs first and appends a third wire, Fired to second, during the pass; the pass still
// reaches it, giving the notes grow, first, second.
TEST_F(ConnectionTest, ConnectionsAddedDuringAPassAreReached) {
    wiresource = source;
    wiretarget = second;
    lua_register(Interpreter::GetState(), "addwire", AddWire);
    Write(dir.File("Grower.lua"), "function Script:Grow() note('grow') addwire() end\n");
    Component* grower = Component::Load(dir.File("Grower.lua"));
    ASSERT_NE(grower, nullptr);
    source->AddOutput("Fired", grower, "Grow");
    source->AddOutput("Fired", target, "Open");
    Fire("Fired");
    EXPECT_EQ(source->outputs.size(), 3u);
    EXPECT_EQ(Notes(), (Lines{"grow", "first true 0", "second true 0"}));
    grower->Release();
}

// What the script function "drop" lets go of: a component the test handed over.
Component* dropped = nullptr;

// Clearing the pointer makes any later call do nothing, so a target is never released twice.
int Drop(lua_State*) {
    if (dropped) dropped->Release();
    dropped = nullptr;
    return 0;
}

// In each case the dropper's Open notes its name and then releases the victim, taking that wire
// out mid-pass: wire 1 removing itself or the already-run wire 0 skips none after it, while
// removing wire 2 before it runs leaves it out.
TEST_F(ConnectionTest, AConnectionDyingDuringAPassSkipsNoOther) {
    lua_register(Interpreter::GetState(), "drop", Drop);
    Write(dir.File("Dropper.lua"), "function Script:Open() note(self.name) drop() end\n");
    struct Case {
        const char* what;
        int dropper;  // the wire whose target lets go of the dropped wire's target
        int victim;
        Lines notes;
    };
    // Four wires of one output, to targets named 0 to 3.
    const Case cases[] = {
        {"its own target", 1, 1, {"0", "1", "2", "3"}},
        {"an earlier wire's target", 2, 0, {"0", "1", "2", "3"}},
        {"a later wire's target", 1, 2, {"0", "1", "3"}},
    };
    for (const Case& c : cases) {
        Component* wired = LoadScript("Plain.lua", "");
        Component* targets[4];
        for (int n = 0; n < 4; ++n) {
            targets[n] = Component::Load(dir.File(n == c.dropper ? "Dropper.lua" : "Target.lua"));
            ASSERT_NE(targets[n], nullptr);
            targets[n]->SetString("name", String::FromNumber(n));
            wired->AddOutput("Fired", targets[n], "Open");
        }
        dropped = targets[c.victim];
        PrintCapture capture;
        wired->CallOutputs("Fired");
        Lines notes;
        // Only the first character is kept, since Target notes "0 true 0" while the dropper notes
        // just its name.
        for (const std::string& line : Notes()) notes.push_back(line.substr(0, 1));
        EXPECT_EQ(notes, c.notes) << c.what;
        // Four wires less the victim's always leaves three.
        EXPECT_EQ(wired->outputs.size(), 3u) << c.what;
        for (int n = 0; n < 4; ++n) {
            // The victim was already released by drop.
            if (n != c.victim) targets[n]->Release();
        }
        wired->Release();
    }
}

TEST_F(ConnectionTest, ADyingComponentTakesItsConnectionsAlong) {
    source->AddOutput("Fired", second, "Open");
    Connection* kept = source->AddOutput("Fired", target, "Open");
    kept->SetArgument(second, "Text", 1);
    // An argument's component does not gain an input; only second's own wire is listed there.
    EXPECT_EQ(second->inputs.size(), 1u);
    second->Release();
    // Nulled so TearDown does not release it again.
    second = nullptr;
    ASSERT_EQ(source->outputs.size(), 1u);
    EXPECT_EQ(source->outputs[0], kept);
    // Its argument passes nil from now on, quietly.
    EXPECT_TRUE(Fire("Fired").empty());
    // Index 1 was set and index 0 was not, so two arguments pass, both nil now.
    EXPECT_EQ(Notes(), (Lines{"first true 2 nil nil"}));
    // The source going takes the connection out of the target's inputs.
    source->Release();
    source = nullptr;
    EXPECT_TRUE(target->inputs.empty());
}

// Arguments run in order: Kill at index 0 releases the victim before index 1 reads it, so index 1
// gives nil while Kill's return gives "1".
TEST_F(ConnectionTest, AnArgumentLettingGoOfALaterArgumentsComponentPassesNil) {
    lua_register(Interpreter::GetState(), "drop", Drop);
    Write(dir.File("Killer.lua"), "function Script:Kill() drop() return 1 end\n");
    Component* killer = Component::Load(dir.File("Killer.lua"));
    ASSERT_NE(killer, nullptr);
    Component* victim = Component::Load(dir.File("Source.lua"));
    ASSERT_NE(victim, nullptr);
    Connection* wire = source->AddOutput("Fired", target, "Open");
    wire->SetArgument(killer, "Kill", 0);
    wire->SetArgument(victim, "Value", 1);
    dropped = victim;
    // Quietly, as for an argument whose component was gone before the call.
    EXPECT_TRUE(Fire("Fired").empty());
    EXPECT_EQ(Notes(), (Lines{"first true 2 1 nil"}));
    killer->Release();
}

// The script's "Cleanup" runs as its last component dies, and may still reach that component:
// firing its outputs then calls nothing, as its wires went first.
TEST_F(ConnectionTest, ACleanupFiringItsDyingComponentsOutputsCallsNothing) {
    // Keep stores the component in a global so Cleanup can still fire its outputs, which by then
    // have no wires left.
    Component* dying = LoadScript("Last.lua", R"(
function Script:Keep() last = self.component end
function Script:Cleanup() last:CallOutputs("Fired") note("fired") end
)");
    ASSERT_NE(dying, nullptr);
    dying->AddOutput("Fired", target, "Open");
    EXPECT_TRUE(dying->CallFunction("Keep"));
    dying->Release();
    EXPECT_EQ(Notes(), Lines{"fired"});
    EXPECT_TRUE(target->inputs.empty());
}

// Long seeded sequences of wiring, firing and releasing against a model of the wires: each
// pass calls exactly the live wires of the output in order, with each argument's value or nil.
TEST_F(ConnectionTest, RandomWiringSequencesMatchAModel) {
    // Value returns the node's name, so a passed argument shows which node it came from.
    Write(dir.File("Node.lua"), R"(
function Script:Open(...)
    local words = {self.name}
    for i = 1, select("#", ...) do words[#words + 1] = tostring((select(i, ...))) end
    note(unpack(words))
end
function Script:Value() return self.name end
)");
    // Mirrors one connection: node indexes at both ends, the output and function names, and
    // arguments by position.
    struct Wire {
        Connection* connection;
        int source, target;
        std::string output, function;
        std::vector<std::pair<int, std::string>> arguments;  // component (-1 none), function
    };
    const char* outputs[] = {"a", "b"};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Yields 0 to n-1.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<Component*> nodes;  // NULL once released
        std::vector<Wire> wires;
        auto live = [&]() {
            std::vector<int> found;
            for (size_t n = 0; n < nodes.size(); ++n)
                if (nodes[n]) found.push_back(static_cast<int>(n));
            return found;
        };
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(step);
            std::vector<int> alive = live();
            // Ops 0-1 load a node, 2-3 add a wire, 4 sets an argument, 5 deletes a wire, 6
            // releases a node, 7-9 fire; ops 4 and 5 with no wires fall through to firing.
            int op = pick(10);
            if (alive.size() < 2) op = 0;
            if (op <= 1) {
                nodes.push_back(Component::Load(dir.File("Node.lua")));
                ASSERT_NE(nodes.back(), nullptr);
                nodes.back()->SetString("name", "n" + String::FromNumber(int(nodes.size()) - 1));
            } else if (op <= 3) {
                // Source and target may be the same node.
                int s = alive[pick(int(alive.size()))], t = alive[pick(int(alive.size()))];
                // One wire in four calls "Missing", which the model leaves out when it fires.
                std::string output = outputs[pick(2)], function = pick(4) ? "Open" : "Missing";
                wires.push_back(
                    {nodes[s]->AddOutput(output, nodes[t], function), s, t, output, function, {}});
            } else if (op == 4 && !wires.empty()) {
                Wire& wire = wires[pick(int(wires.size()))];
                // One argument in three gets no component and so must pass nil.
                int c = pick(3) ? alive[pick(int(alive.size()))] : -1;
                std::string function = pick(4) ? "Value" : "Missing";
                unsigned index = static_cast<unsigned>(pick(3));
                wire.connection->SetArgument(c < 0 ? nullptr : nodes[c], function, index);
                // Growing fills new gaps with no component, matching the nil the connection passes
                // for unset positions.
                if (wire.arguments.size() <= index) wire.arguments.resize(index + 1, {-1, ""});
                wire.arguments[index] = {c, function};
            } else if (op == 5 && !wires.empty()) {
                size_t w = static_cast<size_t>(pick(int(wires.size())));
                delete wires[w].connection;
                wires.erase(wires.begin() + static_cast<long>(w));
            } else if (op == 6) {
                int n = alive[pick(int(alive.size()))];
                nodes[n]->Release();
                nodes[n] = nullptr;
                // Wires at either end leave with the node, and arguments naming it now expect nil.
                std::erase_if(wires, [n](const Wire& w) { return w.source == n || w.target == n; });
                for (Wire& wire : wires)
                    for (auto& argument : wire.arguments)
                        if (argument.first == n) argument.first = -1;
            } else {
                int s = alive[pick(int(alive.size()))];
                std::string output = outputs[pick(2)];
                Lines expected;
                for (const Wire& wire : wires) {
                    // Model order is adding order, since erase keeps the remaining wires in order.
                    if (wire.source != s || wire.output != output || wire.function != "Open")
                        continue;
                    std::string line = "n" + String::FromNumber(wire.target);
                    for (const auto& [c, function] : wire.arguments) {
                        // A name is expected only where the argument has a live component and
                        // calls Value.
                        line += " " + (c >= 0 && function == "Value" ? "n" + String::FromNumber(c)
                                                                     : std::string("nil"));
                    }
                    expected.push_back(line);
                }
                // Drains notes left by earlier steps so only this pass's lines are compared.
                Notes();
                {
                    // Warnings for missing functions are captured here and not checked.
                    PrintCapture capture;
                    nodes[s]->CallOutputs(output);
                }
                ASSERT_EQ(Notes(), expected);
            }
            // Every wire is listed once at each end, and nowhere else.
            for (int n : live()) {
                size_t out = 0, in = 0;
                for (const Wire& wire : wires) {
                    out += wire.source == n;
                    in += wire.target == n;
                }
                ASSERT_EQ(nodes[n]->outputs.size(), out);
                ASSERT_EQ(nodes[n]->inputs.size(), in);
                // A count of one shows that no wire or argument holds a reference to a node.
                ASSERT_EQ(nodes[n]->GetRefCount(), 1);
            }
        }
        for (Component* node : nodes)
            if (node) node->Release();
        Interpreter::CollectGarbage();
    }
}

}  // namespace
