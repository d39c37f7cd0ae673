#pragma once

#include <string>

namespace engine {

class Component;

// One computed argument of a connection: the value a function of a component returns.
class Argument {
public:
    Argument() = default;
    Argument(Component* component, const std::string& function);
    virtual ~Argument() = default;
    Argument(const Argument&) = default;
    Argument& operator=(const Argument&) = default;

    // Pushes exactly one value: the function's result (its error text when it failed), or nil
    // when there is no component or it lacks the function (with a warning line). True when
    // the function was called.
    virtual bool Evaluate();

    // Not owned; NULL for a position nobody set.
    Component* component = nullptr;
    std::string function;
};

}  // namespace engine
