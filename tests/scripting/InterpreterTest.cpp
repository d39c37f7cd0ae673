/*
 * Tests for the engine's Lua interpreter wrapper. They cover resetting the script state, pushing,
 * reading and storing on the Lua stack, names that contain zero bytes, and stack misuse reported
 * as engine errors. They also cover how errors are reported through the handler at the bottom of
 * the stack, which files run through require and dofile, and memory and random-number sharing. A
 * fixture resets the scripts before each test and collects what a call prints. Most tests record
 * the stack size first and restore it with SetStackSize, so the handler stays alone at index 1.
 * One seeded test runs thousands of random stack operations against a model of what each slot
 * should hold.
 */
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "core/Object.h"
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
#include <map>
#include <random>

using namespace engine;
using namespace engine::test;

namespace {

using Lines = std::vector<std::string>;

class InterpreterTest : public ::testing::Test {
protected:
    // Each test starts from a reset state. The checks after ResetScripts elsewhere in this file
    // expect the stack to hold only the handler at index 1.
    void SetUp() override { ResetScripts(); }

    // The lines printed while the call runs.
    template <typename Call>
    Lines Printed(Call call) {
        // The capture exists only around the call, so lines printed before or after the call are
        // not in the result.
        PrintCapture capture;
        call();
        return capture.Lines();
    }

    static void Write(const std::string& path, const std::string& text) {
        // Binary mode writes the text byte for byte, with no newline translation. The temporary
        // stream is closed at the end of the statement, so the file is complete before the next
        // line reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(InterpreterTest, ResetLeavesTheHandlerAloneOnTheStack) {
    // The data folder can be moved with ENGINE_DATA_DIR; otherwise "data" is taken relative to the
    // working directory. Reset finds Scripts/Error.lua relative to the current directory, as the
    // expected printed path shows.
    const char* data = std::getenv("ENGINE_DATA_DIR");
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(data ? data : "data"));
    // A reset prints exactly two lines: the initialisation, then the absolute path of the error
    // script it runs.
    Lines lines = Printed([] { Interpreter::Reset(); });
    EXPECT_EQ(lines, (Lines{"Initializing Lua...", "Executing file \"" + FileSystem::GetCurrentDir() +
                                                       "/Scripts/Error.lua\""}));
    // The directory is restored before the stack checks, since the reset has already read its
    // script.
    FileSystem::ChangeDir(previous);
    // After a reset the only value on the stack is the handler function, at index 1.
    EXPECT_EQ(Interpreter::GetStackSize(), 1);
    EXPECT_TRUE(Interpreter::IsFunction(1));
    Interpreter::CheckError();
    // Each of the three tables must exist as a global after the reset. The loop pops after every
    // read, so the stack stays at the handler alone.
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
    // The handler's global name is not in the built-in set, although a read of it after a reset
    // pushes the handler (see the misuse test).
    EXPECT_FALSE(Interpreter::IsBuiltinName("LuaErrorHandler"));
    // The error script run by the reset is already recorded as loaded.
    EXPECT_TRUE(Interpreter::GetLoadedFiles().empty() == false);
}

TEST_F(InterpreterTest, ResetWithoutTheErrorScriptFailsItsAssertion) {
    TempDir empty;
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(empty.Path()));
    // The empty directory has no Scripts/Error.lua, so the reset fails with the engine's assertion
    // message.
    EXPECT_ENGINE_ERROR(Interpreter::Reset(), "Assert failed.");
    FileSystem::ChangeDir(previous);
    // Reset again once back in the previous directory, so the test ends with a usable state.
    ResetScripts();
}

TEST_F(InterpreterTest, FinalisersRunAtResetWorkOnTheClosingState) {
    for (const char* call : {"Interpreter:GetStackSize()", "Interpreter:ExecuteString('x = 1')",
                             "Interpreter:Reset()"}) {
        // newproxy(true) makes a userdata with its own metatable. Its __gc runs when the state
        // closes at the next reset, and it calls back into the interpreter while that happens.
        ASSERT_TRUE(Interpreter::ExecuteString(
            std::string("kept = newproxy(true) getmetatable(kept).__gc = function() ") + call + " end"));
        Lines lines = Printed([] { ResetScripts(); });
        // Exactly one initialisation line shows that a Reset called from a finaliser does not
        // start a second state.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Initializing Lua..."), 1) << call;
        EXPECT_EQ(Interpreter::GetStackSize(), 1) << call;
        Interpreter::CheckError();
    }
}

TEST_F(InterpreterTest, PushesAndReads) {
    int base = Interpreter::GetStackSize();
    // 16777217 is 2^24 + 1, which a float cannot hold. The expected 16777216 shows that the pushed
    // integer passes through single precision.
    Interpreter::PushInt((1 << 24) + 1);
    Interpreter::PushInt(3);
    lua_State* L = Interpreter::GetState();
    EXPECT_EQ(lua_tonumber(L, -2), 16777216.0);
    EXPECT_EQ(lua_tonumber(L, -1), 3.0);
    // A Lua number counts as a string because it converts to one.
    EXPECT_TRUE(Interpreter::IsString(-1));
    EXPECT_EQ(Interpreter::ToString(-1), "3");
    // Reading the number as a string converted the slot in place, so its type is now string.
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    Interpreter::PushString(std::string("ab\0cd", 5));
    // The read stops at the zero byte: 5 bytes were pushed, but "ab" comes back.
    EXPECT_EQ(Interpreter::ToString(), "ab");
    int local = 0;
    // A raw C pointer counts as an object for IsObject, yet ToObject gives no engine object for
    // it.
    Interpreter::PushCObject(&local);
    EXPECT_TRUE(Interpreter::IsObject());
    EXPECT_EQ(Interpreter::ToObject(), nullptr);
    int top = Interpreter::GetStackSize();
    // Reads just past the top are quiet: a null object and false, not an error.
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
    // SetField pops the value and stores it in the table just below, leaving the table on top.
    Interpreter::SetField("key");
    Interpreter::PushString("key");
    // GetTable replaces the key on top with the value stored under it.
    Interpreter::GetTable();
    EXPECT_EQ(Interpreter::ToString(), "value");
    Interpreter::Pop();
    Interpreter::PushInt(1);
    Interpreter::PushString("one");
    // SetTable pops both the key and the value, leaving only the table, which SetGlobal then
    // takes.
    Interpreter::SetTable();
    Interpreter::SetGlobal("made");
    EXPECT_EQ(Interpreter::GetStackSize(), base);
    ASSERT_TRUE(Interpreter::ExecuteString("assert(made.key == 'value' and made[1] == 'one')"));
    Interpreter::GetGlobal("made");
    // A copy on top followed by removing the original leaves one reference to the table at the
    // same height.
    Interpreter::PushValue(-1);
    Interpreter::Remove(-2);
    Interpreter::GetField("key", -1);
    EXPECT_EQ(Interpreter::ToString(), "value");
    Interpreter::SetStackSize(base);
}

