-- Models, sprites and surfaces seen from a script: the builders and their overloads, the
-- surfaces a model owns, every vertex form, picking and merging.

test.graphics()
local world = World:Create()

local function size(model)
    return test.floats(model:GetSurface(0):GetAABB().size)
end

-- Box: no number a unit cube, one number a cube, three numbers a box; two numbers fail all
-- three forms with the error of the first, which wants an entity at argument 2.
local pivot = Pivot:Create()
local boxes = {
    {{}, {1, 1, 1}},
    {{2.5}, {2.5, 2.5, 2.5}},
    {{1, 2, 3}, {1, 2, 3}},
    {{pivot}, {1, 1, 1}, pivot},
    {{2, pivot}, {2, 2, 2}, pivot},
    {{1, 2, 3, pivot}, {1, 2, 3}, pivot},
    {{1, 2, 3, nil, n = 4}, {1, 2, 3}},
}
for i, case in ipairs(boxes) do
    local box = Model:Box(unpack(case[1], 1, case[1].n or #case[1]))
    eq(box:GetClassName(), "Model", "box " .. i)
    eq(test.refcount(box), 1)
    close(size(box), case[2], "box " .. i)
    -- The box comes back as a copy the script owns.
    local bounds = box:GetSurface(0):GetAABB()
    bounds.size.x = 40
    close(size(box), case[2], "box copy " .. i)
    eq(box:GetParent(), case[3], "box parent " .. i)
    box:Release()
end
local message = fails("error in function 'Box'.", Model.Box, Model, 1, 2)
check(string.find(message, "argument #2 is 'number'; 'Entity' expected.", 1, true), message)
fails("error in function 'Box'.", Model.Box)

-- Round builders: 16 segments by default; too few segments build nothing, too many for a
-- surface to hold fail.
for _, case in ipairs({{"Sphere", 2, 20000}, {"Cone", 3, 60000000}, {"Cylinder", 3, 60000000}}) do
    local name, least, toomany = case[1], case[2], case[3]
    local default = Model[name](Model)
    local sixteen = Model[name](Model, 16)
    local fewer = Model[name](Model, 8, pivot)
    eq(default:GetSurface(0):CountVertices(), sixteen:GetSurface(0):CountVertices(), name)
    check(fewer:GetSurface(0):CountVertices() < sixteen:GetSurface(0):CountVertices(), name)
    check(rawequal(fewer:GetParent(), pivot), name .. " parent")
    close(size(sixteen), {1, 1, 1}, name .. " size")
    eq(Model[name](Model, least - 1), nil, name .. " too few")
    check(Model[name](Model, least) ~= nil, name .. " fewest")
    fails("error in function '" .. name .. "'.", Model[name], Model, "many")
    -- Segments whose vertices no surface could hold fail at once and leave nothing behind.
    local before = test.entities(world)
    for _, segments in ipairs({toomany, 2147483647}) do
        fails("not enough memory", Model[name], Model, segments)
    end
    eq(test.entities(world), before, name .. " nothing made")
    default:Release()
    sixteen:Release()
    fewer:Release()
end

-- An empty model gets surfaces it owns; finding one matches material and texture.
local model = Model:Create()
eq(model:CountSurfaces(), 0)
local s0 = model:AddSurface()
eq(s0:GetClassName(), "Surface")
eq(model:CountSurfaces(), 1)
check(rawequal(model:GetSurface(0), s0), "same surface")
check(rawequal(model:GetSurface(0.9), s0), "index truncated")
eq(test.refcount(s0), 1)
local material = Material:Create()
local texture = Texture:Create(1, 1)
check(rawequal(model:FindSurface(nil), s0), "unset material")
check(rawequal(model:FindSurface(nil, nil), s0), "unset material and texture")
eq(model:FindSurface(material), nil)
eq(s0:GetMaterial(), nil)
s0:SetMaterial(material)
check(rawequal(s0:GetMaterial(), material), "material set")
check(rawequal(model:FindSurface(material), s0), "found by material")
eq(model:FindSurface(material, texture), nil)
eq(model:FindSurface(nil), nil)
local s1 = model:AddSurface()
check(rawequal(model:FindSurface(nil), s1), "the second surface")
eq(model:CountSurfaces(), 2)
fails("error in function 'FindSurface'.", model.FindSurface, model)
fails("invalid 'self' in function 'GetSurface'", Model.GetSurface, nil, 0)

-- A surface the model handed out is not the script's to release, from the model or from an
-- instance sharing it; a reference the script added is its own to give back.
local HELD = "a surface of a model cannot be released in function 'Release'"
local shared = Model:Box()
local instance = shared:Instance()
local held = shared:GetSurface(0)
eq(test.refcount(held), 2)
for _ = 1, 2 do fails(HELD, held.Release, held) end
eq(held:AddRef(), 3)
eq(held:Release(), 2)
fails(HELD, held.Release, held)
shared:Release()
eq(test.refcount(held), 1)
fails(HELD, held.Release, held)
eq(held:CountVertices(), 24, "the instance keeps its surface")
instance:Release()
check(rawequal(Model:Create(model):GetParent(), model), "a child model")
same(results(Model:Load("Models/none.mdl")), {nil, "Models/none.mdl", n = 2})
fails("error in function 'Load'.", Model.Load, Model, "Models/none.mdl", "quiet")

-- Every AddVertex form stores the same vertex, the shorter forms with the defaults: normal
-- (0, 0, 0), both texture coordinates (0, 0) and colour (1, 1, 1, 1). Colours are kept as
-- bytes, so they come back within 1/255.
local surface = Surface:Create()
eq(surface:CountVertices(), 0)
local p, n = Vec3(1, 2, 3), Vec3(0, 0, -1)
local uv0, uv1, color = Vec2(0.25, 0.5), Vec2(0.75, 1), test.vec4(0.5, 0.25, 0, 0.5)
local forms = {
    {{1, 2, 3}, {0, 0, 0}, {0, 0}, {0, 0}, {1, 1, 1, 1}},
    {{1, 2, 3, 0, 0, -1, 0.25, 0.5, 0.75, 1, 0.5, 0.25, 0, 0.5}, {0, 0, -1}, {0.25, 0.5}, {0.75, 1}, {0.5, 0.25, 0, 0.5}},
    {{p}, {0, 0, 0}, {0, 0}, {0, 0}, {1, 1, 1, 1}},
    {{p, n}, {0, 0, -1}, {0, 0}, {0, 0}, {1, 1, 1, 1}},
    {{p, n, uv0}, {0, 0, -1}, {0.25, 0.5}, {0, 0}, {1, 1, 1, 1}},
    {{p, n, uv0, uv1}, {0, 0, -1}, {0.25, 0.5}, {0.75, 1}, {1, 1, 1, 1}},
    {{p, n, uv0, uv1, color}, {0, 0, -1}, {0.25, 0.5}, {0.75, 1}, {0.5, 0.25, 0, 0.5}},
}
for i, form in ipairs(forms) do
    local args = form[1]
    local index = surface:AddVertex(unpack(args, 1, #args))
    eq(index, i - 1, "vertex index")
    close(test.floats(surface:GetVertexPosition(index)), {1, 2, 3}, "position " .. i)
    close(test.floats(surface:GetVertexNormal(index)), form[2], "normal " .. i)
    close(test.floats(surface:GetVertexTexCoords(index)), form[3], "texcoords0 " .. i)
    close(test.floats(surface:GetVertexTexCoords(index, 1)), form[4], "texcoords1 " .. i)
    close(test.floats(surface:GetVertexColor(index)), form[5], "color " .. i, 1 / 255)
end
eq(surface:CountVertices(), #forms)
fails("error in function 'AddVertex'.", surface.AddVertex, surface, 1, 2)
fails("error in function 'AddVertex'.", surface.AddVertex, surface, p, nil)
fails("invalid 'self' in function 'AddVertex'", Surface.AddVertex, nil, 1, 2, 3)

-- Setters in both forms, and the texture-coordinate set defaulting to 0.
local setters = {
    {"SetVertexPosition", {4, 5, 6}, "GetVertexPosition", {4, 5, 6}},
    {"SetVertexPosition", {Vec3(7, 8, 9)}, "GetVertexPosition", {7, 8, 9}},
    {"SetVertexNormal", {0, 1, 0}, "GetVertexNormal", {0, 1, 0}},
    {"SetVertexNormal", {Vec3(1, 0, 0)}, "GetVertexNormal", {1, 0, 0}},
    {"SetVertexTexCoords", {0.5, 0.5}, "GetVertexTexCoords", {0.5, 0.5}},
    {"SetVertexTexCoords", {Vec2(0.125, 0.25)}, "GetVertexTexCoords", {0.125, 0.25}},
    {"SetVertexColor", {0.1, 0.2, 0.3, 0.4}, "GetVertexColor", {0.1, 0.2, 0.3, 0.4}},
    {"SetVertexColor", {test.vec4(0.4, 0.3, 0.2, 0.1)}, "GetVertexColor", {0.4, 0.3, 0.2, 0.1}},
    {"SetVertexTangent", {1, 0, 0}, "GetVertexTangent", {1, 0, 0}},
    {"SetVertexBinormal", {0, 0, 1}, "GetVertexBinormal", {0, 0, 1}},
}
for i, case in ipairs(setters) do
    surface[case[1]](surface, 2, unpack(case[2]))
    close(test.floats(surface[case[3]](surface, 2)), case[4], case[1] .. " " .. i, 1 / 255)
end
surface:SetVertexTexCoords(2, 0.9, 0.8, 1)
surface:SetVertexTexCoords(2, Vec2(0.7, 0.6), 1)
close(test.floats(surface:GetVertexTexCoords(2, 1)), {0.7, 0.6}, "second set")
close(test.floats(surface:GetVertexTexCoords(2)), {0.125, 0.25}, "first set kept")
-- A set other than 0 and 1 is a script error and stores nothing.
for _, set in ipairs({2, -1}) do
    raises("Invalid texture coordinate set.", surface.SetVertexTexCoords, surface, 2, 0.3, 0.3, set)
    raises("Invalid texture coordinate set.", surface.SetVertexTexCoords, surface, 2, Vec2(0.3, 0.3), set)
end
close(test.floats(surface:GetVertexTexCoords(2, 1)), {0.7, 0.6}, "second set kept")
fails("error in function 'SetVertexColor'.", surface.SetVertexColor, surface, 2, 1, 2, 3)
fails("error in function 'SetVertexNormal'.", surface.SetVertexNormal, surface, 2, nil)
fails("error in function 'SetVertexTangent'.", surface.SetVertexTangent, surface, 2, Vec3(1, 0, 0))

-- A triangle in the plane z = 0, facing -z, built from indices one by one.
local tri = Surface:Create()
tri:AddVertex(0, 0, 0, 0, 0, 0, 0, 0)
tri:AddVertex(0, 1, 0, 0, 0, 0, 0, 1)
tri:AddVertex(1, 0, 0, 0, 0, 0, 1, 0)
eq(tri:AddTriangle(0, 1, 2), 0)
eq(tri:AddIndice(0), 3)
eq(tri:AddIndice(2), 4)
eq(tri:AddIndice(1), 5)
eq(tri:CountTriangles(), 2)
local facing = test.floats(tri:GetTriangleNormal(0))
close(facing, {0, 0, -1}, "triangle normal")
close(test.floats(tri:GetTriangleNormal(1)), {0, 0, 1}, "reversed triangle normal")
tri:FlipNormals()
close(test.floats(tri:GetTriangleNormal(0)), {0, 0, 1}, "flipped")
tri:FlipNormals()
fails("error in function 'UpdateNormals'.", tri.UpdateNormals, tri, 1)

-- Normals and tangents from the triangles; one triangle alone for a clear answer.
local one = Surface:Create()
one:AddVertex(0, 0, 0, 0, 0, 0, 0, 0)
one:AddVertex(0, 1, 0, 0, 0, 0, 0, 1)
one:AddVertex(1, 0, 0, 0, 0, 0, 1, 0)
one:AddTriangle(0, 1, 2)
one:UpdateNormals()
close(test.floats(one:GetVertexNormal(0)), {0, 0, -1}, "updated normal")
one:UpdateNormals(true, 0.5, 90)
close(test.floats(one:GetVertexNormal(1)), {0, 0, -1}, "updated normal, given tolerances")
-- Without arguments a vertex takes the normals of its own triangles alone; smoothing by place
-- bends a box's normals at its corners, where every face has vertices of its own.
local cube = Model:Box()
local faces = cube:GetSurface(0)
faces:UpdateNormals()
local function sizes(v)
    local all = test.floats(v)
    for i = 1, 3 do all[i] = math.abs(all[i]) end
    table.sort(all)
    return all
end
close(sizes(faces:GetVertexNormal(0)), {0, 0, 1}, "a face normal")
faces:UpdateNormals(true)
local third = 1 / math.sqrt(3)
close(sizes(faces:GetVertexNormal(0)), {third, third, third}, "a corner normal")
cube:Release()
eq(one:UpdateTangentsAndBinormals(), true)
close(test.floats(one:GetVertexTangent(0)), {1, 0, 0}, "tangent")
close(test.floats(one:GetVertexBinormal(0)), {0, 1, 0}, "binormal")

-- Picking the triangle along a segment: the short form is a ray, not closest.
local pick = PickInfo()
eq(one:Pick(Vec3(0.2, 0.2, -1), Vec3(0.2, 0.2, 1), pick), true)
close(test.floats(pick.position), {0.2, 0.2, 0}, "picked point")
eq(one:Pick(Vec3(2, 2, -1), Vec3(2, 2, 1), pick), false)
eq(one:Pick(Vec3(1.2, 0.2, -1), Vec3(1.2, 0.2, 1), pick, Vec3(0.5, 0.5, 0.5), true), true)
eq(one:Pick(Vec3(1.2, 0.2, -1), Vec3(1.2, 0.2, 1), pick, Vec3(0, 0, 0)), false)
fails("error in function 'Pick'.", one.Pick, one, nil, Vec3(0, 0, 1), pick)
fails("error in function 'Pick'.", one.Pick, one, Vec3(), Vec3(0, 0, 1), nil)

-- Add appends the geometry carried by the matrix; the destination must be given.
local merged = Surface:Create()
local shift = Mat4()
shift.t.x = 5
one:Add(merged, shift)
one:Add(merged, Mat4())
eq(merged:CountVertices(), 6)
eq(merged:CountTriangles(), 2)
close(test.floats(merged:GetVertexPosition(2)), {6, 0, 0}, "moved vertex")
close(test.floats(merged:GetVertexPosition(5)), {1, 0, 0}, "kept vertex")
fails("error in function 'Add'.", one.Add, one, nil, Mat4())
fails("error in function 'Add'.", one.Add, one, merged, nil)
fails("error in function 'Add'.", one.Add, one, merged)
fails("invalid 'self' in function 'Add'", Surface.Add, nil, merged, Mat4())
fails("error in function 'Create'.", Surface.Create, Surface, 1)

-- Sprites: size as a fresh Vec2, roll in degrees.
local sprite = Sprite:Create()
eq(sprite:GetClassName(), "Sprite")
same(test.floats(sprite:GetSize()), {1, 1})
sprite:SetSize(2, 0.5)
local spriteSize = sprite:GetSize()
same(test.floats(spriteSize), {2, 0.5})
spriteSize.x = 9
same(test.floats(sprite:GetSize()), {2, 0.5})
-- Drawn three units ahead, a sprite of 2 x 0.5 is a bar across the middle of the view (eight
-- pixels to a unit); a quarter turn stands it up.
local camera = Camera:Create()
camera:SetClearColor(0, 0, 1, 1)
local data = assert(os.getenv("ENGINE_DATA_DIR"), "ENGINE_DATA_DIR")
local shader = Shader:Load(data .. "/Shaders/Model/diffuse.shader")
local white = Texture:Create(1, 1)
white:SetPixels("\255\255\255\255")
material:SetShader(shader)
material:SetTexture(white)
sprite:SetMaterial(material)
sprite:SetPosition(0, 0, 3)
local function Drawn(x, y)
    local r, g, b = test.pixel(x, y)
    return not (r == 0 and g == 0 and b == 255)
end
world:Render()
same({Drawn(32, 24), Drawn(38, 24), Drawn(26, 24), Drawn(32, 18), Drawn(32, 30)},
     {true, true, true, false, false})
sprite:SetAngle(90)
world:Render()
test.saveframe("script-sprite-turned")
same({Drawn(32, 24), Drawn(38, 24), Drawn(26, 24), Drawn(32, 18), Drawn(32, 30)},
     {true, false, false, true, true})
camera:Release()
shader:Release()
white:Release()
check(rawequal(Sprite:Create(pivot):GetParent(), pivot), "sprite parent")
fails("error in function 'SetSize'.", sprite.SetSize, sprite, 2)
fails("error in function 'SetAngle'.", sprite.SetAngle, sprite)

-- A surface dies with its model: the script's value then reaches nothing.
local owner = Model:Box()
local owned = owner:GetSurface(0)
owner:Release()
fails("invalid 'self' in function 'CountVertices'", owned.CountVertices, owned)
fails("error in function 'Add'.", one.Add, one, owned, Mat4())

-- Objects that died are argument errors wherever this layer takes one.
local deadEntity, deadSurface, deadMaterial = Pivot:Create(), Surface:Create(), Material:Create()
for _, object in ipairs({deadEntity, deadSurface, deadMaterial}) do object:Release() end
local deadArguments = {
    {"Create", Camera.Create, Camera, deadEntity},
    {"Box", Model.Box, Model, 2, deadEntity},
    {"Create", Sprite.Create, Sprite, deadEntity},
    {"Create", Emitter.Create, Emitter, 5, deadEntity},
    {"ConvexHull", Shape.ConvexHull, Shape, deadSurface},
    {"SetMaterial", surface.SetMaterial, surface, deadMaterial},
    {"FindSurface", model.FindSurface, model, deadMaterial},
    {"Fixed", Joint.Fixed, Joint, 0, 0, 0, deadEntity, deadEntity},
}
for _, case in ipairs(deadArguments) do
    fails("error in function '" .. case[1] .. "'.", unpack(case, 2))
end

for _, object in ipairs({surface, tri, one, merged, model, material, texture, sprite, pivot}) do
    object:Release()
end
world:Release()
