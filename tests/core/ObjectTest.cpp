#include "core/Hook.h"
#include "core/Object.h"
#include "core/ObjectFactory.h"
#include "core/Stream.h"
#include "scripting/Interpreter.h"

#include "TestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::pair<int, Object*>> calls;
void FirstDeleteHook(Object* object) { calls.emplace_back(1, object); }
void SecondDeleteHook(Object* object) { calls.emplace_back(2, object); }

}  // namespace

TEST(Object, ReleaseOfNewObjectDeletesIt) {
    auto* object = new Object;
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&FirstDeleteHook));
    calls.clear();
    EXPECT_EQ(object->Release(), 0);
    ASSERT_EQ(calls.size(), 1u);
}

TEST(Object, AddRefThenReleaseKeepsIt) {
    auto* object = new Object;
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
}

TEST(Object, DeleteHooksRunInOrderWithTheObject) {
    auto* object = new Object;
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&FirstDeleteHook));
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&SecondDeleteHook));
    calls.clear();
    object->Release();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(1, object));
    EXPECT_EQ(calls[1], std::make_pair(2, object));
}

TEST(Object, TextForms) {
    Object object;
    EXPECT_EQ(Object::GetAddress(nullptr), "0x00000000");
    EXPECT_EQ(object.ToString(), Object::GetAddress(&object));
    EXPECT_EQ(object.Debug(), "{}");
    EXPECT_EQ(object.GetClassName(), "Object");
}

TEST(Object, ReferenceCountErrorAtZero) {
    Object object;
    object.refcount = 0;
    EXPECT_ENGINE_ERROR(object.AddRef(), "Object reference count error.");
    EXPECT_ENGINE_ERROR(object.Release(), "Object reference count error.");
}

namespace {

// What the hooks of the table tests below saw and did.
std::vector<std::string> seen;
Object* other = nullptr;

void HookA(Object*) { seen.push_back("a"); }
void HookB(Object*) { seen.push_back("b"); }
void HookC(Object*) { seen.push_back("c"); }
void* const A = reinterpret_cast<void*>(&HookA);
void* const B = reinterpret_cast<void*>(&HookB);
void* const C = reinterpret_cast<void*>(&HookC);

void RemovesB(Object* object) {
    seen.push_back("removes b");
    object->RemoveHook(Hook::Draw, B);
}
void RemovesItself(Object* object) {
    seen.push_back("removes itself");
    object->RemoveHook(Hook::Draw, reinterpret_cast<void*>(&RemovesItself));
}
void RemovesBFromUpdates(Object* object) {
    seen.push_back("removes update b");
    object->RemoveHook(Hook::UpdateWorld, B);
}
void AddsC(Object* object) {
    seen.push_back("adds c");
    object->AddHook(Hook::Draw, C);
}
void ReleasesObject(Object* object) {
    seen.push_back("releases");
    object->Release();
}
void ReleasesOther(Object*) {
    seen.push_back("releases other");
    if (other) other->Release();
    other = nullptr;
}
void RemovesAll(Object* object) {
    seen.push_back("removes all");
    object->RemoveHook(Hook::Draw, A);
    object->RemoveHook(Hook::Draw, B);
    object->RemoveHook(Hook::Draw, reinterpret_cast<void*>(&RemovesAll));
}
void DeleteRecorder(Object*) { seen.push_back("deleted"); }

}  // namespace

