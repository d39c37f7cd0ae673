/*
 * Tests script components built from Lua files. Component::Load runs each file once per
 * lower-cased path into a shared ComponentBase that the current graphics driver caches as an
 * asset. That base collects the "--type" comments on Script fields as declared properties, and its
 * class table becomes a global named after the lower-cased file name. Each Component gets its own
 * instance table in componenttable, takes functions from the class, and is driven through
 * SetProperty, the setters and CallFunction. The fixture's note and Notes record what scripts
 * report, and Value and Eval read the Lua state back. Interpreter stack sizes are compared around
 * calls to show that each call leaves the stack as it found it.
 */
#include "ComponentFixture.h"

#include "core/Hook.h"
#include "core/String.h"
#include "graphics/GraphicsDriver.h"
#include "math/Vec3.h"
#include "scene/Pivot.h"
#include "scripting/ComponentBase.h"

extern "C" {
#include <lua.h>
}

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;
using ComponentTest = ComponentFixture;

// Only lines of the form "Script.name = value --type" declare a property: the first word after
// "--" is lower-cased and leading tabs or spaces are skipped, a blank type or a lower-case
// "script" table declares nothing, and a later declaration of a name replaces an earlier one.
const char* const Declarations = R"(Script.speed = 5 --float
Script.loud = 1 --FLOAT
Script.target = nil --entity the door it opens
Script.count = 3 --int
Script.mode = 1 --choice "slow,fast"
Script.offset = nil --vec2
Script.pos = nil --vec3
Script.v4 = nil --vec4
Script.tint = nil --color
Script.on = true --bool
Script.label = "a" --choiceedit
Script.file = "a.txt" --path
Script.title = "plain" --string
Script.other = 1 --mytype
Script.equation = "a=b" --string
script = {}
script.lower = 1 --int
Script.nothing = 1 --
Script.blank = 1 --   
Script.twice = 1 --int
Script.twice = 2 --float
	Script.indented = 1 --	bool	trailing words
local plain = 1 -- float
)";

TEST_F(ComponentTest, PropertyDeclarations) {
    Component* component = LoadScript("Props.lua", Declarations);
    ASSERT_NE(component, nullptr);
    // "equation" is absent: a line whose value itself holds an "=" declares nothing here, even
    // with a valid type.
    std::map<std::string, std::string> expected{
        {"speed", "float"},  {"loud", "float"},   {"target", "entity"},    {"count", "int"},
        {"mode", "choice"},  {"offset", "vec2"},  {"pos", "vec3"},         {"v4", "vec4"},
        {"tint", "color"},   {"on", "bool"},      {"label", "choiceedit"}, {"file", "path"},
        {"title", "string"}, {"other", "mytype"}, {"twice", "float"},      {"indented", "bool"}};
    EXPECT_EQ(component->GetBase()->properties, expected);
    // The class name is the file name without its extension, lower-cased.
    EXPECT_EQ(component->GetBase()->classname, "props");
    component->Release();
}

