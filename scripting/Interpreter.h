#pragma once

#include <map>
#include <string>

struct lua_State;
struct lua_Debug;

namespace engine {

class AABB;
class Mat3;
class Mat4;
class Object;
class Vec2;
class Vec3;
class Vec4;

// Owns the one script state of the process and the thin stack operations the engine talks to
// scripts through. The state is made on first use. Engine code that touches the stack takes
// GetStackSize first and returns to that size with SetStackSize; index 1 always holds the
// error handler "LuaErrorHandler". Calling thread only.
class Interpreter {
public:
    // Closes the state, if any, and builds a fresh one with the bindings, the three global
    // tables and the error handler of "Scripts/Error.lua".
    static void Reset();
    static lua_State* GetState();
    // How many states Reset has made: a script value kept from an older state is gone when
    // this has moved on. Makes no state.
    static int GetGeneration();

    static int GetStackSize();
    static void SetStackSize(int size);
    static void Pop(int count = 1);
    static void PushValue(int index);
    static void Remove(int index);
    static void NewTable();
    static void GetTable(int index = -2);
    static void SetTable(int index = -3);
    static void GetField(const std::string& name, int index = -1);
    static void SetField(const std::string& name, int index = -2);
    // SetField under a protected call: a metamethod that refuses the value (a typed field of
    // a userdata) leaves the table as it was. The value is popped either way; false on an
    // error, which is dropped.
    static bool TrySetField(const std::string& name, int index = -2);
    // GetField for the engine's lookups in script tables: a metamethod that raises an error
    // (a script's strict table) has it reported, and its message stands in for the value;
    // false then. The error must not leave through the engine's frames.
    static bool TryGetField(const std::string& name, int index = -1);
    static void GetGlobal(const std::string& name);
    static void SetGlobal(const std::string& name);
    // TryGetField and TrySetField on the global table, for the engine's own globals and the
    // global functions it calls by name: a script's strict global table may refuse a name.
    static bool TryGetGlobal(const std::string& name);
    static bool TrySetGlobal(const std::string& name);
    // The table of the components' instance tables, which scripts see as the global
    // "componenttable"; the engine keeps its own hold, so a script or a script's class that
    // takes the global's name leaves the components working. The engine reads and writes it
    // raw: a metatable a script gives it must not raise errors through the engine's frames.
    static void PushComponentTable();

    static void PushNull();
    static void PushBool(bool value);
    static void PushFloat(float value);
    // Through a float, rounded: integers beyond 2^24 lose precision.
    static void PushInt(int value);
    // Up to the first NUL.
    static void PushString(const std::string& text);
    static void PushCObject(void* pointer);
    // Without script ownership; NULL pushes nil.
    static void PushObject(Object* object);
    // As a value of the script type named by its class name, or of its nearest base that
    // scripts know; with ownership the script's collector deletes it.
    static void PushObject(Object* object, bool ownership);
    // Script-owned copies.
    static void PushVec2(const Vec2& value);
    static void PushVec3(const Vec3& value);
    static void PushVec4(const Vec4& value);
    static void PushMat3(const Mat3& value);
    static void PushMat4(const Mat4& value);
    static void PushAABB(const AABB& value);

    static bool IsString(int index = -1);
    static bool IsBool(int index = -1);
    static bool IsFunction(int index = -1);
    static bool IsTable(int index = -1);
    static bool IsObject(int index = -1);
    // A number at the index turns into its text in place.
    static std::string ToString(int index = -1);
    static bool ToBool(int index = -1);
    // The engine object of a userdata the bindings made; NULL for anything else.
    static Object* ToObject(int index = -1);
    static void CheckError();
    static void CollectGarbage();
    // Bytes the script state's garbage collector holds; 0 while there is no state.
    static long GetMemoryUsage();

    // Run (Execute) or only compile (Evaluate) a file or a string; true on success.
    static bool ExecuteFile(const std::string& path);
    // Runs the file at file as if it were name: the line printed, the chunk name and the key of
    // the files run come from name. Letter case matters here, so a lower-cased key may spell
    // another file than the one meant.
    static bool ExecuteFile(const std::string& name, const std::string& file);
    static bool ExecuteString(const std::string& code);
    static bool EvaluateFile(const std::string& path);
    static bool EvaluateString(const std::string& code);
    // A protected call of the function below the arguments; handler 0 is none, a negative
    // handler counts from the top. On an error the message stays on the stack, reported.
    static bool Invoke(int arguments, int results, int handler);
    // Prints the message on top of the stack as one "Lua Error: " line.
    static void ReportError();
    // The engine's "dofile" and "require": paths resolve against the working directory;
    // require runs a file once per lower-cased resolved path.
    static bool DoFile(const std::string& path);
    static bool Require(const std::string& path);

    static void ReleaseObject(Object* object);
    static void GiveObjectToLua(Object* object);
    static void ErrorCallback();

    // True while a protected script call runs; errors inside one end the process.
    static bool InScriptCall();
    static void SetInScriptCall(bool flag);

    // Called as an engine object that was pushed to scripts dies: its script value stops
    // pointing at it.
    static void ForgetObject(Object* object);

    // Global names the state had before any script ran.
    static bool IsBuiltinName(const std::string& name);
    static const std::map<std::string, bool>& GetLoadedFiles();

    // The remote script debugger; the link itself is Debugger's. Without a host the debugger
    // is looked for on this machine.
    static bool Connect(const std::string& host = "localhost", int port = 7777,
                        int timeout = 5000);
    static bool Disconnect(int timeout = 5000);
    static bool IsConnected();
    static bool Reconnect();
    // False when the file cannot be opened.
    static bool LoadBreakpoints(const std::string& path);
    static void AddBreakpoint(const std::string& file, int line);
    static void RemoveBreakpoint(const std::string& file, int line);
    // line is 1-based, as the running chunk reports it.
    static bool HasBreakpoint(const std::string& source, int line);
    static std::string GetStackDump();
    // A value as the debugger's dump shows it.
    static std::string ValueToString(int index, int depth, bool quote);
    static int CountStackLevels();
    // The text is not used.
    static void UpdateDebugger(const std::string& text, bool wait);
    static void SendToDebugger(int id, const std::string& text);

private:
    // Installed on every state for call, return and line events.
    static void DebugHook(lua_State* L, lua_Debug* ar);
    static int PanicHandler(lua_State* L);
};

}  // namespace engine
