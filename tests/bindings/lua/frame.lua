-- What every glue function shares: the checks of self and arguments, conversions, results
-- pushed back, identity of engine objects, and the error texts.

local o = test.object()
local a = test.asset("Frame/a.txt")

-- Self: a dot call has nothing at position 1; nil passes the check and fails as self.
fails("error in function 'GetClass'.", Object.GetClass)
fails("invalid 'self' in function 'GetClass'", Object.GetClass, nil)
local _, record = pcall(Object.GetClass)
eq(record, "error in function 'GetClass'.\n     argument #1 is '[no object]'; 'Object' expected.\n")
_, record = pcall(o.GetClass, 5)
eq(record, "error in function 'GetClass'.\n     argument #1 is 'number'; 'Object' expected.\n")

-- Statics want their own class table: a dot call, an instance or another class fail.
eq(Object:GetAddress(nil), "0x00000000")
fails("error in function 'GetAddress'.", Object.GetAddress, o)
fails("error in function 'GetAddress'.", Object.GetAddress, Asset, o)
fails("error in function 'GetStackSize'.", Interpreter.GetStackSize, o)

-- One argument too many fails the last check.
fails("error in function 'GetClass'.", o.GetClass, o, 1)
fails("error in function 'GetPath'.", a.GetPath, a, nil)

-- A derived object passes for its base; nil passes for an object pointer.
eq(a:GetClass(), 0)
eq(Object:GetAddress(a), a:ToString())

-- Booleans: a number fails, nil passes as false.
fails("error in function 'PushBool'.", Interpreter.PushBool, Interpreter, 1)
Interpreter:PushBool(nil)
-- Also for an optional one, whose default (true here) applies only when it is absent.
local kin = Pivot:Create()
local kid = Pivot:Create(kin)
kid:SetPosition(0, 2, 0)
kin:SetPosition(0, 10, 0)
local deep, shallow = kin:Copy(), kin:Copy(nil)
same({deep:CountChildren(), shallow:CountChildren()}, {1, 0})
same({kid:GetMatrix().t.y, kid:GetMatrix(nil).t.y}, {12, 2})
for _, e in ipairs({deep, shallow, kid, kin}) do e:Release() end

-- Constant references reject nil; non-const ones too (System.Print's reference form).
fails("error in function 'PushVec3'.", Interpreter.PushVec3, Interpreter, nil)
prints({"0x00000000"}, function() System:Print(nil) end)

-- Strings: a number passes as its text, nil as "" (also for an optional one).
same(results(System:GetProperty(5)), {"", "5"})
same(results(System:GetProperty(nil, nil)), {"", ""})
same(results(System:GetProperty("no such key", "fallback")), {"fallback", "no such key"})

-- Numbers: a numeric string passes as its number; integers truncate toward zero.
local s = test.stream()
s:WriteInt("7")
s:WriteInt(2.9)
s:WriteInt(-2.9)
s:Seek(0)
same(results(s:ReadInt(), s:ReadInt(), s:ReadInt()), {7, 2, -2})
fails("error in function 'WriteInt'.", s.WriteInt, s, "seven")
s:Release()
-- NaN and numbers past the int range read as the smallest int, in arguments and fields alike.
local pick = PickInfo()
for _, case in ipairs({{0 / 0, -2147483648}, {1 / 0, -2147483648}, {-1e300, -2147483648},
                       {2147483648, -2147483648}, {-2147483649, -2147483648},
                       {2147483647.9, 2147483647}, {-2147483648.9, -2147483648}}) do
    pick.triangle = case[1]
    eq(pick.triangle, case[2], "field " .. tostring(case[1]))
    eq(Math:Hex(case[1]), string.format("0x%08x", case[2] % 2 ^ 32), "argument " .. tostring(case[1]))
end
pick:Release()

-- Reference parameters come back after the result, as they stand after the call.
same(results(Debug:Assert(true, "kept")), {"kept"})
same(results(Debug:Assert(true)), {})

-- Overloads: the last registered that accepts the arguments wins; a numeric string takes
-- the number form of System.Print, any other string the string form, which returns it.
prints({"100"}, function() eq(select("#", System:Print("1e2")), 0) end)
prints({"abc"}, function() same(results(System:Print("abc")), {"abc"}) end)
prints({o:ToString()}, function() System:Print(o) end)
-- No overload: the error names the first registered signature.
fails("error in function 'Print'.", System.Print, System, {})
_, record = pcall(System.Print, System, {})
eq(record, "error in function 'Print'.\n     argument #2 is 'table'; 'string' expected.\n")

-- The same engine object pushed again is the same script value.
check(rawequal(test.cached("Frame/a.txt"), a))
check(rawequal(test.cached("FRAME/A.TXT"), test.cached("frame/a.txt")))
eq(test.cached("Frame/none.txt"), nil)

-- Fields: read or written without an object, or given the wrong kind.
fails("invalid 'self' in accessing variable 'path'", function() return Asset.path end)
fails("invalid type in variable assignment.", function() a.path = {} end)
a.path = 12
eq(a.path, "12")

-- Constants read the same on the class, an instance and an instance of a derived class.
eq(Object.PivotClass, 1)
eq(o.PivotClass, 1)
eq(a.BoneClass, 19)
eq(Asset.LoadQuiet, 4)
eq(a.LoadQuiet, 4)

-- A failed call is a script error: the script goes on after catching it.
local ok = pcall(Object.GetRefCount)
eq(ok, false)
eq(o:GetRefCount(), 1)

a:Release()
o:Release()