TEST_F(ComponentTest, StoredPropertiesApplyByTheirDeclaredType) {
    Component* component = LoadScript("Props.lua", Declarations);
    ASSERT_NE(component, nullptr);
    Pivot* pivot = Pivot::Create();
    struct Case {
        const char* name;
        const char* text;
        Entity* entity;
        bool applied;
        const char* value;
    };
    // Numbers parse their leading part ("7x" gives 7, "junk" gives 0), bool is false only for "0",
    // and vector types read comma lists with unparsable input giving zeros. choiceedit, path and
    // string keep the text as written, spaces included. entity takes the Entity argument and
    // ignores the text. A type that is declared but not handled, and a name never declared, both
    // answer false and leave the script's value alone.
    const Case cases[] = {
        {"speed", "2.5", nullptr, true, "2.5"},
        {"loud", "junk", nullptr, true, "0"},
        {"count", "7x", nullptr, true, "7"},
        {"mode", "-2", nullptr, true, "-2"},
        {"on", "0", nullptr, true, "false"},
        {"on", "-1", nullptr, true, "true"},
        {"on", "0", nullptr, true, "false"},
        {"on", "12", nullptr, true, "true"},
        {"offset", "1,2", nullptr, true, "Vec2 1.000000, 2.000000 owned"},
        {"pos", "1,2,3", nullptr, true, "Vec3 1.000000, 2.000000, 3.000000 owned"},
        {"pos", "bad", nullptr, true, "Vec3 0.000000, 0.000000, 0.000000 owned"},
        {"v4", "1,2,3,4", nullptr, true, "Vec4 1.000000, 2.000000, 3.000000, 4.000000 owned"},
        {"tint", "1,0,0,1", nullptr, true, "Vec4 1.000000, 0.000000, 0.000000, 1.000000 owned"},
        {"label", "x y", nullptr, true, "x y"},
        {"file", "Maps/a.map", nullptr, true, "Maps/a.map"},
        {"title", " spaced ", nullptr, true, " spaced "},
        {"target", "", pivot, true, "Pivot"},
        // No entity found for the reference: the value it had stays.
        {"target", "", nullptr, true, "Pivot"},
        {"other", "9", nullptr, false, "1"},
        {"undeclared", "9", nullptr, false, "nil"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(component->SetProperty(c.name, c.text, c.entity), c.applied) << c.name;
        EXPECT_EQ(Value(component, c.name), c.value) << c.name << " = " << c.text;
    }
    component->Release();
    pivot->Release();
}

TEST_F(ComponentTest, StoredNumbersKeepThePointUnderACommaLocale) {
    Component* component = LoadScript("Props.lua", Declarations);
    ASSERT_NE(component, nullptr);
    bool active;
    {
        // Setting the numbers while the comma locale is active shows the parse uses a point
        // whatever the process locale says.
        CommaLocale comma;
        active = comma.Active();
        component->SetProperty("speed", "2.5", nullptr);
        component->SetProperty("pos", "1.5,0.25,-3.5", nullptr);
    }
    // Read back in the C locale, where Lua shows a point.
    if (active) {
        EXPECT_EQ(Value(component, "speed"), "2.5");
        EXPECT_EQ(Value(component, "pos"), "Vec3 1.500000, 0.250000, -3.500000 owned");
    }
    component->Release();
    // The skip comes after Release so the component is freed whether or not a comma locale exists.
    if (!active) GTEST_SKIP() << "no locale with a decimal comma";
}

TEST_F(ComponentTest, LoadLinesAndOneSharedAsset) {
    std::string path = dir.File("Door.lua");
    Write(path, "Script.open = false --bool\nfunction Script:Open() self.open = true end\n");
    Lines lines;
    Component* first;
    {
        PrintCapture capture;
        first = Component::Load(path);
        lines = capture.Lines();
    }
    ASSERT_NE(first, nullptr);
    std::string lower = String::Lower(path);
    // The first line keeps the path as given, with the closing quote after the dots; the second
    // shows the lower-cased path that keys the asset.
    EXPECT_EQ(lines,
              (Lines{"Loading component \"" + path + "...\"", "Executing file \"" + lower + "\""}));
    ComponentBase* base = first->GetBase();
    EXPECT_EQ(base->GetPath(), lower);
    // FindAsset with the original letter case still finds the base stored under the lower-cased
    // path.
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), base);
    EXPECT_EQ(base->GetRefCount(), 1);
    EXPECT_EQ(base->GetClassName(), "ComponentBase");
    EXPECT_EQ(first->GetClassName(), "Component");
    // A script asset is not copied.
    EXPECT_EQ(base->Copy(), nullptr);
    Component* second;
    {
        PrintCapture capture;
        // Loading the same path in other letter case reuses the cached base without reading the
        // file again, so nothing is printed and the base's count rises to 2.
        second = Component::Load(dir.File("DOOR.LUA"));
        EXPECT_TRUE(capture.Lines().empty());
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetBase(), base);
    EXPECT_EQ(base->GetRefCount(), 2);
    EXPECT_EQ(first->GetRefCount(), 1);
    // Values are each instance's own, functions the class's.
    EXPECT_TRUE(first->CallFunction("Open"));
    EXPECT_EQ(Value(first, "open"), "true");
    EXPECT_EQ(Value(second, "open"), "false");
    // Both instances reach the same Open through their tables, and the class is published as the
    // global "door".
    EXPECT_EQ(
        Eval("return rawequal(componenttable[a].Open, componenttable[b].Open) and door ~= nil",
             first, second),
        "true");
    EXPECT_EQ(Eval("return rawequal(componenttable[a].component, a)", first, second), "true");

    // Releasing one of two components keeps the class global; the last release prints the deleting
    // line, clears "door" and drops the asset from the driver.
    first->Release();
    EXPECT_EQ(Eval("return type(door)"), "table");
    {
        PrintCapture capture;
        second->Release();
        EXPECT_EQ(capture.Lines(), (Lines{"Deleting script \"" + lower + "\""}));
    }
    EXPECT_EQ(Eval("return type(door)"), "nil");
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), nullptr);
}

