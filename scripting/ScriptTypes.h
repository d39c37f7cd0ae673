#pragma once

#include <string>

struct lua_State;
struct tolua_Error;
typedef int (*lua_CFunction)(lua_State* L);

namespace engine {

class Object;

// How engine objects live as script values on top of the binding run time: under which type
// name an object is pushed, which values the script owns, and what happens to a script value
// whose object dies. The generated glue pushes every user type through Push as well.
class ScriptTypes {
public:
    // The object's class name when scripts know it, else its nearest base they know.
    static const char* NameOf(lua_State* L, Object* object);
    // Pushes the pointer as a value of the type (nil for NULL). An engine object is marked so
    // that its death clears the value; a value-class field read from a script-owned value
    // keeps that owner alive while the field's value lives.
    static void Push(lua_State* L, void* pointer, const char* type);
    // The engine object behind a value the bindings made; NULL for any other value.
    static Object* ToObject(lua_State* L, int index);
    // True when the script's collector will delete the object.
    static bool IsScriptOwned(lua_State* L, void* pointer);
    // True when the pointer is that of an engine object a script holds a value of or stored
    // as user data.
    static bool IsHeldObject(lua_State* L, void* pointer);
    // Marks the pointer of an object a script stored as user data as an object's for good.
    static void RememberStoredObject(lua_State* L, void* pointer);
    // The collector lets go of the object; it is the engine's to delete again.
    static void ReleaseOwnership(lua_State* L, void* pointer);
    // The object is gone: its script value no longer reaches it, loses its fields, and a new
    // object at the same address gets a value of its own.
    static void Forget(lua_State* L, Object* object);
    // Hands the value at the index to the script's collector (tolua_register_gc), and tells the
    // collector what the value costs outside the state, so that a loop of temporaries is
    // collected at the pace of its real memory.
    static int RegisterCollected(lua_State* L, int index);
    // The collect function of the value classes: deletes the object of a userdata the script
    // owns, which it then no longer owns; does nothing for any other argument.
    static int Collect(lua_State* L);
    // One of the classes whose values scripts hold as copies (Vec3, AABB, ...).
    static bool IsValueClass(const char* type);
    // The binding run time's nil test for reference parameters and value fields, which also
    // refuses a value whose object has died: the glue would read through its null pointer.
    static int IsValueNil(lua_State* L, int lo, tolua_Error* err);
    // The binding run time's type test, which also refuses an argument (not self, which gets
    // the run time's own nil-self error) whose object has died: it would reach the engine as
    // NULL, as if the script had passed nil.
    static int IsUserType(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
    // The binding run time's read of a value's object pointer, which finds none (NULL) in a
    // light userdata, a block too small for a pointer that a script gave a class's metatable, or
    // a value of another class given one: the run time would read the pointer out of any of
    // them and take it for the metatable's class, and variable accesses test no type.
    static void* ToUserType(lua_State* L, int lo, void* def);
    // The binding run time's read of a text argument. A number reads as Lua's own text of it
    // ("%.14g"), with a point under any locale: every text the engine reads numbers from has one.
    // A string keeps all its bytes, zero bytes and what follows them included.
    static std::string ToText(lua_State* L, int lo, const char* def);
    // The binding run time's push of a text result, with all its bytes.
    static void PushText(lua_State* L, const std::string& text);
    // The binding run time's read of a whole-number argument: truncated toward zero. NaN and
    // numbers past the int range give the smallest int, as the processor's conversion does,
    // without the undefined behaviour of casting them.
    static int ToInt(lua_State* L, int lo, double def);
    // The binding run time's class-table test, refused for the interpreter's functions on any
    // thread but the main one: they work on the main thread's stack.
    static int IsUserTable(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
    // The binding run time's error raise. The glue raises a plain text (a nil self) once it
    // has copied its string arguments: under the guard that error leaves by a PendingError, so
    // the copies are freed. The argument reports ("#f...", "#v...") come before any copy.
    [[noreturn]] static void RaiseError(lua_State* L, const char* message, tolua_Error* err);
    // The binding run time's registration of a function in the table on top of the stack. The
    // function runs inside a guard: an allocation that fails under it (a script asking for a
    // billion particles) becomes a script error, rather than an exception that unwinds through
    // the interpreter and leaves its state broken.
    static void RegisterFunction(lua_State* L, const char* name, lua_CFunction function);
    // Thrown with an error value on top of the stack: the guard of the running function raises
    // it once the C++ frames between are gone. A long jump would skip their destructors (the
    // glue's string arguments).
    struct PendingError {};
    // An engine error (a DebugError) that a registered function raised outside any script
    // call leaves the function as a script error with the same text, so that the interpreter's
    // frames unwind; the engine's protected calls raise the error itself again once they are
    // past the interpreter, with the stack of the state (when given) set back to the top they
    // had. Nothing when none is pending.
    static void RaiseEngineError(lua_State* L = nullptr, int top = 0);
    // A panic ends such an error's way: it is not raised again later.
    static void ForgetEngineError();
    // True when the running function is a registered one under its guard, which catches a
    // PendingError: only then may the error leave by one.
    static bool InGuard(lua_State* L);
    // Puts checks in front of the run time's handlers that scripts reach as plain functions
    // (the class tables are the metatables, and tolua.inherit): they read their arguments
    // unchecked, and a wrong call ends the process. The value classes' collect functions become
    // Collect, tolua.takeownership takes nothing but a value's own copy, tolua.cast casts only
    // to a value's own class or a base, and tolua.setpeer gives a value nothing but a table.
    // collectgarbage notes whether the script stopped the collector, which RegisterCollected
    // then leaves stopped. Called once the bindings are open.
    static void GuardHandlers(lua_State* L);
    // The engine ran a full collection, which starts a stopped collector again.
    static void CollectorStarted();
};

}  // namespace engine
