-- Joints and shapes seen from a script: every creator form and its limits, the forms an
-- argument list reaches, a hinge holding a box as it falls, and the shape builders.

local world = World:Create()

-- Shape builders: a unit shape at the origin by default, the numbers filled from the left.
local function Bounds(shape)
    return {test.shapebox(shape)}
end
local builders = {
    {{}, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}},
    {{1, 2, 3}, {0.5, 1.5, 2.5, 1.5, 2.5, 3.5}},
    {{0, 0, 0, 0, 0, 0, 2}, {-1, -0.5, -0.5, 1, 0.5, 0.5}, "Box"},
    {{0, 0, 0, 0, 0, 0, 2, 2, 2}, {-1, -1, -1, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 0, 2, 4, 6}, {-1, -2, -3, 1, 2, 3}, "Box"},
    {{0, 0, 0, 0, 90, 0, 2, 4, 6}, {-3, -2, -1, 3, 2, 1}, "Box"},
}
for _, name in ipairs({"Box", "Cylinder", "Cone", "Sphere"}) do
    for i, case in ipairs(builders) do
        if not case[3] or case[3] == name then
            local shape = Shape[name](Shape, unpack(case[1]))
            eq(shape:GetClassName(), "Shape", name)
            eq(test.refcount(shape), 1)
            close(Bounds(shape), case[2], name .. " " .. i, 1e-3)
            shape:Release()
        end
    end
    fails("error in function '" .. name .. "'.", Shape[name], Shape, 1, "two")
    fails("error in function '" .. name .. "'.", Shape[name], Shape, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)
end

-- From a surface: a hull of its points, a mesh of its triangles, and one hull per piece.
local surface = Surface:Create()
for _, p in ipairs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) do surface:AddVertex(unpack(p)) end
surface:AddTriangle(0, 2, 1)
surface:AddTriangle(0, 1, 3)
surface:AddTriangle(0, 3, 2)
surface:AddTriangle(1, 2, 3)
for _, name in ipairs({"ConvexHull", "PolyMesh", "ConvexDecomposition"}) do
    local shape = Shape[name](Shape, surface)
    eq(shape:GetClassName(), "Shape", name)
    close(Bounds(shape), {0, 0, 0, 1, 1, 1}, name, 1e-3)
    shape:Release()
    prints({"Error: A shape needs a surface."},
           function() eq(Shape[name](Shape, nil), nil, name .. " of nil") end)
    fails("error in function '" .. name .. "'.", Shape[name], Shape)
    fails("error in function '" .. name .. "'.", Shape[name], Shape, Vec3())
end
surface:Release()

-- Load gives the path back; a missing file gives nil.
same(results(Shape:Load("Shapes/none.phy", Asset.LoadQuiet)), {nil, "Shapes/none.phy", n = 2})
same(results(Shape:Load("Shapes/none.phy")), {nil, "Shapes/none.phy", n = 2})
fails("error in function 'Load'.", Shape.Load, Shape, "Shapes/none.phy", "quiet")

-- An anchor without mass and boxes beside it, each with a body.
local cube = Shape:Box(0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5)
local function Body(x, y, z, mass)
    local body = Model:Box(0.5)
    body:SetShape(cube)
    body:SetMass(mass)
    body:SetPosition(x, y, z, true)
    return body
end
local anchor = Body(0, 5, 0, 0)
local box = Body(1, 5, 0, 1)

-- Each creator form and the limits it leaves; the form is chosen by the argument count.
local creators = {
    {"Ball", {0, 5, 0, anchor, box}, {0, 0}},
    {"Ball", {0, 5, 0, anchor, box, 0}, {0.01746, 0}},
    {"Ball", {0, 5, 0, anchor, box, 30, -10}, {30, 0.01746}},
    {"Hinge", {0, 5, 0, 0, 0, 1, anchor, box}, {0, 0}},
    {"Hinge", {0, 5, 0, 0, 0, 1, anchor, box, -10, 20}, {-10, 20}},
    {"Slider", {0, 5, 0, 1, 0, 0, anchor, box}, {0, 0}},
    {"Slider", {0, 5, 0, 1, 0, 0, anchor, box, -2, 2}, {-2, 2}},
    {"Fixed", {0, 5, 0, anchor, box}, {0, 0}},
}
for i, case in ipairs(creators) do
    local joint = Joint[case[1]](Joint, unpack(case[2]))
    eq(joint:GetClassName(), "Joint", case[1])
    eq(joint:GetClass(), Object.JointClass)
    eq(test.refcount(joint), 1)
    close(test.floats(joint:GetLimits()), case[3], case[1] .. " " .. i)
    joint:SetLimits(-5, 15)
    local limits = joint:GetLimits()
    same(test.floats(limits), {-5, 15})
    limits.x = 1
    same(test.floats(joint:GetLimits()), {-5, 15})
    joint:Release()