// A name with a zero byte is a key of its own, not the one its first part spells.
TEST_F(InterpreterTest, NamesKeepTheirBytesPastAZero) {
    // 8 bytes: "key", a zero byte, then "tail".
    const std::string name("key\0tail", 8);
    // Each case stores the value on top of the stack under a name, or pushes the value a name
    // holds.
    struct Case {
        const char* what;
        void (*store)(const std::string&);
        void (*load)(const std::string&);
    };
    const Case cases[] = {
        {"global", [](const std::string& n) { Interpreter::SetGlobal(n); },
         [](const std::string& n) { Interpreter::GetGlobal(n); }},
        {"tried global", [](const std::string& n) { EXPECT_TRUE(Interpreter::TrySetGlobal(n)); },
         [](const std::string& n) { EXPECT_TRUE(Interpreter::TryGetGlobal(n)); }},
        {"field",
         [](const std::string& n) {
             // Push _G, copy the value below it onto the top, store it into _G, then pop both _G
             // and the original value so the store takes one value as SetGlobal does.
             Interpreter::GetGlobal("_G");
             Interpreter::PushValue(-2);
             Interpreter::SetField(n, -2);
             Interpreter::Pop(2);
         },
         [](const std::string& n) {
             // Remove(-2) drops _G and leaves only the value read, so a load adds one value as
             // GetGlobal does.
             Interpreter::GetGlobal("_G");
             Interpreter::GetField(n, -1);
             Interpreter::Remove(-2);
         }},
        {"tried field",
         [](const std::string& n) {
             Interpreter::GetGlobal("_G");
             Interpreter::PushValue(-2);
             EXPECT_TRUE(Interpreter::TrySetField(n, -2));
             Interpreter::Pop(2);
         },
         [](const std::string& n) {
             Interpreter::GetGlobal("_G");
             EXPECT_TRUE(Interpreter::TryGetField(n, -1));
             Interpreter::Remove(-2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both keys are reset before each case, so a store that cut the name at the zero byte
        // would overwrite "key" and fail the check below.
        ASSERT_TRUE(Interpreter::ExecuteString("key = 'other' _G['key\\0tail'] = nil"));
        int base = Interpreter::GetStackSize();
        Interpreter::PushInt(7);
        // A store consumes the value it took from the top.
        c.store(name);
        EXPECT_EQ(Interpreter::GetStackSize(), base);
        EXPECT_TRUE(Interpreter::ExecuteString("assert(key == 'other' and _G['key\\0tail'] == 7)"));
        ASSERT_TRUE(Interpreter::ExecuteString("key = 'other' _G['key\\0tail'] = 7"));
        c.load(name);
        // The number 7 reads back as the string "7".
        EXPECT_EQ(Interpreter::ToString(), "7");
        Interpreter::SetStackSize(base);
    }
}

TEST_F(InterpreterTest, StackMisuseIsAnEngineError) {
    int base = Interpreter::GetStackSize();
    // SetStackSize only shrinks the stack; a size above the top is refused.
    EXPECT_ENGINE_ERROR(Interpreter::SetStackSize(base + 1), "Stack size error.");
    EXPECT_ENGINE_ERROR(Interpreter::SetStackSize(-1), "Stack size error.");
    EXPECT_ENGINE_ERROR(Interpreter::Pop(base + 1), "Stack size error.");
    // Any index past the top is refused, in either direction.
    EXPECT_ENGINE_ERROR(Interpreter::PushValue(base + 1), "Stack index out of range.");
    EXPECT_ENGINE_ERROR(Interpreter::IsString(-(base + 1)), "Stack index out of range.");
    // The first argument of Invoke is the number of arguments. Asking for as many arguments as the
    // stack holds leaves no slot for the function below them.
    EXPECT_ENGINE_ERROR(Interpreter::Invoke(base, 0, 0), "Stack size error.");
    // A null object is pushed as a value that is not a string, so reading it as a string fails
    // with the index named in the message.
    Interpreter::PushObject(nullptr);
    EXPECT_ENGINE_ERROR(Interpreter::ToString(-1), "Lua index -1 is not a string.");
    Interpreter::SetStackSize(base);
    EXPECT_EQ(Interpreter::GetStackSize(), base);
    // Index 0 names no value, and the lowest negative index names the bottom one.
    EXPECT_ENGINE_ERROR(Interpreter::IsString(0), "Stack index out of range.");
    EXPECT_ENGINE_ERROR(Interpreter::ToBool(0), "Stack index out of range.");
    // -base is the bottommost slot, which holds the handler function.
    Interpreter::PushValue(-base);
    EXPECT_TRUE(Interpreter::IsFunction(-1));
    Interpreter::SetStackSize(base);
    // A store needs a key and a value besides the table.
    Interpreter::SetStackSize(0);
    Interpreter::NewTable();
    EXPECT_ENGINE_ERROR(Interpreter::SetTable(1), "Stack size error.");
    Interpreter::SetStackSize(0);
    // Pushing the handler's global back restores the stack to the handler alone, as the other
    // tests expect.
    Interpreter::GetGlobal("LuaErrorHandler");
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

// A store that a script's __newindex refuses takes the value and leaves nothing else behind.
TEST_F(InterpreterTest, RefusedStoresLeaveTheStackAsAStoreDoes) {
    int base = Interpreter::GetStackSize();
    // Any store of a new key into guarded raises a script error.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "guarded = setmetatable({}, {__newindex = function() error('refused') end})"));
    for (const char* table : {"guarded", "_G"}) {
        SCOPED_TRACE(table);
        Interpreter::GetGlobal(table);
        Interpreter::PushString("value");
        // TrySetField reports false when the metamethod refuses and true for the plain _G, and the
        // value is consumed either way.
        EXPECT_EQ(Interpreter::TrySetField("key", -2), std::string(table) == "_G");
        // Only the table is left: base + 1.
        EXPECT_EQ(Interpreter::GetStackSize(), base + 1);
        Interpreter::SetStackSize(base);
    }
    // With a strict _G, a new global is refused too.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "setmetatable(_G, {__newindex = function() error('strict') end})"));
    Interpreter::PushString("value");
    EXPECT_FALSE(Interpreter::TrySetGlobal("fresh"));
    // The refused value was taken off the stack, as a successful SetGlobal would take it.
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

// Values on the stack as the test keeps them: what each slot should read back as.
struct Slot {
    // Number covers both floats and integers. Light is a raw C pointer, Engine an engine object,
    // and Copy a Vec3 copy owned by the script.
    enum Kind { Nil, Bool, Number, Text, Table, Light, Engine, Copy } kind = Nil;
    double number = 0;
    std::string text;
    int table = 0;   // which table (the same table reads as one pointer)
    int object = 0;  // which engine object or copy
    // The value of a Bool slot.
    bool flag = false;
};

// A long seeded sequence of the stack operations against a plain model of the stack, the
// tables' string fields, a few globals and the reference counts of the objects pushed.
TEST_F(InterpreterTest, RandomStackSequencesMatchAModel) {
    // Each seed gets a fresh state, so the globals and loaded tables start empty.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        ResetScripts();
        std::mt19937 random(seed);
        // Gives an int in [0, n); n must be at least 1.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        lua_State* L = Interpreter::GetState();
        // The handler's slot or slots lie below base; the model covers only what lies above it.
        const int base = Interpreter::GetStackSize();
        std::vector<Slot> stack;
        std::vector<std::map<std::string, Slot>> tables;
        std::map<std::string, Slot> globals;
        std::vector<Object*> objects;  // NULL once dead
        // The reference counts that the engine side holds, one for each entry of objects.
        std::vector<int> counts;
        // The x component of each pushed Vec3; the copy must read back with y equal to x + 1.
        std::vector<float> copies;
        const char* names[] = {"a", "b", "c"};
        const char* globalnames[] = {"g_one", "g_two"};
        auto slot = [&](int index) -> Slot& {
            // Maps either kind of index to the model. With base 1, absolute index 2 is stack[0],
            // and -1 is the last entry.
            return stack[index > 0 ? index - base - 1 : stack.size() + index];
        };
        auto index = [&]() {  // a valid index above the handler, either sign
            int i = pick(static_cast<int>(stack.size()));
            // Needs a non-empty stack. Both forms name slot i: with base 1 and size 3, i = 1 gives
            // 3 or -2.
            return pick(2) ? base + 1 + i : i - static_cast<int>(stack.size());
        };
        auto tableat = [&]() {  // an index of a table, or 0
            std::vector<int> found;
            for (size_t i = 0; i < stack.size(); ++i)
                if (stack[i].kind == Slot::Table) found.push_back(base + 1 + static_cast<int>(i));
            // Returns the absolute index of a randomly chosen table, or 0 when the stack holds no
            // table; every caller checks for 0.
            return found.empty() ? 0 : found[pick(static_cast<int>(found.size()))];
        };
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            const int op = pick(22);
            const int size = static_cast<int>(stack.size());
            switch (op) {
                case 0:
                    Interpreter::PushNull();
                    stack.push_back({});
                    break;
                case 1: {
                    bool b = pick(2);
                    Interpreter::PushBool(b);
                    stack.push_back(Slot{Slot::Bool, 0, "", 0, 0, b});
                    break;
                }
                case 2: {
                    // Multiples of 1/8 in [-125, 125] are exact as float and as double, so the
                    // read at 507 can compare exactly.
                    float f = static_cast<float>(pick(2001) - 1000) / 8;
                    Interpreter::PushFloat(f);
                    stack.push_back(Slot{Slot::Number, f, "", 0, 0, false});
                    break;
                }
                case 3: {
                    // Half the integers lie just above 2^24, where the push rounds them through
                    // float. The model stores the rounded value, so 16777217 is recorded as
                    // 16777216.
                    int i = pick(2) ? pick(100) : (1 << 24) + pick(7);
                    Interpreter::PushInt(i);
                    stack.push_back(Slot{Slot::Number, static_cast<double>(static_cast<float>(i)),
                                         "", 0, 0, false});
                    break;
                }
                case 4: {
                    std::string t =
                        std::string(names[pick(3)]) + (pick(2) ? std::string("\0x", 2) : "");
                    Interpreter::PushString(t);
                    stack.push_back(Slot{Slot::Text, 0, t.substr(0, t.find('\0')), 0, 0, false});
                    break;
                }
                case 5:
                    Interpreter::NewTable();
                    tables.emplace_back();
                    stack.push_back(
                        Slot{Slot::Table, 0, "", static_cast<int>(tables.size()) - 1, 0, false});
                    break;
                case 6:
                    if (size == 0) break;
                    {
                        int i = index();
                        // Copy the slot before push_back: the push can reallocate the vector and
                        // invalidate the reference that slot() returned.
                        Slot copy = slot(i);
                        Interpreter::PushValue(i);
                        stack.push_back(copy);
                    }
                    break;
                case 7:
                    if (size == 0) break;
                    {
                        int i = index();
                        Interpreter::Remove(i);
                        stack.erase(stack.begin() + (i > 0 ? i - base - 1 : size + i));
                    }
                    break;
                case 8: {
                    // Pops between 0 and 3 values, never more than the model holds.
                    int n = pick(std::min(size, 3) + 1);
                    Interpreter::Pop(n);
                    stack.resize(stack.size() - n);
                    break;
                }
                case 9: {
                    // Any size from base to the current top; SetStackSize never goes below the
                    // handler here.
                    int n = pick(size + 1);
                    Interpreter::SetStackSize(base + n);
                    stack.resize(n);
                    break;
                }
                case 10: {
                    int t = tableat();
                    if (!t) break;
                    std::string name = names[pick(3)];
                    // Read the model before the push. operator[] inserts a Nil slot for a field
                    // never stored, which matches the nil a missing field reads as.
                    Slot value = tables[slot(t).table][name];
                    // The negative form of absolute index t is t - (top + 1). With base 1, size 3
                    // and t = 2 that is -3.
                    Interpreter::GetField(name, pick(2) ? t : t - (base + size + 1));
                    stack.push_back(value);
                    break;
                }
                case 11: {
                    int t = tableat();
                    // When the table is the top there is no value above it to store, so the step
                    // is skipped.
                    if (!t || t == base + size) break;
                    std::string name = names[pick(3)];
                    // The model is updated before SetField pops the value that stack.back() names.
                    tables[slot(t).table][name] = stack.back();
                    Interpreter::SetField(name, pick(2) ? t : t - (base + size + 1));
                    stack.pop_back();
                    break;
                }
                case 12: {  // key pushed, then GetTable
                    int t = tableat();
                    if (!t) break;
                    std::string name = names[pick(3)];
                    Interpreter::PushString(name);
                    // The key pushed just before raises the top by one, hence the +2 in the
                    // negative index.
                    Interpreter::GetTable(pick(2) ? t : t - (base + size + 2));
                    // GetTable replaced the key with the value, so the model grows by one.
                    stack.push_back(tables[slot(t).table][name]);
                    break;
                }
                case 13: {  // a key, then a copy of the value below it, then SetTable
                    int t = tableat();
                    if (!t) break;
                    std::string name = names[pick(3)];
                    Interpreter::PushString(name);
                    // Copies the value that was on top before the key was pushed. A non-empty
                    // model is guaranteed, because a table was found.
                    Interpreter::PushValue(-2);
                    tables[slot(t).table][name] = stack.back();
                    // Two values were pushed, hence +3. SetTable pops both, so the model's size is
                    // unchanged.
                    Interpreter::SetTable(pick(2) ? t : t - (base + size + 3));
                    break;
                }
                case 14: {
                    std::string name = globalnames[pick(2)];
                    Interpreter::GetGlobal(name);
                    // Names that were never set read as nil, and the model's default Slot is Nil.
                    stack.push_back(globals[name]);
                    break;
                }
                case 15: {
                    if (size == 0) break;
                    std::string name = globalnames[pick(2)];
                    globals[name] = stack.back();
                    Interpreter::SetGlobal(name);
                    stack.pop_back();
                    break;
                }
                case 16:
                    // The model vector's own address serves as a raw C pointer; ToObject must not
                    // turn it into an engine object (see 512).
                    Interpreter::PushCObject(&stack);
                    stack.push_back(Slot{Slot::Light, 0, "", 0, 0, false});
                    break;
                case 17: {  // an engine object, new or one already made
                    // which equals the count means a new object, whose engine count starts at 1,
                    // as the check at 523 assumes.
                    int which = pick(static_cast<int>(objects.size()) + 1);
                    if (which == static_cast<int>(objects.size())) {
                        objects.push_back(new Object);
                        counts.push_back(1);
                    }
                    Interpreter::PushObject(objects[which]);
                    // An object already released to zero is pushed as nil in the model.
                    if (objects[which]) {
                        stack.push_back(Slot{Slot::Engine, 0, "", 0, which, false});
                    } else {
                        stack.push_back({});
                    }
                    break;
                }
                case 18: {  // a reference more or less, from the engine
                    if (objects.empty()) break;
                    int which = pick(static_cast<int>(objects.size()));
                    if (!objects[which]) break;
                    if (pick(2)) {
                        // AddRef and Release return the new count, which must match the model's
                        // count.
                        EXPECT_EQ(objects[which]->AddRef(), ++counts[which]);
                    } else {
                        EXPECT_EQ(objects[which]->Release(), --counts[which]);
                        // At zero the model forgets the object. Any Engine slot that still holds
                        // it then expects ToObject to give null, because objects[which] is now
                        // null.
                        if (counts[which] == 0) objects[which] = nullptr;
                    }
                    break;
                }
                case 19: {
                    float x = static_cast<float>(pick(100));
                    // The script gets its own copy of the vector, so the local Vec3 can go out of
                    // scope.
                    Interpreter::PushVec3(Vec3(x, x + 1, x + 2));
                    copies.push_back(x);
                    stack.push_back(
                        Slot{Slot::Copy, 0, "", 0, static_cast<int>(copies.size()) - 1, false});
                    break;
                }
                // A collection must not disturb anything the stack still holds, including the Vec3
                // copies.
                case 20: Interpreter::CollectGarbage(); break;
                case 21: {  // misuse: refused, the stack as it was
                    // One to three slots beyond the top.
                    int past = base + size + 1 + pick(3);
                    // Each misuse must throw the engine error and leave the stack as it was, which
                    // the size check at 487 confirms.
                    switch (pick(4)) {
                        case 0: {
                            EXPECT_ENGINE_ERROR(Interpreter::PushValue(past),
                                                "Stack index out of range.");
                            break;
                        }
                        case 1: {
                            // -past reaches below the bottom slot: with base 1 and size 0, -2 when
                            // past is 2.
                            EXPECT_ENGINE_ERROR(Interpreter::Remove(-past),
                                                "Stack index out of range.");
                            break;
                        }
                        case 2: {
                            EXPECT_ENGINE_ERROR(Interpreter::Pop(past), "Stack size error.");
                            break;
                        }
                        default: {
                            EXPECT_ENGINE_ERROR(Interpreter::SetStackSize(past),
                                                "Stack size error.");
                            break;
                        }
                    }
                    // Reads past the top stay quiet: a null object and false.
                    EXPECT_EQ(Interpreter::ToObject(past), nullptr);
                    EXPECT_FALSE(Interpreter::ToBool(past));
                    break;
                }
            }
            ASSERT_EQ(Interpreter::GetStackSize(), base + static_cast<int>(stack.size()));
            // No error may be pending after any step.
            Interpreter::CheckError();
            // Keeps the first pointer seen for each model table, so that every slot of the same
            // table must give that one pointer.
            std::map<int, const void*> tablepointers;
            for (int i = 0; i < static_cast<int>(stack.size()); ++i) {
                const Slot& s = stack[i];
                int at = base + 1 + i;
                SCOPED_TRACE(at);
                ASSERT_EQ(Interpreter::IsBool(at), s.kind == Slot::Bool);
                ASSERT_EQ(Interpreter::IsTable(at), s.kind == Slot::Table);
                // Numbers count as strings, as in the test of pushes.
                ASSERT_EQ(Interpreter::IsString(at),
                          s.kind == Slot::Text || s.kind == Slot::Number);
                // Every userdata counts as an object, whether or not it holds an engine object.
                ASSERT_EQ(Interpreter::IsObject(at),
                          s.kind == Slot::Light || s.kind == Slot::Engine || s.kind == Slot::Copy);
                ASSERT_FALSE(Interpreter::IsFunction(at));
                ASSERT_EQ(Interpreter::ToBool(at),
                          s.kind != Slot::Nil && !(s.kind == Slot::Bool && !s.flag));
                // What each kind reads back as: a dead object's value reaches no object.
                if (s.kind == Slot::Text) {
                    ASSERT_EQ(Interpreter::ToString(at), s.text);
                } else if (s.kind == Slot::Number) {
                    // Exact comparison holds because every pushed number is exactly representable
                    // in both float and double.
                    ASSERT_EQ(lua_tonumber(L, at), s.number);
                } else if (s.kind == Slot::Table) {
                    auto known = tablepointers.emplace(s.table, lua_topointer(L, at)).first;
                    ASSERT_EQ(known->second, lua_topointer(L, at));
                } else if (s.kind == Slot::Light) {
                    ASSERT_EQ(Interpreter::ToObject(at), nullptr);
                } else if (s.kind == Slot::Engine) {
                    ASSERT_EQ(Interpreter::ToObject(at), objects[s.object]);
                } else if (s.kind == Slot::Copy) {
                    // ToObject must give a Vec3, and not only some engine object.
                    auto* v = dynamic_cast<Vec3*>(Interpreter::ToObject(at));
                    ASSERT_NE(v, nullptr);
                    ASSERT_EQ(v->y, copies[s.object] + 1);
                }
            }
            // Only live objects are checked; the count of a released object's memory is never
            // read.
            for (size_t o = 0; o < objects.size(); ++o) {
                if (objects[o]) {
                    ASSERT_EQ(objects[o]->GetRefCount(), counts[o]);
                }
            }
        }
        // Cleanup: clear the stack, drop the engine's remaining references, then collect whatever
        // the script still held.
        Interpreter::SetStackSize(base);
        for (size_t o = 0; o < objects.size(); ++o)
            while (objects[o] && counts[o]-- > 0) objects[o]->Release();
        Interpreter::CollectGarbage();
    }
}

// A registered function whose frame holds something to undo, as glue holds its string
// arguments: the stack operation chosen by its argument raises a script error.
int unwound = 0;
int RaisingAccess(lua_State* L) {
    struct Witness {
        ~Witness() { ++unwound; }
    } witness;
    // Too long for a string's in-object storage, so the frame holds memory that only its
    // destructor frees.
    const std::string name = "a name longer than any short string";
    // The first argument chooses the case. Cases 1 and 2 use index 99, which lies past the top,
    // and the engine error reaches the script as its message. Cases 3 to 8 reach a metamethod that
    // raises the refusal table.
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
        // Cases 7 and 8 hit _G's metamethods, which the script sets only around those two calls.
        case 7: Interpreter::GetGlobal(name); break;
        case 8: lua_pushnil(L); Interpreter::SetGlobal(name); break;
    }
    return 0;
}

TEST_F(InterpreterTest, ScriptErrorsOfRegisteredFunctionsUnwindTheirFrames) {
    lua_State* L = Interpreter::GetState();
    // RegisterFunction adds the function to the table on top of the stack, here the globals, which
    // is then popped.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    ScriptTypes::RegisterFunction(L, "access", RaisingAccess);
    lua_pop(L, 1);
    unwound = 0;
    // The loop compares each error with its expected value by identity, so the refusal table
    // itself, not a copy or its text, must come back from pcall.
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
    // One Witness destructor for each of the eight cases.
    EXPECT_EQ(unwound, 8);
    // No raised case left anything on the stack above the handler.
    EXPECT_EQ(Interpreter::GetStackSize(), 1);
}

TEST_F(InterpreterTest, ValueCopiesBelongToTheScript) {
    int base = Interpreter::GetStackSize();
    Vec3 v(1, 2, 3);
    Interpreter::PushVec3(v);
    auto* copy = static_cast<Vec3*>(Interpreter::ToObject());
    ASSERT_NE(copy, nullptr);
    // The pushed value is a separate copy: its address differs from the local, while it holds the
    // same components.
    EXPECT_NE(copy, &v);
    EXPECT_EQ(copy->y, 2);
    Interpreter::SetStackSize(base);
    // Collecting after clearing the stack frees the script's copy.
    Interpreter::CollectGarbage();
}

TEST_F(InterpreterTest, ScriptMemoryIsCountedInBytes) {
    lua_State* L = Interpreter::GetState();
    int base = Interpreter::GetStackSize();
    // Stopped, the collector frees nothing between the two readings.
    lua_gc(L, LUA_GCSTOP, 0);
    // Usage is counted in bytes: a 100-byte string must raise it by more than 100.
    long before = Interpreter::GetMemoryUsage();
    Interpreter::PushString(std::string(100, 'm'));
    long grown = Interpreter::GetMemoryUsage() - before;
    lua_gc(L, LUA_GCRESTART, 0);
    Interpreter::SetStackSize(base);
    // A short text takes its own bytes and a header: more than its length, well under 1 KB.
    EXPECT_GT(grown, 100);
    EXPECT_LT(grown, 1024);
}

// Objects that note their own deletion.
template <typename Base>
struct Watched : Base {
    // gone is a reference to a flag owned by the test, which outlives the object, so the
    // destructor can set it.
    explicit Watched(bool& gone) : gone(gone) {}
    ~Watched() override { gone = true; }
    bool& gone;
};

TEST_F(InterpreterTest, HelpersReleaseAndHandOver) {
    bool gone = false;
    // A new object starts with count 1: after one AddRef and one release the count is back to 1.
    auto* released = new Watched<Object>(gone);
    released->AddRef();
    // ReleaseObject drops one reference, and deletes the object only when the last one goes.
    Interpreter::ReleaseObject(released);
    EXPECT_EQ(released->GetRefCount(), 1);
    EXPECT_FALSE(gone);
    Interpreter::ReleaseObject(released);
    EXPECT_TRUE(gone);

    // A value handed to the script dies with the script's last hold on it, not before.
    gone = false;
    auto* given = new Watched<Vec3>(gone);
    int base = Interpreter::GetStackSize();
    // Giving leaves the stack unchanged; no script value holds the object, only the script's
    // ownership.
    Interpreter::GiveObjectToLua(given);
    EXPECT_EQ(Interpreter::GetStackSize(), base);
    EXPECT_TRUE(ScriptTypes::IsScriptOwned(Interpreter::GetState(), given));
    EXPECT_FALSE(gone);
    // Since nothing in the script refers to it, the next collection deletes it.
    Interpreter::CollectGarbage();
    EXPECT_TRUE(gone);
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
    // Exactly one line for each failed finaliser across both collections.
    ASSERT_EQ(lines.size(), 2u);
    // A table error is reported by its type name.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Lua Error: table"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // The string error carries a position prefix before ": gc boom".
        return line.find(": gc boom") != std::string::npos;
    }));
    // Reporting the errors leaves nothing on the stack.
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

