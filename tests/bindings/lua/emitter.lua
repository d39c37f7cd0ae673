-- Emitters and attractors seen from a script: every setter against its getter, the defaults of
-- the optional arguments, the required indices, and the attractor's fields.

test.graphics()
local world = World:Create()

-- Ten particles and no parent by default; a fractional count is truncated.
local pivot = Pivot:Create()
local e = Emitter:Create()
eq(e:GetClassName(), "Emitter")
eq(e:GetClass(), Object.EmitterClass)
eq(e:GetParticleCount(), 10)
eq(e:GetParent(), nil)
local other = Emitter:Create(10.9, pivot)
eq(other:GetParticleCount(), 10)
check(rawequal(other:GetParent(), pivot), "emitter parent")
other:Release()
fails("error in function 'Create'.", Emitter.Create, Emitter, "many")

-- Scalar settings: each setter with its value, then its getter.
local settings = {
    {"SetEmissionShape", {2}, "GetEmissionShape", 2},
    {"SetRotationSpeed", {1.5}, "GetRotationSpeed", 1.5},
    {"SetRotationByVelocityMode", {true}, "GetRotationByVelocityMode", true},
    {"SetRotationByVelocityMode", {false}, "GetRotationByVelocityMode", false},
    {"SetReleaseQuantity", {3.7}, "GetReleaseQuantity", 3},
    {"SetInterval", {250.5}, "GetInterval", 250.5},
    {"SetLoopMode", {false}, "GetLoopMode", false},
    {"SetLoopMode", {true}, "GetLoopMode", true},
    {"SetParticleCount", {24}, "GetParticleCount", 24},
    {"SetDuration", {1200}, "GetDuration", 1200},
    {"SetMaxScale", {4.25}, "GetMaxScale", 4.25},
    {"SetAnimationRows", {4}, "GetAnimationRows", 4},
    {"SetAnimationColumns", {2}, "GetAnimationColumns", 2},
    {"SetAnimationCycles", {3}, "GetAnimationCycles", 3},
    {"SetViewMode", {2}, "GetViewMode", 2},
    -- The optional ones with no argument.
    {"SetEmissionShape", {}, "GetEmissionShape", 0},
    {"SetRotationSpeed", {}, "GetRotationSpeed", 0},
    {"SetDuration", {}, "GetDuration", 3000},
    {"SetViewMode", {}, "GetViewMode", 0},
}
for _, case in ipairs(settings) do
    e[case[1]](e, unpack(case[2]))
    eq(e[case[3]](e), case[4], case[1])
end

-- Vector settings come back as fresh Vec3 copies; the volume takes three numbers or a Vec3,
-- the velocity an index of 0 (base) or 1 (spread), 0 when absent.
e:SetEmissionVolume(1, 2, 3)
same(test.floats(e:GetEmissionVolume()), {1, 2, 3})
e:SetEmissionVolume(Vec3(4, 5, 6))
same(test.floats(e:GetEmissionVolume()), {4, 5, 6})
local volume = e:GetEmissionVolume()
volume.x = 99
same(test.floats(e:GetEmissionVolume()), {4, 5, 6})
local message = fails("error in function 'SetEmissionVolume'.", e.SetEmissionVolume, e, 1, 2)
check(string.find(message, "argument #4 is '[no object]'; 'number' expected.", 1, true), message)
e:SetVelocity(0, 2, 0)
same(test.floats(e:GetVelocity()), {0, 2, 0})
same(test.floats(e:GetVelocity(0)), {0, 2, 0})
e:SetVelocity(1, 0.5, 1, 1)
same(test.floats(e:GetVelocity(1)), {1, 0.5, 1})
same(test.floats(e:GetVelocity(0)), {0, 2, 0})
e:SetAcceleration(0, -9.5, 0)
same(test.floats(e:GetAcceleration()), {0, -9.5, 0})
e:SetFacingDirection(0, 0, 1)
same(test.floats(e:GetFacingDirection()), {0, 0, 1})
fails("invalid 'self' in function 'GetVelocity'", Emitter.GetVelocity, nil)

-- Particle colours: the index is required.
e:SetParticleColor(1, 0.5, 0.25, 1, 0)
e:SetParticleColor(0, 0, 1, 0.5, 1)
same(test.floats(e:GetParticleColor(0)), {1, 0.5, 0.25, 1})
same(test.floats(e:GetParticleColor(1)), {0, 0, 1, 0.5})
fails("error in function 'SetParticleColor'.", e.SetParticleColor, e, 1, 1, 1, 1)
fails("error in function 'GetParticleColor'.", e.GetParticleColor, e)

