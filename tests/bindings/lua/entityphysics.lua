-- Entities from scripts: physics, character control, navigation, animation, sound and script
-- calls, stepped frame by frame on a world of their own.

local function near(actual, expected, what, tolerance)
    if math.abs(actual - expected) > (tolerance or 1e-3) then
        error(string.format("%s: expected %.9g, got %.9g", what or "value", expected, actual), 2)
    end
end

-- Updates play sounds through a driver of the test's own.
local driver = test.sounddriver()
local world = World:Create()

-- Settings read back as set (the body takes them at the next step), on a body made from a
-- shape.
local shape = Shape:Box()
local body = Pivot:Create()
eq(body:GetShape(), nil)
eq(select("#", body:SetShape(shape)), 0)
check(rawequal(body:GetShape(), shape), "shape kept")
body:SetShape(nil, Mat4())
check(rawequal(body:GetShape(), shape), "the matrix form leaves GetShape")
body:SetShape(shape, Mat4())
local SETTINGS = {
    {"SetMass", {2}, "GetMass", 2},
    {"SetMass", {1}, "GetMass", 1},
    {"SetCollisionType", {Collision.Prop}, "GetCollisionType", Collision.Prop},
    {"SetGravityMode", {false}, "GetGravityMode", false},
    {"SetGravityMode", {true}, "GetGravityMode", true},
    {"SetSweptCollisionMode", {true}, "GetSweptCollisionMode", true},
    {"SetNavigationMode", {true}, "GetNavigationMode", true},
    {"SetNavigationMode", {false, true}, "GetNavigationMode", false},
    {"SetCharacterControllerAngle", {30}, "GetCharacterControllerAngle", 30},
    {"SetPhysicsMode", {Entity.RigidBodyPhysics}, "GetPhysicsMode", Entity.RigidBodyPhysics},
}
for i, case in ipairs(SETTINGS) do
    eq(select("#", body[case[1]](body, unpack(case[2]))), 0)
    steps(world, 1)
    eq(body[case[3]](body), case[4], case[3] .. " " .. i)
end
-- A mass that is no number is refused; the one set stays.
prints({"Error: Mass is not a finite number."}, function() body:SetMass(0 / 0) end)
eq(body:GetMass(), 1)
eq(select("#", body:SetFriction(0.5, 0.25)), 0)
eq(select("#", body:BuildShape()), 0)
eq(select("#", body:BuildShape(true, true)), 0)
body:SetGravityMode(false)

-- Forces in global space by default; velocities and spin read back after a step. Each case
-- has a fresh body at rest.
local function Fresh()
    local fresh = Pivot:Create()
    fresh:SetShape(shape)
    fresh:SetMass(1)
    fresh:SetGravityMode(false)
    steps(world, 1)
    return fresh
end
local FORCES = {
    {"AddForce", {60, 0, 0}, "GetVelocity", 1},
    {"AddForce", {Vec3(0, 0, 60)}, "GetVelocity", 3},
    {"AddPointForce", {60, 0, 0, 0, 0, 0}, "GetVelocity", 1},
    {"AddPointForce", {Vec3(0, 60, 0), Vec3(0, 0, 0)}, "GetVelocity", 2},
    {"AddTorque", {0, 60, 0}, "GetOmega", 2},
    {"AddTorque", {Vec3(60, 0, 0)}, "GetOmega", 1},
}
local AXES = {"x", "y", "z"}
for i, case in ipairs(FORCES) do
    local pushed = Fresh()
    eq(select("#", pushed[case[1]](pushed, unpack(case[2]))), 0)
    steps(world, 2)
    local v = pushed[case[3]](pushed)
    eq(tolua.type(v), "Vec3")
    check(test.owned(v), "a copy")
    for axis = 1, 3 do
        local value = v[AXES[axis]]
        if axis == case[4] then
            check(value > 0.1, case[1] .. " " .. i .. " moves along " .. AXES[axis])
        else
            near(value, 0, case[1] .. " " .. i .. " " .. AXES[axis], 0.05)
        end
    end
    pushed:Release()
end
-- A point on a spinning body moves faster the further it is from the axis.
local spinning = Fresh()
spinning:AddTorque(0, 0, 100)
steps(world, 2)
local inner, outer = spinning:GetPointVelocity(0.1, 0, 0), spinning:GetPointVelocity(Vec3(2, 0, 0))
check(outer:Length() > inner:Length(), "point velocity grows with the arm")
eq(tolua.type(spinning:GetVelocity(false)), "Vec3")
eq(tolua.type(spinning:GetOmega(false)), "Vec3")
-- Steering a body towards a pose: the first frames move and turn it that way.
local steered = Fresh()
for _ = 1, 3 do
    steered:PhysicsSetPosition(3, 0, 0, 0.5)
    steered:PhysicsSetRotation(0, 45, 0)
    steps(world, 1)
