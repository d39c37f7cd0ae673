#pragma once

#include "scripting/Argument.h"

#include <string>
#include <vector>

namespace engine {

class Component;

// One flowgraph wire: firing the source's output calls the target's function with the
// instance table as self and the evaluated arguments after it. Listed in the source's outputs
// and the target's inputs, it lives until either component dies.
class Connection {
public:
    Connection(Component* source, const std::string& output, Component* target,
               const std::string& function);
    // Leaves both components' lists and those of its arguments' components.
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Calls the target's function; false when it has none (nothing is printed) or the call
    // failed.
    virtual bool Call();
    // The argument at the index becomes component:function(); skipped positions pass nil.
    virtual void SetArgument(Component* component, const std::string& function, unsigned int index);
    // The component is going: its arguments pass nil from now on.
    void ForgetArgument(Component* component);
    // The component is going: calls under way pass nil for its arguments not yet evaluated.
    static void ForgetInCalls(Component* component);

    Component* target = nullptr;
    Component* source = nullptr;
    std::string output;
    std::string function;
    // By position after self.
    std::vector<Argument> arguments;
};

}  // namespace engine
