#pragma once

#include <string>
#include <vector>

namespace engine {
class Component;
class Object;
}  // namespace engine

namespace engine::test {

// What tests of script components see of the script state: a "note" function that scripts
// record what they see with, the instance tables' values as text, and short chunks to run.
class ScriptProbe {
public:
    // Defines "note" in the current state; call it after each reset.
    static void Define();
    // The lines noted since the last call, as note's arguments joined by blanks.
    static std::vector<std::string> Notes();
    // Writes the file, making its folders.
    static void Write(const std::string& path, const std::string& text);
    // The instance's value of the name as text: "nil", a number or string as the script
    // prints it, an engine object's class name (with its value and "owned" for vectors the
    // script owns), or the script type's name.
    static std::string Value(Component* component, const std::string& name);
    // Runs the code with the globals a and b set to the objects; its first result as Value
    // gives it.
    static std::string Eval(const std::string& code, Object* a = nullptr, Object* b = nullptr);
};

}  // namespace engine::test
