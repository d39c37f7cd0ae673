-- Mat3, Mat4 and Quat from scripts: constructors and their order, rows, operators, methods,
-- errors, and rows that outlive a temporary matrix.

local function near(actual, expected, what)
    if math.abs(actual - expected) > 1e-5 then
        error(string.format("%s: expected %.9g, got %.9g", what or "value", expected, actual), 2)
    end
end

local function nearall(actual, expected, what)
    eq(#actual, #expected, (what or "values") .. " count")
    for i = 1, #expected do near(actual[i], expected[i], (what or "values") .. " " .. i) end
end

local function xyz(v) return {v.x, v.y, v.z} end
local function xyzw(v) return {v.x, v.y, v.z, v.w} end

-- The rows of a Mat3 as one list of nine numbers.
local function rows3(m)
    local all = {}
    for r = 0, 2 do
        local row = m[r]
        for _, c in ipairs(xyz(row)) do all[#all + 1] = c end
    end
    return all
end

-- The sixteen entries of a Mat4, i.x … t.w.
local function rows4(m)
    local all = {}
    for _, row in ipairs({m.i, m.j, m.k, m.t}) do
        for _, c in ipairs(xyzw(row)) do all[#all + 1] = c end
    end
    return all
end

-- The components of a quaternion, from its text.
local function quat(q)
    local text = q:ToString()
    local x, y, z, w = string.match(text, "^([^,]+),([^,]+),([^,]+),([^,]+)$")
    check(x, "quaternion text " .. text)
    return {tonumber(x), tonumber(y), tonumber(z), tonumber(w)}
end

local IDENTITY3 = {1, 0, 0, 0, 1, 0, 0, 0, 1}
local IDENTITY4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}

-- Mat3
local m3s = {
    {Mat3(), IDENTITY3},
    {Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)), {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {Mat3(Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
     {1, 2, 3, 5, 6, 7, 9, 10, 11}},
    {Mat3:new_local(), IDENTITY3},
}
for i, case in ipairs(m3s) do
    eq(tolua.type(case[1]), "Mat3", "Mat3 " .. i)
    same(rows3(case[1]), case[2], "Mat3 " .. i)
end
local scale = Mat3(Vec3(2, 0, 0), Vec3(0, 4, 0), Vec3(0, 0, 8))
local turn = Mat3(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1))
same(rows3(scale:Inverse()), {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}, "Mat3 Inverse")
same(rows3(turn:Transpose()), {0, -1, 0, 1, 0, 0, 0, 0, 1}, "Mat3 Transpose")
-- The right factor applies first: its rows go through the left one.
same(rows3(turn * scale), {0, 2, 0, -4, 0, 0, 0, 0, 8}, "Mat3 product")
eq(tolua.type(turn * scale), "Mat3")
same(rows3(scale), {2, 0, 0, 0, 4, 0, 0, 0, 8}, "factors kept")
-- Rows by index count from 0; other indices give i. A row read is a copy.
local m3 = Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9))
same({m3[0].x, m3[1].x, m3[2].x, m3[1.9].x, m3[7].x, m3[-1].x}, {1, 4, 7, 4, 1, 1}, "Mat3 rows")
local copy = m3[1]
copy.x = 99
eq(m3[1].x, 4, "a row read is a copy")
m3[2] = Vec3(0, 0, 1)
same(xyz(m3[2]), {0, 0, 1}, "a row written")
m3[5] = Vec3(3, 3, 3)
same(xyz(m3[0]), {3, 3, 3}, "index 5 writes i")

