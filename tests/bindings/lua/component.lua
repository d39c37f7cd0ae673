-- Script components as scripts see them: instance tables reached through their entities,
-- outputs fired from scripts, and the values each instance keeps to itself.
local folder = test.folder() .. "/components/"

local door = test.pivot()
local opener = test.attach(door, folder .. "Door.lua")
eq(tolua.type(opener), "Component")
check(rawequal(door.door, componenttable[opener]), "the entity's field is the instance")
check(rawequal(door.door.entity, door), "the instance knows its entity")
check(rawequal(door.door.component, opener), "and its component")
eq(door.door.speed, 2)
eq(door:GetClassName(), "Pivot")
-- One script of a name per entity.
eq(test.attach(door, folder .. "DOOR.lua"), nil)

local lamp = test.pivot()
local light = test.attach(lamp, folder .. "Lamp.lua")
test.connect(opener, "Opened", light, "Switch", opener, "Speed")
door.door.speed = 5
door.door:Open()
eq(lamp.lamp.on, true)
eq(lamp.lamp.seen, 5)
eq(lamp.lamp.door, "self")

-- The name comes back: it is a reference parameter.
lamp.lamp.on = false
same(results(opener:CallOutputs("Opened")), {"Opened"})
eq(lamp.lamp.on, true)
same(results(opener:CallOutputs("opened")), {"opened"})
fails("error in function 'CallOutputs'.", opener.CallOutputs, opener, {})
fails("error in function 'CallOutputs'.", opener.CallOutputs, opener)

-- A second door shares the class, not the values.
local other = test.pivot()
test.attach(other, folder .. "Door.lua")
eq(other.door.speed, 2)
check(rawequal(other.door.Open, door.door.Open), "functions are the class's")
check(type(door) == "userdata" and door.door ~= other.door, "instances are each entity's")

-- A script named like a field the entity declares attaches whole; the field stays the entity's.
local mover = test.pivot()
local placed = test.attach(mover, folder .. "Position.lua")
eq(tolua.type(placed), "Component")
eq(tolua.type(mover.position), "Vec3")
check(rawequal(mover:GetComponent("position"), placed), "found by its name")
-- The entity's reference is not the script's to give back; one the script added is.
local HELD = "an attached component cannot be released in function 'Release'"
fails(HELD, placed.Release, placed)
eq(placed:AddRef(), 2)
eq(placed:Release(), 1)
fails(HELD, mover:GetComponent("position").Release, placed)
same(results(mover:CallFunction("Mark")), {true, "Mark"})
eq(componenttable[placed].marked, true)
mover:Release()

-- Entities and their scripts go together: the class with its last instance.
local lampwatch = test.watch(light)
lamp:Release()
check(not test.alive(lampwatch), "the component went with its entity")
check(next(componenttable, nil) ~= nil, "the doors' instances stay")
door:Release()
other:Release()
eq(next(componenttable), nil)
eq(rawget(_G, "door"), nil)
eq(rawget(_G, "lamp"), nil)

-- A script that attaches another while its file runs still gets its own class.
local loading = test.pivot()
local loader = test.attach(loading, folder .. "Loader.lua")
eq(tolua.type(loader), "Component")
same(results(loading:CallFunction("Ready")), {true, "Ready"})
eq(tolua.type(loading.loader.counter), "Component")
local helper = loading.loader.helper
loading:Release()
helper:Release()
eq(next(componenttable), nil)

-- The class of a script can attach that script again while it unloads: a fresh load.
phoenixhost = test.pivot()
local host = phoenixhost
local burning = test.pivot()
test.attach(burning, folder .. "Phoenix.lua")
burning:Release()
eq(tolua.type(phoenixreborn), "Component")
check(rawequal(host:GetComponent("phoenix"), phoenixreborn), "attached to the waiting entity")
local rebornwatch = test.watch(phoenixreborn)
phoenixreborn = nil
host:Release()
check(not test.alive(rebornwatch), "the new instance went with its entity")
eq(next(componenttable), nil)

-- A script whose file, while it runs, lets go of the last instance of another script: the class
-- it defines is its own, not the one that unloaded meanwhile.
OUTGOING = test.pivot()
test.attach(OUTGOING, folder .. "Outgoing.lua")
local arriving = test.pivot()
test.attach(arriving, folder .. "Incoming.lua")
eq(OUTGOINGCLEANUPS, 1)
eq(type(arriving.incoming.Arrive), "function")
eq(arriving.incoming.Leave, nil)
eq(rawget(_G, "Script"), nil)
arriving:Release()
eq(OUTGOINGCLEANUPS, 1)
OUTGOINGCLEANUPS = nil
eq(next(componenttable), nil)