// Outside a script call an engine error raised by a script that the engine runs (a finaliser,
// a store's metamethod) leaves as an exception, and the state is left as it was before the
// engine's call: the handler at the bottom, nothing left above it.
TEST_F(InterpreterTest, EngineErrorsOfScriptsRunOutsideScriptCallsLeaveTheStateWhole) {
    const struct {
        const char* script;
        void (*call)();
        const char* error;
        // What the engine's call put on the stack for the access that failed, left as it was.
        int operands = 0;
    } cases[] = {
        {"local p = newproxy(true) getmetatable(p).__gc = function() Interpreter:ToString(1) end",
         [] { Interpreter::CollectGarbage(); }, "Lua index 1 is not a string."},
        {"local p = newproxy(true)\n"
         "getmetatable(p).__gc = function() pcall(Debug.Error, Debug, 'Caught.') end",
         [] { Interpreter::CollectGarbage(); }, "Caught."},
        {"setmetatable(_G, {__newindex = function() Debug:Error('Refused.') end})",
         [] {
             Interpreter::PushBool(true);
             // Debug:Error in the metamethod raises an engine error, which throws even from the
             // Try form, unlike the plain refusal in the test of refused stores.
             Interpreter::TrySetGlobal("fresh");
         },
         "Refused."},
        {"kept = newproxy(true) getmetatable(kept).__gc = function() Debug:Assert(false) end",
         [] { Interpreter::Reset(); }, "Assert failed."},
        // The engine's plain reads and stores of a script's table.
        {"guarded = setmetatable({}, {__index = function() Debug:Error('Read.') end})",
         [] {
             Interpreter::GetGlobal("guarded");
             Interpreter::GetField("missing");
         },
         "Read.", 1},
        {"guarded = setmetatable({}, {__index = function() Interpreter:ToString(1) end})",
         [] {
             Interpreter::GetGlobal("guarded");
             Interpreter::PushString("missing");
             Interpreter::GetTable();
         },
         "Lua index 1 is not a string.", 2},
        {"guarded = setmetatable({}, {__newindex = function() Debug:Error('Stored.') end})",
         [] {
             Interpreter::GetGlobal("guarded");
             Interpreter::PushBool(true);
             Interpreter::SetField("fresh");
         },
         "Stored.", 2},
        {"guarded = setmetatable({}, {__newindex = function() Debug:Error('Stored.') end})",
         [] {
             Interpreter::GetGlobal("guarded");
             Interpreter::PushString("fresh");
             Interpreter::PushBool(true);
             Interpreter::SetTable();
         },
         "Stored.", 3},
        {"setmetatable(_G, {__index = function() Debug:Error('Read.') end})",
         [] { Interpreter::GetGlobal("missing"); }, "Read."},
        {"setmetatable(_G, {__newindex = function() Debug:Error('Stored.') end})",
         [] {
             Interpreter::PushBool(true);
             Interpreter::SetGlobal("fresh");
         },
         "Stored.", 1},
    };
    // Where the next state finds its error script after a reset that failed.
    const char* data = std::getenv("ENGINE_DATA_DIR");
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(data ? data : "data"));
    for (const auto& c : cases) {
        ResetScripts();
        // With the collector stopped, the finaliser runs only inside the call under test.
        ASSERT_TRUE(Interpreter::ExecuteString(std::string("collectgarbage('stop') ") + c.script));
        int base = Interpreter::GetStackSize();
        EXPECT_ENGINE_ERROR(c.call(), c.error) << c.script;
        // The operands of the failed access remain above the recorded size.
        EXPECT_EQ(Interpreter::GetStackSize(), base + c.operands) << c.script;
        // The handler is still at the bottom after the error.
        EXPECT_TRUE(Interpreter::IsFunction(1)) << c.script;
        Interpreter::SetStackSize(base);
        // No stale error comes up again, and scripts run on.
        EXPECT_ENGINE_ERROR(Interpreter::CollectGarbage(), "") << c.script;
        // Clearing _G's metatable first lets the store of "ran" succeed in every case.
        EXPECT_TRUE(Interpreter::ExecuteString("setmetatable(_G, nil) ran = 1")) << c.script;
        EXPECT_EQ(Interpreter::GetStackSize(), base) << c.script;
    }
    FileSystem::ChangeDir(previous);
}

