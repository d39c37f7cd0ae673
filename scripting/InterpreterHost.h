#pragma once

#include "core/ScriptHost.h"

namespace engine {

// The interpreter as core/ sees it; installed when the interpreter makes its state or enters
// a script call, the two ways its answers can change.
class InterpreterHost : public ScriptHost {
public:
    bool InScriptCall() override;
    bool IsDebuggerConnected() override;
    void SendStackToDebugger() override;
    void CollectGarbage() override;
    bool SetInObjectTable(Object* object, bool flag) override;
    void PushObject(Object* object, bool ownership) override;
    void ForgetObject(Object* object) override;
};

}  // namespace engine
