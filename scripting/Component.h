#pragma once

#include "core/Object.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class ComponentBase;
class Connection;
class Entity;
class Vec3;

// One script attached to one entity: an engine object paired with its instance table,
// componenttable[component] in the script state, which holds a shallow copy of the script's
// class table. The engine calls its functions by name with the instance table as self.
// Calling thread only.
class Component : public Object {
public:
    // A component without a script: every call answers false. Loading makes the real ones.
    Component() = default;
    // Deletes its connections first (each leaves both its components' lists), then lets go of
    // its instance table and its script.
    ~Component() override;

    std::string GetClassName() override;

    // A new component of the script at the path, its script asset cached in the graphics
    // driver by lower-cased path; NULL after an "Error: " line.
    static Component* Load(const std::string& path, int flags = 0);

    virtual bool HasFunction(const std::string& name);
    // Each call answers whether the function exists, not whether it ran without an error; an
    // error is reported and the engine goes on.
    // The "Collision" form: the other entity (nil for NULL), the contact point and normal, the
    // speed.
    virtual bool CallFunction(const std::string& name, Entity* other, const Vec3& position,
                              const Vec3& normal, float speed);
    virtual bool CallFunction(const std::string& name, int a, int b);
    // Only Hook::UpdateMatrix and Hook::UpdatePhysics name a function; any other id is false.
    virtual bool CallFunction(int hookid, Object* extra);
    // The extra object is passed when not NULL.
    virtual bool CallFunction(const std::string& name, Object* extra = nullptr);

    // Store one value in the instance table. With ownership the script deletes the object
    // when its value is collected; NULL stores nil.
    virtual void SetObject(const std::string& name, Object* value, bool ownership);
    virtual void SetString(const std::string& name, const std::string& value);
    virtual void SetFloat(const std::string& name, float value);
    virtual void SetInt(const std::string& name, int value);
    virtual void SetBool(const std::string& name, bool value);
    // A stored property value in the text form a scene keeps, applied by the type the script
    // declares for it; "entity" properties take the entity given. False when the script
    // declares no type it applies for the name.
    virtual bool SetProperty(const std::string& name, const std::string& value,
                             Entity* entity = nullptr);

    // A wire from this component's output to the target's function, listed in both.
    virtual Connection* AddOutput(const std::string& output, Component* target,
                                  const std::string& function);
    // Calls every connection of the output (case-sensitive) in the order they were added;
    // connections added meanwhile are reached in the same pass.
    virtual void CallOutputs(const std::string& name);
    // Takes the connection out of outputs; passes of CallOutputs under way go on with the
    // connection that followed it.
    void RemoveOutput(Connection* connection);

    ComponentBase* GetBase() const { return base; }

    // The script asset it was made from; one reference held.
    ComponentBase* base = nullptr;
    // The reference of the entity it is attached to, when it is (see HoldAsOwner): not a
    // script's to give back.
    int ownerreferences = 0;
    // Connections that start here and that end here; each owned by both ends.
    std::vector<Connection*> outputs;
    std::vector<Connection*> inputs;
    // Connections with an argument computed by this component: they forget it when it dies.
    std::vector<Connection*> argumentof;
    // The script state the instance table lives in (see Interpreter::GetGeneration).
    int generation = 0;
    // Registry reference of the component's script value, the instance table's key: pushing
    // it this way skips the engine's general push on every call.
    int keyref = 0;

    // Pushes the instance table; false, with the stack as it was, when the component has none
    // in the current script state.
    bool PushInstance();

    // The one body of every call by name: the function of the instance table with self and
    // what push pushes (it returns their count). False when there is no such function;
    // completed, when given, tells whether the call ended without an error.
    bool CallWith(const std::string& name, const std::function<int()>& push,
                  bool* completed = nullptr);

private:
    // Pushes the component's script value.
    void PushKey();
    // Pushes the instance table, then the value push pushes, and stores it under the name;
    // false when there is no instance table.
    template <typename Push>
    bool Set(const std::string& name, Push push);
};

}  // namespace engine
