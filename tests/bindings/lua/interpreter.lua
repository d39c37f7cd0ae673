-- The interpreter seen from a script: its stack functions work on the calling frame, whose
-- index 1 is the class table; indices and counts outside that frame are script errors.

eq(Interpreter:GetStackSize(), 1)
Interpreter:Pop()
Interpreter:PushNull()
Interpreter:PushBool(true)
Interpreter:PushInt(3)
Interpreter:PushFloat(0.5)
Interpreter:PushString("text")
Interpreter:PushObject(nil)
Interpreter:PushCObject(nil)
Interpreter:NewTable()
Interpreter:CollectGarbage()
same(results(Interpreter:GetField("name")), {"name"})
same(results(Interpreter:GetGlobal("print")), {"print"})
same(results(Interpreter:SetGlobal("unused")), {"unused"})
same(results(Interpreter:PushString("kept")), {"kept"})
-- A name is all of its bytes: one with a zero byte is not the name before that byte. The value
-- stored is the top of the call's own stack, the name.
named = "other"
Interpreter:SetGlobal("named\0tail")
same({named, _G["named\0tail"]}, {"other", "named\0tail"})

-- Reads: above the top is nil; not a userdata is no object.
eq(Interpreter:IsString(), false)
eq(Interpreter:IsTable(), true)
eq(Interpreter:IsFunction(), false)
eq(Interpreter:IsBool(), false)
eq(Interpreter:IsObject(), false)
eq(Interpreter:ToBool(9), false)
eq(Interpreter:ToObject(9), nil)
eq(Interpreter:ToObject(), nil)
eq(Interpreter:IsString(2), true)
eq(Interpreter:IsConnected(), false)
-- Without a link, disconnecting is done at once, with or without a timeout.
same(results(Interpreter:Disconnect()), {true})
same(results(Interpreter:Disconnect(10)), {true})
fails("error in function 'Disconnect'.", Interpreter.Disconnect, Interpreter, "soon")

-- Out of the frame: a script error, never a damaged stack.
fails("Stack size error.", Interpreter.Pop, Interpreter, 3)
fails("Stack size error.", Interpreter.Pop, Interpreter, -1)
fails("Stack index out of range.", Interpreter.PushValue, Interpreter, 9)
fails("Stack index out of range.", Interpreter.Remove, Interpreter, 9)
fails("Stack index out of range.", Interpreter.Remove, Interpreter, -9)
fails("Stack index out of range.", Interpreter.SetTable, Interpreter)
fails("Stack index out of range.", Interpreter.GetTable, Interpreter)
fails("Stack index out of range.", Interpreter.GetTable, Interpreter, 0)
fails("Stack index out of range.", Interpreter.IsString, Interpreter, -5)
fails("Stack index out of range.", Interpreter.SetField, Interpreter, "x", -7)
-- The lowest index an int holds, and infinity, which arrives as that index.
for _, index in ipairs({-2147483648, -1 / 0}) do
    fails("Stack index out of range.", Interpreter.PushValue, Interpreter, index)
    fails("Stack index out of range.", Interpreter.IsTable, Interpreter, index)
    fails("Stack index out of range.", Interpreter.SetTable, Interpreter, index)
end
-- Called from a script's own line, the error says where, as every script error does.
local _, where = pcall(function() Interpreter:PushValue(9) end)
eq(where:match(":%d+: Stack index out of range%.$") ~= nil, true)
fails("Stack size error.", Interpreter.SetStackSize, Interpreter, -1)
fails("Stack size error.", Interpreter.SetStackSize, Interpreter, 5)
fails("Stack size error.", Interpreter.Invoke, Interpreter, 5, 0, 0)
fails("Stack size error.", Interpreter.Invoke, Interpreter, 0, -2, 0)
fails("Stack index out of range.", Interpreter.Invoke, Interpreter, 0, 0, 7)
fails("Interpreter reset while a script runs.", Interpreter.Reset, Interpreter)
local _, message = pcall(coroutine.wrap(function() Interpreter:GetStackSize() end))
check(string.find(message, "Interpreter functions run only on the main script thread.", 1, true),
      message)
-- Wrong arguments keep the glue's own texts.
fails("error in function 'PushVec3'.", Interpreter.PushVec3, Interpreter, nil)
fails("error in function 'PushValue'.", Interpreter.PushValue, Interpreter)

-- Running and compiling from a script; the code or path comes back.
prints({}, function() same(results(Interpreter:ExecuteString("ran = true")), {true, "ran = true"}) end)
eq(ran, true)
prints({'Lua Error: [string ""]:1: boom'}, function()
    same(results(Interpreter:ExecuteString("error('boom')")), {false, "error('boom')"})
end)
prints({'Lua:[string ""]:1: unexpected symbol near \'?\''}, function()
    same(results(Interpreter:EvaluateString("?")), {false, "?"})
end)
prints({}, function() same(results(Interpreter:EvaluateString("return 1")), {true, "return 1"}) end)
prints({}, function()
    same(results(Interpreter:EvaluateFile("/no/such/file.lua")), {false, "/no/such/file.lua"})
end)
prints({'Executing file "/no/such/file.lua"', 'Error: Failed to read file "/no/such/file.lua".'},
       function() same(results(Interpreter:ExecuteFile("/no/such/file.lua")), {false, "/no/such/file.lua"}) end)