-- Mat4: the forms each argument list reaches, with all new_local results.
local MAT4S = {
    {{}, IDENTITY4},
    {{2}, {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {{"1,2,3"}, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "1,2,3"},
    {{nil}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", n = 1},
    {{Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9), Vec3(10, 11, 12)},
     {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}},
    {{Mat4(1, 2, 3, 4).i, Mat4(5, 6, 7, 8).i, Mat4(9, 10, 11, 12).i, Mat4(13, 14, 15, 16).i},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
}
for i, case in ipairs(MAT4S) do
    local args = case[1]
    local n = case.n or #args
    local all = results(Mat4:new_local(unpack(args, 1, n)))
    eq(tolua.type(all[1]), "Mat4", "Mat4 " .. i)
    same(rows4(all[1]), case[2], "Mat4 " .. i)
    same({unpack(all, 2, all.n)}, {unpack(case, 3)}, "Mat4 " .. i .. " extra results")
    local called = results(Mat4(unpack(args, 1, n)))
    eq(called.n, 1, "Mat4 " .. i .. " call results")
    same(rows4(called[1]), case[2], "Mat4 " .. i .. " call")
end
local held = Mat4:new()
check(not test.owned(held), "new is not collected")
same(rows4(held), IDENTITY4)
held:Release()

-- Rows: the fields are the rows themselves, indexing gives copies.
local m = Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
same({m[0].x, m[1].x, m[2].x, m[3].x, m[1.9].x, m[7].x, m[-1].x}, {1, 5, 9, 13, 5, 1, 1},
     "Mat4 rows")
eq(tolua.type(m[3]), "Vec4")
check(test.owned(m[3]), "an indexed row is the script's")
check(not test.owned(m.t), "a row field is the matrix's")
local indexed = m[2]
indexed.x = 99
eq(m.k.x, 9, "an indexed row is a copy")
local field = m.k
field.x = 99
eq(m.k.x, 99, "a row field is the row")
m[2] = Mat4(0, 0, 1, 0).i
same(xyzw(m.k), {0, 0, 1, 0}, "a row written by index")
m.t = Mat4(7, 8, 9, 1).i
same(xyzw(m[3]), {7, 8, 9, 1}, "a row field assigned")
raises("invalid type in variable assignment.", function() m.t = nil end)
raises("invalid type in variable assignment.", function() m.t = Vec3() end)
raises("invalid type in variable assignment.", function() m.i = 1 end)
raises("error in function '.seti'.", function() m[1] = Vec3() end)
raises("error in function '.seti'.", function() m3[1] = Mat4().i end)
raises("error in function '.seti'.", function() m3[1] = nil end)
for _, name in ipairs({"i", "j", "k", "t"}) do
    raises("invalid 'self' in accessing variable '" .. name .. "'", function() return Mat4[name] end)
end

-- A row read from a temporary stays valid after the temporary is gone.
local function TemporaryRow()
    return Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1):Inverse().t
end
local row = TemporaryRow()
collectgarbage()
collectgarbage()
same(xyzw(row), {-5, -6, -7, 1}, "a row of a collected temporary")
row.x = 1
eq(row.x, 1, "and still writable")

-- A row of a matrix the script made with new goes with the matrix.
local owner = Mat4:new()
local orphan = owner.t
owner:Release()
raises("invalid 'self' in accessing variable 'x'", function() return orphan.x end)

-- Products, comparison and methods.
local move = Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)
local grow = Mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)
local point = move * Vec3(1, 1, 1)
eq(tolua.type(point), "Vec3", "matrix times point")
same(xyz(point), {2, 3, 4})
same(xyz(grow * Vec3(1, 1, 1)), {2, 3, 4})
local both = move * grow
eq(tolua.type(both), "Mat4")
-- grow applies first, then move.
same(xyz(both * Vec3(1, 1, 1)), {3, 5, 7}, "product applies the right factor first")
check(Mat4() == Mat4(), "equal matrices")
check(move ~= grow, "different matrices")
same(rows4(move:Inverse()), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, "Mat4 Inverse")
same(rows4(move:Transpose()), {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}, "Mat4 Transpose")
same(xyz(move:GetTranslation()), {1, 2, 3}, "GetTranslation")
same(xyz(grow:GetScale()), {2, 3, 4}, "GetScale")
nearall(xyz(grow:GetRotation()), {0, 0, 0}, "GetRotation of a scale")
nearall(rows4(grow:Normalize()), IDENTITY4, "Normalize")
eq(tolua.type(grow:GetQuaternion()), "Quat")
nearall(quat(grow:GetQuaternion()), {0, 0, 0, 1}, "GetQuaternion of a scale")
-- Rotation about y by 90 degrees, rows: i = (0, 0, -1), j = (0, 1, 0), k = (1, 0, 0).
local yaw = Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)
local angles = yaw:GetRotation()
near(math.abs(angles.y), 90, "GetRotation yaw")
local q = yaw:GetQuaternion()
nearall({math.abs(quat(q)[2]), quat(q)[4]}, {math.sqrt(0.5), math.sqrt(0.5)}, "GetQuaternion")
same(rows4(move), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, "methods keep self")

