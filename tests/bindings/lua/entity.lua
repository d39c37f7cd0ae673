-- Entities from scripts: fields, transform, hierarchy, keys, appearance, culling and picking,
-- which overload a list of arguments reaches, and what happens to a script's entity when the
-- engine ends it.

local function near(actual, expected, what)
    if math.abs(actual - expected) > 1e-3 then
        error(string.format("%s: expected %.9g, got %.9g", what or "value", expected, actual), 2)
    end
end

local function nearxyz(v, expected, what)
    near(v.x, expected[1], what .. " x")
    near(v.y, expected[2], what .. " y")
    near(v.z, expected[3], what .. " z")
end

local world = World:Create()
local e = Pivot:Create()

-- Fields: world and parent as objects, the value fields as views of the entity's own.
check(rawequal(e.world, world), "world field")
eq(e.parent, nil)
local position = e.position
eq(tolua.type(position), "Vec3")
eq(test.owned(position), false)
position.y = 5
nearxyz(e:GetPosition(), {0, 5, 0}, "view write")
near(e.mat.t.y, 0, "matrix not recomputed")
local given = Vec3(1, 2, 3)
e.position = given
given.x = 9
nearxyz(e.position, {1, 2, 3}, "field copy")
e.rotation = Vec3(0, 90, 0)
nearxyz(e:GetRotation(), {0, 90, 0}, "rotation field")
e.scale = Vec3(2, 2, 2)
nearxyz(e:GetScale(), {2, 2, 2}, "scale field")
e.mat = Mat4()
near(e.mat.t.x, 0, "mat field")
for _, case in ipairs({{"position", nil}, {"rotation", 1}, {"scale", Mat4()}, {"mat", Vec3()},
                       {"world", e}, {"parent", world}}) do
    raises("invalid type in variable assignment.", function() e[case[1]] = case[2] end)
end
for _, name in ipairs({"world", "position", "rotation", "scale", "mat", "parent"}) do
    raises("invalid 'self' in accessing variable '" .. name .. "'", function() return Entity[name] end)
end
-- Parent writes re-parent keeping the local values; world writes cannot move the entity.
local holder = Pivot:Create()
holder:SetPosition(10, 0, 0)
e:SetPosition(1, 0, 0)
e.parent = holder
check(rawequal(e:GetParent(), holder), "parent written")
eq(holder:CountChildren(), 1)
nearxyz(e:GetPosition(true), {11, 0, 0}, "local values kept")
raises("An entity cannot be parented to itself or to its own descendant.", function() holder.parent = e end)
raises("An entity cannot be parented to itself or to its own descendant.", function() e.parent = e end)
e.parent = nil
eq(holder:CountChildren(), 0)
-- Parent writes under the bottom of a deep chain look at the written entity's own subtree, not
-- at the chain above: a million of them take about a second, where two walks up the chain each
-- time would take longer than a test run is given.
do
    local depth = 50000
    local chain = {Pivot:Create()}
    for n = 2, depth do
        chain[n] = Pivot:Create()
        chain[n].parent = chain[n - 1]
    end
    local leaf = Pivot:Create()
    for n = 1, 1000000 do leaf.parent = chain[depth - n % 2] end
    check(rawequal(leaf.parent, chain[depth]), "written last")
    raises("An entity cannot be parented to itself or to its own descendant.", function() chain[1].parent = leaf end)
    -- Let go from the bottom up, so that no entity goes with children to carry.
    leaf:Release()
    for n = depth, 1, -1 do chain[n]:Release() end
end
e.world = world
raises("An entity cannot move to another world.", function() e.world = nil end)
check(rawequal(e.world, world), "world kept")
e:SetScale(1)
e:SetRotation(0, 0, 0)
e:SetPosition(0, 0, 0)

