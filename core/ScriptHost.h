#pragma once

namespace engine {

class Object;

// What core/ asks of the script interpreter, which sits above it. The interpreter installs its
// host when it makes its state; until then no script has run, and each call does what it
// would with no script at all.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // The installed host, or the one that knows no scripts; never NULL.
    static ScriptHost* Get();
    // NULL goes back to no scripts.
    static void Set(ScriptHost* host);

    // True while a protected script call runs.
    virtual bool InScriptCall();
    virtual bool IsDebuggerConnected();
    // Hands the script stack to the connected debugger and waits until it lets go.
    virtual void SendStackToDebugger();
    virtual void CollectGarbage();
    // Adds the object to the script table of live objects, or takes it out; false when the
    // scripts have no such table.
    virtual bool SetInObjectTable(Object* object, bool flag);
    virtual void PushObject(Object* object, bool ownership);
    // A dying object that scripts have seen: its script value must not outlive it.
    virtual void ForgetObject(Object* object);
};

}  // namespace engine
