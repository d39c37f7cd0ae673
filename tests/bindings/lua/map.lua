-- Scene files and prefabs from scripts: which Map.Load form a list of arguments reaches, the
-- function called for each entity kept, and prefab instances that are the script's.

eq(Map.LoadScripts, 16)
local world = World:Create()
local path = os.tmpname()
test.scenefile(path, "first", "second")
local missing = "/no/such/scene.scn"

-- Each form and its results: the path, and the function name when one is given. A second
-- argument that reads as a number is the flags (4: no loading line).
local visited = {}
function Visit(entity, extra)
    visited[#visited + 1] = {entity:GetKeyValue("name"), extra}
end
NotAFunction = 1
local extra = test.object()
local LOADS = {
    {{path}, {true, path}, 1, 0},
    {{path, Asset.LoadQuiet}, {true, path}, 0, 0},
    {{path, "4"}, {true, path}, 0, 0},
    {{path, ""}, {true, path, ""}, 1, 0},
    {{path, "Visit"}, {true, path, "Visit"}, 1, 4},
    {{path, "Visit", extra, Asset.LoadQuiet + Map.LoadScripts}, {true, path, "Visit"}, 0, 4},
    {{path, "NotAFunction"}, {true, path, "NotAFunction"}, 1, 0},
    {{missing}, {false, missing}, 2, 0},
    {{missing, "Visit"}, {false, missing, "Visit"}, 2, 0},
}
for i, case in ipairs(LOADS) do
    visited = {}
    local before = test.entities(world)
    local r
    local lines = test.lines(function() r = results(Map:Load(unpack(case[1]))) end)
    same(r, case[2], "Load " .. i)
    eq(#lines, case[3], "lines of load " .. i)
    eq(#visited, case[4], "calls of load " .. i)
    eq(test.entities(world) - before, case[2][1] and 4 or 0, "entities of load " .. i)
end
-- The function sees every entity of the file, in load order, with the extra object.
visited = {}
Map:Load(path, "Visit", extra, Asset.LoadQuiet)
same({visited[1][1], visited[2][1], visited[3][1], visited[4][1]},
     {"first", "first/child", "second", "second/child"})
check(rawequal(visited[1][2], extra), "the extra object")
-- The function is called whatever the script has left in LuaErrorHandler; an error in it is
-- reported through the handler when there is one, and the load goes on either way.
local handler = LuaErrorHandler
function Broken() error("broken") end
local HANDLERS = {
    {handler, "Visit", 4, 0},
    {5, "Visit", 4, 0},
    {nil, "Visit", 4, 0},
    {handler, "Broken", 0, 4},
}
for i, case in ipairs(HANDLERS) do
    visited = {}
    LuaErrorHandler = case[1]
    local r
    local lines = test.lines(function() r = Map:Load(path, case[2], nil, Asset.LoadQuiet) end)
    LuaErrorHandler = handler
    eq(r, true, "load with handler " .. i)
    eq(#visited, case[3], "calls with handler " .. i)
    local errors = 0
    for _, line in ipairs(lines) do
        if line:find("^Lua Error") then errors = errors + 1 end
    end
    eq(errors, case[4], "error lines with handler " .. i)
end
-- The function may let go of the script's own reference to the extra object: the load holds
-- it until the last call.
local held = Pivot:Create()
local counts = {}
function Drop(entity, object)
    counts[#counts + 1] = test.refcount(object)
    if #counts == 1 then object:Release() end
end
eq(Map:Load(path, "Drop", held, Asset.LoadQuiet), true)
same(counts, {2, 1, 1, 1})
fails("error in function 'Load'.", Map.Load, Map)
fails("error in function 'Load'.", Map.Load, path)

-- Prefabs: a new instance each time, the script's first reference, and the path.
local r = results(Prefab:Load(path))
eq(r.n, 2)
eq(r[2], path)
local instance = r[1]
check(instance, "an instance")
eq(test.refcount(instance), 1)
local again = Prefab:Load(path)
check(not rawequal(again, instance), "a new instance")
instance:Release()
again:Release()
local lines = test.lines(function() r = results(Prefab:Load(missing)) end)
same(r, {nil, missing})
check(#lines > 0, "a failed load says so")
fails("error in function 'Load'.", Prefab.Load, Prefab, path, "Visit")

extra:Release()
world:Release()
os.remove(path)