TEST(Object, AddressPrintsEverySignificantDigit) {
    Object first;
    Object second;
    std::string text = Object::GetAddress(&first);
    ASSERT_GE(text.size(), 10u);
    EXPECT_EQ(text.substr(0, 2), "0x");
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_EQ(std::stoull(text.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(&first));
    EXPECT_NE(text, Object::GetAddress(&second));
    // Eight digits at least, padded with zeros.
    EXPECT_EQ(Object::GetAddress(reinterpret_cast<Object*>(std::uintptr_t{0x1234})), "0x00001234");
}

TEST(Object, PrintAndUserData) {
    Object object;
    {
        test::PrintCapture capture;
        object.Print();
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Object: " + Object::GetAddress(&object)});
    }
    EXPECT_EQ(object.GetUserData(), nullptr);
    EXPECT_EQ(object.GetRefCount(), 1);
    EXPECT_FALSE(object.inobjecttable || object.deleted || object.pushedtoscripts || object.scriptfield);
    EXPECT_EQ(std::string(object.flagpadding, sizeof object.flagpadding), std::string(4, '\0'));
    int value = 0;
    object.SetUserData(&value);
    object.SetUserData(&value);
    EXPECT_EQ(object.GetUserData(), &value);
    EXPECT_EQ(object.GetClass(), 0);
}

TEST(Object, CopyTakesFieldsButNotHooks) {
    Object source;
    int value = 0;
    source.classid = 7;
    source.SetUserData(&value);
    source.AddRef();
    source.AddHook(Hook::Draw, A);
    // The two table flags come along; a script's marks stay with the object they were set on.
    source.inobjecttable = source.deleted = source.pushedtoscripts = source.scriptfield = true;
    Object copy(source);
    source.inobjecttable = source.deleted = source.pushedtoscripts = source.scriptfield = false;
    EXPECT_TRUE(copy.inobjecttable && copy.deleted);
    copy.inobjecttable = copy.deleted = false;
    EXPECT_EQ(copy.GetClass(), 7);
    EXPECT_EQ(copy.GetUserData(), &value);
    EXPECT_EQ(copy.GetRefCount(), 2);
    EXPECT_EQ(copy.hooks, nullptr);
    EXPECT_FALSE(copy.pushedtoscripts || copy.scriptfield);
    EXPECT_EQ(std::string(copy.flagpadding, sizeof copy.flagpadding), std::string(4, '\0'));
    // Assignment takes the same and leaves the target's own mark as it was.
    Object assigned;
    assigned.pushedtoscripts = assigned.scriptfield = true;
    source.inobjecttable = true;
    assigned = source;
    source.inobjecttable = false;
    EXPECT_TRUE(assigned.inobjecttable && assigned.pushedtoscripts && assigned.scriptfield);
    assigned.inobjecttable = assigned.pushedtoscripts = assigned.scriptfield = false;
    EXPECT_EQ(assigned.GetRefCount(), 2);
    EXPECT_EQ(assigned.GetClass(), 7);
    EXPECT_EQ(assigned.GetUserData(), &value);
    source.RemoveHook(Hook::Draw, A);
}

TEST(Object, RemovingTheOnlyHookFreesTheMap) {
    auto* object = new Object;
    object->AddHook(Hook::Delete, A);
    object->RemoveHook(Hook::Delete, A);
    EXPECT_EQ(object->hooks, nullptr);
    object->AddHook(Hook::Delete, B);
    seen.clear();
    object->Release();
    EXPECT_EQ(seen, std::vector<std::string>{"b"});
}

TEST(Object, RemovingAHookNeverAddedChangesNothing) {
    Object object;
    object.RemoveHook(Hook::Draw, A);
    EXPECT_EQ(object.hooks, nullptr);
    object.AddHook(Hook::Draw, A);
    object.RemoveHook(Hook::Draw, B);
    object.RemoveHook(Hook::UpdateWorld, A);
    seen.clear();
    object.CallHooks(Hook::Draw, &object);
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    object.RemoveHook(Hook::Draw, A);
}

TEST(Object, HookAddedTwiceRunsTwiceAndIsRemovedOnce) {
    Object object;
    object.AddHook(Hook::Draw, A);
    object.AddHook(Hook::Draw, B);
    object.AddHook(Hook::Draw, A);
    object.AddHook(Hook::UpdateWorld, C);
    seen.clear();
    object.CallHooks(Hook::Draw, &object);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a"}));
    object.RemoveHook(Hook::Draw, A);
    seen.clear();
    object.CallHooks(Hook::Draw, &object);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(object.HasHooks(Hook::UpdateWorld));
    EXPECT_FALSE(object.HasHooks(Hook::Collision));
    object.hooks.reset();
}

// Hooks that change the hooks, or destroy objects, while their own list is walked.
TEST(Object, HooksMayChangeTheListTheyAreCalledFrom) {
    struct Case {
        const char* name;
        std::vector<void*> hooks;
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    auto* removesb = reinterpret_cast<void*>(&RemovesB);
    auto* removesitself = reinterpret_cast<void*>(&RemovesItself);
    auto* addsc = reinterpret_cast<void*>(&AddsC);
    auto* removesall = reinterpret_cast<void*>(&RemovesAll);
    for (auto& [name, hooks, first, second] : std::vector<Case>{
             {"removes a later hook", {A, removesb, B}, {"a", "removes b"}, {"a", "removes b"}},
             {"removes an earlier hook", {B, removesb, A}, {"b", "removes b", "a"}, {"removes b", "a"}},
             {"removes one of two", {removesb, B, B}, {"removes b", "b"}, {"removes b"}},
             {"removes itself", {A, removesitself, B}, {"a", "removes itself", "b"}, {"a", "b"}},
             {"adds a hook", {addsc, A}, {"adds c", "a"}, {"adds c", "a", "c"}},
             {"removes every hook", {A, removesall, B}, {"a", "removes all"}, {}},
         }) {
        Object object;
        for (void* hook : hooks) object.AddHook(Hook::Draw, hook);
        seen.clear();
        object.CallHooks(Hook::Draw, &object);
        EXPECT_EQ(seen, first) << name;
        seen.clear();
        object.CallHooks(Hook::Draw, &object);
        EXPECT_EQ(seen, second) << name;
        object.hooks.reset();
    }
    // Taking a function off another id leaves it in the walk under way.
    Object object;
    object.AddHook(Hook::UpdateWorld, B);
    object.AddHook(Hook::Draw, reinterpret_cast<void*>(&RemovesBFromUpdates));
    object.AddHook(Hook::Draw, B);
    seen.clear();
    object.CallHooks(Hook::Draw, &object);
    EXPECT_EQ(seen, (std::vector<std::string>{"removes update b", "b"}));
    EXPECT_FALSE(object.HasHooks(Hook::UpdateWorld));
    object.hooks.reset();
}

TEST(Object, HookMayDestroyItsObject) {
    auto* object = new Object;
    object->AddHook(Hook::Draw, A);
    object->AddHook(Hook::Draw, reinterpret_cast<void*>(&ReleasesObject));
    object->AddHook(Hook::Draw, B);
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&DeleteRecorder));
    seen.clear();
    object->CallHooks(Hook::Draw, object);
    // The hooks after the release are not called with a dead object.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "releases", "deleted"}));
}

