/*
 * A process-wide pointer to the installed host, falling back to a default whose methods act as if
 * no script existed; PushObject alone reports an engine error.
 */
#include "core/ScriptHost.h"

#include "core/Debug.h"

namespace engine {

namespace {

ScriptHost noscripts;
// constinit sets the pointer before any dynamic initialiser runs, so Get never returns null.
constinit ScriptHost* current = &noscripts;

}  // namespace

ScriptHost* ScriptHost::Get() { return current; }

void ScriptHost::Set(ScriptHost* host) { current = host ? host : &noscripts; }

bool ScriptHost::InScriptCall() { return false; }

bool ScriptHost::IsDebuggerConnected() { return false; }

void ScriptHost::SendStackToDebugger() {}

void ScriptHost::CollectGarbage() {}

bool ScriptHost::SetInObjectTable(Object*, bool) { return false; }

void ScriptHost::ForgetObject(Object*) {}

void ScriptHost::PushObject(Object*, bool) { Debug::Error("No script state to push an object to."); }

}  // namespace engine