TEST_F(ComponentTest, CleanupRunsOnTheClassAfterTheLastRelease) {
    Component* component = LoadScript("Lamp.lua", R"(
function Script:Cleanup() note("Cleanup", rawequal(self, lamp), rawequal(Script, self)) end
function Script:Draw() end
)");
    ASSERT_NE(component, nullptr);
    // The Script global is gone once the file has run; the class lives on only under its
    // lower-cased name.
    EXPECT_EQ(Eval("return type(Script)"), "nil");
    component->Release();
    // Cleanup is called with the class table itself as self, and only once no component of the
    // class is left.
    EXPECT_EQ(Notes(), (Lines{"Cleanup true true"}));
    EXPECT_EQ(Eval("return type(lamp)"), "nil");
    // A later load reads and runs the file again.
    component = LoadScript("Lamp.lua", "function Script:Draw() end\n");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(Eval("return type(lamp.Draw)"), "function");
    component->Release();
}

// Defines one recorder per callback name; each notes its name, whether self is this component's
// instance table, the argument count and each argument's type name, with Vec3 values spelled out.
const char* const Recorder = R"(
local function Names(...)
    local names = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        names[i] = type(v) == "userdata" and tolua.type(v) or tostring(v)
        if names[i] == "Vec3" then names[i] = "Vec3(" .. v.x .. "," .. v.y .. "," .. v.z .. ')' end
    end
    return unpack(names)
end
for _, name in ipairs({"Draw", "OnKeyDown", "Collision", "UpdatePhysics", "UpdateMatrix",
                       "UpdateWorld", "Update"}) do
    Script[name] = function(self, ...)
        note(name, rawequal(self, componenttable[self.component]), select("#", ...), Names(...))
    end
end
function Script:Fails() error("broken on purpose") end
)";

TEST_F(ComponentTest, CallByNameArguments) {
    Component* component = LoadScript("Recorder.lua", Recorder);
    ASSERT_NE(component, nullptr);
    Pivot* pivot = Pivot::Create();
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool answer;
        const char* note;
    };
    // Null objects are passed as nil. A hook id with a null object passes no arguments. The
    // UpdateWorld and Draw hook ids call nothing and answer false, although the script defines
    // both names.
    const Case cases[] = {
        {"object", [&] { return component->CallFunction("Draw", pivot); }, true,
         "Draw true 1 Pivot"},
        {"no object", [&] { return component->CallFunction("Draw"); }, true, "Draw true 0"},
        {"integers", [&] { return component->CallFunction("OnKeyDown", 65, 0); }, true,
         "OnKeyDown true 2 65 0"},
        {"collision",
         [&] {
             return component->CallFunction("Collision", pivot, Vec3(1, 2, 3), Vec3(0, 1, 0), 2.5f);
         },
         true, "Collision true 4 Pivot Vec3(1,2,3) Vec3(0,1,0) 2.5"},
        {"collision without other",
         [&] { return component->CallFunction("Collision", nullptr, Vec3(), Vec3(), 0.f); }, true,
         "Collision true 4 nil Vec3(0,0,0) Vec3(0,0,0) 0"},
        {"hook id physics", [&] { return component->CallFunction(Hook::UpdatePhysics, nullptr); },
         true, "UpdatePhysics true 0"},
        {"hook id matrix", [&] { return component->CallFunction(Hook::UpdateMatrix, pivot); }, true,
         "UpdateMatrix true 1 Pivot"},
        {"hook id world", [&] { return component->CallFunction(Hook::UpdateWorld, pivot); }, false,
         ""},
        {"hook id draw", [&] { return component->CallFunction(Hook::Draw, pivot); }, false, ""},
        {"missing", [&] { return component->CallFunction("Missing", pivot); }, false, ""},
    };
    for (const Case& c : cases) {
        int size = Interpreter::GetStackSize();
        PrintCapture capture;
        EXPECT_EQ(c.call(), c.answer) << c.what;
        EXPECT_TRUE(capture.Lines().empty()) << c.what;
        Lines notes = Notes();
        EXPECT_EQ(notes, *c.note ? Lines{c.note} : Lines{}) << c.what;
        // Every case, found or not, must leave the Lua stack at the size it had before the call.
        EXPECT_EQ(Interpreter::GetStackSize(), size) << c.what;
    }
    EXPECT_TRUE(component->HasFunction("Collision"));
    EXPECT_FALSE(component->HasFunction("Missing"));
    component->Release();
    pivot->Release();
}