TEST(Object, DeleteHookMayDestroyAnotherObject) {
    other = new Object;
    other->AddHook(Hook::Delete, reinterpret_cast<void*>(&DeleteRecorder));
    auto* object = new Object;
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&ReleasesOther));
    object->AddHook(Hook::Delete, A);
    seen.clear();
    object->Release();
    EXPECT_EQ(seen, (std::vector<std::string>{"releases other", "deleted", "a"}));
    EXPECT_EQ(other, nullptr);
}

TEST(Object, SecondDestructionIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Destroying an object twice is undefined in itself; an object already marked deleted
    // stands in for the second destruction.
    EXPECT_DEATH(
        {
            auto* object = new Object;
            object->deleted = true;
            delete object;
        },
        "Error: Object already deleted\\.");
}

namespace {

// A stream over the given bytes, in a temporary file.
Stream* StreamOf(const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return new Stream(file, Stream::ModeRead);
}

std::vector<unsigned char> Record(int first, int second, int data) {
    std::vector<unsigned char> bytes;
    for (int value : {first, second}) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    bytes.resize(bytes.size() + data, 0xAB);
    return bytes;
}

}  // namespace

TEST(Object, ReadSkipsOneRecord) {
    auto bytes = Record(5, 8, 8);
    bytes.push_back(0x11);
    Stream* stream = StreamOf(bytes);
    Object object;
    object.Read(stream);
    EXPECT_EQ(stream->GetPos(), 16);
    EXPECT_EQ(stream->ReadUChar(), 0x11);
    stream->Release();
}

TEST(Object, ReadOfADamagedSizeStaysInRange) {
    struct Case {
        int size;
        int position;
    };
    // A negative target is refused by the stream; a huge one leaves it at its end.
    for (auto [size, position] : std::vector<Case>{{-100, 8}, {INT_MAX, INT_MAX}, {0, 8}}) {
        Stream* stream = StreamOf(Record(1, size, 4));
        Object object;
        object.Read(stream);
        EXPECT_EQ(stream->GetPos(), position) << size;
        stream->Release();
    }
}

TEST(Object, ReadObjectReportsAnUnknownClassId) {
    for (int id : {4, 0, -1, 16}) {
        Stream* stream = StreamOf(Record(id, 0, 0));
        EXPECT_ENGINE_ERROR(Object::ReadObject(stream), "Invalid class id " + std::to_string(id));
        stream->Release();
    }
}

namespace {

// A class above core/, as the factory sees one: made by id, then read from the stream.
class Registered : public Object {
public:
    static constexpr int Id = 90;
    static Object* Make() { return new Registered; }
    void Read(Stream* stream) override {
        read = true;
        Object::Read(stream);
    }
    bool read = false;
};

}  // namespace

TEST(Object, ReadObjectMakesARegisteredClassAndReadsIt) {
    ObjectFactory::Register(Registered::Id, &Registered::Make);
    EXPECT_TRUE(ObjectFactory::IsRegistered(Registered::Id));
    Stream* stream = StreamOf(Record(Registered::Id, 0, 0));
    Object* object = Object::ReadObject(stream);
    auto* registered = dynamic_cast<Registered*>(object);
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->read);
    object->Release();
    stream->Release();
}

TEST(Object, ObjectTable) {
    test::ResetScripts();
    lua_State* L = Interpreter::GetState();
    Object object;
    int top = lua_gettop(L);
    EXPECT_ENGINE_ERROR(object.SetInObjectTable(true), "Object table not found.");
    EXPECT_FALSE(object.InObjectTable());
    EXPECT_EQ(lua_gettop(L), top);

    luaL_dostring(L, "objecttable = {}");
    object.SetInObjectTable(true);
    EXPECT_TRUE(object.InObjectTable());
    auto count = [&] {
        luaL_dostring(L, "local n = 0 for k, v in pairs(objecttable) do n = n + 1 end return n");
        int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    };
    EXPECT_EQ(count(), 1);
    // The entry's value is the object itself, the same script value as its key.
    luaL_dostring(L, "local k, v = next(objecttable) return rawequal(k, v)");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    object.SetInObjectTable(true);
    EXPECT_EQ(count(), 1);
    object.SetInObjectTable(false);
    EXPECT_EQ(count(), 0);
    object.SetInObjectTable(true);
    EXPECT_EQ(lua_gettop(L), top);
    {
        Object copy;
        copy.SetInObjectTable(true);
        EXPECT_EQ(count(), 2);
    }
    // A dying object leaves the table.
    EXPECT_EQ(count(), 1);
    object.SetInObjectTable(false);
    luaL_dostring(L, "objecttable = nil");
}
