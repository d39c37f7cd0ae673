-- Seeded runs of mixed script calls. Entities of every kind a script makes are created, copied,
-- instanced, parented, moved, turned, scaled, hidden, named, coloured, given scripts and
-- released; worlds, materials, textures, sounds and sources are made, given, switched and
-- released; wrong calls (wrong types, nil, missing arguments, released objects, indices out of
-- range, references the script does not hold) and the collector come in at random. After every
-- step what the script reads back must be what a model of it all says. Transforms keep to turns
-- about y and uniform scales, whose chains the model composes exactly.

test.graphics()
local driver = test.sounddriver()
local wave = WaveFile(0.05)
local COUNTER = test.folder() .. "/components/Counter.lua"

local random, pick
local function coordinate() return random(-40, 40) / 4 end

-- Transforms: position p, turn yaw (degrees about y) and uniform scale s.
local function turned(yaw, v)
    local r = math.rad(yaw)
    local c, s = math.cos(r), math.sin(r)
    return {c * v[1] + s * v[3], v[2], -s * v[1] + c * v[3]}
end
local IDENTITY = {p = {0, 0, 0}, yaw = 0, s = 1}
local function compose(outer, inner)
    local q = turned(outer.yaw, inner.p)
    return {p = {outer.p[1] + outer.s * q[1], outer.p[2] + outer.s * q[2],
                 outer.p[3] + outer.s * q[3]},
            yaw = outer.yaw + inner.yaw, s = outer.s * inner.s}
end
local function relative(outer, global)
    local d = {(global.p[1] - outer.p[1]) / outer.s, (global.p[2] - outer.p[2]) / outer.s,
               (global.p[3] - outer.p[3]) / outer.s}
    return {p = turned(-outer.yaw, d), yaw = global.yaw - outer.yaw, s = global.s / outer.s}
end
local function copied(t) return {p = {t.p[1], t.p[2], t.p[3]}, yaw = t.yaw, s = t.s} end

-- What makes each kind, with or without a parent; whether a parent keeps the new entity's place
-- in the world (true) or its local values (false); how many references to its material it
-- holds (its surfaces or quad one more); whether it has copies (attractors and listeners not).
local KINDS = {
    {"Pivot", function(p) return Pivot:Create(p) end, false, 1, true},
    {"Model", function(p) return Model:Box(p) end, false, 2, true},
    {"Model", function(p) return Model:Sphere(3, p) end, false, 2, true},
    {"Model", function(p) return Model:Create(p) end, false, 1, true},
    {"Camera", function(p) return Camera:Create(p) end, true, 1, true},
    {"PointLight", function(p) return PointLight:Create(p) end, true, 1, true},
    {"SpotLight", function(p) return SpotLight:Create(p) end, false, 1, true},
    {"DirectionalLight", function(p) return DirectionalLight:Create(p) end, false, 1, true},
    {"Sprite", function(p) return Sprite:Create(p) end, false, 2, true},
    {"Emitter", function(p) return Emitter:Create(4, p) end, true, 2, true},
    {"Listener", function(p) return Listener:Create(p) end, true, 1, false},
    {"Attractor", function(p) return Attractor:Create(10, 1, p) end, true, 1, false},
}