end
check(steered:GetPosition(true).x > 0.5, "steered towards x = 3")
check(steered:GetRotation(true).y > 5, "turned towards yaw 45")
steered:OnCollision(spinning, Vec3(), Vec3(0, 1, 0), 1)
fails("error in function 'AddForce'.", body.AddForce, body, 1, 2)
fails("error in function 'GetPointVelocity'.", body.GetPointVelocity, body)

-- The average spin between two orientations and the step handed back.
local r = results(Entity:CalcAverageOmega(Quat(), Quat(Vec3(0, 90, 0)), 2))
eq(r.n, 2)
eq(tolua.type(r[1]), "Vec3")
near(math.abs(r[1].y), 45, "degrees per unit of the step")
near(r[1].x, 0, "about y alone")
eq(r[2], 2)
fails("error in function 'CalcAverageOmega'.", Entity.CalcAverageOmega, Entity, Quat(), Quat())
fails("error in function 'CalcAverageOmega'.", Entity.CalcAverageOmega, Quat(), Quat(), 1)
fails("error in function 'CalcAverageOmega'.", Entity.CalcAverageOmega, Entity, nil, Quat(), 1)

-- Character control acts only in character mode, where a character with mass falls.
local walker = Pivot:Create()
local CHARACTER = {
    {"GetAirborne", {}, false}, {"GetCrouched", {}, false}, {"GoToPoint", {1, 0, 1}, false},
    {"GoToPoint", {Vec3(1, 0, 1), 2, 2}, false}, {"Follow", {body, 1, 1}, false},
}
for i, case in ipairs(CHARACTER) do
    same(results(walker[case[1]](walker, unpack(case[2]))), {case[3]}, case[1] .. " " .. i)
end
eq(select("#", walker:Stop()), 0)
eq(select("#", walker:SetInput(0, 1)), 0)
fails("error in function 'Follow'.", walker.Follow, walker, body)
walker:SetMass(1)
walker:SetPhysicsMode(Entity.CharacterPhysics)
eq(walker:GetPhysicsMode(), Entity.CharacterPhysics)
walker:SetPosition(0, 5, 0)
steps(world, 2)
eq(walker:GetAirborne(), true)
walker:SetInput(0, 1, 0, 0, true, 2)
steps(world, 2)
eq(walker:GetCrouched(), true)
walker:Stop()
walker:SetPhysicsMode(Entity.RigidBodyPhysics)

