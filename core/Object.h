#pragma once

#include "core/HookWalk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace engine {

class Stream;

// The root class: an intrusive reference count, a class id, user data and per-object hooks.
// Value types derive from it too and are copied; only objects without hooks are copied.
class Object {
public:
    // Class ids: what GetClass returns for each scene class and the scene file's record types.
    static constexpr int PivotClass = 1;
    static constexpr int ModelClass = 2;
    static constexpr int CameraClass = 3;
    static constexpr int DirectionalLightClass = 4;
    static constexpr int SpotLightClass = 5;
    static constexpr int PointLightClass = 6;
    static constexpr int ListenerClass = 7;
    static constexpr int Vec2Class = 8;
    static constexpr int Vec3Class = 9;
    static constexpr int Vec4Class = 10;
    static constexpr int Mat4Class = 11;
    static constexpr int SurfaceClass = 12;
    static constexpr int BrushClass = 13;
    static constexpr int EmitterClass = 14;
    static constexpr int AttractorClass = 15;
    static constexpr int JointClass = 17;
    static constexpr int LensFlareClass = 18;
    static constexpr int BoneClass = 19;

    // Hooks are plain function pointers stored untyped; each hook id fixes the real signature.
    // Inline: every value type (Vec3, Mat4, ...) is an Object, and these run for each one.
    // The counts and flags are written as one sixteen-byte block where the processor can:
    // narrow stores cost more, and a later read of the block or of the flag word (as the
    // destructor makes) cannot be forwarded from several stores still in flight.
    Object() noexcept {
#if defined(__SSE2__)
        StoreHeader(_mm_set_epi32(0, 0, 1, 0));
#else
        classid = 0, refcount = 1;
        std::memset(&inobjecttable, 0, sizeof(std::uint64_t));
#endif
    }
    // Copies the counts, inobjecttable and deleted; a copy is not a script's.
    Object(const Object& other) : userdata(other.userdata) {
#if defined(__SSE2__)
        StoreHeader(_mm_and_si128(other.LoadHeader(), CopiedHeader()));
#else
        classid = other.classid, refcount = other.refcount;
        std::memset(&inobjecttable, 0, sizeof(std::uint64_t));
        inobjecttable = other.inobjecttable, deleted = other.deleted;
#endif
    }
    // Takes what a copy takes; this object keeps its own script mark.
    Object& operator=(const Object& other) {
        if (this != &other) {
#if defined(__SSE2__)
            const __m128i taken = CopiedHeader();
            const __m128i kept = _mm_andnot_si128(taken, LoadHeader());
            StoreHeader(_mm_or_si128(_mm_and_si128(other.LoadHeader(), taken), kept));
#else
            classid = other.classid, refcount = other.refcount;
            inobjecttable = other.inobjecttable, deleted = other.deleted;
#endif
            userdata = other.userdata;
        }
        return *this;
    }
    virtual ~Object() {
        // One branch for a plain value: the flags are or-ed, not tested one by one.
        if (hooks || Flags()) [[unlikely]] Retire();
        refcount = 0;
        deleted = true;
    }

    virtual int GetClass();
    virtual void SetInObjectTable(bool flag);
    virtual std::string GetClassName();
    virtual void AddHook(int id, void* function);
    virtual void RemoveHook(int id, void* function);
    virtual void PushToLua(bool ownership);
    virtual void SetUserData(void* value);
    virtual void* GetUserData();
    virtual void Print();
    virtual std::string Debug();
    virtual std::string ToString();
    virtual void Write(Stream* stream);
    virtual void Read(Stream* stream);
    virtual int Release();
    virtual int AddRef();
    virtual int GetRefCount();

    // Calls every hook under the id, in registration order. A hook may add or remove hooks or
    // destroy this object while the others wait: see HookWalk.
    template <typename... Args>
    void CallHooks(int id, Args... args);

    bool HasHooks(int id) const;
    bool InObjectTable() const { return inobjecttable; }

    static std::string GetAddress(const Object* object);
    static Object* ReadObject(Stream* stream);

    // The counts and flags share sixteen bytes, so that making an object sets them in one store
    // and destroying one tests the flags in one load. The constructors set all of them.
    int classid;
    int refcount;
    bool inobjecttable;
    bool deleted;
    // Set once a script holds a value of this object; its death then clears that value. A
    // copy starts without it.
    bool pushedtoscripts;
    // Set once scripts reach this value as a field of another object (an entity's position, a
    // matrix's row): it lives inside that object, and a script's last Release must not delete
    // it. A copy starts without it.
    bool scriptfield;
    // Always zero: fills the flags out to a word.
    char flagpadding[4];
    void* userdata = nullptr;
    std::unique_ptr<std::multimap<int, void*>> hooks;

private:
#if defined(__SSE2__)
    // The bytes of the header a copy takes: the counts, inobjecttable and deleted.
    static __m128i CopiedHeader() { return _mm_set_epi32(0, 0xffff, -1, -1); }
    __m128i LoadHeader() const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&classid));
    }
    void StoreHeader(__m128i header) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&classid), header);
    }
#endif
    // Non-zero when any of the flags is set: the four and their padding read as one word.
    std::uint64_t Flags() const {
        std::uint64_t word;
        std::memcpy(&word, &inobjecttable, sizeof word);
        return word;
    }
    // The destructor's work for an object that has hooks, a table entry or a script value.
    void Retire();
};

template <typename... Args>
void Object::CallHooks(int id, Args... args) {
    if (!hooks) return;
    HookWalk walk(this, *hooks, id);
    while (void* function = walk.Next()) reinterpret_cast<void (*)(Args...)>(function)(args...);
}

}  // namespace engine
