-- Vec2, Vec3, Vec4 and dVec3 from scripts: constructors and their order, components, index
-- operators, arithmetic, methods, errors and who owns what.

-- The number as a 32-bit float, the way a component stores it.
local function f32(n)
    local v = Vec3()
    v.x = n
    return v.x
end

local function near(actual, expected, what)
    if math.abs(actual - expected) > 1e-5 then
        error(string.format("%s: expected %.9g, got %.9g", what or "value", expected, actual), 2)
    end
end

local function components(v)
    local class = tolua.type(v)
    if class == "Vec2" then return {v.x, v.y} end
    if class == "Vec4" then return {v.x, v.y, v.z, v.w} end
    return {v.x, v.y, v.z}
end

-- The value must be of the class with exactly these components.
local function is(v, class, expected, what)
    eq(tolua.type(v), class, (what or "value") .. " class")
    same(components(v), expected, what)
end

-- Constructors: the form each argument list reaches, with every result of new_local. The
-- text form is tried first, so one number or nil goes through the text.
local third = 1 / 3
local CONSTRUCTORS = {
    {Vec2, {}, "Vec2", {0, 0}},
    {Vec2, {1, 2}, "Vec2", {1, 2}},
    {Vec2, {3}, "Vec2", {3, 3}, "3"},
    {Vec2, {"4,5"}, "Vec2", {4, 5}, "4,5"},
    {Vec3, {}, "Vec3", {0, 0, 0}},
    {Vec3, {5}, "Vec3", {5, 5, 5}, "5"},
    {Vec3, {1, 2}, "Vec3", {1, 2, 2}},
    {Vec3, {1, 2, 3}, "Vec3", {1, 2, 3}},
    {Vec3, {"1,2"}, "Vec3", {1, 2, 2}, "1,2"},
    {Vec3, {nil}, "Vec3", {0, 0, 0}, "", n = 1},
    {Vec3, {0.1}, "Vec3", {f32(0.1), f32(0.1), f32(0.1)}, "0.1"},
    {dVec3, {}, "dVec3", {0, 0, 0}},
    {dVec3, {1, 2}, "dVec3", {1, 2, 2}, 1, 2},
    {dVec3, {1, 2, 3}, "dVec3", {1, 2, 3}, 1, 2, 3},
    {dVec3, {"7,8,9"}, "dVec3", {7, 8, 9}, "7,8,9"},
    {dVec3, {third}, "dVec3", {0.33333333333333, 0.33333333333333, 0.33333333333333},
     "0.33333333333333"},
}
for i, case in ipairs(CONSTRUCTORS) do
    local class, args, name, expected = case[1], case[2], case[3], case[4]
    local n = case.n or #args
    local all = results(class:new_local(unpack(args, 1, n)))
    is(all[1], name, expected, "constructor " .. i)
    same({unpack(all, 2, all.n)}, {unpack(case, 5)}, "constructor " .. i .. " extra results")
    -- Calling the class keeps only the object.
    local called = results(class(unpack(args, 1, n)))
    eq(called.n, 1, "constructor " .. i .. " call results")
    is(called[1], name, expected, "constructor " .. i .. " call")
    check(test.owned(called[1]), "constructor " .. i .. " call is the script's")
end
check(dVec3:new_local(third).x ~= third, "one third went through the text")

-- Between the float and double vectors.
local wide = dVec3:new_local(0.1, 0.2, 0.3)
is(Vec3(wide), "Vec3", {f32(0.1), f32(0.2), f32(0.3)}, "narrowed")
is(dVec3(Vec3(1.5, 2.5, 3.5)), "dVec3", {1.5, 2.5, 3.5}, "widened")
is(dVec3(Vec3(0.1)), "dVec3", {f32(0.1), f32(0.1), f32(0.1)}, "widened float")