TEST_F(ComponentTest, AnErrorInsideACallIsReportedAndSurvived) {
    Component* component = LoadScript("Recorder.lua", Recorder);
    ASSERT_NE(component, nullptr);
    int size = Interpreter::GetStackSize();
    PrintCapture capture;
    // An error raised by the called function still answers true, since a function was found and
    // called; it is printed once as "Lua Error: " plus the message.
    EXPECT_TRUE(component->CallFunction("Fails"));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(String::Left(capture.Lines()[0], 11), "Lua Error: ");
    EXPECT_NE(capture.Lines()[0].find("broken on purpose"), std::string::npos);
    EXPECT_EQ(Interpreter::GetStackSize(), size);
    // The message is the error handler's text, not Lua's bare one.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "function LuaErrorHandler(message) return 'handled: ' .. tostring(message) end"));
    EXPECT_TRUE(component->CallFunction("Fails"));
    ASSERT_EQ(capture.Lines().size(), 2u);
    // With a global LuaErrorHandler defined, the printed text is whatever that handler returns.
    EXPECT_EQ(String::Left(capture.Lines()[1], 20), "Lua Error: handled: ");
    EXPECT_TRUE(component->CallFunction("Draw"));
    component->Release();
}

TEST_F(ComponentTest, LookupsGoThroughTheInstanceMetatable) {
    Component* component = LoadScript("Plain.lua", "Script.kept = 1\n");
    ASSERT_NE(component, nullptr);
    // error(..., 0) raises the bare message without a position, so the printed lines can be
    // matched exactly.
    Eval("setmetatable(componenttable[a], {__index = function(_, key)\n"
         "    if key == 'Inherited' then return function() note('inherited') end end\n"
         "    error('no member ' .. key, 0)\n"
         "end})",
         component);
    int size = Interpreter::GetStackSize();
    PrintCapture capture;
    EXPECT_TRUE(component->CallFunction("Inherited"));
    EXPECT_EQ(Notes(), Lines{"inherited"});
    // A raising lookup is reported and found nothing; the error does not leave through here.
    EXPECT_FALSE(component->HasFunction("Draw"));
    EXPECT_FALSE(component->CallFunction("Update"));
    EXPECT_EQ(capture.Lines(), (Lines{"Lua Error: no member Draw", "Lua Error: no member Update"}));
    EXPECT_EQ(Interpreter::GetStackSize(), size);
    component->Release();
}

TEST_F(ComponentTest, ALookupRaisingAValueThatIsNoTextIsReportedByItsType) {
    Component* component = LoadScript("Plain.lua", "Script.kept = 1\n");
    ASSERT_NE(component, nullptr);
    // A raised value that is not text is reported by its type name, except a number, which prints
    // as its digits.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "table"}, {"nil", "nil"}, {"true", "boolean"}, {"12", "12"}};
    for (const auto& [raised, report] : cases) {
        std::string refuse = std::string("function(_, key) error(") + raised + ", 0) end";
        Eval("setmetatable(componenttable[a], {__index = " + refuse + "})", component);
        // Global lookups also go through _G's metatable, so TryGetGlobal meets the same raising
        // __index.
        Eval("setmetatable(_G, {__index = " + refuse + "})");
        int size = Interpreter::GetStackSize();
        PrintCapture capture;
        EXPECT_FALSE(component->HasFunction("Draw")) << raised;
        EXPECT_FALSE(component->CallFunction("Update")) << raised;
        EXPECT_FALSE(Interpreter::TryGetGlobal("Missing")) << raised;
        // TryGetGlobal leaves one value on the stack even when it fails, so it is popped before
        // the stack size is compared.
        Interpreter::Pop();
        // The _G metatable is cleared before the next case and before the later Evals, which would
        // otherwise raise too.
        Eval("setmetatable(_G, nil)");
        std::string line = std::string("Lua Error: ") + report;
        EXPECT_EQ(capture.Lines(), (Lines{line, line, line})) << raised;
        EXPECT_EQ(Interpreter::GetStackSize(), size) << raised;
    }
    component->Release();
}