-- Quat: the forms each argument list reaches. One number goes through the text.
local QUATS = {
    {{}, {0, 0, 0, 1}},
    {{1, 2, 3, 4}, {1, 2, 3, 4}},
    {{5}, {5, 5, 5, 5}, "5"},
    {{"1,2"}, {1, 2, 2, 2}, "1,2"},
}
for i, case in ipairs(QUATS) do
    local all = results(Quat:new_local(unpack(case[1])))
    eq(tolua.type(all[1]), "Quat", "Quat " .. i)
    same(quat(all[1]), case[2], "Quat " .. i)
    same({unpack(all, 2, all.n)}, {unpack(case, 3)}, "Quat " .. i .. " extra results")
    same(quat(Quat(unpack(case[1]))), case[2], "Quat " .. i .. " call")
    eq(select("#", Quat(unpack(case[1]))), 1, "Quat " .. i .. " call results")
end
local half = math.sqrt(0.5)
local euler = quat(Quat(Vec3(0, 90, 0)))
nearall({euler[1], math.abs(euler[2]), euler[3], euler[4]}, {0, half, 0, half}, "from Euler angles")
local axis = quat(Quat(90, Vec3(0, 1, 0)))
nearall({axis[1], math.abs(axis[2]), axis[3], axis[4]}, {0, half, 0, half}, "from an axis")
local held4 = Quat:new(1, 2, 3, 4)
check(not test.owned(held4), "new is not collected")
held4:Release()

eq(Quat(1, 2, 3, 4):ToString(), "1.000000,2.000000,3.000000,4.000000")
same(quat(Quat(1, 2, 3, 4):Inverse()), {-1, -2, -3, 4}, "Inverse is the conjugate")
same(quat(Quat(3, 0, 0, 4):Normalize()), {0.6, 0, 0, 0.8}, "Normalize")
-- i times j is k.
same(quat(Quat(1, 0, 0, 0):Multiply(Quat(0, 1, 0, 0))), {0, 0, 1, 0}, "Multiply")
local from, to = Quat(), Quat(0, half, 0, half)
nearall(quat(from:Slerp(to, 0)), {0, 0, 0, 1}, "Slerp at 0")
nearall(quat(from:Slerp(to, 1)), {0, half, 0, half}, "Slerp at 1")
nearall(quat(from:Slerp(to, 0.5)), {0, math.sin(math.pi / 8), 0, math.cos(math.pi / 8)},
        "Slerp halfway")
same(quat(from), {0, 0, 0, 1}, "Slerp keeps self")

-- Errors: mismatches name the function, a nil self the function or engine operator.
local MISMATCHES = {
    {"new", function() return Mat3(Vec3(), Vec3()) end},
    {"new", function() return Mat3:new(1) end},
    {"new", function() return Mat4(Vec3(), Vec3(), Vec3()) end},
    {"new", function() return Mat4(Vec3(), Vec3(), Vec3(), Mat4().t) end},
    {"new", function() return Mat4:new({}) end},
    {"new", function() return Quat(1, 2, 3) end},
    {"new", function() return Quat(90, Vec2()) end},
    {"new", function() return Quat:new_local({}) end},
    {".mul", function() return Mat3() * 2 end},
    {".mul", function() return Mat4() * Mat3() end},
    {".mul", function() return Mat4() * Mat4().i end},
    {".eq", function() return Mat4[".eq"](Mat4(), Vec3()) end},
    {".geti", function() return Mat4[".geti"](Mat4(), "x") end},
    {"Transpose", function() return Mat4():Transpose(1) end},
    {"GetQuaternion", function() return Mat4.GetQuaternion() end},
    {"Slerp", function() return Quat():Slerp(Quat()) end},
    {"Slerp", function() return Quat():Slerp(Quat(), "half") end},
    {"Multiply", function() return Quat():Multiply(Vec3()) end},
    {"ToString", function() return Quat():ToString(1) end},
}
for _, case in ipairs(MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end
local NIL_SELF = {
    {Mat3, ".mul", "operator*", {Mat3()}},
    {Mat3, ".seti", "operator&[]", {0, Vec3()}},
    {Mat3, ".geti", "operator[]", {0}},
    {Mat3, "Inverse", "Inverse", {}},
    {Mat4, ".mul", "operator*", {Mat4()}},
    {Mat4, ".eq", "operator==", {Mat4()}},
    {Mat4, ".seti", "operator&[]", {0, Mat4().i}},
    {Mat4, ".geti", "operator[]", {0}},
    {Mat4, "GetQuaternion", "GetQuaternion", {}},
    {Mat4, "Normalize", "Normalize", {}},
    {Quat, "ToString", "ToString", {}},
    {Quat, "Slerp", "Slerp", {Quat(), 0.5}},
}
for _, case in ipairs(NIL_SELF) do
    raises("invalid 'self' in function '" .. case[3] .. "'", rawget(case[1], case[2]), nil,
           unpack(case[4]))
end