-- new makes a value the script must release; new_local and calls make collected ones.
local kept = Vec3:new(1, 2, 3)
check(not test.owned(kept), "new is not collected")
local keptwatch = test.watch(kept)
local function Drop() local v = Vec3:new_local(1) return test.watch(v) end
local dropped = Drop()
collectgarbage()
check(test.alive(keptwatch), "new survives collection")
check(not test.alive(dropped), "new_local is collected")
eq(kept:Release(), 0)
check(not test.alive(keptwatch), "released")
local madewith = {Vec2:new(1, 2), Vec3:new("1"), dVec3:new(1), dVec3:new(Vec3(1))}
for _, v in ipairs(madewith) do
    check(not test.owned(v), tolua.type(v) .. " new")
    v:Release()
end

-- Components: every name reads and writes its own component; the colour names are second
-- names of x, y, z, w. Numeric strings convert.
local FIELDS = {
    {Vec2(), {"x", "y"}, {"r", "g"}},
    {Vec3(), {"x", "y", "z"}, {"r", "g", "b"}},
    {Mat4().i, {"x", "y", "z", "w"}, {"r", "g", "b", "a"}},
    {dVec3(), {"x", "y", "z"}, {"r", "g", "b"}},
}
for _, case in ipairs(FIELDS) do
    local v, names, colours = case[1], case[2], case[3]
    local class = tolua.type(v)
    for i, name in ipairs(names) do
        v[name] = i + 0.5
        eq(v[colours[i]], i + 0.5, class .. "." .. colours[i])
        v[colours[i]] = tostring(i * 10)
        eq(v[name], i * 10, class .. "." .. name)
        raises("invalid type in variable assignment.", function() v[name] = "text" end)
        raises("invalid type in variable assignment.", function() v[colours[i]] = {} end)
        raises("invalid type in variable assignment.", function() v[colours[i]] = nil end)
        -- On the class table there is no vector to read.
        local getclass = _G[class]
        raises("invalid 'self' in accessing variable '" .. name .. "'", function()
            return getclass[name]
        end)
        raises("invalid 'self' in accessing variable '" .. colours[i] .. "'", function()
            return getclass[colours[i]]
        end)
    end
end
local color = Vec3(1, 2, 3)
color.r = 0.5
eq(color.x, 0.5, "r is x")
local precise = dVec3()
precise.x = third
eq(precise.x, third, "a dVec3 keeps doubles")
precise.b = third
eq(precise.z, third, "a dVec3 keeps doubles by its colour names")
local rounded = Vec3()
rounded.y = third
eq(rounded.y, f32(third), "a Vec3 keeps floats")

-- Index operators count from 0; an index out of range selects x (w for a Vec4).
local v3, d3, v4 = Vec3(1, 2, 3), dVec3(1, 2, 3), Mat4(1, 2, 3, 4).i
for _, v in ipairs({v3, d3}) do
    local class = tolua.type(v)
    same({v[0], v[1], v[2], v[2.9], v[-1], v[3], v["1"]}, {1, 2, 3, 3, 1, 1, 2}, class .. " index")
end
same({v4[0], v4[1], v4[2], v4[3], v4[-1], v4[7]}, {1, 2, 3, 4, 4, 4}, "Vec4 index")
v3[1] = 4
is(v3, "Vec3", {1, 4, 3}, "written at 1")
v3[7] = third
eq(v3.x, f32(third), "written at 7")
d3[2] = third
eq(d3.z, third, "dVec3 written at 2")
v4[3] = 9
eq(v4.w, 9, "Vec4 written at 3")
eq(Vec2(1, 2)[0], nil, "a Vec2 has no index operators")
raises("error in function '.seti'.", function() v3[1] = "text" end)
raises("error in function '.seti'.", function() v3[1] = nil end)
raises("error in function '.seti'.", function() v4[1] = {} end)