TEST_F(InterpreterTest, ErrorsAreReportedOnOneLine) {
    int base = Interpreter::GetStackSize();
    Lines lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("error('first\\n  second')")); });
    // A line break and the spaces after it become one "|": "first\n  second" is reported as
    // "first|second".
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:1: first|second"}));
    lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("x = = 1")); });
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:1: unexpected symbol near '='"}));
    // A compile error can span lines too: an escaped line break inside an unfinished string.
    lines = Printed([] { EXPECT_FALSE(Interpreter::ExecuteString("x = 'a\\\n  b\n")); });
    EXPECT_EQ(lines, (Lines{"Lua Error: [string \"\"]:2: unfinished string near ''a|b'"}));
    lines = Printed([] { EXPECT_FALSE(Interpreter::EvaluateString("x = = 1")); });
    // EvaluateString reports with a different prefix, "Lua:", without the space and "Error".
    EXPECT_EQ(lines, (Lines{"Lua:[string \"\"]:1: unexpected symbol near '='"}));
    // EvaluateString only compiles, so the assignment never runs and "never" stays nil.
    lines = Printed([] { EXPECT_TRUE(Interpreter::EvaluateString("never = 1")); });
    EXPECT_TRUE(lines.empty());
    Interpreter::GetGlobal("never");
    EXPECT_FALSE(Interpreter::ToBool());
    Interpreter::Pop();
    EXPECT_EQ(Interpreter::GetStackSize(), base);
}

