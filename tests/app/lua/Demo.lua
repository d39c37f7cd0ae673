-- The demonstration's scene built by a script: a window, a world with a camera, a ground slab
-- and 27 falling boxes, one of which the frame function can push sideways.

function Start()
    window = Window:Create("_3_Plovex", 0, 0, 1024, 768, Window.Titlebar)
    if not window then return false end
    context = Context:Create(window, 0)
    if not context then return false end
    world = World:Create()
    camera = Camera:Create()
    if not camera then return false end
    camera:Move(0, 2, -15, false)

    tile = Material:Load("Materials/tile2.mat")
    ground = Model:Box(25, 1, 25)
    ground:SetMaterial(tile, true)
    ground:SetPosition(0, -2, 0, false)
    local shape = Shape:Box(0, 0, 0, 0, 0, 0, 25, 1, 25)
    ground:SetShape(shape)
    shape:Release()
    ground:SetFriction(0, 0)

    stone = Material:Load("Materials/stone2.mat")
    -- box2 drops onto box3, which stands a little to the side.
    local function Box(x, y, z)
        local box = Model:Box()
        box:SetMaterial(stone, true)
        box:SetPosition(x, y, z, false)
        return box
    end
    box2 = Box(0, 3, 0)
    shape = Shape:Box(0, 0, 0, 0, 0, 0, 1, 1, 1)
    box2:SetShape(shape)
    box2:SetMass(1)
    shape:Release()
    box3 = Box(0.2, 2, 0)
    shape = Shape:Box(0, 0, 0, 0, 0, 0, 1, 1, 1)
    box3:SetShape(shape)
    box3:SetMass(1)
    shape:Release()

    -- 25 boxes at random horizontal offsets, one above the other, sharing one shape.
    boxes = {}
    shape = Shape:Box(0, 0, 0, 0, 0, 0, 1, 1, 1)
    for i = 0, 24 do
        local z = Math:Rnd(-2, 2)
        local x = Math:Rnd(-2, 2)
        local box = Box(x, i * 2 + 5, z)
        box:SetShape(shape)
        box:SetMass(1)
        box:SetSweptCollisionMode(true)
        boxes[i + 1] = box
    end
    shape:Release()
    return true
end

-- One frame; push, when given, is the sideways force on box3 this frame.
function Loop(push)
    if window:Closed() then return false end
    if push then box3:AddForce(push, 0, 0, true) end
    Time:Update(60)
    world:Update()
    world:Render()
    context:Sync(false)
    return true
end

-- Ends the scene: the world with its entities, the two materials, then the window with its
-- context. Nothing of the scene stays loaded for a later run in the same process.
function Finish()
    world:Release()
    tile:Release()
    stone:Release()
    window:Release()
end