-- Which form each list of arguments reaches (the dVec3 form and the three-double form are
-- the script's own), and the defaults of the global flags.
holder:SetPosition(0, 10, 0)
holder:SetScale(2)
e:SetParent(holder, false)
local TRANSFORMS = {
    {"SetPosition", {dVec3(1, 2, 3)}, "GetPosition", {1, 2, 3}},
    {"SetPosition", {dVec3(1, 2, 3), true}, "GetPosition", {0.5, -4, 1.5}},
    {"SetPosition", {Vec3(1, 2, 3), true}, "GetPosition", {0.5, -4, 1.5}},
    {"SetPosition", {4, 5, 6}, "GetPosition", {4, 5, 6}},
    {"SetPosition", {"4", 5, 6.5, true}, "GetPosition", {2, -2.5, 3.25}},
    {"Translate", {1, 1, 1}, "GetPosition", {3, -1.5, 4.25}},
    {"Move", {Vec3(0, 0, 1)}, "GetPosition", {3, -1.5, 5.25}},
    {"Move", {0, 2, 0, true}, "GetPosition", {3, -0.5, 5.25}},
    {"SetRotation", {Vec3(0, 90, 0)}, "GetRotation", {0, 90, 0}},
    {"SetRotation", {Quat(Vec3(30, 0, 0))}, "GetRotation", {30, 0, 0}},
    {"SetRotation", {0, 45, 0}, "GetRotation", {0, 45, 0}},
    {"Turn", {Vec3(0, 45, 0)}, "GetRotation", {0, 90, 0}},
    {"Turn", {0, -90, 0}, "GetRotation", {0, 0, 0}},
    {"SetScale", {3}, "GetScale", {3, 3, 3}},
    {"SetScale", {Vec3(1, 2, 3)}, "GetScale", {1, 2, 3}},
    {"SetScale", {1, 1, 2}, "GetScale", {1, 1, 2}},
}
for i, case in ipairs(TRANSFORMS) do
    eq(select("#", e[case[1]](e, unpack(case[2]))), 0, case[1] .. " " .. i .. " results")
    local got = e[case[3]](e)
    eq(tolua.type(got), "Vec3")
    check(test.owned(got), "a copy")
    nearxyz(got, case[4], case[1] .. " " .. i)
end
nearxyz(e:GetPosition(true), {6, 9, 10.5}, "global position")
nearxyz(e:GetScale(true), {2, 2, 4}, "global scale")
nearxyz(e:GetRotation(true), {0, 0, 0}, "global rotation")
fails("error in function 'SetScale'.", e.SetScale, e, 1, 2)
fails("error in function 'SetPosition'.", e.SetPosition, e, nil)
fails("invalid 'self' in function 'SetPosition'", e.SetPosition, nil, 1, 2, 3)
fails("invalid 'self' in function 'SetPosition'", e.SetPosition, nil, dVec3(1, 2, 3))
fails("error in function 'GetPosition'.", e.GetPosition)
e:SetParent(nil)
eq(e:GetParent(), nil)
e:SetScale(1)
e:SetPosition(0, 0, 0)

-- Matrices and quaternions: GetMatrix is global unless told, GetQuaternion local.
e:SetMatrix(Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1))
same(test.floats(e:GetMatrix()), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})
e:SetParent(holder, true)
same(test.floats(e:GetMatrix()), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})
same(test.floats(e:GetMatrix(false)), {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0.5, -4, 1.5, 1})
e:SetMatrix(Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1), false)
nearxyz(e:GetPosition(true), {2, 14, 6}, "local matrix")
e:SetParent(nil, true)
e:SetScale(1)
e:SetPosition(0, 0, 0)
e:SetQuaternion(Quat(Vec3(0, 90, 0)))
eq(tolua.type(e:GetQuaternion()), "Quat")
nearxyz(Transform:Vector(0, 0, 1, e, nil), {1, 0, 0}, "quaternion")
eq(e:GetQuaternion():ToString(), Quat(Vec3(0, 90, 0)):ToString())
check(test.owned(e:GetQuaternion(true)), "a copy")
e:SetQuaternion(Quat(), true)
nearxyz(Transform:Vector(0, 0, 1, e, nil), {0, 0, 1}, "global quaternion")
-- A locked matrix stays put until unlocked.
e:LockMatrix()
e:SetPosition(5, 0, 0)
near(e.mat.t.x, 0, "locked")
e:UnlockMatrix()
e:SetPosition(5, 0, 0)
near(e.mat.t.x, 5, "unlocked")

-- Pointing: along a vector (two forms) and at an entity; the default axis is z.
local target = Pivot:Create()
target:SetPosition(5, 0, 10)
e:AlignToVector(1, 0, 0)
nearxyz(Transform:Vector(0, 0, 1, e, nil), {1, 0, 0}, "aligned to numbers")
e:AlignToVector(Vec3(0, 1, 0), 1)
nearxyz(Transform:Vector(0, 1, 0, e, nil), {0, 1, 0}, "aligned y")
e:Point(target)
nearxyz(Transform:Vector(0, 0, 1, e, nil), {0, 0, 1}, "pointed")
near(e:GetDistanceToEntity(target), 10, "distance")
fails("error in function 'Point'.", e.Point, e, nil)
fails("error in function 'GetDistanceToEntity'.", e.GetDistanceToEntity, e, nil)