TEST_F(ComponentTest, SettersStoreInTheInstanceTable) {
    Component* component = LoadScript("Plain.lua", "Script.kept = 1\n");
    ASSERT_NE(component, nullptr);
    Pivot* pivot = Pivot::Create();
    component->SetString("s", "text");
    component->SetFloat("f", 0.5f);
    component->SetInt("i", -3);
    component->SetBool("b", true);
    // The flag decides ownership: the Vec3 passed with true is shown as owned by Lua, the Pivot
    // passed with false is not.
    component->SetObject("o", pivot, false);
    component->SetObject("v", new Vec3(1, 2, 3), true);
    EXPECT_EQ(Value(component, "s"), "text");
    EXPECT_EQ(Value(component, "f"), "0.5");
    EXPECT_EQ(Value(component, "i"), "-3");
    EXPECT_EQ(Value(component, "b"), "true");
    EXPECT_EQ(Value(component, "o"), "Pivot");
    EXPECT_EQ(Value(component, "v"), "Vec3 1.000000, 2.000000, 3.000000 owned");
    // A null object stores nil, and setting other names leaves the script's own "kept" field
    // untouched.
    component->SetObject("o", nullptr, false);
    EXPECT_EQ(Value(component, "o"), "nil");
    EXPECT_EQ(Value(component, "kept"), "1");
    component->Release();
    pivot->Release();
}

TEST_F(ComponentTest, ScriptsThatFailToLoadEndNothing) {
    Write(dir.File("Broken.lua"), "function Script:Draw(\n");
    Write(dir.File("Replaced.lua"), "Script = 5\n");
    struct Case {
        std::string name;
        int flags;
        Lines tail;
    };
    auto failure = [&](const std::string& name) {
        return "Error: Failed to load component \"" + dir.File(name) + "\"";
    };
    auto lower = [&](const std::string& name) { return String::Lower(dir.File(name)); };
    // A missing file prints only the failure line. A syntax error prints the executing line, a Lua
    // error and the failure. A script that overwrites Script with a number fails with no Lua
    // error, since it leaves no class table behind. With CreateNew, a missing file still makes an
    // asset that is deleted at once.
    const Case cases[] = {
        {"Missing.lua", 0, {failure("Missing.lua")}},
        {"Broken.lua",
         0,
         {"Executing file \"" + lower("Broken.lua") + "\"", "Lua Error", failure("Broken.lua")}},
        {"Replaced.lua",
         0,
         {"Executing file \"" + lower("Replaced.lua") + "\"", failure("Replaced.lua")}},
        // Kept although unread, yet with no class to make a component of.
        {"Missing.lua",
         Asset::CreateNew,
         {failure("Missing.lua"), "Deleting script \"" + lower("Missing.lua") + "\""}},
    };
    for (const Case& c : cases) {
        PrintCapture capture;
        // ErrorOf must return an empty text: a failed load answers null without raising.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Component::Load(dir.File(c.name), c.flags), nullptr); }),
                  "")
            << c.name;
        Lines lines = capture.Lines();
        ASSERT_EQ(lines.size(), c.tail.size() + 1) << c.name;
        EXPECT_EQ(lines[0], "Loading component \"" + dir.File(c.name) + "...\"");
        for (size_t n = 0; n < c.tail.size(); ++n) {
            // Only prefixes are compared, since Lua's own message after "Lua Error" varies with
            // the parser.
            EXPECT_EQ(lines[n + 1].substr(0, c.tail[n].size()), c.tail[n]) << c.name;
        }
        // No failure leaves an asset in the driver's cache.
        EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(dir.File(c.name)), nullptr) << c.name;
    }
    // The program goes on: a good script still loads.
    Component* component = LoadScript("Good.lua", "function Script:Draw() end\n");
    EXPECT_NE(component, nullptr);
    if (component) component->Release();
}

