/*
 * Keeps each connection and the components it touches listed in each other's lists, so a dying
 * side can unhook the rest. Call runs on a copy of the arguments and links that copy into a chain
 * of calls under way; ForgetInCalls walks that chain to blank a component that goes mid-call.
 */
#include "scripting/Connection.h"

#include "scripting/Component.h"

#include <algorithm>

namespace engine {

namespace {

void Unlist(std::vector<Connection*>& list, Connection* connection) {
    std::erase(list, connection);
}

// The arguments of a call under way; each links to the call it interrupted.
struct CallArguments {
    std::vector<Argument>* values;
    CallArguments* outer;
};

// Head of the chain: the innermost call under way, null when none runs.
CallArguments* calls = nullptr;

}  // namespace

Connection::Connection(Component* from, const std::string& name, Component* to,
                       const std::string& functionname)
    : target(to), source(from), output(name), function(functionname) {}

Connection::~Connection() {
    if (source) source->RemoveOutput(this);
    if (target) Unlist(target->inputs, this);
    for (Argument& argument : arguments) {
        if (argument.component) ForgetArgument(argument.component);
    }
}

bool Connection::Call() {
    // Copied: an argument's function may rewire this connection while it runs.
    std::vector<Argument> values = arguments;
    // An argument's function may let go of another argument's component: it passes nil then.
    struct Frame : CallArguments {
        // Links in on construction and unlinks on destruction, so the chain stays correct even
        // when the call leaves by an exception.
        explicit Frame(std::vector<Argument>* list) : CallArguments{list, calls} { calls = this; }
        ~Frame() { calls = outer; }
    } frame(&values);
    bool completed = false;
    target->CallWith(
        function,
        [&] {
            // Evaluated only when the target asks, after the frame is linked, so a component
            // forgotten meanwhile passes nil.
            for (Argument& argument : values) argument.Evaluate();
            return int(values.size());
        },
        &completed);
    return completed;
}

void Connection::SetArgument(Component* component, const std::string& name, unsigned int index) {
    // Grows to index + 1: index 2 on an empty list makes three entries, the first two
    // default-constructed.
    if (arguments.size() < size_t(index) + 1) arguments.resize(size_t(index) + 1);
    Component* old = arguments[index].component;
    arguments[index] = Argument(component, name);
    // The old component leaves argumentof only when no other position still names it: with it at 0
    // and 2, replacing 2 keeps it listed.
    if (old && std::none_of(arguments.begin(), arguments.end(), [old](const Argument& argument) {
            return argument.component == old;
        })) {
        Unlist(old->argumentof, this);
    }
    // Listed once however many positions name it.
    if (component && std::find(component->argumentof.begin(), component->argumentof.end(), this) ==
                         component->argumentof.end()) {
        component->argumentof.push_back(this);
    }
}

void Connection::ForgetInCalls(Component* component) {
    for (CallArguments* call = calls; call; call = call->outer) {
        for (Argument& argument : *call->values) {
            if (argument.component == component) argument.component = nullptr;
        }
    }
}

void Connection::ForgetArgument(Component* component) {
    for (Argument& argument : arguments) {
        if (argument.component == component) argument.component = nullptr;
    }
    Unlist(component->argumentof, this);
}

}  // namespace engine
