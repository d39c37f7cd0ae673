-- Objects a script lets go of from inside the engine's own calls to it: a camera's pass and a
-- world's walks finish with what they hold, and whatever was released is gone once they return.
local relay = test.folder() .. "/components/Relay.lua"
test.graphics()
RELAY = {}

-- A box at x that carries the relay script, under the parent when one is given.
local function drawn(x, parent)
    local box = Model:Box(parent)
    box:SetPosition(x, 0, 0, true)
    test.attach(box, relay)
    return box
end

-- Two boxes apart, each in an octree node of its own: a walk goes on after the first one.
local function apart()
    local boxes = {Model:Box(), Model:Box()}
    boxes[1]:SetPosition(-3, -3, 3)
    boxes[2]:SetPosition(3, 3, 3)
    return boxes
end

-- The relay call that runs the release the first time only, with the call's entity.
local function once(release)
    local done = false
    return function(self)
        if done then return end
        done = true
        release(self.entity)
    end
end

-- The relay call that lets the second entity drawn release the first, then itself.
local function secondreleasesboth()
    local first
    return function(self)
        if first == nil then
            first = self.entity
        elseif first then
            first:Release()
            first = false
            self.entity:Release()
        end
    end
end

-- A walk of the world whose script function releases the object on its first call.
local function releasing(world, object, walk, first)
    local released = false
    function Visit()
        if released then return end
        released = true
        object:Release()
    end
    return function() world[walk](world, first, "Visit") end
end

