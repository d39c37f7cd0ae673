-- Pick results, pivots and listeners from scripts.

-- A new pick result: nothing hit yet, collected when unreachable unless made with new.
local CONSTRUCTORS = {
    {function() return PickInfo() end, true},
    {function() return PickInfo:new_local() end, true},
    {function() return PickInfo:new() end, false},
}
for i, case in ipairs(CONSTRUCTORS) do
    local function Make()
        local pick = case[1]()
        eq(tolua.type(pick), "PickInfo")
        eq(test.owned(pick), case[2], "owned " .. i)
        same(test.floats(pick.position), {0, 0, 0})
        same(test.floats(pick.normal), {0, 0, 0})
        eq(pick.entity, nil)
        eq(pick.surface, nil)
        eq(pick.face, nil)
        eq(pick.triangle, -1)
        return test.watch(pick), pick
    end
    local watch, pick = Make()
    if case[2] then
        pick = nil
        collectgarbage()
        check(not test.alive(watch), "collected " .. i)
    else
        collectgarbage()
        check(test.alive(watch), "kept " .. i)
        pick:Release()
        check(not test.alive(watch), "released " .. i)
    end
end
check(not rawequal(PickInfo(), PickInfo()), "each call a record of its own")
fails("error in function 'new'.", PickInfo, 1)

-- Fields: numbers truncated, objects stored as given, views of the record's vectors.
local pick = PickInfo()
pick.triangle = 2.9
eq(pick.triangle, 2)
local marker = Pivot:Create()
pick.entity = marker
check(rawequal(pick.entity, marker), "entity stored")
eq(test.refcount(marker), 1)
pick.entity = nil
eq(pick.entity, nil)
pick.surface = nil
pick.face = nil
local position = pick.position
pick.normal = Vec3(0, 1, 0)
same(test.floats(pick.normal), {0, 1, 0})
raises("invalid type in variable assignment.", function() pick.position = nil end)
raises("invalid type in variable assignment.", function() pick.entity = Vec3() end)
raises("invalid type in variable assignment.", function() pick.triangle = "many" end)
raises("invalid 'self' in accessing variable 'triangle'", function() return PickInfo.triangle end)
marker:SetPickMode(Entity.SpherePick)
marker:SetPickRadius(1)
marker:SetPosition(3, 0, 0)
check(marker:Pick(Vec3(0, 0, 0), Vec3(10, 0, 0), pick), "hit")
same(test.floats(position), {2, 0, 0})
-- A polygon pick names the surface and the triangle it hit.
local model = Model:Box()
model:SetPickMode(Entity.PolygonPick)
model:SetPosition(0, 0, 5)
local hit = PickInfo()
check(model:Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), hit), "polygon hit")
check(rawequal(hit.surface, model:GetSurface(0)), "surface hit")
check(hit.triangle >= 0, "triangle hit")
same(test.floats(hit.position), {0, 0, 4.5})
same(test.floats(hit.normal), {0, 0, -1})
hit.surface = nil
eq(hit.surface, nil)
model:Release()

-- A record outlives what it names: once the model dies, a record that the pick filled and one
-- a script filled by hand name nothing, rather than the freed entity and surface.
local function NamingTheDead()
    local box = Model:Box()
    box:SetPickMode(Entity.PolygonPick)
    local picked, named = PickInfo(), PickInfo()
    check(box:Pick(Vec3(0, 0, -5), Vec3(0, 0, 5), picked), "box hit")
    check(rawequal(picked.entity, box) and rawequal(picked.surface, box:GetSurface(0)), "named")
    named.entity = box
    named.surface = box:GetSurface(0)
    box:Release()
    return {picked, named}
end
local records = NamingTheDead()
collectgarbage()
for i, record in ipairs(records) do
    eq(record.entity, nil, "entity of record " .. i)
    eq(record.surface, nil, "surface of record " .. i)
end

-- Pivots: roots or children, each the script's to release.
local PIVOTS = {{{}, nil}, {{marker}, marker}, {{nil}, nil}}
for i, case in ipairs(PIVOTS) do
    local pivot = Pivot:Create(unpack(case[1]))
    eq(tolua.type(pivot), "Pivot")
    eq(test.refcount(pivot), 1)
    check(rawequal(pivot:GetParent(), case[2]), "parent " .. i)
    pivot:Release()
end
fails("error in function 'Create'.", Pivot.Create, Pivot, 5)
fails("error in function 'Create'.", Pivot.Create)

-- Listeners: made by the current sound driver, below a parent when given.
local driver = test.sounddriver()
local listener = Listener:Create()
eq(tolua.type(listener), "Listener")
eq(test.refcount(listener), 1)
eq(listener:GetParent(), nil)
listener:Release()
marker:SetPosition(1, 2, 3)
listener = Listener:Create(marker)
check(rawequal(listener:GetParent(), marker), "below the parent")
fails("error in function 'Create'.", Listener.Create, Listener, 5)
listener:Release()
marker:Release()
SoundDriver:SetCurrent(nil)
driver:Release()