-- Hierarchy: children newest first, names found depth first, copies and instances.
local parent = Pivot:Create()
local a, b = Pivot:Create(parent), Pivot:Create(parent)
local grandchild = Pivot:Create(a)
same(results(grandchild:SetKeyValue("name", "deep")), {"name", "deep"})
a:SetKeyValue("name", "first")
eq(parent:CountChildren(), 2)
check(rawequal(parent:GetChild(0), b), "newest first")
check(rawequal(parent:GetChild(1), a), "oldest last")
same(results(parent:FindChild("deep")), {grandchild, "deep"})
same(results(parent:FindChild("none")), {nil, "none"})
check(rawequal(a:GetParent(), parent) and rawequal(a.parent, parent), "parent")
eq(test.refcount(a), 1)
for _, name in ipairs({"Copy", "Instance"}) do
    local made = parent[name](parent)
    eq(tolua.type(made), "Entity")
    eq(made:GetClassName(), "Pivot")
    eq(test.refcount(made), 1)
    eq(made:CountChildren(), 2, name .. " recursive")
    eq(made:FindChild("deep"):GetKeyValue("name"), "deep")
    made:Release()
    local alone = parent[name](parent, false)
    eq(alone:CountChildren(), 0, name .. " alone")
    alone:Release()
end
local shell = Pivot:Create()
parent:SetKeyValue("kind", "crate")
eq(select("#", parent:CopyTo(shell, 1)), 0)
eq(shell:GetKeyValue("kind"), "crate")
-- Keys and values keep their bytes past a zero byte.
same(results(shell:SetKeyValue("k\0a", "v\0w")), {"k\0a", "v\0w"})
shell:SetKeyValue("k\0b", "other")
eq(shell:GetKeyValue("k\0a"), "v\0w")
eq(shell:GetKeyValue("k\0b"), "other")
eq(shell:GetKeyValue("k"), "")
parent:CopyKids(shell, 0)
eq(shell:CountChildren(), 2)
check(shell:FindChild("deep"), "kids copied")
fails("error in function 'CopyTo'.", parent.CopyTo, parent, nil, 1)
fails("error in function 'CopyKids'.", parent.CopyKids, parent, nil, 1)
shell:Release()

-- Keys: the value and the key handed back, a default only when given.
local KEYS = {
    {{"kind"}, {"crate", "kind"}},
    {{"missing"}, {"", "missing"}},
    {{"missing", "fallback"}, {"fallback", "missing", "fallback"}},
    {{"kind", "fallback"}, {"crate", "kind", "fallback"}},
}
for i, case in ipairs(KEYS) do
    same(results(parent:GetKeyValue(unpack(case[1]))), case[2], "GetKeyValue " .. i)
end
eq(parent:CountKeys(), 1)
eq(parent:GetKeyName(0), "kind")
parent:ClearKeys()
eq(parent:CountKeys(), 0)

-- Settings read back as they were set.
local SETTINGS = {
    {"SetPickMode", {Entity.PolygonPick}, "GetPickMode", Entity.PolygonPick},
    {"SetPickRadius", {2.5}, "GetPickRadius", 2.5},
    {"SetViewRange", {Entity.FarViewRange}, "GetViewRange", Entity.FarViewRange},
    {"SetOcclusionCullingMode", {true}, "GetOcclusionCullingMode", true},
    {"SetOcclusionCullingMode", {false}, "GetOcclusionCullingMode", false},
    {"SetIntensity", {0.5, Color.Specular}, "GetIntensity", 1},
    {"SetIntensity", {0.25}, "GetIntensity", 0.25},
}
for i, case in ipairs(SETTINGS) do
    eq(select("#", a[case[1]](a, unpack(case[2]))), 0)
    eq(a[case[3]](a), case[4], case[3] .. " " .. i)
end
eq(a:GetIntensity(Color.Specular), 0.5)
-- Colours: the three-number form keeps alpha; the others pick a slot and may recurse.
local COLORS = {
    {{0.5, 0.5, 0.5, 0.5}, 0, {0.5, 0.5, 0.5, 0.5}},
    {{1, 0, 0}, 0, {1, 0, 0, 0.5}},
    {{0, 1, 0, 1, Color.Specular}, 1, {0, 1, 0, 1}},
    {{test.vec4(0, 0, 1, 1)}, 0, {0, 0, 1, 1}},
}
for i, case in ipairs(COLORS) do
    a:SetColor(unpack(case[1]))
    local r, g, bl, al = test.color(a, case[2])
    same({r, g, bl, al}, case[3], "SetColor " .. i)
