-- The root of the object model, assets and drivers.

-- A value a script puts in a checked argument's place during the call (the debug
-- library sets a running call's arguments), though it lies where the collected one did.
local function address(u)
    local own = debug.getmetatable(u)
    debug.setmetatable(u, nil)
    local text = tostring(u)
    debug.setmetatable(u, own)
    return text
end
local files, where, other, vec3 = {}, nil, Vec3(1, 0, 0), getmetatable(Vec3())
-- Level 3 is the bound call, whose first argument passed its check.
local function release() where = address(select(2, debug.getlocal(3, 1))); debug.setlocal(3, 1, 0) end
local swapping = setmetatable({}, {__index = function()
    release()
    for _ = 1, 3 do collectgarbage() end
    for _ = 1, 100 do
        files[#files + 1] = io.tmpfile()
        if address(files[#files]) == where then
            debug.setmetatable(files[#files], vec3)
            debug.setlocal(2, 1, files[#files])
            break
        end
    end
    return other
end})
-- It is refused.
raises("invalid 'self' in function 'Dot'", function() return Vec3.Dot(Vec3(1, 2, 3), swapping) end)
for _, file in ipairs(files) do
    debug.setmetatable(file, getmetatable(io.stdout))
    file:close()
end

local o = test.object()
eq(o:GetClass(), 0)
eq(o:GetClassName(), "Object")
eq(o:Debug(), "{}")
eq(o:ToString(), Object:GetAddress(o))
check(string.match(o:ToString(), "^0x%x%x%x%x%x%x%x%x+$"), o:ToString())
eq(Object:GetAddress(nil), "0x00000000")

-- Reference counts: Release deletes at 0, after which the value no longer reaches it.
eq(o:AddRef(), 2)
eq(o:GetRefCount(), 2)
eq(o:Release(), 1)
eq(o:Release(), 0)
fails("invalid 'self' in function 'GetRefCount'", o.GetRefCount, o)

-- A method refused for its self, nil or dead, frees the copies it made of its text arguments.
local big = string.rep("x", 1048576)
local dead = test.stream()
dead:Release()
local refused = {
    {"SetString", Entity.SetString, {n = 3, nil, big, big}},
    {"SetKeyValue", Entity.SetKeyValue, {n = 3, nil, big, big}},
    {"WriteLine", Stream.WriteLine, {n = 2, dead, big}},
    {"SetFloat", Shader.SetFloat, {n = 3, nil, big, 1}},
}
collectgarbage()
local inuse = System:GetMemoryUsage()
for _, case in ipairs(refused) do
    for _ = 1, 8 do
        fails("invalid 'self' in function '" .. case[1] .. "'", case[2], unpack(case[3], 1, case[3].n))
    end
end
collectgarbage()
check(System:GetMemoryUsage() - inuse < 8 * #big, "copies freed")

-- User data: an object is stored as its pointer and comes back as a light userdata.
local holder, other = test.object(), test.object()
eq(holder:GetUserData(), nil)
holder:SetUserData(other)
local data = holder:GetUserData()
eq(type(data), "userdata")
check(not rawequal(data, other), "not the object")
other:SetUserData(data)
eq(other:GetUserData(), data)
holder:SetUserData(nil)
eq(holder:GetUserData(), nil)
holder:Release()
other:Release()

-- Assets: the path is a field; writing it changes only the text, not the cache.
local a = test.asset("Object/first.txt")
local real = a:GetPath()
check(string.match(real, "/Object/first%.txt$"), real)
eq(a.path, real)
eq(a:GetClassName(), "Asset")
a.path = "renamed"
eq(a:GetPath(), "renamed")
check(rawequal(test.cached("Object/first.txt"), a), "cache unchanged")
local copy = a:Copy()
eq(tolua.type(copy), "Asset")
eq(copy:GetRefCount(), 1)
copy:Release()
a:Release()
-- The dead asset left no entry behind under its first path.
eq(test.cached("Object/first.txt"), nil)

-- Device: the orientation is stored; the acceleration is a script-owned copy.
Device:SetOrientation(Device.Portrait)
eq(Device:GetOrientation(), 1)
Device:SetOrientation(Device.Landscape)
eq(Device:GetOrientation(), 0)
local acceleration = Device:GetAcceleration()
eq(tolua.type(acceleration), "Vec3")
check(test.owned(acceleration), "owned by the script")
check(not rawequal(acceleration, Device:GetAcceleration()), "a new copy each time")

-- Drivers come as their declared class.
local physics = PhysicsDriver:GetCurrent()
eq(tolua.type(physics), "PhysicsDriver")
eq(type(physics:GetName()), "string")
PhysicsDriver:SetCurrent(physics)
check(rawequal(PhysicsDriver:GetCurrent(), physics), "the same driver")
-- Its engine class has no script name of its own: it is known as the nearest class that has.
check(rawequal(tolua.cast(physics, "PhysicsDriver"), physics), "cast to its own class")
fails("error in function 'SetCurrent'.", PhysicsDriver.SetCurrent, PhysicsDriver, o)
eq(tolua.type(SoundDriver:GetCurrent()), "SoundDriver")

-- The network driver is made on first use; nil makes the next GetCurrent make another.
local network = NetworkDriver:GetCurrent()
eq(tolua.type(network), "NetworkDriver")
check(rawequal(NetworkDriver:GetCurrent(), network), "one current network driver")
NetworkDriver:SetCurrent(nil)
local again = NetworkDriver:GetCurrent()
eq(tolua.type(again), "NetworkDriver")
NetworkDriver:SetCurrent(network)
check(rawequal(NetworkDriver:GetCurrent(), network), "the driver set back")
again:Release()
fails("error in function 'SetCurrent'.", NetworkDriver.SetCurrent, NetworkDriver, o)
-- The other drivers likewise: after nil the next GetCurrent makes a default one of its own.
for _, class in ipairs({GraphicsDriver, PhysicsDriver, SoundDriver}) do
    local current = class:GetCurrent()
    class:SetCurrent(nil)
    local made = class:GetCurrent()
    local name = tolua.type(current)
    check(made and not rawequal(made, current), name .. " made again")
    eq(tolua.type(made), name)
    check(rawequal(class:GetCurrent(), made), name .. " the new one is current")
    class:SetCurrent(current)
    check(rawequal(class:GetCurrent(), current), name .. " set back")
    made:Release()
end
-- The debugger's client keeps the driver it was made by when the script lets go of it.
network:Release()
check(not Interpreter:Connect("127.0.0.1", 9, 10), "no debugger listens there")

-- A created sound driver is the script's to release and is not made current.
local current = SoundDriver:GetCurrent()
local created = OpenALSoundDriver:Create()
eq(tolua.type(created), "OpenALSoundDriver")
eq(created:GetRefCount(), 1)
check(not test.owned(created), "not collected")
check(rawequal(SoundDriver:GetCurrent(), current), "the current driver stays")
created:Release()
fails("error in function 'SetBlendMode'.", GraphicsDriver.SetBlendMode, GraphicsDriver, 1)

-- A block with no room for a pointer, given a class's metatable through the debug library, is
-- refused as self and as an argument.
local proxy = newproxy(false)
debug.setmetatable(proxy, getmetatable(Vec3(1, 2, 3)))
fails("error in function 'Length'.", Vec3.Length, proxy)
fails("error in function 'Dot'.", Vec3.Dot, Vec3(1, 0, 0), proxy)
-- Nor does such a block reach an object as self of a variable, and neither it nor a light
-- userdata given a class's metatable does as self of a function written by hand, or as an
-- argument (the run time finds no variables of a light userdata).
local holder = test.pivot()
holder:SetUserData(holder)
local raw = holder:GetUserData()
local function posing(of, what)
    if what == "light" then
        debug.setmetatable(raw, getmetatable(of))
        return raw
    end
    local block = newproxy(false)
    debug.setmetatable(block, getmetatable(of))
    return block
end
local stream = test.stream("")
local POSED = {
    {Vec3(), function(v) return v.x end, "invalid 'self' in accessing variable 'x'"},
    {Vec3(), function(v) v.y = 1 end, "invalid 'self' in accessing variable 'y'"},
    {Vec3(), function(v) return v.r end, "invalid 'self' in accessing variable 'r'"},
    {Mat4(), function(v) return v.t end, "invalid 'self' in accessing variable 't'"},
    {holder, function(v) return v.position end, "invalid 'self' in accessing variable 'position'"},
    {holder, function(v) v.parent = nil end, "invalid 'self' in accessing variable 'parent'"},
    {Event(), function(v) return v.source end, "invalid 'self' in accessing variable 'source'"},
    {Vec3(), function(v) return Object.Release(v) end, "error in function 'Release'.", "light"},
    {stream, function(v) return Stream.EOF(v) end, "error in function 'EOF'.", "light"},
    {Vec3(), function(v) return Vec3(1, 0, 0):Dot(v) end, "error in function 'Dot'.", "light"},
    {Vec3(), function(v) return Vec3.Length(v) end, "error in function 'Length'.", "light"},
    {holder, function(v) holder.parent = v end, "invalid type in variable assignment.", "light"},
}
for _, case in ipairs(POSED) do
    raises(case[3], case[2], posing(case[1], "block"))
    if case[4] then raises(case[3], case[2], posing(case[1], case[4])) end
end
debug.setmetatable(raw, nil)
-- Nor does a value of another class given a class's metatable: its object is not of that class.
local pivot = test.pivot()
local POSING = {
    {Vec3(1, 2, 3), holder, function(v) return v.position end,
     "invalid 'self' in accessing variable 'position'"},
    {Vec3(1, 2, 3), holder, function(v) return v:GetPosition() end, "error in function 'GetPosition'."},
    {Vec3(1, 2, 3), holder, function(v) holder.parent = v end, "invalid type in variable assignment."},
    {Vec3(1, 2, 3), holder, function(v) holder:SetParent(v) end, "error in function 'SetParent'."},
    {pivot, Vec3(), function(v) return v.x end, "invalid 'self' in accessing variable 'x'"},
    {pivot, Vec3(), function(v) return Vec3(1, 0, 0):Dot(v) end, "error in function 'Dot'."},
}
for _, case in ipairs(POSING) do
    local value, own = case[1], getmetatable(case[1])
    debug.setmetatable(value, getmetatable(case[2]))
    raises(case[4], case[3], value)
    debug.setmetatable(value, own)
end
-- Nor when the lookup first runs script code (the value's table of fields has an __index) that
-- passes the value as its own class to a call failing on a later argument, then dresses it again.
for _, case in ipairs({POSING[1], POSING[5]}) do
    local value, own = case[1], getmetatable(case[1])
    tolua.setpeer(value, setmetatable({}, {__index = function()
        debug.setmetatable(value, own)
        fails("error in function 'GetClassName'.", Object.GetClassName, value, 0)
        debug.setmetatable(value, getmetatable(case[2]))
    end}))
    debug.setmetatable(value, getmetatable(case[2]))
    raises(case[4], case[3], value)
    debug.setmetatable(value, own)
    tolua.setpeer(value, nil)
end
-- Nor does a block of the interpreter's own that holds a pointer (a file handle): it is no
-- engine object, and writing a field would have written into the file's state.
local file = io.tmpfile()
local own = getmetatable(file)
debug.setmetatable(file, getmetatable(Vec3()))
raises("invalid 'self' in accessing variable 'x'", function(v) v.x = 5 end, file)
raises("error in function 'Dot'.", function(v) return Vec3(1, 0, 0):Dot(v) end, file)
debug.setmetatable(file, own)
file:close()
-- A class's variable functions, taken from its tables and called with a value of another
-- class, read nothing of it; its own class, a derived one and a "const" one still read.
local function variable(class, kind, name) return rawget(rawget(class, kind), name) end
-- A table stands for the value under its ".c_instance", as the run time reads it.
local dressed = io.tmpfile()
debug.setmetatable(dressed, getmetatable(Vec3()))
local STRAYS = {
    {Vec3, ".get", "x", {[".c_instance"] = pivot}},
    {Vec3, ".set", "x", {[".c_instance"] = dressed}, 5},
    {Entity, ".get", "position", Vec3(1, 2, 3)},
    {Entity, ".set", "position", Vec3(1, 2, 3), Vec3()},
    {Vec3, ".get", "x", pivot},
    {Vec3, ".set", "y", Mat4(), 1},
    {Mat4, ".get", "t", Vec3()},
    {Event, ".get", "source", io.stdout},
}
for _, case in ipairs(STRAYS) do
    raises("invalid 'self' in accessing variable '" .. case[3] .. "'",
           variable(case[1], case[2], case[3]), case[4], case[5])
end
raises("error in function 'Dot'.", Vec3.Dot, Vec3(1, 0, 0), {[".c_instance"] = dressed})
debug.setmetatable(dressed, getmetatable(io.stdout))
dressed:close()
eq(variable(Vec3, ".get", "x")(Vec3(7, 0, 0)), 7)
eq(variable(Vec3, ".get", "x")({[".c_instance"] = Vec3(7, 0, 0)}), 7)
eq(variable(Entity, ".get", "position")(pivot).x, pivot.position.x)
local constant = Vec3(0, 8, 0)
debug.setmetatable(constant, debug.getregistry()["const Vec3"])
eq(variable(Vec3, ".get", "y")(constant), 8)
eq(constant.y, 8)
debug.setmetatable(constant, getmetatable(Vec3()))
eq(variable(Object, ".get", CONSTANTS.Object[1][1])(), CONSTANTS.Object[1][2])
pivot:Release()
stream:Release()
holder:Release()
