#pragma once

#include <string>

struct lua_State;

namespace engine {

class Object;

// Owns the one script state of the process. The state is made on first use.
class Interpreter {
public:
    static void Reset();
    static lua_State* GetState();

    static int GetStackSize();
    static void SetStackSize(int size);
    static void GetGlobal(const std::string& name);
    static bool IsTable(int index);
    static bool IsFunction(int index);
    static void PushValue(int index);
    static void PushNull();
    static void SetTable(int index);
    // Pushes the object as a value of the script type named by its class name.
    static void PushObject(Object* object, bool ownership);
    // Without script ownership; NULL pushes nil.
    static void PushObject(Object* object);
    // A protected call of the function below the arguments, with the error handler at the
    // stack index; false after a script error, which the handler has reported.
    static bool Invoke(int arguments, int results, int handler);
    static void CollectGarbage();
    // Bytes the script state's garbage collector holds; 0 while there is no state.
    static long GetMemoryUsage();

    // True while a protected script call runs; errors inside one end the process.
    static bool InScriptCall();
    static void SetInScriptCall(bool flag);

    // The remote script debugger; the link itself is Debugger's.
    static bool Connect(const std::string& host, int port, int timeout);
    static bool Disconnect(int timeout);
    static bool IsConnected();
    static bool Reconnect();
    // False when the file cannot be opened.
    static bool LoadBreakpoints(const std::string& path);
    static void AddBreakpoint(const std::string& file, int line);
    static void RemoveBreakpoint(const std::string& file, int line);
    // line is 1-based, as the running chunk reports it.
    static bool HasBreakpoint(const std::string& source, int line);
    static std::string GetStackDump();
    // The text is not used.
    static void UpdateDebugger(const std::string& text, bool wait);
    static void SendToDebugger(int id, const std::string& text);
};

}  // namespace engine