local function Run(seed, count)
    random, pick = Seeded(seed)
    local function fail(message) error(message, 0) end
    local function expect(condition, message) if not condition then fail(message) end end
    local function same(actual, expected, message)
        if actual ~= expected then
            fail(string.format("%s: expected %s, got %s", message, tostring(expected),
                               tostring(actual)))
        end
    end
    local function near(v, expected, message)
        local actual = {v.x, v.y, v.z}
        for i = 1, 3 do
            if not (math.abs(actual[i] - expected[i]) <= 2e-3 * (1 + math.abs(expected[i]))) then
                fail(string.format("%s: expected (%g, %g, %g), got (%g, %g, %g)", message,
                                   expected[1], expected[2], expected[3], unpack(actual)))
            end
        end
    end
    -- The call raises the error (its first line, after the place of a Lua error) and the run
    -- goes on.
    local function refused(expected, f, ...)
        local ok, message = pcall(f, ...)
        expect(not ok, "no error; expected " .. expected)
        local first = string.match(tostring(message), "^[^\n]*")
        if first ~= expected and string.match(first, "^.-:%d+: (.*)$") ~= expected then
            fail("error: expected " .. expected .. ", got " .. tostring(message))
        end
    end
    local live = Living
    local function remove(list, item)
        for i, x in ipairs(list) do
            if x == item then return table.remove(list, i) end
        end
    end

    -- Worlds: the newest is current until the script sets another; new entities join it.
    local worlds, current = {}, nil
    local function newworld()
        current = {v = World:Create(), alive = true}
        current.watch = test.watch(current.v)
        worlds[#worlds + 1] = current
    end
    newworld()
    -- A world's first update makes a physics driver current, and entities have bodies.
    current.v:Update()

    -- Materials, textures, sounds and shapes: the script's references and their users'. A
    -- script that gave back its own cannot give back a user's. The body of an entity that goes
    -- after a step lets go of its shape at the end of the next one, or with its world: a shape
    -- may hold more references than the model counts until then.
    local materials, textures, sounds, shapes = {}, {}, {}, {}
    local INUSE = {
        [materials] = "a material in use cannot be released in function 'Release'",
        [textures] = "a texture or shader of a material cannot be released in function 'Release'",
        [sounds] = "a sound in use cannot be released in function 'Release'",
        [shapes] = "a shape in use cannot be released in function 'Release'",
    }
    local function counted(list, value)
        local item = {v = value, refs = 1, users = 0, textures = {}, watch = test.watch(value),
                      deferred = list == shapes, inuse = INUSE[list]}
        list[#list + 1] = item
        return item
    end
    local function held(item) return item.refs + item.users > 0 end
    local function usable(item) return held(item) or item.deferred and test.alive(item.watch) end
    local function atleast(actual, expected, deferred, message)
        if deferred and actual > expected then return end
        same(actual, expected, message)
    end
    local function checkcounted(list, message)
        for _, item in ipairs(list) do
            if held(item) then
                expect(test.alive(item.watch), message .. " gone")
                atleast(test.refcount(item.v), item.refs + item.users, item.deferred,
                        message .. " references")
            elseif not item.deferred then
                expect(not test.alive(item.watch), message .. " alive")
            end
        end
    end
    -- A material that goes lets go of its textures.
    local function use(item, delta)
        if not item or item.foreign then return end
        item.users = item.users + delta
        if held(item) then return end
        for _, texture in pairs(item.textures) do texture.users = texture.users - 1 end
        item.textures = {}
    end
    local function releasecounted(item)
        if item.refs > 0 then
            atleast(item.v:Release(), item.refs + item.users - 1, item.deferred,
                    "count after the release")
            item.refs = item.refs - 1
            use(item, 0)
        elseif usable(item) then
            refused(item.inuse, item.v.Release, item.v)
        else
            refused("invalid 'self' in function 'Release'", item.v.Release, item.v)
        end
    end

    -- Entities, with the global transform of each worked out from its parent's, or copied with
    -- its matrix.
    local entities, sources, views, surfaces, joints = {}, {}, {}, {}, {}
    local function recompute(node)
        node.global = node.parent and compose(node.parent.global, node.l) or copied(node.l)
        for _, kid in ipairs(node.kids) do recompute(kid) end
    end
    local function newnode(value, kind)
        -- Made in a world while a physics driver is current, it has a body, which holds its
        -- shape as well.
        local node = {v = value, kind = kind, refs = 1, alive = true, kids = {}, world = current,
                      l = copied(IDENTITY), global = copied(IDENTITY), hidden = false,
                      colors = {}, emitted = {}, joints = {}, watch = test.watch(value),
                      body = current ~= nil and PhysicsDriver:GetCurrent() ~= nil}
        entities[#entities + 1] = node
        return node
    end
    local function setmaterial(node, m)
        for _ = 1, node.kind[4] do
            use(m, 1)
            use(node.material, -1)
        end
        node.material = m
    end
    -- An entity whose count reaches nothing goes, with what it holds (material, shape, sounds,
    -- joints) and one reference of each child, which stays where it stood as a root when it
    -- has more.
    local function release(node)
        node.refs = node.refs - 1
        if node.refs > 0 then return end
        node.alive = false
        if node.parent then remove(node.parent.kids, node) end
        node.parent = nil
        setmaterial(node, nil)
        use(node.shape, node.body and -2 or -1)
        for _, sound in ipairs(node.emitted) do use(sound, -1) end
        -- Joints go with either of their entities, whatever their count.
        for _, joint in ipairs(node.joints) do joint.alive = false end
        local kids = node.kids
        node.kids = {}
        for _, kid in ipairs(kids) do
            kid.parent = nil
            kid.l = copied(kid.global)
            release(kid)
        end
    end
    local function attach(node, parent, keepglobal)
        if node.parent == parent then return end
        if node.parent then
            remove(node.parent.kids, node)
            if keepglobal then node.l = copied(node.global) end
        end
        node.parent = parent
        if parent then
            table.insert(parent.kids, 1, node)
            if keepglobal then node.l = relative(parent.global, node.global) end
        end
        recompute(node)
    end
    local function above(node, other)
        while other do
            if other == node then return true end
            other = other.parent
        end
        return false
    end
    local function hidden(node)
        while node do
            if node.hidden then return true end
            node = node.parent
        end
        return false
    end

    local function create()
        if not current then newworld() end
        local kind = pick(KINDS)
        local parent = random() < 0.4 and pick(live(entities)) or nil
        local value = kind[2](parent and parent.v)
        same(value:GetClassName(), kind[1], "class")
        local node = newnode(value, kind)
        for slot = 0, 2 do node.colors[slot] = {test.color(value, slot)} end
        -- Emitters come with a material of their own, which the run does not count.
        local m = value:GetMaterial()
        if m then node.material = {v = m, foreign = true} end
        if parent then
            node.parent = parent
            table.insert(parent.kids, 1, node)
            if kind[3] then node.l = relative(parent.global, IDENTITY) end
            recompute(node)
        end
    end

    -- A copy is a root where its entity stands, with its keys, hidden flag, colours (not
    -- intensities), material and scripts; its children are copies of the children in reverse
    -- order. An instance of a model shares its surfaces, which the model here does not follow.
    local function copy(node, instance)
        if not current then newworld() end
        local value = instance and node.v:Instance(true) or node.v:Copy(true)
        if not node.kind[5] then
            same(value, nil, "a copy of a " .. node.kind[1])
            return
        end
        local function match(from, to)
            local made = newnode(to, from.kind)
            made.l = copied(from.global)
            made.global = copied(from.global)
            made.hidden = from.hidden
            made.name = from.name
            setmaterial(made, from.material)
            made.shape = from.shape
            use(made.shape, made.body and 2 or 1)
            for slot = 0, 2 do
                local c = from.colors[slot]
                made.colors[slot] = {c[1], c[2], c[3], c[4], select(5, test.color(to, slot))}
            end
            if from.counter then made.counter = {calls = 0} end
            local kids = {}
            for i = #from.kids, 1, -1 do
                if from.kids[i].kind[5] then kids[#kids + 1] = from.kids[i] end
            end
            same(to:CountChildren(), #kids, "copied children")
            for i, source in ipairs(kids) do
                local kid = match(source, to:GetChild(i - 1))
                kid.parent = made
                made.kids[i] = kid
                kid.l = relative(made.global, source.global)
            end
            return made
        end
        match(node, value)
    end
    local function shares(node)
        if node.kind[1] == "Model" and node.kind[4] > 1 then return true end
        for _, kid in ipairs(node.kids) do if shares(kid) then return true end end
        return false
    end

    local function checkentity(node)
        local v = node.v
        expect(test.alive(node.watch), "entity gone that the model holds")
        same(test.refcount(v), node.refs, "reference count")
        same(v:GetClassName(), node.kind[1], "class")
        expect(rawequal(v.world, node.world and node.world.v), "world")
        expect(rawequal(v:GetParent(), node.parent and node.parent.v), "parent")
        same(v:CountChildren(), #node.kids, "children")
        for i, kid in ipairs(node.kids) do
            expect(rawequal(v:GetChild(i - 1), kid.v), "child " .. i)
        end
        near(v:GetPosition(), node.l.p, "local position")
        near(v:GetPosition(true), node.global.p, "global position")
        near(v:GetScale(), {node.l.s, node.l.s, node.l.s}, "scale")
        same(v:Hidden(), hidden(node), "hidden")
        same(v:GetKeyValue("name"), node.name or "", "name")
        for slot = 0, 2 do
            local c, expected = {test.color(v, slot)}, node.colors[slot]
            for i = 1, 5 do same(c[i], expected[i], "colour " .. slot .. " item " .. i) end
        end
        local instance = v.counter
        if node.counter then
            expect(instance and rawequal(v:GetComponent("counter"), instance.component),
                   "counter attached")
            same(instance.calls, node.counter.calls, "counter calls")
        else
            same(v:GetComponent("counter"), nil, "no counter")
        end
        expect(rawequal(v:GetMaterial(), node.material and node.material.v), "material")
        expect(rawequal(v:GetShape(), node.shape and node.shape.v), "shape")
        same(v.tag, node.tag, "tag")
    end
    -- What went is gone, and its script value refuses its calls.
    local function gone(item, call, message)
        expect(not test.alive(item.watch), message .. " alive that the model lost")
        refused("invalid 'self' in function '" .. call .. "'", item.v[call], item.v)
    end
    local function checkall()
        local counts = {}
        for _, node in ipairs(entities) do
            if node.alive then
                checkentity(node)
                if node.world then counts[node.world] = (counts[node.world] or 0) + 1 end
            else
                gone(node, "GetPosition", "entity")
            end
        end
        for _, joint in ipairs(joints) do
            if joint.alive then
                expect(test.alive(joint.watch), "joint gone")
                counts[joint.world] = (counts[joint.world] or 0) + 1
            else
                gone(joint, "GetLimits", "joint")
            end
        end
        for _, w in ipairs(worlds) do
            if w.alive then
                same(test.entities(w.v), counts[w] or 0, "entities in a world")
            else
                gone(w, "Update", "world")
            end
        end
        expect(rawequal(World:GetCurrent(), current and current.v), "current world")
        checkcounted(materials, "material")
        checkcounted(textures, "texture")
        checkcounted(sounds, "sound")
        checkcounted(shapes, "shape")
        for _, m in ipairs(materials) do
            for slot = 0, 3 do
                if held(m) then
                    local t = m.textures[slot]
                    expect(rawequal(m.v:GetTexture(slot), t and t.v), "texture in its slot")
                end
            end
        end
        for _, s in ipairs(sources) do
            if s.alive then
                same(s.v:GetState(), s.state, "source state")
                expect(rawequal(select(8, test.source(s.v)), s.sound and s.sound.v), "source sound")
            else
                gone(s, "GetState", "source")
            end
        end
        for _, surface in ipairs(surfaces) do
            if surface.node.alive then
                same(surface.v:CountVertices(), surface.vertices, "surface vertices")
            else
                refused("invalid 'self' in function 'CountVertices'", surface.v.CountVertices,
                        surface.v)
            end
        end
        for _, view in ipairs(views) do
            if view.node.alive then
                near(view.v, view.node.l.p, "position field")
            else
                refused("invalid 'self' in accessing variable 'x'", function() return view.v.x end)
            end
        end
    end

    -- Each action: its weight, its name, and whether it takes a live entity ("live"), any
    -- entity made so far, released ones too ("any"), or none.
    local ACTIONS = {
        {8, "create", nil, create},
        {4, "release", "any", function(node)
            if not node.alive then
                return refused("invalid 'self' in function 'Release'", node.v.Release, node.v)
            end
            same(node.v:Release(), node.refs - 1, "count after the release")
            release(node)
        end},
        {2, "add a reference", "live", function(node)
            node.refs = node.refs + 1
            same(node.v:AddRef(), node.refs, "count after the addition")
        end},
        {2, "copy", "live", copy},
        {1, "instance", "live", function(node)
            if not shares(node) then copy(node, true) end
        end},
        {6, "set position", "any", function(node)
            local x, y, z = coordinate(), coordinate(), coordinate()
            local global = random() < 0.5
            if not node.alive then
                return refused("invalid 'self' in function 'SetPosition'", node.v.SetPosition,
                               node.v, x, y, z, global)
            end
            node.v:SetPosition(x, y, z, global)
            if global and node.parent then
                local g = copied(node.global)
                g.p = {x, y, z}
                node.l.p = relative(node.parent.global, g).p
            else
                node.l.p = {x, y, z}
            end
            recompute(node)
        end},
        {2, "translate", "live", function(node)
            local x, y, z = coordinate(), coordinate(), coordinate()
            node.v:Translate(x, y, z)
            node.l.p = {node.l.p[1] + x, node.l.p[2] + y, node.l.p[3] + z}
            recompute(node)
        end},
        {2, "move", "live", function(node)
            local x, y, z = coordinate(), coordinate(), coordinate()
            node.v:Move(x, y, z)
            local d = turned(node.l.yaw, {x, y, z})
            for i = 1, 3 do node.l.p[i] = node.l.p[i] + node.l.s * d[i] end
            recompute(node)
        end},
        {4, "turn", "live", function(node)
            local yaw = random(-8, 8) * 15
            node.v:Turn(0, yaw, 0)
            node.l.yaw = node.l.yaw + yaw
            recompute(node)
        end},
        {3, "scale", "live", function(node)
            local s = ({0.5, 0.8, 1, 1.25, 2})[random(5)]
            node.v:SetScale(s)
            node.l.s = s
            recompute(node)
        end},
        {6, "set parent", "live", function(node)
            local parent = random() < 0.2 and nil or pick(live(entities))
            local keepglobal = random() < 0.7
            if parent and above(node, parent) then
                return refused("An entity cannot be parented to itself or to its own descendant.",
                               function() node.v.parent = parent.v end)
            end
            -- A write of the field keeps the local values.
            if random() < 0.3 then
                keepglobal = false
                node.v.parent = parent and parent.v
            else
                node.v:SetParent(parent and parent.v, keepglobal)
            end
            attach(node, parent, keepglobal)
        end},
        {2, "hide or show", "live", function(node)
            node.hidden = random() < 0.5
            if node.hidden then node.v:Hide() else node.v:Show() end
        end},
        {2, "name", "live", function(node)
            local name = random() < 0.2 and "" or ("e" .. random(20))
            node.v:SetKeyValue("name", name)
            node.name = name ~= "" and name or nil
            if name == "" then return end
            -- The first match depth first, newest child first, below the root.
            local function find(n)
                for _, kid in ipairs(n.kids) do
                    if kid.name == name then return kid end
                    local found = find(kid)
                    if found then return found end
                end
            end
            local root = node
            while root.parent do root = root.parent end
            local found = find(root)
            expect(rawequal(root.v:FindChild(name), found and found.v), "found child")
        end},
        -- A value of the script's own on the entity's script value; none on a new entity
        -- made where a released one was.
        {1, "tag", "live", function(node)
            node.tag = random(100)
            node.v.tag = node.tag
        end},
        {2, "colour", "live", function(node)
            local slot = random(0, 2)
            local c = {random(0, 4) / 4, random(0, 4) / 4, random(0, 4) / 4, random(0, 4) / 4}
            local old = node.colors[slot]
            if random() < 0.5 then
                node.v:SetColor(c[1], c[2], c[3], c[4], slot)
                node.colors[slot] = {c[1], c[2], c[3], c[4], old[5]}
            else
                node.v:SetIntensity(c[1] * 4, slot)
                old[5] = c[1] * 4
            end
        end},
        {2, "attach", "live", function(node)
            local component = test.attach(node.v, COUNTER)
            if node.counter then
                same(component, nil, "a second counter")
            else
                expect(component, "counter attached")
                node.counter = {calls = 0}
            end
            local attached = node.v:GetComponent("counter")
            refused("an attached component cannot be released in function 'Release'",
                    attached.Release, attached)
        end},
        {3, "call", "any", function(node)
            if not node.alive then
                return refused("invalid 'self' in function 'CallFunction'", node.v.CallFunction,
                               node.v, "Count", 1, 2)
            end
            local a, b = random(9), random(9)
            local r = results(node.v:CallFunction("Count", a, b))
            same(r[1], node.counter ~= nil, "call found")
            same(r[2], "Count", "name handed back")
            if not node.counter then return end
            node.counter.calls = node.counter.calls + 1
            same(node.v.counter.a, a, "first argument")
            same(node.v.counter.b, b, "second argument")
        end},
        {2, "keep a position field", "live", function(node)
            views[#views + 1] = {node = node, v = node.v.position}
            if #views > 12 then table.remove(views, 1) end
        end},
        -- A model hands out its surfaces without a reference: one lives as long as its model,
        -- and the script cannot release it. Copies come as the entities Copy returns.
        {2, "keep a surface", "live", function(node)
            if node.kind[1] ~= "Model" or node.kind[4] == 1 then return end
            local surface = tolua.cast(node.v, "Model"):GetSurface(0)
            refused("a surface of a model cannot be released in function 'Release'",
                    surface.Release, surface)
            surfaces[#surfaces + 1] = {node = node, v = surface, vertices = surface:CountVertices()}
            if #surfaces > 12 then table.remove(surfaces, 1) end
        end},
        {2, "material", nil, function() counted(materials, Material:Create()) end},
        {4, "set material", "live", function(node)
            local m = random() >= 0.2 and pick(materials) or nil
            if m and not held(m) then
                return refused("error in function 'SetMaterial'.", node.v.SetMaterial, node.v, m.v)
            end
            local recursive = random() < 0.3
            node.v:SetMaterial(m and m.v, recursive)
            local function give(n)
                setmaterial(n, m)
                if recursive then for _, kid in ipairs(n.kids) do give(kid) end end
            end
            give(node)
        end},
        {1, "release a material handed out", "live", function(node)
            local m = node.material
            if m and (m.foreign or m.refs == 0) then
                refused("a material in use cannot be released in function 'Release'",
                        m.v.Release, m.v)
            end
        end},
        {1, "texture", nil, function() counted(textures, Texture:Create(4, 4)) end},
        {3, "set texture", nil, function()
            local m, t = pick(materials), pick(textures)
            if not (m and t) then return end
            local slot = random(0, 3)
            if not held(t) then
                return refused("error in function 'SetTexture'.", m.v.SetTexture, m.v, t.v, slot)
            elseif not held(m) then
                return refused("invalid 'self' in function 'SetTexture'", m.v.SetTexture, m.v,
                               t.v, slot)
            end
            if random() < 0.2 then t = nil end
            m.v:SetTexture(t and t.v, slot)
            use(t, 1)
            use(m.textures[slot], -1)
            m.textures[slot] = t
        end},
        {1, "shape", nil, function()
            counted(shapes, Shape:Box(0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5))
        end},
        {5, "set shape", "live", function(node)
            local shape = pick(shapes)
            if not shape or node.shape then return end
            if not usable(shape) then
                return refused("error in function 'SetShape'.", node.v.SetShape, node.v, shape.v)
            end
            node.v:SetShape(shape.v)
            use(shape, node.body and 2 or 1)
            node.shape = shape
        end},
        -- A joint between two entities with bodies in the current world; it lives until either
        -- goes, or the script or its world lets go of it.
        {2, "joint", "live", function(node)
            local bodies = {}
            for _, other in ipairs(live(entities)) do
                if other ~= node and other.shape and other.body and other.world == current then
                    bodies[#bodies + 1] = other
                end
            end
            local other = pick(bodies)
            if not (other and node.shape and node.body and node.world == current) then return end
            local joint = Joint:Fixed(0, 0, 0, node.v, other.v)
            if not joint then return end
            joint = {v = joint, alive = true, world = current, watch = test.watch(joint)}
            joints[#joints + 1] = joint
            node.joints[#node.joints + 1] = joint
            other.joints[#other.joints + 1] = joint
        end},
        {1, "release a joint", nil, function()
            local joint = pick(joints)
            if not joint then return end
            if not joint.alive then
                return refused("invalid 'self' in function 'Release'", joint.v.Release, joint.v)
            end
            same(joint.v:Release(), 0, "joint release")
            joint.alive = false
        end},
        {8, "release a material, texture, sound or shape", nil, function()
            local item = pick(pick({materials, textures, sounds, shapes}))
            if item then releasecounted(item) end
        end},
        {1, "sound", nil, function() counted(sounds, Sound:Load(wave, 1)) end},
        {2, "emit", "live", function(node)
            local s = pick(sounds)
            if not s then return end
            if not held(s) then
                return refused("error in function 'EmitSound'.", node.v.EmitSound, node.v, s.v)
            end
            node.v:EmitSound(s.v, 10, 1, 1, true)
            use(s, 1)
            node.emitted[#node.emitted + 1] = s
        end},
        -- Sources loop, so that no update ends their play.
        {3, "source", nil, function()
            local source, s = pick(sources), pick(sounds)
            local r = random(5)
            if not source or r == 1 then
                local made = Source:Create()
                made:SetLoopMode(true)
                sources[#sources + 1] = {v = made, alive = true, state = 0,
                                         watch = test.watch(made)}
            elseif not source.alive then
                refused("invalid 'self' in function 'Play'", source.v.Play, source.v)
            elseif r == 2 then
                if s and not held(s) then
                    return refused("error in function 'SetSound'.", source.v.SetSound, source.v,
                                   s.v)
                end
                source.v:SetSound(s and s.v)
                use(s, 1)
                use(source.sound, -1)
                source.sound = s
                source.v:Stop()
                source.state = 0
            elseif r == 3 then
                source.v:Stop()
                source.state = 0
                if source.sound then
                    source.v:Play()
                    source.state = 1
                end
            elseif r == 4 then
                source.v:Stop()
                source.state = 0
            else
                same(source.v:Release(), 0, "source release")
                source.alive = false
                use(source.sound, -1)
            end
        end},
        {1, "world", nil, function()
            local alive = live(worlds)
            local r = random(3)
            if r == 1 and #alive < 3 then
                newworld()
            elseif r == 2 and #alive > 0 then
                current = pick(alive)
                World:SetCurrent(current.v)
            elseif #alive > 1 or random() < 0.2 then
                -- A world lets go of its roots of the moment; those of its entities that still
                -- live are left on no world.
                local w = pick(worlds)
                if not w.alive then
                    return refused("invalid 'self' in function 'Release'", w.v.Release, w.v)
                end
                local roots = {}
                for _, node in ipairs(entities) do
                    if node.alive and node.world == w and not node.parent then
                        roots[#roots + 1] = node
                    end
                end
                same(w.v:Release(), 0, "world release")
                for _, node in ipairs(roots) do release(node) end
                for _, joint in ipairs(joints) do
                    if joint.world == w then joint.alive = false end
                end
                for _, node in ipairs(entities) do
                    if node.world == w then
                        node.world = nil
                        if node.alive and node.body then use(node.shape, -1) end
                        node.body = false
                    end
                end
                w.alive = false
                if current == w then current = nil end
            end
        end},
        {1, "update", nil, function()
            if not current then return end
            Time:Step(60)
            current.v:Update()
        end},
        {1, "render", nil, function() if current then current.v:Render() end end},
        {1, "collect", nil, collectgarbage},
        -- Each wrong call is refused and changes nothing.
        {6, "wrong call", "live", function(node)
            local other = pick(entities)
            local WRONG = {
                {"SetPosition", "error in function 'SetPosition'.", {"x", 1, 2}},
                {"SetPosition", "error in function 'SetPosition'.", {}},
                {"SetPosition", "error in function 'SetPosition'.", {nil, 1, 2}},
                {"Turn", "error in function 'Turn'.", {{}, 1}},
                {"SetScale", "error in function 'SetScale'.", {1, 2}},
                {"SetParent", "error in function 'SetParent'.", {driver}},
                {"SetParent", "error in function 'SetParent'.", {worlds[1].v}},
                {"SetMaterial", "error in function 'SetMaterial'.", {node.v}},
                {"SetKeyValue", "error in function 'SetKeyValue'.", {"name"}},
                {"GetKeyValue", "error in function 'GetKeyValue'.", {}},
                {"Copy", "error in function 'Copy'.", {"deep"}},
                {"SetColor", "Color index out of range.", {1, 1, 1, 1, 3}},
                {"SetColor", "Color index out of range.", {1, 1, 1, 1, -1}},
                {"SetIntensity", "Color index out of range.", {1, 5}},
                {"SetViewRange", "Invalid view range.", {9}},
                {"Hide", "error in function 'Hide'.", {1}},
                {"EmitSound", "error in function 'EmitSound'.", {node.v}},
            }
            if not other.alive then
                for _, name in ipairs({"SetParent", "GetDistanceToEntity", "Point"}) do
                    WRONG[#WRONG + 1] = {name, "error in function '" .. name .. "'.", {other.v}}
                end
            end
            local case = pick(WRONG)
            local args = case[3]
            refused(case[2], function()
                return node.v[case[1]](node.v, unpack(args, 1, table.maxn(args)))
            end)
        end},
        {1, "call without self", "live", function(node)
            local name = pick({"GetPosition", "CountChildren", "Release", "Copy", "Hide"})
            refused("invalid 'self' in function '" .. name .. "'", node.v[name], nil)
        end},
    }

    -- Actions that take an entity are given a live one, or now and then any made so far.
    local steps = {}
    for _, action in ipairs(ACTIONS) do
        local takes, f = action[3], action[4]
        steps[#steps + 1] = {action[1], action[2], function()
            if not takes then return f() end
            local node = (takes == "any" and random() < 0.15) and pick(entities) or
                         pick(live(entities))
            if node then f(node) end
        end}
    end
    Steps("scene", seed, random, steps, count, checkall, function()
        -- Everything the run made goes with its last reference.
        for _, node in ipairs(entities) do
            while node.alive do
                same(node.v:Release(), node.refs - 1, "count after the release")
                release(node)
            end
        end
        for _, source in ipairs(live(sources)) do
            source.v:Release()
            source.alive = false
            use(source.sound, -1)
        end
        for _, joint in ipairs(joints) do joint.alive = false end
        for _, list in ipairs({materials, textures, sounds, shapes}) do
            for _, item in ipairs(list) do
                while item.refs > 0 do releasecounted(item) end
            end
        end
        for _, w in ipairs(live(worlds)) do
            w.v:Release()
            w.alive = false
        end
        current = nil
        checkall()
        for _, shape in ipairs(shapes) do
            expect(not test.alive(shape.watch), "shape outlived its users")
        end
    end)
end

for seed = 1, 6 do Run(seed, 400) end
os.remove(wave)
driver:Release()
