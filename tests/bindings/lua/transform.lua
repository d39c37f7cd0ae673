-- Transform from scripts: every form of every name between entity spaces and matrix spaces,
-- which form a list of arguments reaches, and the errors.

local function near(actual, expected, what)
    if math.abs(actual - expected) > 1e-4 then
        error(string.format("%s: expected %.9g, got %.9g", what or "value", expected, actual), 2)
    end
end

local function nearxyz(v, expected, what)
    eq(tolua.type(v), "Vec3", what .. " class")
    check(test.owned(v), what .. " is the script's")
    near(v.x, expected[1], what .. " x")
    near(v.y, expected[2], what .. " y")
    near(v.z, expected[3], what .. " z")
end

local function quat(q)
    local x, y, z, w = string.match(q:ToString(), "^([^,]+),([^,]+),([^,]+),([^,]+)$")
    return {tonumber(x), tonumber(y), tonumber(z), tonumber(w)}
end

-- A space moved by (1, 2, 3) and scaled by 2, as an entity and as a matrix.
local moved = test.pivot(1, 2, 3, 0, 0, 0, 2, 2, 2)
local movedm = Mat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1)
local world = Mat4()

-- Each name with each form: the source space to world space, and back.
local CASES = {
    {"Point", {Vec3(1, 1, 1)}, {3, 4, 5}},
    {"Point", {1, 1, 1}, {3, 4, 5}},
    {"Vector", {Vec3(1, 1, 1)}, {2, 2, 2}},
    {"Vector", {1, 1, 1}, {2, 2, 2}},
    {"Normal", {Vec3(0, 3, 0)}, {0, 1, 0}},
    {"Normal", {0, 3, 0}, {0, 1, 0}},
    {"Rotation", {Vec3(0, 0, 0)}, {0, 0, 0}},
    {"Rotation", {0, 0, 0}, {0, 0, 0}},
}
for i, case in ipairs(CASES) do
    local name, args, expected = case[1], case[2], case[3]
    local f = Transform[name]
    local what = name .. " " .. i
    local n = #args
    local a = {unpack(args)}
    a[n + 1], a[n + 2] = moved, nil
    nearxyz(f(Transform, unpack(a, 1, n + 2)), expected, what .. " from an entity")
    a[n + 1], a[n + 2] = movedm, world
    nearxyz(f(Transform, unpack(a, 1, n + 2)), expected, what .. " from a matrix")
end
nearxyz(Transform:Point(Vec3(3, 4, 5), nil, moved), {1, 1, 1}, "Point into an entity")
nearxyz(Transform:Point(3, 4, 5, world, movedm), {1, 1, 1}, "Point into a matrix")
nearxyz(Transform:Vector(2, 2, 2, nil, moved), {1, 1, 1}, "Vector into an entity")
nearxyz(Transform:Point(Vec3(1, 2, 3), nil, nil), {1, 2, 3}, "nil spaces are world space")
nearxyz(Transform:Point(Vec3(1, 1, 1), moved, moved), {1, 1, 1}, "into the same space")

-- A turned space: yaw 90 degrees, as an entity and as the matrix of its quaternion.
local turned = test.pivot(0, 0, 0, 0, 90, 0)
local turnedm = Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)
local x = Transform:Vector(1, 0, 0, turned, nil)
near(math.abs(x.z), 1, "a turned axis")
near(x.x, 0, "a turned axis x")
local back = Transform:Vector(x, nil, turned)
nearxyz(back, {1, 0, 0}, "and back")
local angles = Transform:Rotation(0, 0, 0, turned, nil)
near(math.abs(angles.y), 90, "Rotation of a turned space")
local qturn = Transform:Rotation(Quat(), turned, nil)
eq(tolua.type(qturn), "Quat", "a quaternion stays a quaternion")
check(test.owned(qturn), "and is the script's")
local q = quat(qturn)
near(math.abs(q[2]), math.sqrt(0.5), "turned quaternion y")
near(math.abs(q[4]), math.sqrt(0.5), "turned quaternion w")
local qm = quat(Transform:Rotation(Quat(), turnedm, world))
near(math.abs(qm[2]), math.sqrt(0.5), "turned quaternion from a matrix")
local em = Transform:Rotation(Vec3(0, 0, 0), turnedm, world)
near(math.abs(em.y), 90, "Euler rotation from a matrix")

-- Planes: the plane y = 0 of the moved space is y = 2 in the world.
local floor = Plane(0, 1, 0, 0)
for _, spaces in ipairs({{moved, nil}, {movedm, world}}) do
    local plane = Transform:Plane(floor, spaces[1], spaces[2])
    eq(tolua.type(plane), "Plane")
    check(test.owned(plane), "a carried plane is the script's")
    near(plane:DistanceToPoint(0, 2, 0), 0, "the carried plane passes through y = 2")
    check(plane:DistanceToPoint(0, 3, 0) > 0, "and faces up")
end
eq(floor:DistanceToPoint(0, 2, 0), 2, "the plane given is unchanged")

-- Every space argument must be present; a matrix is no entity and nil is no matrix.
local MISMATCHES = {
    {"Point", function() return Transform:Point(Vec3()) end},
    {"Point", function() return Transform:Point(Vec3(), nil) end},
    {"Point", function() return Transform:Point(Vec3(), world, nil) end},
    {"Point", function() return Transform:Point(Vec3(), moved, world) end},
    {"Point", function() return Transform:Point(1, 2, Vec3(), nil, nil) end},
    {"Point", function() return Transform.Point(Vec3(), nil, nil) end},
    {"Vector", function() return Transform:Vector(1, 2, nil, nil) end},
    {"Normal", function() return Transform:Normal(Vec2(), nil, nil) end},
    {"Rotation", function() return Transform:Rotation(Mat4(), nil, nil) end},
    {"Rotation", function() return Transform:Rotation(1, 2, 3, nil) end},
    {"Plane", function() return Transform:Plane(nil, nil, nil) end},
    {"Plane", function() return Transform:Plane(Vec3(), world, world) end},
}
for _, case in ipairs(MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end
-- Only the class's own table passes as the first argument.
raises("error in function 'Point'.", Transform.Point, Vec3, Vec3(), nil, nil)

moved:Release()
turned:Release()
