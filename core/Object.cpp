#include "core/Object.h"

#include "core/Debug.h"
#include "core/Hook.h"
#include "core/ObjectFactory.h"
#include "core/ScriptHost.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdio>

namespace engine {

// The constructors and assignment write the counts and flags as one sixteen-byte block, and
// Flags reads the three flags and their padding as one word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Object, refcount) == offsetof(Object, classid) + 4 &&
              offsetof(Object, inobjecttable) == offsetof(Object, classid) + 8 &&
              offsetof(Object, deleted) == offsetof(Object, inobjecttable) + 1 &&
              offsetof(Object, pushedtoscripts) == offsetof(Object, inobjecttable) + 2 &&
              offsetof(Object, scriptfield) == offsetof(Object, inobjecttable) + 3 &&
              offsetof(Object, flagpadding) == offsetof(Object, inobjecttable) + 4 &&
              sizeof(Object::flagpadding) == 4);
#pragma GCC diagnostic pop

void Object::Retire() {
    if (deleted) Debug::Error("Object already deleted.");
    if (hooks) {
        CallHooks(Hook::Delete, this);
        hooks.reset();
        // A hook of this object may have destroyed it: the passes it interrupted stop here.
        HookWalk::Ended(this);
    }
    if (inobjecttable) SetInObjectTable(false);
    if (pushedtoscripts) ScriptHost::Get()->ForgetObject(this);
}

int Object::GetClass() { return classid; }

std::string Object::GetClassName() { return "Object"; }

void Object::AddHook(int id, void* function) {
    if (!hooks) hooks = std::make_unique<std::multimap<int, void*>>();
    hooks->emplace(id, function);
}

void Object::RemoveHook(int id, void* function) {
    if (!hooks) return;
    auto [first, last] = hooks->equal_range(id);
    for (auto it = first; it != last; ++it) {
        if (it->second == function) {
            hooks->erase(it);
            HookWalk::Removed(this, id, function);
            break;
        }
    }
    if (hooks->empty()) hooks.reset();
}

bool Object::HasHooks(int id) const { return hooks && hooks->count(id) > 0; }

void Object::SetUserData(void* value) { userdata = value; }

void* Object::GetUserData() { return userdata; }

void Object::Print() { System::Print("Object: " + GetAddress(this)); }

std::string Object::Debug() { return "{}"; }

std::string Object::ToString() { return GetAddress(this); }

void Object::Write(Stream*) {}

void Object::Read(Stream* stream) {
    stream->ReadInt();
    // The size comes from a file: widen before adding so a damaged one cannot overflow.
    int size = stream->ReadInt();
    long long target = static_cast<long long>(stream->GetPos()) + size;
    stream->Seek(static_cast<int>(std::clamp<long long>(target, INT_MIN, INT_MAX)));
}

int Object::AddRef() {
    if (refcount == 0) Debug::Error("Object reference count error.");
    return ++refcount;
}

int Object::Release() {
    if (refcount == 0) Debug::Error("Object reference count error.");
    if (--refcount == 0) {
        delete this;
        return 0;
    }
    return refcount;
}

int Object::GetRefCount() { return refcount; }

std::string Object::GetAddress(const Object* object) {
    if (!object) return "0x00000000";
    // Every significant digit of the 64-bit address, never fewer than eight.
    char text[32];
    std::snprintf(text, sizeof text, "0x%08" PRIxPTR, reinterpret_cast<std::uintptr_t>(object));
    return text;
}

void Object::SetInObjectTable(bool flag) {
    if (flag == inobjecttable) return;
    if (!ScriptHost::Get()->SetInObjectTable(this, flag)) Debug::Error("Object table not found.");
    // Marked only once the table is there: an object that failed to enter is not taken out
    // again when it dies.
    inobjecttable = flag;
}

Object* Object::ReadObject(Stream* stream) {
    int id = stream->ReadInt();
    Object* object = ObjectFactory::Create(id);
    if (!object) Debug::Error("Invalid class id " + String::FromNumber(id));
    if (object) {
        // A record that breaks off raises an error out of Read; the new entity must not outlive it.
        struct ReleaseOnError {
            Object* object;
            ~ReleaseOnError() {
                if (object) object->Release();
            }
        } guard{object};
        object->Read(stream);
        guard.object = nullptr;
    }
    return object;
}

void Object::PushToLua(bool ownership) { ScriptHost::Get()->PushObject(this, ownership); }

}  // namespace engine