-- Animation: sequences of keys (position, then rotation quaternion).
local animated = Pivot:Create()
eq(animated:CountAnimations(), 0)
local keys = {}
for frame = 0, 3 do
    for _, v in ipairs({frame, 0, 0, 0, 0, 0, 1}) do keys[#keys + 1] = v end
end
test.animate(animated, 10, keys)
eq(animated:CountAnimations(), 1)
eq(animated:GetAnimationLength(), 10)
eq(animated:GetAnimationLength(0, false), 4)
local frame = animated:GetAnimationFrame(2)
eq(tolua.type(frame), "Mat4")
near(frame.t.x, 2, "key 2")
same(results(animated:SetAnimationFrame(1.5)), {1.5})
near(animated:GetPosition().x, 1.5, "between keys")
same(results(animated:SetAnimationFrame(3, 0.5, 0, false)), {3})
near(animated:GetPosition().x, 2.25, "blended")
eq(animated:ExtractAnimationSequence(0, 1, 2), 1)
eq(animated:ExtractAnimationSequence(5, 0, 1), -1)
eq(animated:GetAnimationLength(1, false), 2)
near(animated:GetAnimationFrame(0, 1).t.x, 1, "extracted key")
local copy = Pivot:Create()
copy:CopyAnimations(animated)
eq(copy:CountAnimations(), 2)
animated:RemoveAnimationSequence(1)
eq(animated:CountAnimations(), 1)
same(results(animated:LoadAnimation("/no/such/animation.mdl")), {-1, "/no/such/animation.mdl"})
fails("error in function 'CopyAnimations'.", copy.CopyAnimations, copy, nil)

-- Script calls reach the attached components; the names come back.
local folder = test.folder() .. "/components/"
local scripted = Pivot:Create()
same(results(scripted:GetComponent("counter")), {nil, "counter"})
same(results(scripted:CallFunction("Count", 1)), {false, "Count"})
local component = test.attach(scripted, folder .. "Counter.lua")
same(results(scripted:GetComponent("Counter")), {component, "Counter"})
-- Row by row: which form a list of arguments reaches and what the script received.
local CALLS = {
    {{"Count", 2}, {true, "Count"}, 2, 0},
    {{"Count", 2.9, 3}, {true, "Count"}, 2, 3},
    {{"Take"}, {true, "Take"}, nil},
    {{"Take", scripted}, {true, "Take"}, scripted},
    {{"Missing"}, {false, "Missing"}},
    {{4}, {false}},
    {{"4", scripted}, {false}},
}
for i, case in ipairs(CALLS) do
    same(results(scripted:CallFunction(unpack(case[1]))), case[2], "CallFunction " .. i)
    if case[1][1] == "Count" then
        eq(scripted.counter.a, case[3])
        eq(scripted.counter.b, case[4])
    elseif case[1][1] == "Take" then
        check(rawequal(scripted.counter.extra, case[3]), "extra " .. i)
    end
end
eq(scripted.counter.calls, 2)
fails("error in function 'CallFunction'.", scripted.CallFunction, scripted)
-- The setters of named values are the entity class's to give; here they change nothing.
same(results(scripted:SetString("calls", "9")), {"calls", "9"})
same(results(scripted:SetFloat("calls", 9)), {"calls"})
same(results(scripted:SetObject("calls", scripted)), {"calls"})
eq(scripted.counter.calls, 2)

-- A sound emitted at the entity plays at its place.
local path = os.tmpname()
local file = assert(io.open(path, "wb"))
local function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, 0, 0) end
file:write("RIFF" .. u32(36 + 800) .. "WAVE" .. "fmt " .. u32(16) .. "\1\0\1\0" .. u32(8000) ..
           u32(16000) .. "\2\0\16\0" .. "data" .. u32(800) .. string.rep("\0", 800))
file:close()
local sound = Sound:Load(path)
eq(select("#", scripted:EmitSound(sound)), 0)
eq(select("#", scripted:EmitSound(sound, 10, 0.5, 2, true)), 0)
sound:Release()
os.remove(path)

-- A shape an entity and its body hold, or a copy of the entity: the script gives back its own
-- references only.
local HELD = "a shape in use cannot be released in function 'Release'"
local held = Shape:Box()
local heldwatch = test.watch(held)
local holder = Pivot:Create()
holder:SetShape(held)
local holdercopy = holder:Copy()
held:Release()
eq(test.refcount(held), 4)
for _, handed in ipairs({held, holder:GetShape(), holdercopy:GetShape()}) do
    fails(HELD, handed.Release, handed)
end
held:AddRef()
eq(held:Release(), 4, "a reference of its own goes")
holdercopy:SetShape(nil)
holder:SetShape(nil, Mat4())
eq(test.refcount(held), 1)
fails(HELD, held.Release, held)

world:Release()
check(not test.alive(heldwatch), "the shape went with its entity")
shape:Release()

-- A box dropped onto a slab: the scripts of both entities hear the collision, each with the
-- other entity and both with the same normal.
RELAY = {}
local heard = {}
RELAY.Collision = function(self, other, position, normal)
    heard[#heard + 1] = {other = other, up = normal.y}
end
local colliding = World:Create()
local slab, box = Pivot:Create(), Pivot:Create()
for _, case in ipairs({{slab, Shape:Box(0, 0, 0, 0, 0, 0, 10, 1, 10), 0, 0}, {box, Shape:Box(), 1, 1.2}}) do
    case[1]:SetShape(case[2])
    case[2]:Release()
    case[1]:SetMass(case[3])
    case[1]:SetPosition(0, case[4], 0)
    test.attach(case[1], folder .. "Relay.lua")
end
for _ = 1, 120 do
    if #heard > 0 then break end
    steps(colliding, 1)
end
local slabheard, boxheard
for _, record in ipairs(heard) do
    if rawequal(record.other, box) then slabheard = record.up end
    if rawequal(record.other, slab) then boxheard = record.up end
end
check(slabheard ~= nil, "the slab's script heard the box")
check(boxheard ~= nil, "the box's script heard the slab")
eq(slabheard, boxheard, "one normal for both")
RELAY = {}
colliding:Release()
SoundDriver:SetCurrent(nil)
driver:Release()