-- Arithmetic: the class of the result, and its components.
local a, b = Vec3(1, 2, 3), Vec3(4, 5, 6)
local da, db = dVec3(1, 2, 3), dVec3(4, 5, 6)
local ARITHMETIC = {
    {a + b, "Vec3", {5, 7, 9}},
    {a - b, "Vec3", {-3, -3, -3}},
    {a * b, "Vec3", {4, 10, 18}},
    {a * 2, "Vec3", {2, 4, 6}},
    {a * "2", "Vec3", {2, 4, 6}},
    {b / a, "Vec3", {4, 2.5, 2}},
    {a / 2, "Vec3", {0.5, 1, 1.5}},
    {a + db, "dVec3", {5, 7, 9}},
    {da + b, "dVec3", {5, 7, 9}},
    {da + db, "dVec3", {5, 7, 9}},
    {da - b, "dVec3", {-3, -3, -3}},
    {da - db, "dVec3", {-3, -3, -3}},
    {da * db, "dVec3", {4, 10, 18}},
    {da * 2, "dVec3", {2, 4, 6}},
    {db / da, "dVec3", {4, 2.5, 2}},
    {da / 2, "dVec3", {0.5, 1, 1.5}},
    {Mat4(1, 2, 3, 4).i + Mat4(1, 1, 1, 1).i, "Vec4", {2, 3, 4, 5}},
    {Mat4(1, 2, 3, 4).i * 2, "Vec4", {2, 4, 6, 8}},
}
for i, case in ipairs(ARITHMETIC) do is(case[1], case[2], case[3], "arithmetic " .. i) end
-- A double factor is rounded to float before it scales.
eq((dVec3(1, 1, 1) * 0.1).x, f32(0.1), "dVec3 factor as float")
eq((dVec3(1, 1, 1) / 0.1).x, 1 / f32(0.1), "dVec3 divisor as float")
-- Operands are left as they were.
is(a, "Vec3", {1, 2, 3}, "left operand kept")
is(b, "Vec3", {4, 5, 6}, "right operand kept")

local OPERAND_ERRORS = {
    {"error in function '.sub'.", function() return a - db end},
    {"error in function '.mul'.", function() return Mat4().i * Mat4().j end},
    {"error in function '.add'.", function() return a + 1 end},
    {"error in function '.div'.", function() return a / da end},
    {"error in function '.mul'.", function() return da * a end},
    {"error in function '.add'.", function() return Mat4().i + a end},
    {"Attempt to perform operation on an invalid operand", function() return 2 * a end},
    {"Attempt to perform operation on an invalid operand", function() return Vec2() + Vec2() end},
    {"Attempt to perform operation on an invalid operand", function() return Mat4().i - Mat4().j end},
    {"Attempt to perform operation on an invalid operand", function() return Mat4().i / 2 end},
    {"Attempt to perform operation on an invalid operand", function() return a < b end},
    {"Attempt to perform operation on an invalid operand", function() return da <= db end},
    {"Attempt to call a non-callable object.", function() return Vec4() end},
}
for _, case in ipairs(OPERAND_ERRORS) do raises(case[1], case[2]) end
eq(rawget(Vec4, "new"), nil, "Vec4 has no constructor")

-- Equality is exact, and only between vectors of one class.
check(Vec3(1, 2, 3) == Vec3(1, 2, 3), "equal Vec3")
check(Vec3(1, 2, 3) ~= Vec3(1, 2, 3 + 2 ^ -22), "one bit apart")
check(dVec3(1, 2, 3) == dVec3(1, 2, 3), "equal dVec3")
check(dVec3(1, 2, 3) ~= dVec3(1, 2, 3 + 2 ^ -50), "one bit apart, double")
check(Mat4().i == Mat4().i, "equal Vec4")
check(Mat4().i ~= Mat4().j, "different Vec4")
check(Vec2(1, 2) ~= Vec2(1, 2), "no equality between two Vec2")
local same2 = Vec2(1, 2)
check(same2 == same2, "a Vec2 equals itself")
check(Vec3(1, 2, 3) ~= dVec3(1, 2, 3), "a Vec3 is no dVec3")