TEST_F(InterpreterTest, TheErrorCallbackPrintsItsLine) {
    EXPECT_EQ(Printed([] { Interpreter::ErrorCallback(); }), (Lines{"Error callback!"}));
}

TEST_F(InterpreterTest, EngineCallsGoThroughTheHandler) {
    // Level 0 raises the message with no position, so the handler's prefix is the only addition.
    ASSERT_TRUE(Interpreter::ExecuteString(
        "function LuaErrorHandler(message) return 'handled: ' .. message end\n"
        "function Fail(self) error('no ' .. self.name, 0) end"));
    int base = Interpreter::GetStackSize();
    Interpreter::GetGlobal("LuaErrorHandler");
    // The handler's absolute index, taken before the function and its argument are pushed.
    int handler = Interpreter::GetStackSize();
    Interpreter::GetGlobal("Fail");
    Interpreter::NewTable();
    Interpreter::PushString("luck");
    Interpreter::SetField("name");
    Lines lines = Printed([&] {
        // One argument and no results. The handler is given relative to the top: with base 1 the
        // handler is at 2 and the top at 4, so 2 - 4 - 1 = -3.
        EXPECT_FALSE(Interpreter::Invoke(1, 0, handler - Interpreter::GetStackSize() - 1));
    });
    // The message went through the redefined handler, which added its prefix.
    EXPECT_EQ(lines, (Lines{"Lua Error: handled: no luck"}));
    Interpreter::SetStackSize(base);
    // Whole strings report the bare message.
    lines = Printed([] { Interpreter::ExecuteString("error('bare', 0)"); });
    // ExecuteString does not use the redefined global: its report has no "handled:" prefix.
    EXPECT_EQ(lines, (Lines{"Lua Error: bare"}));
}

