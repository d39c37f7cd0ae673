/*
 * Calls a named function of a component's instance table, with the instance as self, under the
 * global error handler, and leaves exactly one value on the stack: the result, or nil when there
 * is nothing to call.
 */
#include "scripting/Argument.h"

#include "core/System.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"

namespace engine {

Argument::Argument(Component* owner, const std::string& name) : component(owner), function(name) {}

bool Argument::Evaluate() {
    if (!component) {
        Interpreter::PushNull();
        return false;
    }
    int base = Interpreter::GetStackSize();
    Interpreter::TryGetGlobal("LuaErrorHandler");
    int handler = Interpreter::GetStackSize();
    if (component->PushInstance()) {
        Interpreter::TryGetField(function, -1);
        if (Interpreter::IsFunction(-1)) {
            Interpreter::PushValue(-2);
            // A failed call leaves its error value, which then stands as the argument.
            Interpreter::Invoke(1, 1, handler - Interpreter::GetStackSize() - 1);
            while (Interpreter::GetStackSize() > base + 1) Interpreter::Remove(-2);
            return true;
        }
    }
    System::Print("Warning: Componentis missing function \"" + function + "\".");
    // Drops whatever was pushed before the lookup failed, which may include the handler and the
    // instance table.
    Interpreter::SetStackSize(base);
    Interpreter::PushNull();
    return false;
}

}  // namespace engine