-- Methods return new values and leave self as it was.
local p, q = Vec3(3, 0, 4), Vec3(0, 1, 0)
local METHODS = {
    {Vec2(3, 4):Length(), 5},
    {Vec2(3, 4):DistanceToPoint(Vec2(0, 0)), 5},
    {p:Length(), 5},
    {p:DistanceToPoint(Vec3(3, 0, 0)), 4},
    {p:Dot(Vec3(1, 1, 1)), 7},
    {dVec3(3, 0, 4):DistanceToPoint(dVec3(3, 0, 0)), 4},
    {dVec3(3, 0, 4):DistanceToPoint(Vec3(3, 0, 0)), 4},
    {dVec3(1, 1, 1):Length(), f32(math.sqrt(3))},
    {dVec3(third, 1, 1):Dot(dVec3(1, 0, 0)), f32(third)},
    {dVec3(third, 0, 0):DistanceToPoint(dVec3(0, 0, 0)), third},
}
for i, case in ipairs(METHODS) do eq(case[1], case[2], "method " .. i) end
local VALUES = {
    {Vec2(3, 4):Normalize(), "Vec2", {f32(0.6), f32(0.8)}},
    {p:Normalize(), "Vec3", {f32(0.6), 0, f32(0.8)}},
    {p:Inverse(), "Vec3", {-3, 0, -4}},
    {p:Cross(q), "Vec3", {-4, 0, 3}},
    {p:xy(), "Vec2", {3, 0}},
    {p:zy(), "Vec2", {4, 0}},
    {p:xz(), "Vec2", {3, 4}},
    {dVec3(3, 0, 4):Normalize(), "dVec3", {0.6, 0, 0.8}},
    {dVec3(3, 0, 4):Inverse(), "dVec3", {-3, 0, -4}},
    {dVec3(3, 0, 4):Cross(dVec3(0, 1, 0)), "dVec3", {-4, 0, 3}},
    {Mat4(1, 2, 3, 4).i:xy(), "Vec2", {1, 2}},
    {Mat4(1, 2, 3, 4).i:xyz(), "Vec3", {1, 2, 3}},
}
for i, case in ipairs(VALUES) do
    local v = case[1]
    eq(tolua.type(v), case[2], "value " .. i .. " class")
    local got, want = components(v), case[3]
    for j = 1, #want do near(got[j], want[j], "value " .. i .. " component " .. j) end
    check(test.owned(v), "value " .. i .. " is the script's")
end
is(p, "Vec3", {3, 0, 4}, "self kept")
eq(Vec2(1, 2):ToString(), "1.000000, 2.000000")
eq(Vec3(1, 2, 3):GetClassName(), "Vec3", "Object's methods apply")

