-- Cameras and lights seen from a script: creators with and without a parent, projection and
-- clear settings, picking through the view, and a box drawn by a lit camera.

test.graphics()
local world = World:Create()

-- Creators: no parent by default, the given one otherwise, each under its own class name.
local pivot = Pivot:Create()
local creators = {
    {Camera, "Camera", Object.CameraClass},
    {DirectionalLight, "DirectionalLight", Object.DirectionalLightClass},
    {PointLight, "PointLight", Object.PointLightClass},
    {SpotLight, "SpotLight", Object.SpotLightClass},
}
for _, case in ipairs(creators) do
    local class, name, id = case[1], case[2], case[3]
    local made = class:Create()
    eq(made:GetClassName(), name)
    eq(made:GetClass(), id)
    eq(test.refcount(made), 1)
    eq(made:GetParent(), nil, name .. " parent")
    local orphan = class:Create(nil)
    eq(getmetatable(orphan), getmetatable(made))
    eq(orphan:GetParent(), nil, name .. " parent nil")
    local child = class:Create(pivot)
    check(rawequal(child:GetParent(), pivot), name .. " with a parent")
    fails("error in function 'Create'.", class.Create, class, 5)
    fails("error in function 'Create'.", class.Create)
    made:Release()
    orphan:Release()
    child:Release()
end

local camera = Camera:Create()

-- Field of view and zoom are one setting: zoom = 1 / tan(fov / 2).
camera:SetFOV(90)
eq(camera:GetFOV(), 90)
check(math.abs(camera:GetZoom() - 1) < 1e-5, "zoom of 90 degrees")
camera:SetZoom(2)
eq(camera:GetZoom(), 2)
check(math.abs(camera:GetFOV() - 2 * math.deg(math.atan(0.5))) < 1e-3, "fov of zoom 2")
camera:SetFOV(90)

-- The range comes back as a new Vec2 each time.
camera:SetRange(0.5, 200)
local range = camera:GetRange()
same(test.floats(range), {0.5, 200})
range.x = 7
same(test.floats(camera:GetRange()), {0.5, 200})
check(not rawequal(camera:GetRange(), camera:GetRange()), "a fresh range")

camera:SetProjectionMode(2)
eq(camera:GetProjectionMode(), 2)
camera:SetProjectionMode(1)
eq(camera:GetProjectionMode(), 1)

-- Clear colour: three numbers keep alpha 1; a Vec4 takes the other form; two numbers fail
-- both forms and the number form names its fourth argument.
camera:SetClearColor(0.25, 0.5, 0.75)
same(test.floats(camera:GetClearColor()), {0.25, 0.5, 0.75, 1})
camera:SetClearColor(test.vec4(1, 0, 0, 0.5))
same(test.floats(camera:GetClearColor()), {1, 0, 0, 0.5})
camera:SetClearColor(0, 0, 1, 0)
same(test.floats(camera:GetClearColor()), {0, 0, 1, 0})
local message = fails("error in function 'SetClearColor'.", camera.SetClearColor, camera, 1, 2)
check(string.find(message, "argument #4 is '[no object]'; 'number' expected.", 1, true), message)
fails("invalid 'self' in function 'SetClearColor'", Camera.SetClearColor, nil, 1, 2, 3)
fails("error in function 'SetClearColor'.", camera.SetClearColor, camera, nil)

-- The debug switches each need their boolean.
camera:SetDebugEntityBoxesMode(true)
camera:SetDebugPhysicsMode(true)
camera:SetDebugNavigationMode(true)
same(results(test.debugmodes(camera)), {true, true, true, n = 3})
camera:SetDebugPhysicsMode(false)
camera:SetDebugEntityBoxesMode(false)
camera:SetDebugNavigationMode(false)
same(results(test.debugmodes(camera)), {false, false, false, n = 3})
for _, name in ipairs({"SetDebugEntityBoxesMode", "SetDebugPhysicsMode", "SetDebugNavigationMode"}) do
    fails("error in function '" .. name .. "'.", camera[name], camera)
    fails("error in function '" .. name .. "'.", camera[name], camera, 1)
end