-- Each case builds on a fresh world and camera, and returns the relay call it uses, what that
-- call does, what the test then runs, and the objects that must be gone afterwards.
local blended = Material:Create()
blended:SetSortMode(true)
local function render(world) world:Render() end
local CASES = {
    {"a model releases itself in Draw", function(world, camera)
        return "Draw", once(function(self) self:Release() end), render, {drawn(0)}
    end},
    {"a model releases itself in DrawEach", function(world, camera)
        return "DrawEach", once(function(self) self:Release() end), render, {drawn(0)}
    end},
    {"the second model drawn releases the first and itself", function(world, camera)
        local boxes = {drawn(-1), drawn(1)}
        return "Draw", secondreleasesboth(), render, {boxes[1], boxes[2]}
    end},
    {"the second blended model releases the first and itself", function(world, camera)
        local boxes = {drawn(-1), drawn(1)}
        for _, box in ipairs(boxes) do box:SetMaterial(blended) end
        return "Draw", secondreleasesboth(), render, {boxes[1], boxes[2]}
    end},
    {"a child releases its parent and goes with it", function(world, camera)
        local parent = Model:Box()
        local child = drawn(1, parent)
        return "Draw", once(function(self) self:GetParent():Release() end), render, {parent, child}
    end},
    {"a child releases itself and then its parent", function(world, camera)
        local parent = Model:Box()
        local child = drawn(1, parent)
        return "Draw", once(function(self)
            self:Release()
            parent:Release()
        end), render, {parent, child}
    end},
    {"a child releases its parent in its Delete script", function(world, camera)
        local parent = Model:Box()
        local child = drawn(1, parent)
        return "Delete", once(function(self) self:GetParent():Release() end),
               function() child:Release() end, {parent, child}
    end},
    {"a parent releases its child", function(world, camera)
        local parent = drawn(0)
        local child = Model:Box(parent)
        child:SetPosition(1, 0, 0, true)
        return "Draw", once(function() child:Release() end), render, {child}
    end},
    {"a model releases the camera drawing it", function(world, camera)
        drawn(0)
        return "Draw", once(function() camera:Release() end), render, {camera}
    end},
    {"a model releases the window context the camera draws into", function(world, camera)
        local window = Window:Create("target", 0, 0, 64, 48, 0)
        local target = Context:Create(window)
        local watch = test.watch(target)
        drawn(-1)
        drawn(1)
        -- The first box drawn lets the target go; the second still finds it there.
        local alive = {}
        RELAY.Draw = function(self)
            if target then
                target:Release()
                target = nil
            end
            alive[#alive + 1] = test.alive(watch)
        end
        local function run(world)
            world:Render()
            window:Release()
            test.graphics()
            same(alive, {true, true}, "target during the pass")
        end
        return nil, nil, run, {target}
    end},
    {"the camera releases itself in Render", function(world, camera)
        Model:Box()
        test.attach(camera, relay)
        return "Render", once(function(self) self:Release() end), render, {camera}
    end},
    {"a box walk releases the world", function(world, camera)
        local boxes = apart()
        local walk = releasing(world, world, "ForEachEntityInAABBDo", AABB(-5, -5, -5, 5, 5, 5))
        return nil, nil, walk, {world, camera, boxes[1], boxes[2]}
    end},
    {"a visible walk releases the world", function(world, camera)
        local boxes = apart()
        world:Render()
        return nil, nil, releasing(world, world, "ForEachVisibleEntityDo", camera),
               {world, camera, boxes[1], boxes[2]}
    end},
    {"a visible walk releases its camera", function(world, camera)
        apart()
        world:Render()
        return nil, nil, releasing(world, camera, "ForEachVisibleEntityDo", camera), {camera}
    end},
}
for _, case in ipairs(CASES) do
    local world = World:Create()
    local camera = Camera:Create()
    camera:SetPosition(0, 0, -10)
    local call, release, run, gone = case[2](world, camera)
    if call then RELAY[call] = release end
    local watches = {}
    for i, object in ipairs(gone) do watches[i] = test.watch(object) end
    local worldwatch = test.watch(world)
    local lines, failure = test.lines(run, world)
    check(not failure, case[1] .. ": " .. tostring(failure))
    for _, line in ipairs(lines) do check(not string.find(line, "Error"), case[1] .. ": " .. line) end
    RELAY = {}
    for i in ipairs(gone) do check(not test.alive(watches[i]), case[1] .. ": object " .. i .. " gone") end
    if test.alive(worldwatch) then world:Release() end
end
blended:Release()

-- A collision script that makes one entity a child of the other and then lets go of both:
-- the parent goes as the dispatch ends, and the child with it, once.
local COLLIDING = {
    {"bodies", function()
        -- A ground slab and a box dropped onto it.
        local made = {}
        for i, body in ipairs({{Shape:Box(0, 0, 0, 0, 0, 0, 10, 1, 10), 0, 0}, {Shape:Box(), 1, 1.2}}) do
            made[i] = Pivot:Create()
            made[i]:SetShape(body[1])
            body[1]:Release()
            made[i]:SetMass(body[2])
            made[i]:SetPosition(0, body[3], 0)
        end
        test.attach(made[2], relay)
        return made[2], made[1]
    end},
    {"characters", function()
        local ground = Pivot:Create()
        local slab = Shape:Box(0, 0, 0, 0, 0, 0, 10, 1, 10)
        ground:SetShape(slab)
        slab:Release()
        local pair = {Pivot:Create(), Pivot:Create()}
        for i, character in ipairs(pair) do
            character:SetMass(1)
            character:SetPhysicsMode(Entity.CharacterPhysics)
            character:SetPosition(i * 0.1, 1, 0)
            test.attach(character, relay)
        end
        return pair[1], pair[2]
    end},
}
for _, case in ipairs(COLLIDING) do
    for _, order in ipairs({"first", "second"}) do
        local what = case[1] .. ", " .. order .. " made the child"
        local world = World:Create()
        local child, parent = case[2]()
        if order == "second" then child, parent = parent, child end
        local watches = {test.watch(child), test.watch(parent)}
        local called = false
        RELAY.Collision = function(self, other)
            if called or not (rawequal(other, child) or rawequal(other, parent)) then return end
            called = true
            child:SetParent(parent)
            child:Release()
            parent:Release()
        end
        for _ = 1, 120 do
            if called then break end
            Time:Step(60)
            world:Update()
        end
        RELAY = {}
        check(called, what .. ": the collision was heard")
        check(not test.alive(watches[1]) and not test.alive(watches[2]), what .. ": both gone")
        world:Release()
    end
end

-- A scene load's hook that makes one root a child of the other and lets go of both: they go
-- as the load ends, the child once.
for _, order in ipairs({"first", "second"}) do
    local world = World:Create()
    local path = os.tmpname()
    test.scenefile(path, "first", "second")
    local seen, watches = {}, {}
    function ParentOnVisit(entity)
        seen[entity:GetKeyValue("name")] = entity
        if #watches > 0 or not (seen.first and seen.second) then return end
        local child, parent = seen.first, seen.second
        if order == "second" then child, parent = parent, child end
        watches = {test.watch(child), test.watch(parent)}
        child:SetParent(parent)
        child:Release()
        parent:Release()
    end
    Map:Load(path, "ParentOnVisit", nil, Asset.LoadQuiet)
    os.remove(path)
    ParentOnVisit = nil
    check(#watches == 2, order .. " made the child: the hook ran")
    check(not test.alive(watches[1]) and not test.alive(watches[2]), order .. " made the child: both gone")
    world:Release()
end

-- A world walk's function or a scene load's hook that makes the call's extra entity a child of
-- another, or the other a child of it, and lets go of both: the two go, the child once.
local EXTRA = {
    {"walk", function(world, extra, call)
        world:ForEachEntityInAABBDo(AABB(-10, -10, -10, 10, 10, 10), call, extra)
    end},
    {"load hook", function(world, extra, call)
        local path = os.tmpname()
        test.scenefile(path, "first")
        Map:Load(path, call, extra, Asset.LoadQuiet)
        os.remove(path)
    end},
}
for _, case in ipairs(EXTRA) do
    for _, order in ipairs({"extra", "other"}) do
        local what = case[1] .. ", the " .. order .. " made the child"
        local world = World:Create()
        local extra, other = Model:Box(), Model:Box()
        other:SetPosition(3, 0, 0)
        local child, parent = extra, other
        if order == "other" then child, parent = other, extra end
        local watches = {test.watch(child), test.watch(parent)}
        local called = false
        function ParentOnCall()
            if called then return end
            called = true
            child:SetParent(parent)
            child:Release()
            parent:Release()
        end
        case[2](world, extra, "ParentOnCall")
        ParentOnCall = nil
        check(called, what .. ": the call ran")
        check(not test.alive(watches[1]) and not test.alive(watches[2]), what .. ": both gone")
        world:Release()
    end
end
