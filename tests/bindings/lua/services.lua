-- Debug, System and Time on their class tables, and the engine's dofile and require.

-- Debug: a true assertion passes; the message form gives its message back.
same(results(Debug:Assert(true)), {})
same(results(Debug:Assert(true, "fine")), {"fine"})
-- Without a debugger link a stop does nothing.
same(results(Debug:Stop()), {})
same(results(Debug:Stop("here")), {"here"})
fails("error in function 'Assert'.", Debug.Assert, Debug)
fails("error in function 'Error'.", Debug.Error, Debug)

-- System.
eq(type(System:GetMemoryUsage()), "number")
check(System:GetMemoryUsage() >= 0, "memory in use")
System:CollectGarbage()
-- A finaliser's error reaches the script that asked for the collection, also in a coroutine,
-- whose resume returns it; the coroutine ends as after any error. The value dies only in the
-- call, so that no collection before it runs the finaliser.
local function Failing()
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() error("finaliser failed", 0) end
    return function()
        proxy = nil
        System:CollectGarbage()
    end
end
local co = coroutine.create(Failing())
same(results(pcall(Failing())), {false, "finaliser failed"})
same(results(coroutine.resume(co)), {false, "finaliser failed"})
eq(coroutine.status(co), "dead")
eq(System:GetPlatformName(), "Linux")
same(results(System:GetProperty("never set")), {"", "never set"})
same(results(System:GetProperty("never set", "default")), {"default", "never set"})
prints({"0x00000000", "12", "2.5", "text"}, function()
    System:Print(nil)
    System:Print("12")
    System:Print(2.5)
    same(results(System:Print("text")), {"text"})
end)

-- Time: the frame rate defaults to 60; Delay has no default.
Time:Update()
Time:Update(30)
Time:Step()
eq(Time:UPS(30), 30 / Time:GetSpeed())
eq(Time:UPS(), Time:UPS(60))
eq(type(Time:GetCurrent()), "number")
eq(type(Time:Millisecs()), "number")
-- On one clock, Update without a rate moves the speed as Update(60) does.
local function speedafter(update)
    test.clock(1000)
    Time:Step()
    Time:Step()
    test.clock(1100)
    update()
    test.clock()
    return Time:GetSpeed()
end
local default = speedafter(function() Time:Update() end)
eq(default, speedafter(function() Time:Update(60) end))
check(default ~= speedafter(function() Time:Update(30) end), "the rate moves the speed")
-- Back on the real clock at speed 1.
Time:Step()
eq(Time:GetSpeed(), 1)
Time:Pause()
Time:Resume()
Time:Delay(0)
fails("error in function 'Delay'.", Time.Delay, Time)

-- dofile runs a file every time; require once per lower-cased resolved path.
local path = os.tmpname()
local file = io.open(path, "w")
file:write("runs = (runs or 0) + 1\n")
file:close()
local folder, name = string.match(path, "^(.*)/([^/]*)$")
local key = string.lower(path)

prints({'Executing file "' .. path .. '"'}, function()
    same(results(dofile(path)), {true, path})
end)
eq(runs, 1)
prints({}, function() same(results(require(path)), {true, path}) end)
eq(runs, 1)
prints({'Executing file "' .. path .. '"'}, function() dofile(path) end)
eq(runs, 2)
local upper = folder .. "/" .. string.upper(name)
prints({}, function() same(results(require(upper)), {true, upper}) end)
eq(runs, 2)
os.remove(path)

-- A missing file: one failure, then require holds it as loaded.
local missing = folder .. "/no such script.lua"
prints({'Executing file "' .. missing .. '"', 'Error: Failed to read file "' .. missing .. '".'},
       function() same(results(require(missing)), {false, missing}) end)
prints({}, function() same(results(require(missing)), {true, missing}) end)

-- A fresh file asked for by a new spelling runs under the lower-cased path.
path = os.tmpname()
file = io.open(path, "w")
file:write("fresh = (fresh or 0) + 1\n")
file:close()
folder, name = string.match(path, "^(.*)/([^/]*)$")
upper = folder .. "/" .. string.upper(name)
prints({'Executing file "' .. folder .. "/" .. string.lower(name) .. '"'}, function()
    same(results(require(upper)), {true, upper})
end)
eq(fresh, 1)
os.remove(path)

-- Exactly one path: none, two or a table fail.
fails("error in function 'dofile'.", dofile)
fails("error in function 'dofile'.", dofile, "a", "b")
fails("error in function 'require'.", require, {})