end

-- A missing child fails every form: the error is the first form's, naming argument 6 (the
-- class table is argument 1); a low limit without a high one names argument 11.
local message = fails("error in function 'Ball'.", Joint.Ball, Joint, 0, 5, 0, anchor)
check(string.find(message, "argument #6 is '[no object]'; 'Entity' expected.", 1, true), message)
message = fails("error in function 'Hinge'.", Joint.Hinge, Joint, 0, 5, 0, 0, 0, 1, anchor, box, -10)
check(string.find(message, "argument #11 is '[no object]'; 'number' expected.", 1, true), message)
fails("error in function 'Slider'.", Joint.Slider, Joint, 0, 5, 0, 0, 1, 0, anchor, box, 1, 2, 3)
fails("error in function 'Fixed'.", Joint.Fixed, Joint, 0, 5, 0, anchor, box, 1)
fails("error in function 'SetLimits'.", Joint.SetLimits, box, 1, 2)
fails("invalid 'self' in function 'SetLimits'", Joint.SetLimits, nil, 1, 2)
fails("invalid 'self' in function 'GetLimits'", Joint.GetLimits, nil)
-- nil passes the argument test; the engine then makes nothing.
prints({"Error: A joint needs two different entities with bodies."},
       function() eq(Joint:Fixed(0, 5, 0, anchor, nil), nil) end)
-- So does a pivot or an axis that describes nothing.
prints({"Error: Joint axis is not a finite nonzero direction."},
       function() eq(Joint:Hinge(0, 5, 0, 0, 0, 0, anchor, box), nil) end)
prints({"Error: Joint pivot is not a finite number."},
       function() eq(Joint:Ball(0 / 0, 5, 0, anchor, box), nil) end)

-- A hinge about z holds the falling box one unit from its pin, in the plane z = 0, however
-- hard it is pushed along z.
-- Frames follow the real clock, so where the swing is after them depends on the load: the
-- lowest point it passed shows that it swung.
local hinge = Joint:Hinge(0, 5, 0, 0, 0, 1, anchor, box)
box:AddForce(0, 0, 30)
local lowest = 5
for _ = 1, 90 do
    steps(world, 1)
    lowest = math.min(lowest, box:GetPosition(true).y)
end
local p = test.floats(box:GetPosition(true))
local reach = math.sqrt(p[1] ^ 2 + (p[2] - 5) ^ 2 + p[3] ^ 2)
check(math.abs(reach - 1) < 0.05 and math.abs(p[3]) < 0.05 and lowest < 4.9,
      string.format("held at %g %g %g, lowest %g", p[1], p[2], p[3], lowest))

hinge:Release()

-- A ball given limits after its anchor moved keeps turning about the point that joined them,
-- which moved with the anchor, not about the point where it was made.
local ball = Joint:Ball(0, 5, 0, anchor, box)
steps(world, 2)
anchor:SetPosition(0, 8, 0, true)
steps(world, 120)
ball:SetLimits(170, 170)
local worst = 0
for _ = 1, 60 do
    steps(world, 1)
    local q = test.floats(box:GetPosition(true))
    worst = math.max(worst, math.abs(math.sqrt(q[1] ^ 2 + (q[2] - 8) ^ 2 + q[3] ^ 2) - 1))
end
check(worst < 0.3, string.format("strayed %g from its reach", worst))
ball:Release()

box:Release()
anchor:Release()
cube:Release()
world:Release()