// The handler the data folder ships reports any error value as text: a __tostring that gives
// back something else is reported by the value's type name, not left for the report to refuse.
TEST_F(InterpreterTest, TheShippedHandlerGivesTextForEveryErrorValue) {
    // Level 0 raises the value as it is, without a position.
    ASSERT_TRUE(Interpreter::ExecuteString("function Fail(value) error(value, 0) end"));
    const struct {
        const char* value;
        const char* report;
    } cases[] = {
        {"'plain'", "Lua Error: plain"},
        {"42", "Lua Error: 42"},
        {"nil", "Lua Error: nil"},
        {"true", "Lua Error: true"},
        {"setmetatable({}, {__tostring = function() return 'named' end})", "Lua Error: named"},
        {"setmetatable({}, {__tostring = function() return 7 end})", "Lua Error: 7"},
        {"setmetatable({}, {__tostring = function() return {} end})", "Lua Error: table"},
        {"setmetatable({}, {__tostring = function() return nil end})", "Lua Error: table"},
        {"setmetatable({}, {__tostring = function() return false end})", "Lua Error: table"},
    };
    for (const auto& c : cases) {
        int base = Interpreter::GetStackSize();
        ASSERT_TRUE(Interpreter::ExecuteString(std::string("value = ") + c.value)) << c.value;
        Interpreter::GetGlobal("Fail");
        Interpreter::GetGlobal("value");
        // The shipped handler stays at the bottom of the stack.
        Lines lines = Printed([] { EXPECT_FALSE(Interpreter::Invoke(1, 0, 1)); });
        EXPECT_EQ(lines, (Lines{c.report})) << c.value;
        Interpreter::SetStackSize(base);
    }
}

