-- Math and Plane from scripts: the numeric helpers in degrees, planes, their errors.

local function f32(n)
    local v = Vec3()
    v.x = n
    return v.x
end

local function near(actual, expected, what)
    if math.abs(actual - expected) > 1e-6 then
        error(string.format("%s: expected %.12g, got %.12g", what or "value", expected, actual), 2)
    end
end

-- Every function with typical arguments: all its results. Float results are the float of the
-- engine's arithmetic; Sin, Cos and Tan keep doubles and give their angle back.
local RESULTS = {
    {"Hex", {255}, {"0x000000ff"}},
    {"Hex", {4.9}, {"0x00000004"}},
    {"Hex", {-1}, {"0xffffffff"}},
    {"Sin", {30}, {math.sin(30 * 0.0174532925), 30}},
    {"Cos", {90}, {math.cos(90 * 0.0174532925), 90}},
    {"Tan", {45}, {math.tan(45 * 0.0174532925), 45}},
    {"ATan2", {1, 0}, {90}},
    {"ATan2", {0, -1}, {180}},
    {"Pow2", {100}, {64}},
    {"Pow2", {1}, {1}},
    {"Round", {2.5}, {3}},
    {"Round", {-2.5}, {-2}},
    {"Round", {2.4}, {2}},
    {"Sgn", {0}, {1}},
    {"Sgn", {-3}, {-1}},
    {"Clamp", {5, 0, 1}, {1}},
    {"Clamp", {-5, 0, 1}, {0}},
    {"Clamp", {0.5, 1, 0}, {0}},
    {"Inc", {10, 0, 3}, {3}},
    {"Inc", {10, 9, 3}, {10}},
    {"Inc", {-10, 0, 3}, {-3}},
    {"Curve", {10, 0, 4}, {2.5}},
    {"Curve", {10, 0, 0}, {10}},
    {"Mod", {-1, 360}, {359}},
    {"Mod", {370, 360}, {10}},
    {"Min", {2, 3}, {2}},
    {"Max", {2, 3}, {3}},
    {"Abs", {-2.5}, {2.5}},
    {"Abs", {"-4"}, {4}},
    {"Degrees", {1}, {f32(57.2957795785523)}},
    {"Radians", {180}, {f32(180 * 0.0174532925)}},
    {"ASin", {1}, {f32(math.asin(1) * 57.2957795785523)}},
    {"ACos", {0}, {f32(math.acos(0) * 57.2957795785523)}},
    {"ATan", {1}, {f32(math.atan(1) * 57.2957795785523)}},
    {"IncAngle", {10, 350, 5}, {355}},
    {"IncAngle", {10, 350, 50}, {370}},
    {"CurveAngle", {10, 350, 2}, {360}},
}
for _, case in ipairs(RESULTS) do
    local name, args, expected = case[1], case[2], case[3]
    local got = results(Math[name](Math, unpack(args)))
    eq(got.n, #expected, name .. " result count")
    for i = 1, #expected do
        if type(expected[i]) == "number" then
            near(got[i], expected[i], name .. " result " .. i)
        else
            eq(got[i], expected[i], name .. " result " .. i)
        end
    end
end
-- Exact values where the engine's factors show.
eq(Math:Sin(30), math.sin(30 * 0.0174532925), "Sin keeps doubles")
check(Math:Sin(30) ~= 0.5, "the degree factor lies below pi/180")
check(Math:Cos(90) > 1e-9 and Math:Cos(90) < 1e-8, "Cos of 90 is not 0")
eq(Math:Radians(180), f32(180 * 0.0174532925), "Radians is a float")
eq(Math:Mod(0.1, 1), 0.1, "Mod keeps doubles")

-- Rnd: [0, 1] by default; one argument is the lower end, with 1 as the upper.
for _ = 1, 100 do
    local r = Math:Rnd()
    check(r >= 0 and r <= 1, "Rnd in [0, 1]")
    r = Math:Rnd(5)
    check(r >= 1 and r <= 5, "Rnd(5) between 1 and 5")
    r = Math:Rnd(-2, 2)
    check(r >= -2 and r <= 2, "Rnd(-2, 2)")
end

-- Math is static: a dot call, a wrong kind or one argument too many fails under the name.
local MISMATCHES = {
    {"Sin", function() return Math.Sin(30) end},
    {"Sin", function() return Math:Sin("thirty") end},
    {"Hex", function() return Math:Hex() end},
    {"Hex", function() return Math:Hex({}) end},
    {"ATan2", function() return Math:ATan2(1) end},
    {"Clamp", function() return Math:Clamp(1, 2, 3, 4) end},
    {"Rnd", function() return Math:Rnd(1, 2, 3) end},
    {"Mod", function() return Math:Mod(1, nil) end},
    {"Abs", function() return Math.Abs(Vec3, 1) end},
}
for _, case in ipairs(MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end

-- Planes: constructors in their order, then what can be seen of a plane.
local up = Plane:new(Vec3(0, 1, 0), Vec3(0, 1, 0))
check(not test.owned(up), "new is not collected")
eq(up:DistanceToPoint(Vec3(0, 3, 0)), 2)
eq(up:DistanceToPoint(0, 0, 0), -1)
eq(up:DistanceToPoint("0", 5, 0), 4, "numeric strings reach the number form")
local PLANES = {
    {Plane(), {0, 0, 0}, 0},
    {Plane(0, 1, 0, -1), {0, 3, 0}, 2},
    {Plane(Vec3(0, 0, 2), Vec3(0, 0, 2)), {0, 0, 3}, 2},
    {Plane:new_local(1, 0, 0, 0), {4, 0, 0}, 4},
    {up:Inverse(), {0, 3, 0}, -2},
}
for i, case in ipairs(PLANES) do
    local plane, p = case[1], case[2]
    eq(tolua.type(plane), "Plane", "plane " .. i)
    eq(plane:DistanceToPoint(Vec3(p[1], p[2], p[3])), case[3], "plane " .. i .. " distance")
    eq(plane:DistanceToPoint(p[1], p[2], p[3]), case[3], "plane " .. i .. " distance xyz")
end
check(test.owned(up:Inverse()), "Inverse is the script's")
eq(up:DistanceToPoint(0, 3, 0), 2, "Inverse leaves the plane")
eq(select("#", up:Invert()), 0, "Invert returns nothing")
eq(up:DistanceToPoint(0, 3, 0), -2, "Invert turns the plane itself")
up:Invert()
local doubled = Plane(0, 2, 0, -2)
eq(select("#", doubled:Normalize()), 0, "Normalize returns nothing")
eq(doubled:DistanceToPoint(0, 0, 0), -2, "d is not scaled")
eq(doubled:DistanceToPoint(0, 1, 0), -1, "the normal is")

-- A segment crossing from the front to the back sets the result; the reverse leaves it.
local result = Vec3(9, 9, 9)
eq(up:IntersectsLine(Vec3(0, 2, 0), Vec3(0, -2, 0), result), true)
same({result.x, result.y, result.z}, {0, 1, 0}, "crossing")
local untouched = Vec3(9, 9, 9)
eq(select("#", up:IntersectsLine(Vec3(0, -2, 0), Vec3(0, 2, 0), untouched)), 1)
eq(up:IntersectsLine(Vec3(0, -2, 0), Vec3(0, 2, 0), untouched), false)
same({untouched.x, untouched.y, untouched.z}, {9, 9, 9}, "back to front")
eq(up:IntersectsLine(Vec3(0, 2, 0), Vec3(0, 1.5, 0), untouched), false, "short of the plane")

local corner = Plane(1, 0, 0, -1):IntersectsPlanes(Plane(0, 1, 0, -2), Plane(0, 0, 1, -3))
eq(tolua.type(corner), "Vec3")
check(test.owned(corner), "IntersectsPlanes is the script's")
same({corner.x, corner.y, corner.z}, {1, 2, 3}, "three planes")

local PLANE_MISMATCHES = {
    {"new", function() return Plane(1, 2, 3) end},
    {"new", function() return Plane(Vec3(), nil) end},
    {"new", function() return Plane:new(Vec3(), Vec3(), 1) end},
    {"new", function() return Plane(dVec3(), Vec3()) end},
    {"DistanceToPoint", function() return up:DistanceToPoint(1, 2) end},
    {"DistanceToPoint", function() return up:DistanceToPoint(nil) end},
    {"IntersectsLine", function() return up:IntersectsLine(Vec3(), Vec3(), nil) end},
    {"IntersectsLine", function() return up:IntersectsLine(Vec3(), Vec3(), 1) end},
    {"IntersectsLine", function() return up:IntersectsLine(Vec3(), Vec3()) end},
    {"IntersectsPlanes", function() return up:IntersectsPlanes(up) end},
    {"Invert", function() return up:Invert(1) end},
    {"Inverse", function() return Plane.Inverse() end},
}
for _, case in ipairs(PLANE_MISMATCHES) do
    raises("error in function '" .. case[1] .. "'.", case[2])
end
for _, name in ipairs({"Inverse", "Invert", "Normalize"}) do
    raises("invalid 'self' in function '" .. name .. "'", Plane[name], nil)
end
raises("invalid 'self' in function 'DistanceToPoint'", Plane.DistanceToPoint, nil, 1, 2, 3)
raises("invalid 'self' in function 'IntersectsLine'", Plane.IntersectsLine, nil, Vec3(), Vec3(),
       Vec3())
raises("invalid 'self' in function 'IntersectsPlanes'", Plane.IntersectsPlanes, nil, up, up)
-- A plane has no readable coefficients.
eq(up.a, nil)
up:Release()
