#include "scripting/Component.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Hook.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"
#include "math/Components.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scene/Entity.h"
#include "scripting/ComponentBase.h"
#include "scripting/Connection.h"
#include "scripting/Interpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {

void PrintLoadFailure(const std::string& real) {
    System::Print("Error: Failed to load component \"" + real + "\"");
}

// A CallOutputs pass under way: the index of the next connection it looks at. A connection
// removed before that index moves it back, so the pass neither skips nor repeats one.
struct OutputPass {
    Component* source;
    size_t next;
    OutputPass* outer;
};

// The innermost pass; each links to the one it interrupted.
OutputPass* passes = nullptr;

}  // namespace

Component::~Component() {
    // Each connection takes itself out of both lists as it goes.
    while (!inputs.empty()) delete inputs.back();
    while (!outputs.empty()) delete outputs.back();
    while (!argumentof.empty()) argumentof.back()->ForgetArgument(this);
    Connection::ForgetInCalls(this);
    // The instance table goes with the component: nothing a dead component held stays
    // reachable, and a new object at this address starts without it.
    if (base && generation == Interpreter::GetGeneration()) {
        int size = Interpreter::GetStackSize();
        Interpreter::PushComponentTable();
        if (Interpreter::IsTable(-1)) {
            PushKey();
            Interpreter::PushNull();
            lua_rawset(Interpreter::GetState(), -3);
        }
        Interpreter::SetStackSize(size);
        if (keyref) luaL_unref(Interpreter::GetState(), LUA_REGISTRYINDEX, keyref);
    }
    if (base) base->Release();
    base = nullptr;
}

std::string Component::GetClassName() { return "Component"; }

Component* Component::Load(const std::string& path, int flags) {
    std::string real = FileSystem::RealPath(path);
    // Script assets are cached in the graphics driver; without one nothing can be loaded.
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) {
        PrintLoadFailure(real);
        return nullptr;
    }
    // Scripts are known by their lower-cased path: cache key, class name and asset path.
    std::string key = String::Lower(real);
    if (Asset* cached = driver->FindAsset(key)) {
        auto* base = dynamic_cast<ComponentBase*>(cached);
        // A cached script from a state that was reset since runs again in the current one.
        if (base && (base->IsLoaded() || base->Reload(flags))) {
            if (Component* component = base->Instance()) return component;
        }
        PrintLoadFailure(real);
        return nullptr;
    }
    System::Print("Loading component \"" + real + "...\"");
    auto* base = new ComponentBase;
    base->path = key;
    base->file = real;
    base->owner = driver;
    if (base->Reload(flags) || (flags & Asset::CreateNew)) {
        driver->StoreAsset(key, base);
        if (Component* component = base->Instance()) {
            Debug::Assert(component->GetRefCount() == 1, "Component ref count does not equal 1.");
            // The component keeps its own reference: the script lives as long as its components.
            base->Release();
            return component;
        }
        PrintLoadFailure(real);
        base->Release();
        return nullptr;
    }
    PrintLoadFailure(real);
    base->path.clear();
    base->Release();
    return nullptr;
}

void Component::PushKey() {
    if (keyref) {
        lua_rawgeti(Interpreter::GetState(), LUA_REGISTRYINDEX, keyref);
    } else {
        PushToLua(false);
    }
}

bool Component::PushInstance() {
    if (!base || generation != Interpreter::GetGeneration()) return false;
    int size = Interpreter::GetStackSize();
    Interpreter::PushComponentTable();
    if (Interpreter::IsTable(-1)) {
        PushKey();
        lua_rawget(Interpreter::GetState(), -2);
        if (Interpreter::IsTable(-1)) {
            Interpreter::Remove(-2);
            return true;
        }
    }
    Interpreter::SetStackSize(size);
    return false;
}

bool Component::HasFunction(const std::string& name) {
    int size = base ? Interpreter::GetStackSize() : 0;
    if (!PushInstance()) return false;
    Interpreter::TryGetField(name, -1);
    bool result = Interpreter::IsFunction(-1);
    Interpreter::SetStackSize(size);
    return result;
}

bool Component::CallWith(const std::string& name, const std::function<int()>& push,
                         bool* completed) {
    if (completed) *completed = false;
    if (!base) return false;
    int size = Interpreter::GetStackSize();
    Interpreter::TryGetGlobal("LuaErrorHandler");
    int handler = Interpreter::GetStackSize();
    if (!PushInstance()) {
        Interpreter::SetStackSize(size);
        return false;
    }
    Interpreter::TryGetField(name, -1);
    if (!Interpreter::IsFunction(-1)) {
        Interpreter::SetStackSize(size);
        return false;
    }
    Interpreter::PushValue(-2);
    int arguments = 1 + push();
    bool result = Interpreter::Invoke(arguments, 0, handler - Interpreter::GetStackSize() - 1);
    if (completed) *completed = result;
    Interpreter::SetStackSize(size);
    return true;
}