end
eq(test.color(grandchild, 0), 1, "not recursive")
a:SetColor(test.vec4(0.25, 0.25, 0.25, 1), Color.Diffuse, true)
eq(test.color(grandchild, 0), 0.25, "recursive colour")
a:SetIntensity(2, Color.Diffuse, true)
eq(grandchild:GetIntensity(), 2, "recursive intensity")
-- A view range or colour slot out of range is a script error and changes nothing.
local REFUSED = {
    {"Invalid view range.", "SetViewRange", {5}},
    {"Invalid view range.", "SetViewRange", {-1}},
    {"Color index out of range.", "SetColor", {1, 1, 1, 1, 3}},
    {"Color index out of range.", "SetColor", {test.vec4(1, 1, 1, 1), -1}},
    {"Color index out of range.", "SetIntensity", {4, 3}},
    {"Color index out of range.", "GetIntensity", {-1}},
}
for _, case in ipairs(REFUSED) do
    raises(case[1], function() a[case[2]](a, unpack(case[3])) end)
end
eq(a:GetViewRange(), Entity.FarViewRange)
eq(test.color(a, 0), 0.25)
eq(a:GetIntensity(), 2)
local material = Material:Create()
a:SetMaterial(material, true)
check(rawequal(grandchild:GetMaterial(), material), "recursive material")
a:SetMaterial(nil)
eq(a:GetMaterial(), nil)
check(rawequal(grandchild:GetMaterial(), material), "not recursive")
material:Release()
a:Hide()
eq(a:Hidden(), true)
a:Show()
eq(a:Hidden(), false)

-- Bounds: global unless told, local on request; the recursive box grows with the children.
grandchild:SetPosition(4, 0, 0)
a:UpdateAABB(Entity.RecursiveAABB + Entity.GlobalAABB)
local box = a:GetAABB(Entity.RecursiveAABB)
eq(tolua.type(box), "AABB")
check(box.max.x >= 4, "children in the recursive box")
eq(tolua.type(a:GetAABB()), "AABB")
eq(tolua.type(a:GetAABB(Entity.LocalAABB)), "AABB")
local sphere = Pivot:Create()
sphere:SetPickMode(Entity.SpherePick)
sphere:SetPickRadius(1)
sphere:SetPosition(10, 0, 0)
same({sphere:GetAABB().center.x, sphere:GetAABB(Entity.LocalAABB).center.x}, {10, 0},
     "global, then local")
sphere:Release()
-- Culling: a world that has not rendered drew nothing.
eq(a:GetCulled(), true)
eq(type(a:Debug()), "string")
check(#a:Debug() > 0, "debug text")

-- Picking a sphere: the hit lands in the pick result, which must be given.
local ball = Pivot:Create()
ball:SetPickMode(Entity.SpherePick)
ball:SetPickRadius(1)
local pick = PickInfo()
eq(ball:Pick(Vec3(-5, 0, 0), Vec3(5, 0, 0), pick), true)
check(rawequal(pick.entity, ball), "picked entity")
near(pick.position.x, -1, "hit point")
eq(ball:Pick(Vec3(-5, 3, 0), Vec3(5, 3, 0), pick, 0, true, true, 0), false)
eq(ball:Pick(Vec3(-5, 1.5, 0), Vec3(5, 1.5, 0), pick, 1), true)
fails("error in function 'Pick'.", ball.Pick, ball, Vec3(), Vec3(1, 0, 0), nil)

-- An entity the engine ends while a script holds it: its value reaches nothing, its fields'
-- values neither, and it never crashes the process.
local doomed = Pivot:Create()
local doomedposition = doomed.position
test.destroy(doomed)
raises("invalid 'self' in function 'GetPosition'", function() return doomed:GetPosition() end)
raises("invalid 'self' in accessing variable 'x'", function() return doomedposition.x end)
raises("invalid 'self' in accessing variable 'position'", function() return doomed.position end)
raises("error in function 'SetParent'.", function() return a:SetParent(doomed) end)
-- Nor is it a parent or world to write: the entity keeps its own.
raises("invalid type in variable assignment.", function() a.parent = doomed end)
check(rawequal(a:GetParent(), parent), "parent kept")
local gone = World:Create()
gone:Release()
World:SetCurrent(world)
raises("invalid type in variable assignment.", function() a.world = gone end)
fails("error in function 'Point'.", e.Point, e, doomed)
-- Parented children end with their parent.
local child = a:GetChild(0)
test.destroy(parent)
raises("invalid 'self' in function 'CountChildren'", function() return child:CountChildren() end)

-- An entity the script lets go of stays in its world: scripts hold no reference.
local before = test.entities(world)
local function Make() Pivot:Create():SetKeyValue("name", "kept") end
Make()
collectgarbage()
collectgarbage()
eq(test.entities(world), before + 1)
local found = 0
function CountKept(entity) if entity:GetKeyValue("name") == "kept" then found = found + 1 end end
world:ForEachEntityInAABBDo(AABB(-1, -1, -1, 1, 1, 1), "CountKept")
eq(found, 1)

world:Release()
