-- AABB from scripts: constructors, the corner, centre and size fields, the tests and errors.

local function xyz(v) return {v.x, v.y, v.z} end

local function fields(box)
    return {xyz(box.min), xyz(box.max), xyz(box.center), xyz(box.size), box.radius}
end

local function sameBox(box, expected, what)
    local got = fields(box)
    for i = 1, 4 do same(got[i], expected[i], what .. " field " .. i) end
    if math.abs(got[5] - expected[5]) > 1e-6 then
        error(string.format("%s radius: expected %g, got %g", what, expected[5], got[5]), 2)
    end
end

local root3 = math.sqrt(3) / 2
local BOXES = {
    {{}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0}},
    {{Vec3(0, 0, 0), Vec3(2, 4, 6)}, {{0, 0, 0}, {2, 4, 6}, {1, 2, 3}, {2, 4, 6}, math.sqrt(14)}},
    -- Corners given as vectors stay as they are.
    {{Vec3(1, 1, 1), Vec3(0, 0, 0)},
     {{1, 1, 1}, {0, 0, 0}, {0.5, 0.5, 0.5}, {-1, -1, -1}, root3}},
    -- Six numbers are ordered per axis.
    {{1, 1, 1, 0, 0, 0}, {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, root3}},
    {{"0", 0, 0, 1, 1, 1}, {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, root3}},
}
for i, case in ipairs(BOXES) do
    local box = AABB(unpack(case[1]))
    eq(tolua.type(box), "AABB", "box " .. i)
    check(test.owned(box), "box " .. i .. " is the script's")
    sameBox(box, case[2], "box " .. i)
    local all = results(AABB:new_local(unpack(case[1])))
    eq(all.n, 1, "box " .. i .. " results")
    sameBox(all[1], case[2], "box " .. i .. " new_local")
end
local held = AABB:new(0, 0, 0, 1, 1, 1)
check(not test.owned(held), "new is not collected")
held:Release()

-- Fields are the vectors inside the box; nothing but Update derives the others again.
local box = AABB(0, 0, 0, 1, 1, 1)
box.max = Vec3(3, 3, 3)
sameBox(box, {{0, 0, 0}, {3, 3, 3}, {0.5, 0.5, 0.5}, {1, 1, 1}, root3}, "max assigned")
eq(select("#", box:Update()), 0, "Update returns nothing")
sameBox(box, {{0, 0, 0}, {3, 3, 3}, {1.5, 1.5, 1.5}, {3, 3, 3}, 3 * root3}, "updated")
local min = box.min
check(not test.owned(min), "a field is the box's")
min.x = -1
eq(box.min.x, -1, "a component written through a field changes the box")
check(rawequal(box.min, min), "the same field gives the same value")
box.radius = "2.5"
eq(box.radius, 2.5, "radius takes a number")
for _, name in ipairs({"min", "max", "center", "size"}) do
    raises("invalid type in variable assignment.", function() box[name] = nil end)
    raises("invalid type in variable assignment.", function() box[name] = Mat4().i end)
    raises("invalid type in variable assignment.", function() box[name] = 1 end)
end
raises("invalid type in variable assignment.", function() box.radius = "wide" end)
raises("invalid type in variable assignment.", function() box.radius = nil end)
for _, name in ipairs({"min", "max", "center", "size", "radius"}) do
    raises("invalid 'self' in accessing variable '" .. name .. "'", function() return AABB[name] end)
    raises("invalid 'self' in accessing variable '" .. name .. "'", function() AABB[name] = 1 end)
end

-- A field of a temporary box stays valid after the box is gone.
local function TemporaryCorner() return AABB(1, 2, 3, 4, 5, 6).max end
local corner = TemporaryCorner()
collectgarbage()
collectgarbage()
same(xyz(corner), {4, 5, 6}, "a corner of a collected temporary")

-- The tests on the unit box.
local unit = AABB(0, 0, 0, 1, 1, 1)
local TESTS = {
    {"IntersectsPoint", {Vec3(1, 0.5, 0.5)}, true},
    {"IntersectsPoint", {Vec3(1.5, 0.5, 0.5)}, false},
    {"IntersectsPoint", {Vec3(1.5, 0.5, 0.5), 0.5}, true},
    {"IntersectsAABB", {AABB(1, 1, 1, 2, 2, 2)}, true},
    {"IntersectsAABB", {AABB(1.5, 0, 0, 2, 1, 1)}, false},
    {"IntersectsAABB", {AABB(1.5, 0, 0, 2, 1, 1), 0.5}, true},
    {"IntersectsPlane", {Plane(0, 1, 0, -0.5)}, 0},
    {"IntersectsPlane", {Plane(0, 1, 0, 1)}, 1},
    {"IntersectsPlane", {Plane(0, 1, 0, -2)}, -1},
    {"IntersectsLine", {Vec3(-1, 0.5, 0.5), Vec3(2, 0.5, 0.5)}, true},
    {"IntersectsLine", {Vec3(-1, 2, 0.5), Vec3(2, 2, 0.5)}, false},
    {"IntersectsLine", {Vec3(-1, 2, 0.5), Vec3(2, 2, 0.5), 1}, true},
    {"DistanceToPoint", {Vec3(0.5, 0.5, 0.5)}, 0},
    {"DistanceToPoint", {Vec3(3, 0.5, 0.5)}, 2},
    {"DistanceToPoint", {Vec3(3, 0.5, 0.5), 0.5}, 1.5},
    {"DistanceToPoint", {Vec3(3, 0.5, 0.5), 5}, 0},
}
for i, case in ipairs(TESTS) do
    local got = results(unit[case[1]](unit, unpack(case[2])))
    eq(got.n, 1, case[1] .. " " .. i .. " results")
    eq(got[1], case[3], case[1] .. " " .. i)
end
sameBox(unit, {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 1, 1}, root3}, "tests keep the box")
-- The plane goes in as a copy.
local plane = Plane(0, 1, 0, -0.5)
unit:IntersectsPlane(plane)
eq(plane:DistanceToPoint(0, 0.5, 0), 0, "the plane is unchanged")

local MISMATCHES = {
    {"new", function() return AABB(1, 2, 3, 4, 5) end},
    {"new", function() return AABB(Vec3()) end},
    {"new", function() return AABB(Vec3(), nil) end},
    {"new", function() return AABB:new(Vec3(), Vec3(), 1) end},
    {"Update", function() return unit:Update(1) end},
    {"IntersectsPoint", function() return unit:IntersectsPoint(1, 2, 3) end},
    {"IntersectsAABB", function() return unit:IntersectsAABB(Vec3()) end},
    {"IntersectsPlane", function() return unit:IntersectsPlane(nil) end},
    {"IntersectsPlane", function() return unit:IntersectsPlane(unit) end},
    {"IntersectsLine", function() return unit:IntersectsLine(Vec3()) end},
    {"DistanceToPoint", function() return unit:DistanceToPoint(Vec3(), "far") end},
}
for _, case in ipairs(MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end
local NIL_SELF = {
    {"Update", {}},
    {"IntersectsPoint", {Vec3()}},
    {"IntersectsAABB", {unit}},
    {"IntersectsPlane", {Plane()}},
    {"IntersectsLine", {Vec3(), Vec3()}},
    {"DistanceToPoint", {Vec3()}},
}
for _, case in ipairs(NIL_SELF) do
    raises("invalid 'self' in function '" .. case[1] .. "'", AABB[case[1]], nil, unpack(case[2]))
end