// In a child process: without a display the default graphics driver cannot start, and what the
// display libraries keep of the failed attempt is the child's to lose.
TEST_F(ComponentTest, WithoutAGraphicsDriverLoadingFailsCleanly) {
    Write(dir.File("Door.lua"), "function Script:Draw() end\n");
    std::string path = dir.File("Door.lua");
    // The body runs in a child process; std::_Exit ends it without running destructors or atexit
    // handlers, so the exit code carries only the check's outcome.
    EXPECT_EXIT(
        {
            GraphicsDriver::SetCurrent(nullptr);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            PrintCapture capture;
            Component* component = Component::Load(path);
            // The driver's own lines come first.
            bool clean =
                !capture.Lines().empty() &&
                capture.Lines().back() == "Error: Failed to load component \"" + path + "\"" &&
                !component;
            std::_Exit(clean ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ComponentTest, SameFileNameInTwoFoldersKeepsTwoClasses) {
    Write(dir.File("a/Door.lua"), "function Script:Which() note('a') end\n");
    Write(dir.File("B/door.lua"), "function Script:Which() note('b') end\n");
    Component* a = Component::Load(dir.File("a/Door.lua"));
    Component* b = Component::Load(dir.File("B/door.lua"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // "a/Door.lua" and "B/door.lua" lower-case to different paths, so each gets its own base
    // although both are named "door".
    EXPECT_NE(a->GetBase(), b->GetBase());
    Component* a2 = Component::Load(dir.File("a/Door.lua"));
    ASSERT_NE(a2, nullptr);
    // Each component calls its own class's function, whichever class holds the "door" global.
    for (Component* c : {a, b, a2}) c->CallFunction("Which");
    EXPECT_EQ(Notes(), (Lines{"a", "b", "a"}));
    // The last of b goes: the global is b's and goes with it; a keeps making components.
    b->Release();
    EXPECT_EQ(Eval("return type(door)"), "nil");
    a->Release();
    Component* a3 = Component::Load(dir.File("a/Door.lua"));
    ASSERT_NE(a3, nullptr);
    a3->CallFunction("Which");
    EXPECT_EQ(Notes(), (Lines{"a"}));
    a2->Release();
    a3->Release();
}

// A script named like a global every script relies on (a standard library, a base function)
// leaves that global alone while it is loaded and after it unloads; its components still work.
TEST_F(ComponentTest, AScriptNamedLikeABuiltInGlobalLeavesTheGlobalAlone) {
    // Each file's lower-cased name equals a global the scripts need: table, string, tostring or
    // print.
    const std::pair<std::string, std::string> cases[] = {
        {"Table.lua", "return type(table.concat)"},
        {"String.lua", "return type(string.format)"},
        {"ToString.lua", "return type(tostring)"},
        {"Print.lua", "return type(print)"},
    };
    for (const auto& [name, check] : cases) {
        Component* component = LoadScript(name, "function Script:Knock() note('knock') end\n");
        ASSERT_NE(component, nullptr) << name;
        // The check runs while the component is loaded and again after its release, and both times
        // the original global must still be there.
        EXPECT_EQ(Eval(check), "function") << name;
        EXPECT_TRUE(component->CallFunction("Knock")) << name;
        EXPECT_EQ(Notes(), Lines{"knock"}) << name;
        component->Release();
        EXPECT_EQ(Eval(check), "function") << name;
    }
}

// Letter case matters on this file system: the script is read from the file its path names,
// never from another one that its lower-cased key happens to spell.
TEST_F(ComponentTest, TheScriptIsReadFromTheFileItsPathNames) {
    Write(dir.File("Doors/Door.lua"), "Script.speed = 1 --float\nfunction Script:Which() note('named') end\n");
    Write(dir.File("doors/door.lua"), "Script.size = 1 --int\nfunction Script:Which() note('other') end\n");
    Component* door = Component::Load(dir.File("Doors/Door.lua"));
    ASSERT_NE(door, nullptr);
    door->CallFunction("Which");
    EXPECT_EQ(Notes(), (Lines{"named"}));
    // Only the named file's declaration appears, so the other file's "size" property was never
    // read.
    EXPECT_EQ(door->GetBase()->properties, (std::map<std::string, std::string>{{"speed", "float"}}));
    door->Release();
}

TEST_F(ComponentTest, ComponentsOutlivingAResetFailCleanly) {
    Component* component =
        LoadScript("Door.lua", "Script.n = 1\nfunction Script:Draw() note('drawn') end\n");
    ASSERT_NE(component, nullptr);
    // Define repeats the fixture's setup in the fresh state, as SetUp does after ResetScripts.
    ResetScripts();
    Define();
    int size = Interpreter::GetStackSize();
    // A component from before the reset finds nothing, calls nothing and ignores setters, and
    // leaves the stack and notes as they were.
    EXPECT_FALSE(component->HasFunction("Draw"));
    EXPECT_FALSE(component->CallFunction("Draw"));
    EXPECT_FALSE(component->CallFunction("OnKeyDown", 1, 2));
    component->SetInt("n", 2);
    component->SetObject("v", new Vec3, true);
    EXPECT_EQ(Interpreter::GetStackSize(), size);
    EXPECT_EQ(Notes(), Lines{});
    // A new load of the same script runs it in the new state.
    Component* fresh = Component::Load(dir.File("Door.lua"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->CallFunction("Draw"));
    EXPECT_EQ(Notes(), (Lines{"drawn"}));
    // The old component's key names nothing in the new state, whatever the new ones hold.
    EXPECT_FALSE(component->HasFunction("Draw"));
    EXPECT_FALSE(component->CallFunction("Draw"));
    EXPECT_EQ(Notes(), Lines{});
    component->Release();
    fresh->Release();
}

// A class loaded again after a reset holds nothing of the old state to give back: the class
// another script took since stays that script's.
TEST_F(ComponentTest, AScriptLoadedAgainAfterAResetLeavesOtherClassesAlone) {
    Component* first = LoadScript("First.lua", "function Script:Which() note('first') end\n");
    ASSERT_NE(first, nullptr);
    ResetScripts();
    Define();
    Component* second = LoadScript("Second.lua", "function Script:Which() note('second') end\n");
    ASSERT_NE(second, nullptr);
    // First.lua, loaded again after the reset, gets its own class, and Second.lua's class stays
    // with Second.
    Component* again = Component::Load(dir.File("First.lua"));
    ASSERT_NE(again, nullptr);
    Component* another = Component::Load(dir.File("Second.lua"));
    ASSERT_NE(another, nullptr);
    for (Component* component : {again, second, another}) component->CallFunction("Which");
    EXPECT_EQ(Notes(), (Lines{"first", "second", "second"}));
    for (Component* component : {first, second, again, another}) component->Release();
}

TEST_F(ComponentTest, TheInstanceTableGoesWithItsComponent) {
    Component* component = LoadScript("Door.lua", "Script.n = 1\n");
    ASSERT_NE(component, nullptr);
    Component* other = Component::Load(dir.File("Door.lua"));
    // Each live component holds one entry in componenttable.
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(componenttable) do n = n + 1 end return n"), "2");
    component->Release();
    EXPECT_EQ(Eval("local n = 0 for _ in pairs(componenttable) do n = n + 1 end return n"), "1");
    other->Release();
    // Once both are released, componenttable is empty.
    EXPECT_EQ(Eval("return next(componenttable)"), "nil");
}

TEST_F(ComponentTest, TheGlobalNameOfTheInstanceTablesTakenByAScriptLeavesComponentsWorking) {
    // One script's class takes the global name "componenttable"; the other sets that global to nil
    // while it runs.
    const std::pair<std::string, std::string> takers[] = {
        {"ComponentTable.lua", "function Script:Draw() note('class') end\n"},
        {"Clear.lua", "componenttable = nil\nfunction Script:Draw() note('cleared') end\n"},
    };
    for (const auto& [name, text] : takers) {
        Component* door = LoadScript("Door.lua", "function Script:Draw() note('door') end\n");
        ASSERT_NE(door, nullptr) << name;
        Component* taker = LoadScript(name, text);
        ASSERT_NE(taker, nullptr) << name;
        taker->Release();
        // After the taker is released, a new Door component must still load and call without
        // raising, and the existing one must work too.
        EXPECT_EQ(ErrorOf([&] {
                      Component* later = Component::Load(dir.File("Door.lua"));
                      ASSERT_NE(later, nullptr);
                      EXPECT_TRUE(later->CallFunction("Draw"));
                      later->Release();
                  }),
                  "")
            << name;
        EXPECT_TRUE(door->CallFunction("Draw")) << name;
        EXPECT_EQ(Notes(), (Lines{"door", "door"})) << name;
        door->Release();
    }
}

}  // namespace