-- An instance whose __index raises (a strict class) answers the engine's lookups with a
-- reported error, which does not leave through the engine: the entity's calls and its release
-- go on as for a missing function.
local strict = test.pivot()
test.attach(strict, folder .. "Counter.lua")
local strictwatch = test.watch(strict)
setmetatable(strict.counter, {__index = function(_, key) error("no member " .. key, 0) end})
prints({"Lua Error: no member Nope"}, function()
    same(results(strict:CallFunction("Nope")), {false, "Nope"})
end)
prints({}, function() same(results(strict:CallFunction("Count", 1, 2)), {true, "Count"}) end)
eq(strict.counter.calls, 1)
prints({"Lua Error: no member Delete", 'Deleting script "' .. string.lower(folder) .. 'counter.lua"'},
       function() strict:Release() end)
check(not test.alive(strictwatch), "the entity went with its release")
eq(next(componenttable), nil)

-- A script that lets go of the object the entity's call hands it: the entity's later scripts
-- are still handed the object whole, and it goes when the call is over.
local handing = test.pivot()
test.attach(handing, folder .. "Relay.lua")
test.attach(handing, folder .. "Taker.lua")
local handed = Pivot:Create()
local handedwatch = test.watch(handed)
TAKEN = {}
RELAY = {Take = function(self, object) object:Release() end}
same(results(handing:CallFunction("Take", handed)), {true, "Take"})
same(TAKEN, {"Pivot"})
check(not test.alive(handedwatch), "the object went with the call")
RELAY, TAKEN = nil, nil
handing:Release()
eq(next(componenttable), nil)

-- A table of components that raises on every look-up and store it does not hold itself: the
-- engine's own use of it runs none of that. A script attaches, calls and ends components, one
-- of them after the script took its entry out.
local mt = {__index = function() error("refused read", 0) end,
            __newindex = function() error("refused store", 0) end}
setmetatable(componenttable, mt)
local guarded = test.pivot()
local guardedwatch = test.watch(guarded)
local made = test.attach(guarded, folder .. "Counter.lua")
eq(tolua.type(made), "Component")
same(results(guarded:CallFunction("Count", 1, 2)), {true, "Count"})
eq(guarded.counter.calls, 1)
rawset(componenttable, made, nil)
same(results(guarded:CallFunction("Count", 1, 2)), {false, "Count"})
prints({'Deleting script "' .. string.lower(folder) .. 'counter.lua"'}, function() guarded:Release() end)
check(not test.alive(guardedwatch), "the entity went with its release")
setmetatable(componenttable, nil)
eq(next(componenttable), nil)

-- A "Delete" script that gives its dying entity scripts puts it back on the world's update
-- lists: it must leave them with the entity, or the next update walks freed memory.
local world = World:Create()
HEIRLOOM = test.pivot()
test.attach(HEIRLOOM, folder .. "Counter.lua")
-- Copied, it gives a controller too, which must not outlive the entity it is given to.
HEIRLOOM:SetPhysicsMode(2)
local heir = test.pivot()
test.attach(heir, folder .. "Heir.lua")
local heirwatch = test.watch(heir)
heir:Release()
check(not test.alive(heirwatch), "the entity went with its release")
world:Update()

-- The same from the "Cleanup" of the dying entity's last script: the scripts given go with it.
local legatee = test.pivot()
test.attach(legatee, folder .. "Legacy.lua")
prints({'Deleting script "' .. string.lower(folder) .. 'legacy.lua"'}, function() legatee:Release() end)
local left = {}
for _, instance in pairs(componenttable) do left[#left + 1] = instance.entity end
eq(#left, 1)
check(rawequal(left[1], HEIRLOOM), "only the copied entity's script is left")
world:Update()

-- And from a child's "Delete" script, run as the parent lets go of its children after its own
-- scripts went: the scripts and the controller given go with the parent too.
ORPHANPARENT = test.pivot()
local orphan = test.pivot()
orphan:SetParent(ORPHANPARENT)
test.attach(orphan, folder .. "Orphan.lua")
local orphanwatch = test.watch(orphan)
ORPHANPARENT:Release()
ORPHANPARENT = nil
check(not test.alive(orphanwatch), "the child went with its parent")
left = {}
for _, instance in pairs(componenttable) do left[#left + 1] = instance.entity end
eq(#left, 1)
world:Update()
HEIRLOOM:Release()
HEIRLOOM = nil
world:Release()
eq(next(componenttable), nil)