bool Component::CallFunction(const std::string& name, Entity* other, const Vec3& position,
                             const Vec3& normal, float speed) {
    return CallWith(name, [&] {
        Interpreter::PushObject(other);
        Interpreter::PushVec3(position);
        Interpreter::PushVec3(normal);
        Interpreter::PushFloat(speed);
        return 4;
    });
}

bool Component::CallFunction(const std::string& name, int a, int b) {
    return CallWith(name, [&] {
        Interpreter::PushInt(a);
        Interpreter::PushInt(b);
        return 2;
    });
}

bool Component::CallFunction(int hookid, Object* extra) {
    if (hookid == Hook::UpdateMatrix) return CallFunction("UpdateMatrix", extra);
    if (hookid == Hook::UpdatePhysics) return CallFunction("UpdatePhysics", extra);
    return false;
}

bool Component::CallFunction(const std::string& name, Object* extra) {
    return CallWith(name, [&] {
        if (!extra) return 0;
        extra->PushToLua(false);
        return 1;
    });
}

template <typename Push>
bool Component::Set(const std::string& name, Push push) {
    int size = base ? Interpreter::GetStackSize() : 0;
    if (!PushInstance()) return false;
    Interpreter::PushString(name);
    push();
    Interpreter::SetTable(-3);
    Interpreter::SetStackSize(size);
    return true;
}

void Component::SetObject(const std::string& name, Object* value, bool ownership) {
    bool stored = Set(name, [&] {
        if (value) {
            value->PushToLua(ownership);
        } else {
            Interpreter::PushNull();
        }
    });
    // A value handed over for the script to own has no owner when there is no instance.
    if (!stored && ownership && value) value->Release();
}

void Component::SetString(const std::string& name, const std::string& value) {
    Set(name, [&] { Interpreter::PushString(value); });
}

void Component::SetFloat(const std::string& name, float value) {
    Set(name, [&] { Interpreter::PushFloat(value); });
}

void Component::SetInt(const std::string& name, int value) {
    Set(name, [&] { Interpreter::PushInt(value); });
}

void Component::SetBool(const std::string& name, bool value) {
    Set(name, [&] { Interpreter::PushBool(value); });
}

bool Component::SetProperty(const std::string& name, const std::string& value, Entity* entity) {
    if (!base) return false;
    auto found = base->properties.find(name);
    if (found == base->properties.end()) return false;
    const std::string& type = found->second;
    if (type == "entity") {
        if (entity) SetObject(name, entity, false);
    } else if (type == "float") {
        SetFloat(name, static_cast<float>(Components::Number(value)));
    } else if (type == "int" || type == "choice") {
        SetInt(name, std::atoi(value.c_str()));
    } else if (type == "bool") {
        SetBool(name, std::atoi(value.c_str()) != 0);
    } else if (type == "vec2") {
        SetObject(name, new Vec2(value), true);
    } else if (type == "vec3") {
        SetObject(name, new Vec3(value), true);
    } else if (type == "vec4" || type == "color") {
        SetObject(name, new Vec4(value), true);
    } else if (type == "string" || type == "choiceedit" || type == "path") {
        SetString(name, value);
    } else {
        return false;
    }
    return true;
}

Connection* Component::AddOutput(const std::string& output, Component* target,
                                 const std::string& function) {
    auto* connection = new Connection(this, output, target, function);
    outputs.push_back(connection);
    target->inputs.push_back(connection);
    return connection;
}

void Component::CallOutputs(const std::string& name) {
    // A component already in its destructor, which its script's "Cleanup" may still reach, has
    // let go of its wires: nothing to call, and no reference left to take.
    if (GetRefCount() == 0) return;
    // A called script may let go of this component: it stays whole until the pass ends.
    AddRef();
    struct Pass : OutputPass {
        explicit Pass(Component* source) : OutputPass{source, 0, passes} { passes = this; }
        ~Pass() { passes = outer; }
    } pass(this);
    // By index: a call may add connections, which this pass then reaches too.
    while (pass.next < outputs.size()) {
        Connection* connection = outputs[pass.next++];
        if (connection->output == name) connection->Call();
    }
    Release();
}

void Component::RemoveOutput(Connection* connection) {
    auto found = std::find(outputs.begin(), outputs.end(), connection);
    if (found == outputs.end()) return;
    size_t index = static_cast<size_t>(found - outputs.begin());
    outputs.erase(found);
    for (OutputPass* pass = passes; pass; pass = pass->outer) {
        if (pass->source == this && index < pass->next) --pass->next;
    }
}

}  // namespace engine
