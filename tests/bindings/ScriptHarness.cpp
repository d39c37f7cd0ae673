#include "ScriptHarness.h"

#include "DataDir.h"
#include "TestSupport.h"

#include "core/Asset.h"
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Driver.h"
#include "core/FileSystem.h"
#include "core/Hook.h"
#include "core/String.h"
#include "core/System.h"
#include "core/Time.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "math/AABB.h"
#include "math/Vec3.h"
#include "scene/Pivot.h"
#include "scripting/Component.h"
#include "scripting/Connection.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace engine::test {

namespace {

// An asset that reads nothing, cached by a driver of its own: enough to see the cache.
class TestAsset : public Asset {
public:
    bool Reload(int) override { return true; }
    void Reset() override {}
    Asset* Copy() override { return new TestAsset; }
};

Driver* TestDriver() {
    static Driver* driver = new Driver;
    return driver;
}

// Objects a script watches, by token, while they live.
std::map<int, Object*>& Watched() {
    static std::map<int, Object*> watched;
    return watched;
}

void Died(Object* object) {
    auto& watched = Watched();
    for (auto it = watched.begin(); it != watched.end(); ++it) {
        if (it->second == object) {
            watched.erase(it);
            return;
        }
    }
}

Object* ObjectAt(lua_State* L, int index) {
    Object* object = Interpreter::ToObject(index);
    if (!object) luaL_error(L, "engine object expected");
    return object;
}

// Printed lines go to the innermost collector: the file's, or a test.lines call's.
std::vector<std::vector<std::string>>& Collectors() {
    static std::vector<std::vector<std::string>> collectors;
    return collectors;
}

void Collect(char* text) {
    if (!Collectors().empty()) Collectors().back().emplace_back(text);
}

// Collects the printed lines while it lives.
class Collector {
public:
    Collector() {
        if (Collectors().empty()) System::AddHook(System::PrintHook, reinterpret_cast<void*>(&Collect));
        Collectors().emplace_back();
    }
    ~Collector() {
        Collectors().pop_back();
        if (Collectors().empty()) System::RemoveHook(System::PrintHook, reinterpret_cast<void*>(&Collect));
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;
    const std::vector<std::string>& Lines() const { return Collectors().back(); }
};

// test.lines(f, ...): calls f, returns the lines printed meanwhile and f's error (or nil).
int Lines(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    std::vector<std::string> lines;
    int status;
    {
        Collector collector;
        status = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
        lines = collector.Lines();
    }
    lua_newtable(L);
    for (size_t i = 0; i < lines.size(); ++i) {
        lua_pushstring(L, lines[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    if (status == 0) {
        lua_pushnil(L);
    } else {
        lua_pushvalue(L, -2);
    }
    return 2;
}

// test.object(): a new engine object (reference count 1) that the script must release.
int NewObject(lua_State*) {
    Interpreter::PushObject(new Object);
    return 1;
}

// test.bank(): a new bank, a class scripts do not know by name.
int NewBank(lua_State*) {
    Interpreter::PushObject(Bank::Create(4));
    return 1;
}

// test.stream(bytes): a new memory stream over a copy of the bytes, at position 0.
int NewStream(lua_State* L) {
    size_t length = 0;
    const char* bytes = luaL_optlstring(L, 1, "", &length);
    Bank* bank = Bank::Create(static_cast<int>(length));
    for (size_t i = 0; i < length; ++i) bank->PokeByte(static_cast<int>(i), bytes[i]);
    Interpreter::PushObject(BankStream::Create(bank, true));
    return 1;
}

// test.bytes(stream): the whole content of a memory stream, its position kept.
int Bytes(lua_State* L) {
    auto* stream = dynamic_cast<Stream*>(ObjectAt(L, 1));
    if (!stream) return luaL_error(L, "stream expected");
    int position = stream->GetPos();
    stream->Seek(0);
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    if (!text.empty()) stream->Read(text.data(), static_cast<int>(text.size()));
    stream->Seek(position);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// test.asset(path): a new asset cached under the path, as a load would leave it.
int NewAsset(lua_State* L) {
    std::string path = luaL_checkstring(L, 1);
    auto* asset = new TestAsset;
    asset->path = FileSystem::RealPath(path);
    asset->owner = TestDriver();
    TestDriver()->StoreAsset(Driver::KeyOf(path), asset);
    Interpreter::PushObject(asset);
    return 1;
}

// test.cached(path): the asset the cache holds for the path, or nil.
int Cached(lua_State* L) {
    Interpreter::PushObject(TestDriver()->FindAsset(luaL_checkstring(L, 1)));
    return 1;
}

// test.aabb(x0, y0, z0, x1, y1, z1): a script-owned box.
int NewAABB(lua_State* L) {
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(luaL_checknumber(L, i + 1));
    Interpreter::PushAABB(AABB(v[0], v[1], v[2], v[3], v[4], v[5]));
    return 1;
}

// test.minfield(box): the box's min field, the way a field read pushes it.
int MinField(lua_State* L) {
    auto* box = dynamic_cast<AABB*>(ObjectAt(L, 1));
    if (!box) return luaL_error(L, "box expected");
    ScriptTypes::Push(L, &box->min, "Vec3");
    return 1;
}

// test.xyz(vector): the components of a Vec3 value.
int Xyz(lua_State* L) {
    auto* v = dynamic_cast<Vec3*>(ObjectAt(L, 1));
    if (!v) return luaL_error(L, "vector expected");
    lua_pushnumber(L, v->x);
    lua_pushnumber(L, v->y);
    lua_pushnumber(L, v->z);
    return 3;
}

// test.pivot(x, y, z, pitch, yaw, roll, sx, sy, sz): a new pivot placed so (scale 1 when not
// given), which the script must release.
int NewPivot(lua_State* L) {
    float v[9];
    for (int i = 0; i < 9; ++i) {
        v[i] = static_cast<float>(luaL_optnumber(L, i + 1, i < 6 ? 0 : 1));
    }
    Pivot* pivot = Pivot::Create();
    pivot->SetScale(v[6], v[7], v[8]);
    pivot->SetRotation(v[3], v[4], v[5]);
    pivot->SetPosition(v[0], v[1], v[2]);
    Interpreter::PushObject(pivot);
    return 1;
}

// test.watch(object): a token that test.alive answers until the object dies.
int Watch(lua_State* L) {
    static int next = 0;
    Object* object = ObjectAt(L, 1);
    object->AddHook(Hook::Delete, reinterpret_cast<void*>(&Died));
    Watched()[++next] = object;
    lua_pushnumber(L, next);
    return 1;
}

int Alive(lua_State* L) {
    lua_pushboolean(L, Watched().count(static_cast<int>(luaL_checknumber(L, 1))) > 0);
    return 1;
}

// test.refcount(object): the count, read without a binding.
int RefCount(lua_State* L) {
    lua_pushnumber(L, ObjectAt(L, 1)->GetRefCount());
    return 1;
}

// test.owned(value): whether the script's collector deletes it.
int Owned(lua_State* L) {
    lua_pushboolean(L, ScriptTypes::IsScriptOwned(L, ObjectAt(L, 1)));
    return 1;
}

// test.folder(): the folder of the test files, where their fixtures live too.
int Folder(lua_State* L) {
    lua_pushstring(L, ScriptHarness::Folder().c_str());
    return 1;
}

// Scripts are cached in the graphics driver: without a display, one without a device.
void EnsureGraphics() {
    static GraphicsDriver* deviceless = new OpenGL2GraphicsDriver;
    if (!GraphicsDriver::GetCurrent()) GraphicsDriver::SetCurrent(deviceless);
}

// test.attach(entity, path): the component attached from the script file, or nil.
int Attach(lua_State* L) {
    EnsureGraphics();
    auto* entity = dynamic_cast<Entity*>(ObjectAt(L, 1));
    if (!entity) return luaL_error(L, "entity expected");
    Interpreter::PushObject(entity->AttachComponent(luaL_checkstring(L, 2)));
    return 1;
}

// test.connect(source, output, target, function, [component, function]...): wires the output
// to the function, each further pair computing the argument at its place.
int Connect(lua_State* L) {
    auto* source = dynamic_cast<Component*>(ObjectAt(L, 1));
    auto* target = dynamic_cast<Component*>(ObjectAt(L, 3));
    if (!source || !target) return luaL_error(L, "components expected");
    Connection* connection =
        source->AddOutput(luaL_checkstring(L, 2), target, luaL_checkstring(L, 4));
    for (int n = 5; n + 1 <= lua_gettop(L); n += 2) {
        auto* component = dynamic_cast<Component*>(ObjectAt(L, n));
        connection->SetArgument(component, luaL_checkstring(L, n + 1),
                                static_cast<unsigned>((n - 5) / 2));
    }
    return 0;
}

// test.clock(ms): the engine's timer reads ms, and sleeps take no time, until test.clock()
// gives the real timer back.
std::uint32_t fakemillisecs = 0;
int Clock(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        Time::SetSource(nullptr, nullptr);
        return 0;
    }
    fakemillisecs = static_cast<std::uint32_t>(luaL_checknumber(L, 1));
    Time::SetSource([] { return fakemillisecs; }, [](int) {});
    return 0;
}

const luaL_Reg Helpers[] = {
    {"lines", Lines},       {"object", NewObject}, {"bank", NewBank},  {"stream", NewStream},
    {"bytes", Bytes},       {"asset", NewAsset},   {"cached", Cached}, {"aabb", NewAABB},
    {"minfield", MinField}, {"xyz", Xyz},          {"watch", Watch},   {"alive", Alive},
    {"refcount", RefCount}, {"owned", Owned},      {"folder", Folder}, {"pivot", NewPivot},
    {"attach", Attach},     {"connect", Connect},  {"clock", Clock},   {nullptr, nullptr}};

bool HasErrorLine(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return String::Left(line, 10) == "Lua Error:"; });
}

}  // namespace

std::string ScriptHarness::Folder() {
    const char* source = std::getenv("ENGINE_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/bindings/lua";
}

std::vector<std::string> ScriptHarness::Files() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".lua") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ScriptHarness::Run(const std::string& name, std::vector<std::string>& lines) {
    ResetScripts();
    lua_State* L = Interpreter::GetState();
    int base = Interpreter::GetStackSize();
    luaL_register(L, "test", Helpers);
    RegisterMediaHelpers(L);
    RegisterSceneHelpers(L);
    RegisterViewHelpers(L);
    Interpreter::SetStackSize(base);
    Collector collector;
    // The engine finds its own data (drawing shaders, the default font) by relative paths, as
    // in the program's working folder.
    InDataDir data;
    bool ran = Interpreter::ExecuteFile(Folder() + "/support/Constants.lua") &&
               Interpreter::ExecuteFile(Folder() + "/support/Testing.lua") &&
               Interpreter::ExecuteFile(Folder() + "/" + name + ".lua");
    // Whatever the script left to the collector goes now, under the sanitizers' eyes.
    Interpreter::CollectGarbage();
    Time::SetSource(nullptr, nullptr);
    lines = collector.Lines();
    return ran && !HasErrorLine(lines) && Interpreter::GetStackSize() == base;
}

}  // namespace engine::test