-- The booleans are required where no default is given.
fails("error in function 'SetRotationByVelocityMode'.", e.SetRotationByVelocityMode, e)
fails("error in function 'SetLoopMode'.", e.SetLoopMode, e)
fails("error in function 'SetLoopMode'.", e.SetLoopMode, e, 1)

-- Control points: new emitters fade in and out; points interpolate linearly.
local fresh = Emitter:Create()
eq(fresh:CountAlphaControlPoints(), 4)
eq(fresh:GetAlphaAtTime(0), 0)
eq(fresh:GetAlphaAtTime(0.5), 1)
eq(fresh:GetAlphaAtTime(1), 0)
fresh:Release()
e:ClearAlphaControlPoints()
eq(e:CountAlphaControlPoints(), 0)
eq(e:GetAlphaAtTime(0.5), 1)
e:AddAlphaControlPoint(0, 0)
e:AddAlphaControlPoint(1, 0.5)
eq(e:CountAlphaControlPoints(), 2)
eq(e:GetAlphaAtTime(0.5), 0.25)
eq(e:CountScaleControlPoints(), 0)
e:AddScaleControlPoint(0, 1)
e:AddScaleControlPoint(1, 3)
eq(e:CountScaleControlPoints(), 2)
eq(e:GetScaleAtTime(0.5), 2)
e:ClearScaleControlPoints()
eq(e:CountScaleControlPoints(), 0)
fails("error in function 'AddScaleControlPoint'.", e.AddScaleControlPoint, e, 0.5)

-- Pausing stops releasing; playing starts again.
eq(e:GetPaused(), false)
e:Pause()
eq(e:GetPaused(), true)
e:Play()
eq(e:GetPaused(), false)

-- Reset and Update move the particles: the emitter's box follows them from its position.
-- (Quads of the plain size, as the box holds them whole.)
e:SetMaxScale(1)
e:SetPosition(5, 0, 0)
e:SetVelocity(0, 1, 0)
e:SetVelocity(0, 0, 0, 1)
e:SetAcceleration(0, 0, 0)
e:SetEmissionVolume(0, 0, 0)
e:SetInterval(0)
e:Reset()
for _ = 1, 30 do e:Update() end
local bounds = e:GetAABB(Entity.GlobalAABB)
check(math.abs(bounds.min.x - 5) < 0.5 and math.abs(bounds.max.x - 5) < 0.5, "box at the emitter")
check(bounds.max.y > 0.5, "particles rose: " .. bounds.max.y)

-- Attractors: range 10, force 1 and the alpha mode on by default; the fields and the
-- functions are the same settings.
local a = Attractor:Create()
eq(a:GetClassName(), "Attractor")
eq(a:GetClass(), Object.AttractorClass)
same({a:GetRange(), a:GetForce(), a:GetAlphaMode()}, {10, 1, true})
same({a.range, a.force, a.fadeOut}, {10, 1, true})
local b = Attractor:Create(4, 2.5, pivot)
same({b.range, b.force}, {4, 2.5})
check(rawequal(b:GetParent(), pivot), "attractor parent")
a:SetRange(3)
a:SetForce(0.5)
a:SetAlphaMode(true)
same({a.range, a.force, a.fadeOut}, {3, 0.5, true})
a:SetAlphaMode()
eq(a.fadeOut, false)
a:SetRange()
a:SetForce()
same({a:GetRange(), a:GetForce()}, {10, 1})
a.range, a.force, a.fadeOut = 7, "2", true
same({a:GetRange(), a:GetForce(), a:GetAlphaMode()}, {7, 2, true})
a.fadeOut = nil
eq(a:GetAlphaMode(), false)
-- Wrong kinds leave the fields as they were.
local assignments = {{"range", "far"}, {"force", {}}, {"fadeOut", 1}}
for _, case in ipairs(assignments) do
    fails("invalid type in variable assignment.", function() a[case[1]] = case[2] end)
end
same({a.range, a.force, a.fadeOut}, {7, 2, false})
fails("invalid 'self' in accessing variable 'fadeOut'", function() return Attractor.fadeOut end)
fails("invalid 'self' in accessing variable 'range'", function() Attractor.range = 1 end)
fails("error in function 'SetAlphaMode'.", a.SetAlphaMode, a, 1)
fails("error in function 'Create'.", Attractor.Create, Attractor, 1, 2, 3)

for _, object in ipairs({a, b, e, pivot}) do object:Release() end
world:Release()
