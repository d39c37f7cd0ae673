-- A script whose global table refuses names it does not hold (reading one raises an error):
-- the engine's own reads and stores of globals, and its look-ups of the functions it is told
-- to call, report the refusal and go on; none of them raises it through the engine.
local folder = test.folder() .. "/components/"
local world = World:Create()
local near, far = test.pivot(), test.pivot()
far:SetPosition(4, 0, 0)
local box = AABB(-2, -2, -2, 6, 2, 2)
local path = os.tmpname()
test.scenefile(path, "first") -- a root and its child

local function Strict()
    setmetatable(_G, {__index = function(_, name) error("undeclared " .. tostring(name), 2) end})
end
local function Lax() setmetatable(_G, nil) end

local seen = 0
function Seen() seen = seen + 1 end
local handler = LuaErrorHandler
local counter
-- Each case runs under the strict table; refused: how many of its lines report a refusal.
local CASES = {
    {"walk by an undeclared name", 2, function() world:ForEachEntityInAABBDo(box, "Nowhere") end},
    {"walk by a declared name", 0, function()
        world:ForEachEntityInAABBDo(box, "Seen")
        eq(seen, 2)
    end},
    {"load hook by an undeclared name", 2, function()
        eq(Map:Load(path, "Nowhere", nil, Asset.LoadQuiet), true)
    end},
    {"attach while no Script is declared", 1, function()
        counter = test.attach(near, folder .. "Counter.lua")
        eq(tolua.type(counter), "Component")
        near:CallFunction("Count", 1, 2)
        eq(near.counter.calls, 1)
    end},
    {"component call with the handler gone", 1, function()
        rawset(_G, "LuaErrorHandler", nil)
        near:CallFunction("Count", 3, 4)
        rawset(_G, "LuaErrorHandler", handler)
        eq(near.counter.calls, 2)
    end},
}
for _, case in ipairs(CASES) do
    local lines, failure = test.lines(function()
        Strict()
        case[3]()
        Lax()
    end)
    Lax()
    rawset(_G, "LuaErrorHandler", handler)
    eq(failure, nil, case[1])
    local refused = 0
    for _, line in ipairs(lines) do
        if string.find(line, "Lua Error:", 1, true) and string.find(line, "undeclared", 1, true) then
            refused = refused + 1
        end
    end
    eq(refused, case[2], case[1])
end

-- The walks that the refusals ended early would have left the world's walks broken: a later
-- walk, an update and the end of entities work.
seen = 0
world:ForEachEntityInAABBDo(box, "Seen")
eq(seen, 3, "the two pivots and the loaded root")
far:Release()
world:Update()
near:Release()
world:Release()
os.remove(path)