-- Mismatches name the function; a nil self names the engine's operator.
local MISMATCHES = {
    {"new", function() return Vec3(1, 2, 3, 4) end},
    {"new", function() return Vec3:new({}) end},
    {"new", function() return dVec3:new_local(1, 2, 3, 4) end},
    {"new", function() return Vec2(Vec2()) end},
    {"DistanceToPoint", function() return p:DistanceToPoint(1) end},
    {"DistanceToPoint", function() return p:DistanceToPoint(nil) end},
    {"DistanceToPoint", function() return dVec3():DistanceToPoint(Vec2()) end},
    {"DistanceToPoint", function() return Vec2():DistanceToPoint(p) end},
    {"Cross", function() return p:Cross() end},
    {"Dot", function() return p:Dot(dVec3()) end},
    {"Length", function() return p.Length() end},
    {"Normalize", function() return p:Normalize(1) end},
    {"ToString", function() return Vec2.ToString(Vec3()) end},
    {"xyz", function() return Mat4().i:xyz(1) end},
    {".geti", function() return Vec3[".geti"](p, "x") end},
    {".eq", function() return Vec3[".eq"](p, 1) end},
}
for _, case in ipairs(MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end
local NIL_SELF = {
    {Vec3, ".eq", "operator==", {Vec3()}},
    {Vec3, ".seti", "operator&[]", {0, 1}},
    {Vec3, ".geti", "operator[]", {0}},
    {Vec3, ".sub", "operator-", {Vec3()}},
    {Vec3, ".add", "operator+", {Vec3()}},
    {Vec3, ".mul", "operator*", {2}},
    {Vec3, ".div", "operator/", {2}},
    {dVec3, ".sub", "operator-", {dVec3()}},
    {dVec3, ".geti", "operator[]", {0}},
    {Vec4, ".add", "operator+", {Mat4().i}},
    {Vec4, ".seti", "operator&[]", {0, 1}},
    {Vec2, "ToString", "ToString", {}},
    {Vec2, "Normalize", "Normalize", {}},
    {Vec3, "DistanceToPoint", "DistanceToPoint", {Vec3()}},
    {Vec3, "xz", "xz", {}},
    {Vec4, "xyz", "xyz", {}},
    {dVec3, "Dot", "Dot", {dVec3()}},
}
for _, case in ipairs(NIL_SELF) do
    local f = rawget(case[1], case[2])
    raises("invalid 'self' in function '" .. case[3] .. "'", f, nil, unpack(case[4]))
end

-- A million temporary vectors leave the state's memory where it was.
local function Churn(count)
    local sum = Vec3()
    local peak = 0
    for i = 1, count do
        sum = sum + Vec3(i, 1, 2) * 0.5
        if i % 10000 == 0 then peak = math.max(peak, collectgarbage("count")) end
    end
    return sum, peak
end
collectgarbage()
local luabefore, heapbefore = collectgarbage("count"), System:GetMemoryUsage()
local total, peak = Churn(1000000)
eq(total.y, 500000, "the loop ran")
collectgarbage()
check(peak - luabefore < 1024, string.format("Lua memory peaked %d KB above its start",
                                              peak - luabefore))
check(collectgarbage("count") - luabefore < 1024, "Lua memory back where it was")
check(System:GetMemoryUsage() - heapbefore < 1024 * 1024, "engine heap back where it was")

-- A collector the script stopped stays stopped while values are made, until it is started.
local function Stopped(start)
    collectgarbage("stop")
    local weak = setmetatable({{}}, {__mode = "v"})
    for i = 1, 20000 do local v = Vec3(i, 1, 2) * 0.5 end
    check(weak[1] ~= nil, "nothing collected while stopped")
    start()
    for i = 1, 20000 do local v = Vec3(i, 1, 2) * 0.5 end
    collectgarbage("step")
    eq(weak[1], nil, "collected once started")
end
Stopped(function() collectgarbage("restart") end)
Stopped(function() collectgarbage() end)
Stopped(function() System:CollectGarbage() end)
raises("bad argument #1 to 'collectgarbage' (invalid option 'none')", function() collectgarbage("none") end)

-- The record names the argument, what it was and what was expected.
local message = raises("error in function 'Cross'.", Vec3.Cross, Vec3(), 1)
eq(message, "error in function 'Cross'.\n     argument #2 is 'number'; 'const Vec3' expected.\n")
message = raises("error in function 'new'.", Vec3.new, Vec3, {})
-- The record is the first form's: the constructor without arguments.
eq(message, "error in function 'new'.\n     argument #2 is 'table'; '[no object]' expected.\n",
   "the first form's record")
message = raises("invalid type in variable assignment.", function() Vec3().x = {} end)
check(string.find(message, "value is 'table'; 'number' expected.", 1, true), message)

-- A value whose object has died is refused where a value is needed, as nil is.
local dead = Vec3:new(1, 2, 3)
dead:Release()
message = raises("error in function 'Cross'.", Vec3.Cross, Vec3(), dead)
eq(message, "error in function 'Cross'.\n     argument #2 is 'Vec3'; 'value' expected.\n")
raises("error in function '.add'.", function() return Vec3() + dead end)
raises("invalid type in variable assignment.", function() AABB().min = dead end)
raises("invalid 'self' in function 'Length'", dead.Length, dead)
