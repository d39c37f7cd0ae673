/*
 * Forwards the ScriptHost calls of core code to Interpreter and Debugger; SetInObjectTable alone
 * works the stack itself, adding or removing an object in the global "objecttable" and returning
 * the stack to its size on entry.
 */
#include "scripting/InterpreterHost.h"

#include "core/Object.h"
#include "scripting/Debugger.h"
#include "scripting/Interpreter.h"

namespace engine {

bool InterpreterHost::InScriptCall() { return Interpreter::InScriptCall(); }

bool InterpreterHost::IsDebuggerConnected() { return Interpreter::IsConnected(); }

void InterpreterHost::SendStackToDebugger() { Debugger::StopHere(); }

void InterpreterHost::CollectGarbage() { Interpreter::CollectGarbage(); }

bool InterpreterHost::SetInObjectTable(Object* object, bool flag) {
    int size = Interpreter::GetStackSize();
    Interpreter::GetGlobal("objecttable");
    // Without a table under that global nothing is changed and false is returned.
    if (!Interpreter::IsTable(-1)) {
        Interpreter::SetStackSize(size);
        return false;
    }
    // The object's own push, so that a class that pushes itself differently is keyed the same.
    object->PushToLua(false);
    // The object's value is its own key when added; nil removes the entry.
    if (flag) {
        Interpreter::PushValue(-1);
    } else {
        Interpreter::PushNull();
    }
    Interpreter::SetTable(-3);
    Interpreter::SetStackSize(size);
    return true;
}

void InterpreterHost::ForgetObject(Object* object) { Interpreter::ForgetObject(object); }

void InterpreterHost::PushObject(Object* object, bool ownership) { Interpreter::PushObject(object, ownership); }

}  // namespace engine
