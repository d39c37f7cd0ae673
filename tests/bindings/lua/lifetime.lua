-- How script values and engine objects live and die together. Deaths are seen through
-- delete hooks after full collections.

-- A field read from a script-owned temporary keeps the temporary alive. (Values are made and
-- used in functions of their own: a frame's dead temporaries still count as references.)
local function FieldOfTemporary()
    local box = test.aabb(1, 2, 3, 4, 5, 6)
    return test.watch(box), test.minfield(box)
end
local function UseField()
    local watch, min = FieldOfTemporary()
    collectgarbage()
    check(test.alive(watch), "the owner lives while its field's value does")
    same(results(test.xyz(min)), {1, 2, 3})
    return watch
end
local boxwatch = UseField()
-- The field's value is finalised in one cycle, what it kept in the next.
collectgarbage()
collectgarbage()
check(not test.alive(boxwatch), "the owner goes with the field's value")

-- A field of an engine-owned object pins nothing; it dies with its object.
local holder = test.aabb(0, 0, 0, 1, 1, 1)
check(test.owned(holder), "a pushed copy is the script's")

-- Releasing a script-owned value frees it once: the collector has let go of it.
local copy = test.aabb(0, 0, 0, 1, 1, 1)
local copywatch = test.watch(copy)
eq(copy:Release(), 0)
check(not test.alive(copywatch), "released")
collectgarbage()
fails("invalid 'self' in function 'GetClass'", copy.GetClass, copy)
-- With a reference of its own the script keeps owning it.
eq(holder:AddRef(), 2)
eq(holder:Release(), 1)
check(test.owned(holder), "still the script's")
local holderwatch = test.watch(holder)
holder = nil
collectgarbage()
check(not test.alive(holderwatch), "collected")

-- A field lives inside its owner: a script cannot drop its last reference, and the field
-- stays as it was. Values of their own are released as before.
local FIELD = "a field of another object cannot be released in function 'Release'"
local pivot = test.pivot(1, 2, 3)
local box = test.aabb(0, 0, 0, 1, 1, 1)
local matrix = Mat4:new_local(1)
local FIELDS = {
    {"entity position", function() return pivot.position end, function(v) return v.x end, 1},
    {"box corner", function() return box.min end, function(v) return v.x end, 0},
    {"matrix row", function() return matrix.t end, function(v) return v.w end, 1},
}
for _, case in ipairs(FIELDS) do
    local field = case[2]()
    fails(FIELD, field.Release, field)
    eq(case[3](case[2]()), case[4], case[1] .. " unchanged")
    -- A reference the script added is its own to give back.
    eq(field:AddRef(), 2)
    eq(field:Release(), 1)
    fails(FIELD, field.Release, field)
end
-- What an operation returns by value is a copy the script may release.
local sum = pivot.position + Vec3(1, 1, 1)
eq(sum:Release(), 0)
eq(Vec3:new(1, 2, 3):Release(), 0)
collectgarbage()
eq(pivot:Release(), 0)
same(results(test.xyz(box.min)), {0, 0, 0})

-- A deleted object's value reaches nothing; a new object never takes it over.
local dead = test.object()
dead.note = "kept with the value"
eq(dead.note, "kept with the value")
local deadwatch = test.watch(dead)
dead:Release()
check(not test.alive(deadwatch), "deleted")
fails("invalid 'self' in function 'GetClass'", dead.GetClass, dead)
-- As an argument it is refused at its own position, as no longer live.
local _, record = pcall(Object.GetAddress, Object, dead)
eq(record, "error in function 'GetAddress'.\n     argument #2 is 'Object'; 'live Object' expected.\n")
eq(dead.note, nil)
local fresh = {}
for i = 1, 8 do
    fresh[i] = test.object()
    check(not rawequal(fresh[i], dead), "a value of its own")
    eq(fresh[i].note, nil)
    eq(fresh[i]:GetRefCount(), 1)
end
for i = 1, 8 do fresh[i]:Release() end

-- Classes scripts do not know by name come as their nearest known base.
local bank = test.bank()
eq(tolua.type(bank), "Object")
eq(bank:GetClassName(), "Bank")
bank:Release()
local stream = test.stream("ab")
eq(tolua.type(stream), "Stream")
eq(stream:GetSize(), 2)
stream:Release()

-- An asset renamed by a script still leaves the cache when it dies.
local asset = test.asset("Lifetime/asset.txt")
asset.path = "Lifetime/other.txt"
check(rawequal(test.cached("Lifetime/asset.txt"), asset), "cached under its first path")
eq(test.cached("Lifetime/other.txt"), nil)
asset:Release()
eq(test.cached("Lifetime/asset.txt"), nil)

-- The class tables are the values' metatables. Their handlers, called by hand with what Lua
-- never passes them, refuse or do nothing rather than end the process.
local NOTUSERDATA = "bad argument #1 to '?' (userdata expected, got %s)"
local STRANGERS = {{"no value"}, {"nil", nil, true}, {"number", 1}, {"string", "x"},
                   {"boolean", true}, {"table", {}}}
-- The case's value, or nothing at all.
local function given(case)
    if #case > 1 or case[3] then return case[2] end
end
for i, class in ipairs({Vec4, Entity, Object, getmetatable(Object)}) do
    for _, case in ipairs(STRANGERS) do
        local what = "class " .. i .. ", " .. case[1]
        eq(results(class.__gc(given(case))).n, 0, what)
        fails(string.format(NOTUSERDATA, case[1]), class.__index, given(case))
        fails(string.format(NOTUSERDATA, case[1]), class.__newindex, given(case))
    end
end
-- A table with a metatable passes, a missing key and value taken as nil.
eq(Object.__index(Object), nil)
Object.__newindex(Object, "unset")
eq(rawget(Object, "unset"), nil)
-- A value the script owns is still collected; one the engine owns lives on.
local ownedwatch = test.watch(test.aabb(0, 0, 0, 1, 1, 1))
local kept = test.pivot(1, 2, 3)
Entity.__gc(kept)
collectgarbage()
check(not test.alive(ownedwatch), "collected")
same(results(test.xyz(kept:GetPosition())), {1, 2, 3})
kept:Release()
-- A value class's collect function is a field of its class table too. Called by hand it acts
-- as a collection would: it deletes a value the script owns, once, of whatever class, and
-- leaves everything else alone.
for i, collect in ipairs({Vec2[".collector"], Vec3[".collector"], AABB[".collector"]}) do
    for _, case in ipairs(STRANGERS) do
        eq(results(collect(given(case))).n, 0, "collector " .. i .. ", " .. case[1])
    end
    -- A block too small for a pointer holds no object, with or without a class's metatable.
    local block = newproxy(false)
    eq(results(collect(block)).n, 0, "collector " .. i .. ", a small block")
    debug.setmetatable(block, getmetatable(Vec3()))
    eq(results(collect(block)).n, 0, "collector " .. i .. ", a small block posing as a value")
    local pivot = test.pivot(1, 2, 3)
    local made = Vec3:new(4, 5, 6)
    collect(pivot)
    collect(pivot.position)
    collect(made)
    same(results(test.xyz(pivot:GetPosition())), {1, 2, 3})
    same(results(test.xyz(made)), {4, 5, 6})
    eq(made:Release(), 0)
    eq(pivot:Release(), 0)
    local owned = test.aabb(0, 0, 0, 1, 1, 1)
    local watch = test.watch(owned)
    collect(owned)
    check(not test.alive(watch), "collector " .. i .. " deleted the script's value")
    collect(owned)
    collectgarbage()
    fails("invalid 'self' in function 'GetClass'", owned.GetClass, owned)
end

-- tolua.inherit links a table to an object, and nothing else.
fails("bad argument #1 to '?' (table expected, got no value)", tolua.inherit)
fails("bad argument #1 to '?' (table expected, got number)", tolua.inherit, 1, {})
local object = test.object()
local wrapper = {}
tolua.inherit(wrapper, object, "more")
check(rawequal(rawget(wrapper, ".c_instance"), object), "linked")
eq(Object.GetClassName(wrapper), "Object")
object:Release()

-- tolua.takeownership hands only a value's own copy to the collector. An engine object lives by
-- its reference count and a field inside its owner: neither becomes the script's, and a full
-- collection leaves both as they were.
local stream = test.stream("abc")
local streamwatch = test.watch(stream)
local taken = test.object()
local takenwatch = test.watch(taken)
local box = test.aabb(1, 2, 3, 4, 5, 6)
local function TakeField() eq(tolua.takeownership(test.minfield(box)), false) end
eq(tolua.takeownership(stream), false)
eq(tolua.takeownership(taken), false)
TakeField()
eq(tolua.takeownership(1), false)
collectgarbage()
collectgarbage()
check(test.alive(streamwatch) and test.alive(takenwatch), "engine objects outlive the collection")
eq(stream:GetSize(), 3)
eq(test.bytes(stream), "abc")
same(results(test.xyz(test.minfield(box))), {1, 2, 3})
eq(stream:Release(), 0)
eq(taken:Release(), 0)
-- A value made by new is the script's to take.
local made = Vec3:new(1, 2, 3)
local madewatch = test.watch(made)
eq(tolua.takeownership(made), true)
check(test.owned(made), "taken")
made = nil
collectgarbage()
collectgarbage()
check(not test.alive(madewatch), "the collector deleted the taken value")

-- tolua.cast sees a value as its own class or a base, and nothing else: another class would
-- call that class's functions on the wrong object, and a raw pointer could be anything.
local pivot = test.pivot(1, 2, 3)
local vector = Vec3(1, 2, 3)
local other = test.object()
other:SetUserData(pivot)
for _, case in ipairs({{pivot, "Stream"}, {vector, "Stream"}, {vector, "Entity"}, {other, "Pivot"},
                       {other:GetUserData(), "Stream"}, {pivot, "no such class"}, {pivot, 1}}) do
    eq(tolua.cast(case[1], case[2]), nil, tostring(case[2]))
end
eq(tolua.type(vector), "Vec3")
eq(tolua.type(pivot), "Pivot")
same(results(test.xyz(vector)), {1, 2, 3})
check(rawequal(tolua.cast(pivot, "Entity"), pivot), "a base")
check(rawequal(tolua.cast(pivot, "Pivot"), pivot), "its own class")
check(rawequal(tolua.cast(vector, "Object"), vector), "the root")
eq(tolua.type(tolua.cast(vector, "const Vec3")), "Vec3")
eq(tolua.type(pivot), "Pivot")
-- The object a held pointer names comes back from user data as itself.
check(rawequal(tolua.cast(other:GetUserData(), "Pivot"), pivot), "user data of its own class")
check(rawequal(tolua.cast(other:GetUserData(), "Entity"), pivot), "user data of a base")
-- A pointer to an object scripts no longer hold could be anything by now.
local gone = test.pivot()
other:SetUserData(gone)
eq(gone:Release(), 0)
gone = nil
collectgarbage()
collectgarbage()
eq(tolua.cast(other:GetUserData(), "Pivot"), nil)
other:SetUserData(nil)
eq(other:Release(), 0)
eq(pivot:Release(), 0)

-- tolua.setpeer gives a value a table of fields, or none.
local peered = test.pivot()
for _, peer in ipairs({5, "text", true, peered}) do
    fails("bad argument #2 to '?' (table expected, got " .. type(peer) .. ")", tolua.setpeer, peered, peer)
end
fails("bad argument #1 to '?' (userdata expected, got number)", tolua.setpeer, 5, {})
tolua.setpeer(peered, {extra = 1})
eq(peered.extra, 1)
tolua.setpeer(peered, nil)
eq(peered.extra, nil)
eq(peered:Release(), 0)

-- A value that a script's finaliser brings back after the collector let go of it reaches
-- nothing: the object it stood for has died, or dies later unseen by it.
local broughtback = {}
local function BringBack(value)
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() broughtback[#broughtback + 1] = value end
end
local world = World:Create()
local inworld = Pivot:Create()
local inworldwatch = test.watch(inworld)
BringBack(inworld)
BringBack(Vec3(1, 2, 3))
inworld = nil
collectgarbage()
collectgarbage()
eq(#broughtback, 2)
check(test.alive(inworldwatch), "the engine still holds the entity")
world:Release()
check(not test.alive(inworldwatch), "the entity went with its world")
for _, value in ipairs(broughtback) do
    fails("invalid 'self' in function 'GetClass'", value.GetClass, value)
end
