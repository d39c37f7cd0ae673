-- A script may release the world from inside the world's own work: the work ends first, the
-- world then goes with its entities, and every reference a script still holds stays good.
local relay = test.folder() .. "/components/Relay.lua"

-- Each case runs in a world of its own; `start` sets it up and returns what runs the world.
local function releases(name, start)
    local world = World:Create()
    local watch = test.watch(world)
    local released = false
    RELAY = {[name] = function()
        if not released then
            released = true
            world:Release()
        end
    end}
    local run = start(world)
    for _ = 1, 120 do
        if released then break end
        Time:Step(60)
        run()
    end
    RELAY = nil
    check(released, name .. " was called")
    check(not test.alive(watch), name .. ": the world is gone")
    eq(World:GetCurrent(), nil, name)
end

releases("UpdatePhysics", function(world)
    test.attach(Pivot:Create(), relay)
    return function() world:Update() end
end)
releases("UpdateWorld", function(world)
    test.attach(Pivot:Create(), relay)
    return function() world:Update() end
end)
releases("PostRender", function(world)
    test.attach(Pivot:Create(), relay)
    return function() world:Render() end
end)
releases("Collision", function(world)
    local ground = Pivot:Create()
    ground:SetShape(Shape:Box(0, 0, 0, 0, 0, 0, 10, 1, 10))
    local falling = Pivot:Create()
    falling:SetShape(Shape:Box())
    falling:SetMass(1)
    falling:SetPosition(0, 1.2, 0)
    test.attach(falling, relay)
    return function() world:Update() end
end)
releases("Delete", function(world)
    local doomed = Pivot:Create()
    test.attach(doomed, relay)
    return function() doomed:Release() end
end)

-- A child the script holds outlives its world and its parent, whichever goes first.
for _, order in ipairs({"parent first", "child first"}) do
    local world = World:Create()
    local parent, child = Pivot:Create(), Pivot:Create()
    child:SetParent(parent)
    parent:AddRef()
    child:AddRef()
    local parentwatch, childwatch = test.watch(parent), test.watch(child)
    world:Release()
    check(test.alive(parentwatch) and test.alive(childwatch), order .. ": both held")
    check(rawequal(child:GetParent(), parent), order .. ": still its parent's")
    local first, second = parent, child
    if order == "child first" then first, second = child, parent end
    first:Release()
    check(test.alive(childwatch), order .. ": the child is still held")
    second:Release()
    check(not test.alive(parentwatch) and not test.alive(childwatch), order .. ": both gone")
end

-- A scene loader's hook that releases the world: the load ends and its entities go.
do
    local world = World:Create()
    local watch = test.watch(world)
    local path = os.tmpname()
    test.scenefile(path, "first", "second")
    local visits = 0
    function ReleaseWorldOnVisit()
        visits = visits + 1
        if visits == 1 then world:Release() end
    end
    Map:Load(path, "ReleaseWorldOnVisit", nil, Asset.LoadQuiet)
    os.remove(path)
    check(visits > 0, "the hook ran")
    check(not test.alive(watch), "the world is gone")
end

-- A world that goes with a light two levels down: the light looks around once more as its
-- parent lets go of it, in a world that is already on its way out.
do
    local world = World:Create()
    local watch = test.watch(world)
    local root = Pivot:Create()
    local holder = Pivot:Create(root)
    PointLight:Create(holder)
    Model:Box()
    world:Render()
    world:Release()
    check(not test.alive(watch), "the world is gone")
end