int InCall(lua_State* L) {
    // Pushes whether the interpreter marks a script call as running.
    lua_pushboolean(L, Interpreter::InScriptCall());
    return 1;
}

TEST_F(InterpreterTest, ScriptCallsAreMarked) {
    // lua_register stores the function as a global named InCall.
    lua_register(Interpreter::GetState(), "InCall", InCall);
    EXPECT_FALSE(Interpreter::InScriptCall());
    // Inside the script the mark is set; before and after the script it is clear.
    ASSERT_TRUE(Interpreter::ExecuteString("assert(InCall())"));
    EXPECT_FALSE(Interpreter::InScriptCall());
}

TEST_F(InterpreterTest, FilesRunOnceByRequireAndAlwaysByDofile) {
    TempDir dir;
    std::string previous = FileSystem::GetCurrentDir();
    ASSERT_TRUE(FileSystem::ChangeDir(dir.Path()));
    FileSystem::CreateDir("sub");
    // Each run adds one, so the count tells how many times the file ran.
    Write("Count.lua", "count = (count or 0) + 1");
    // dofile resolves against the working directory, also from a script elsewhere.
    Write("sub/caller.lua", "dofile('Count.lua')");
    std::string real = FileSystem::RealPath("Count.lua");
    // Every executed file prints its real path: first the caller, then Count.lua.
    Lines lines = Printed([] { EXPECT_TRUE(Interpreter::ExecuteFile("sub/caller.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + FileSystem::RealPath("sub/caller.lua") + "\"",
                            "Executing file \"" + real + "\""}));
    // The key of a loaded file is its real path in lower case.
    EXPECT_TRUE(Interpreter::GetLoadedFiles().count(String::Lower(real)));
    // The lowered key matches "count.LUA", so the file counts as run: nothing is printed and the
    // result is true.
    lines = Printed([] { EXPECT_TRUE(Interpreter::Require("count.LUA")); });
    EXPECT_TRUE(lines.empty());
    // DoFile runs the file again, so count reaches 2, while the Require above added nothing.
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
    // The compile error above marked the file as run, so require reports success.
    EXPECT_TRUE(Interpreter::Require("Broken.lua"));
    // EvaluateFile of a missing file fails.
    EXPECT_FALSE(Interpreter::EvaluateFile("Missing.lua"));
    // A file that is not there is tried once; asked for again, it counts as run.
    std::string missing = String::Lower(FileSystem::RealPath("Missing.lua"));
    // The printed path is the lower-cased key, not the path as typed.
    lines = Printed([] { EXPECT_FALSE(Interpreter::Require("Missing.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + missing + "\"",
                            "Error: Failed to read file \"" + missing + "\"."}));
    // A different case of the same name matches the lowered key, so the file is not tried again.
    lines = Printed([] { EXPECT_TRUE(Interpreter::Require("MISSING.lua")); });
    EXPECT_TRUE(lines.empty());

    // Compiling a file does not run it, so require still does; a reset forgets what ran.
    Write("Checked.lua", "checked = (checked or 0) + 1");
    // Compiling succeeds but records nothing, so the Require below runs the file.
    EXPECT_TRUE(Interpreter::EvaluateFile("Checked.lua"));
    EXPECT_FALSE(
        Interpreter::GetLoadedFiles().count(String::Lower(FileSystem::RealPath("Checked.lua"))));
    EXPECT_TRUE(Interpreter::Require("Checked.lua"));
    ResetScripts();
    // After a reset the file runs again, and checked is 1 because the old state's globals are
    // gone.
    EXPECT_TRUE(Interpreter::Require("Checked.lua"));
    Interpreter::GetGlobal("checked");
    // If checked were nil, ToString would raise an engine error, so the check compares against
    // "nil" instead.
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
    // The lowered key of Game/Lib.lua spells game/lib.lua too, yet the global below must read
    // "named".
    std::string key = String::Lower(FileSystem::RealPath("Lib.lua"));
    Lines lines = Printed([] { EXPECT_TRUE(Interpreter::Require("Lib.lua")); });
    EXPECT_EQ(lines, (Lines{"Executing file \"" + key + "\""}));
    Interpreter::GetGlobal("which");
    // "named" shows that the file under Game ran, not the one under game.
    EXPECT_EQ(Interpreter::ToString(), "named");
    Interpreter::Pop();
    // The file is recorded under its lowered key.
    EXPECT_TRUE(Interpreter::GetLoadedFiles().count(key));
    FileSystem::ChangeDir(previous);
}

TEST_F(InterpreterTest, ScriptsShareTheEngineRandomNumbers) {
    std::srand(5);
    // math.random in a script takes exactly one draw from std::rand, as the check below shows.
    ASSERT_TRUE(Interpreter::ExecuteString("math.random()"));
    float after = Math::Rnd(0, 1);
    std::srand(5);
    // Skips the one draw the script took, so the next engine draw must match.
    std::rand();
    EXPECT_EQ(Math::Rnd(0, 1), after);
}

// Death tests read what the dying process printed on its error output.
void PrintToError(char* text) { std::fprintf(stderr, "%s\n", text); }

using InterpreterDeathTest = InterpreterTest;

TEST_F(InterpreterDeathTest, EngineErrorsInScriptsEndTheProcess) {
    // The threadsafe style runs each death statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    System::AddHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
    // An engine error raised inside a script ends the process with code 1.
    EXPECT_EXIT(Interpreter::ExecuteString("Debug:Error('Broken.')"), ::testing::ExitedWithCode(1),
                "Error: Broken\\.");
    // An error value that is a table, not a string, ends in the assertion message.
    EXPECT_EXIT(Interpreter::ExecuteString("error({})"), ::testing::ExitedWithCode(1),
                "Error: Assert failed\\.");
    // CheckError called from inside a script ends in the assertion message.
    EXPECT_EXIT(Interpreter::ExecuteString("Interpreter:CheckError()"),
                ::testing::ExitedWithCode(1), "Error: Assert failed\\.");
    EXPECT_EXIT(Interpreter::ExecuteString("Interpreter:ToString()"),
                ::testing::ExitedWithCode(1), "Error: Lua index -1 is not a string\\.");
    // lua_error with no protected call reaches Lua's panic, reported as "Lua panic triggered."
    // with exit code 1.
    EXPECT_EXIT(
        {
            Interpreter::SetInScriptCall(true);
            lua_error(Interpreter::GetState());
        },
        ::testing::ExitedWithCode(1), "Error: Lua panic triggered\\.");
    // Removing the hook keeps later tests' printing off stderr.
    System::RemoveHook(System::PrintHook, reinterpret_cast<void*>(&PrintToError));
}

}  // namespace
