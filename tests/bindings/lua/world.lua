-- Worlds from scripts: the current world, picking, the frame's passes, ambient light, and the
-- walks that call a global function by name for each entity.

-- Updates play sounds through a driver of the test's own.
local driver = test.sounddriver()
World:SetCurrent(nil)
eq(World:GetCurrent(), nil)
local world = World:Create()
eq(tolua.type(world), "World")
eq(test.refcount(world), 1)
check(rawequal(World:GetCurrent(), world), "a new world is current")
local other = World:Create()
World:SetCurrent(world)
check(rawequal(World:GetCurrent(), world), "set current")
eq(select("#", World:SetCurrent(nil)), 0)
eq(World:GetCurrent(), nil)
World:SetCurrent(world)
fails("error in function 'Create'.", World.Create)
fails("error in function 'SetCurrent'.", World.SetCurrent, World, 1)

-- Ambient light: one level, three channels, or four; alpha kept when not given.
local AMBIENT = {
    {{0.5}, {0.5, 0.5, 0.5, 1}},
    {{0.1, 0.2, 0.4}, {0.1, 0.2, 0.4, 1}},
    {{0.25, 0.5, 0.75, 0.5}, {0.25, 0.5, 0.75, 0.5}},
    {{1}, {1, 1, 1, 0.5}},
}
for i, case in ipairs(AMBIENT) do
    eq(select("#", world:SetAmbientLight(unpack(case[1]))), 0)
    local got = {test.ambient(world)}
    for c = 1, 4 do
        check(math.abs(got[c] - case[2][c]) < 1e-6, "ambient " .. i .. " channel " .. c)
    end
end
fails("error in function 'SetAmbientLight'.", world.SetAmbientLight, world, 1, 2)

-- Picks: a sphere at the origin and one at x = 4, by vectors and by numbers.
local near, far = Pivot:Create(), Pivot:Create()
far:SetPosition(4, 0, 0)
for _, e in ipairs({near, far}) do
    e:SetPickMode(Entity.SpherePick)
    e:SetPickRadius(1)
end
local pick = PickInfo()
local PICKS = {
    {{Vec3(-10, 0, 0), Vec3(10, 0, 0), pick, 0, true}, true, near, -1},
    {{10, 0, 0, -10, 0, 0, pick, 0, true}, true, far, 5},
    {{Vec3(-10, 5, 0), Vec3(10, 5, 0), pick}, false},
    {{-10, 1.5, 0, 10, 1.5, 0, pick, 1, true, 0}, true, near},
}
for i, case in ipairs(PICKS) do
    pick.entity = nil
    same(results(world:Pick(unpack(case[1]))), {case[2]}, "pick " .. i)
    if case[3] then check(rawequal(pick.entity, case[3]), "entity of pick " .. i) end
    if case[4] then check(math.abs(pick.position.x - case[4]) < 1e-3, "hit of pick " .. i) end
end
fails("error in function 'Pick'.", world.Pick, world, Vec3(), Vec3(1, 0, 0), nil)
fails("error in function 'Pick'.", world.Pick, world, 0, 0, 0, 1, 0, 0)
fails("invalid 'self' in function 'Pick'", world.Pick, nil, Vec3(), Vec3(1, 0, 0), pick)

-- The walk over a box: each entity in it with the extra object, the name handed back.
local seen = {}
function Visit(entity, extra)
    seen[#seen + 1] = {entity, extra}
end
local extra = test.object()
same(results(world:ForEachEntityInAABBDo(AABB(-2, -2, -2, 2, 2, 2), "Visit", extra)), {"Visit"})
eq(#seen, 1)
check(rawequal(seen[1][1], near) and rawequal(seen[1][2], extra), "near with the extra")
seen = {}
world:ForEachEntityInAABBDo(AABB(-2, -2, -2, 6, 2, 2), "Visit")
eq(#seen, 2)
eq(seen[1][2], nil)
-- The function may let go of the script's own reference to the extra object: a walk holds it
-- until its last call, also when the function lets go more than once. walk(name, extra) runs
-- one over at least two entities.
local function HoldsItsExtra(walk)
    for releases = 1, 2 do
        local held = Pivot:Create()
        local watch = test.watch(held)
        local counts = {}
        function Drop(...)
            local object = select(select("#", ...), ...)
            counts[#counts + 1] = test.alive(watch) and test.refcount(object)
            if #counts == 1 then
                for _ = 1, releases do object:Release() end
            end
        end
        walk("Drop", held)
        same({counts[1], counts[2]}, {2, 1}, releases .. " releases")
        check(not test.alive(watch), "gone after the walk")
    end
end
HoldsItsExtra(function(name, object) world:ForEachEntityInAABBDo(AABB(-2, -2, -2, 6, 2, 2), name, object) end)
-- Children are reached through their roots' boxes, never by themselves.
local child = Pivot:Create(far)
child:SetPosition(20, 0, 0, true)
seen = {}
world:ForEachEntityInAABBDo(AABB(19, -1, -1, 21, 1, 1), "Visit")
eq(#seen, 1)
check(rawequal(seen[1][1], far), "the root whose box holds the child")
-- Names that are not global functions call nothing, a dotted name included.
Walks = {Visit = Visit}
NotAFunction = 5
for _, name in ipairs({"Walks.Visit", "NotAFunction", "Nowhere", ""}) do
    seen = {}
    same(results(world:ForEachEntityInAABBDo(AABB(-2, -2, -2, 6, 2, 2), name)), {name})
    eq(#seen, 0, name)
end
-- An error in the function is reported and the walk goes on.
local calls = 0
function Broken()
    calls = calls + 1
    error("broken walk")
end
local lines, failure = test.lines(function()
    world:ForEachEntityInAABBDo(AABB(-2, -2, -2, 6, 2, 2), "Broken")
end)
eq(failure, nil)
eq(calls, 2)
eq(#lines, 2)
check(string.find(lines[1], "broken walk", 1, true), lines[1])
fails("error in function 'ForEachEntityInAABBDo'.", world.ForEachEntityInAABBDo, world, nil, "Visit")

-- The frame's passes, and the visible walk from a camera that has rendered.
eq(select("#", world:Update()), 0)
eq(select("#", world:Render()), 0)
test.graphics()
local camera = Camera:Create()
camera:SetPosition(0, 0, -10)
local box = Model:Box()
box:SetPosition(0, 0, 0)
local hidden = Model:Box()
hidden:SetPosition(1, 0, 0)
hidden:Hide()
local behind = Model:Box()
behind:SetPosition(0, 0, -20)
world:Render()
eq(box:GetCulled(), false)
eq(behind:GetCulled(), true)
local visible = {}
function SeeVisible(cam, entity, extra)
    check(rawequal(cam, camera) and rawequal(extra, world), "camera and extra")
    visible[#visible + 1] = entity
end
same(results(world:ForEachVisibleEntityDo(camera, "SeeVisible", world)), {"SeeVisible"})
eq(#visible, 1)
check(rawequal(visible[1], box), "only the box in view")
fails("error in function 'ForEachVisibleEntityDo'.", world.ForEachVisibleEntityDo, world, nil, "SeeVisible")
local second = Model:Box()
second:SetPosition(-2, 0, 0)
HoldsItsExtra(function(name, object) world:ForEachVisibleEntityDo(camera, name, object) end)
second:Release()

for _, e in ipairs({camera, box, hidden, behind}) do e:Release() end
extra:Release()
other:Release()
world:Release()
eq(World:GetCurrent(), nil)
SoundDriver:SetCurrent(nil)
driver:Release()