-- Lights: a range of their own, spot lights two cone angles in the order given.
local point = PointLight:Create()
point:SetRange(12.5)
eq(point:GetRange(), 12.5)
local spot = SpotLight:Create()
spot:SetConeAngles(20, 45)
local cone = spot:GetConeAngles()
same(test.floats(cone), {20, 45})
cone.x = 1
same(test.floats(spot:GetConeAngles()), {20, 45})
eq(spot:GetRange(), spot:GetRange())
spot:SetRange(3)
eq(spot:GetRange(), 3)
fails("error in function 'SetRange'.", point.SetRange, point, "far")
fails("invalid 'self' in function 'GetConeAngles'", SpotLight.GetConeAngles, nil)
-- A point light is no spot light.
fails("error in function 'SetConeAngles'.", SpotLight.SetConeAngles, point, 1, 2)
point:Release()
spot:Release()

-- A white box three units ahead, drawn on the clear colour: grey under the world's ambient
-- light alone, brighter once a directional light shines along the view.
local white = Texture:Create(1, 1)
white:SetPixels("\255\255\255\255")
local material = Material:Create()
local data = assert(os.getenv("ENGINE_DATA_DIR"), "ENGINE_DATA_DIR")
local shader = Shader:Load(data .. "/Shaders/Model/diffuse.shader")
material:SetShader(shader)
shader:Release()
material:SetTexture(white)
camera:SetPosition(0, 0, 0)
local box = Model:Box()
box:GetSurface(0):SetMaterial(material)
box:SetPosition(0, 0, 3)
camera:SetClearColor(0, 0, 1, 1)
world:Render()
same(results(test.pixel(2, 2)), {0, 0, 255, 255, n = 4})
local ambient = test.pixel(32, 24)
check(math.abs(ambient - 64) <= 3, "ambient grey " .. ambient)
local light = DirectionalLight:Create()
world:Render()
test.saveframe("script-camera-lit-box")
local r, g, b = test.pixel(32, 24)
check(r > ambient + 100 and r == g and g == b, "a lit grey box " .. r)
same(results(test.pixel(2, 2)), {0, 0, 255, 255, n = 4})
light:Release()
-- A point light lights the box only when its range reaches it.
local lamp = PointLight:Create()
lamp:SetPosition(0, 0, 1)
lamp:SetRange(0.5)
world:Render()
eq(test.pixel(32, 24), ambient)
lamp:SetRange(10)
world:Render()
check(test.pixel(32, 24) > ambient + 20, "lit by the lamp in range " .. test.pixel(32, 24))
lamp:Release()
-- A spot light lights only inside its cone (outer angle first): a narrow one the middle of
-- the box, a wide one its side as well.
local beam = SpotLight:Create()
beam:SetPosition(0, 0, 0.5)
beam:SetRange(10)
local beams = {{4, 2, true, false}, {60, 50, true, true}}
for _, case in ipairs(beams) do
    beam:SetConeAngles(case[1], case[2])
    world:Render()
    same({test.pixel(32, 24) > ambient + 20, test.pixel(36, 24) > ambient + 20}, {case[3], case[4]},
         "cone " .. case[1])
end
beam:Release()

-- Points go to pixels and back; the centre of the view is the middle of the target.
local projected = camera:Project(Vec3(0, 0, 3))
local p = test.floats(projected)
check(math.abs(p[1] - 32) < 1e-3 and math.abs(p[2] - 24) < 1e-3, "box centre projected")
local back = test.floats(camera:UnProject(projected))
check(math.abs(back[1]) < 1e-3 and math.abs(back[2]) < 1e-3 and math.abs(back[3] - 3) < 1e-3,
      "projected and back")
fails("error in function 'Project'.", camera.Project, camera, nil)
fails("error in function 'UnProject'.", camera.UnProject, camera, Vec2(1, 2))

-- Picking through the view: defaults of radius 0, not closest, any collision type.
local pick = PickInfo()
eq(camera:Pick(32, 24, pick), true)
check(rawequal(pick.entity, box), "the box is picked")
check(math.abs(pick.position.z - 2.5) < 1e-3, "on the box's near side: " .. pick.position.z)
eq(camera:Pick(31.9, 24.9, pick, 0, true, 0), true)
eq(camera:Pick(1, 1, PickInfo()), false)
eq(camera:Pick(1, 1, PickInfo(), 10), true, "a wide pick reaches the box")
-- Fractions are cut off: the box covers the columns 28 to 36.
same({camera:Pick(27.9, 24, PickInfo()), camera:Pick(36.9, 24, PickInfo())}, {false, true})
fails("error in function 'Pick'.", camera.Pick, camera, 32, 24, nil)
fails("error in function 'Pick'.", camera.Pick, camera, 32, 24)

box:Release()
material:Release()
white:Release()
camera:Release()
world:Release()
