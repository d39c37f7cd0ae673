-- Materials and fonts seen from a script: named values, colours, slots and modes; loading,
-- measuring and drawing text.

test.graphics()

local function near(actual, expected, what)
    eq(#actual, #expected, (what or "values") .. " count")
    for i = 1, #expected do
        check(math.abs(actual[i] - expected[i]) < 1e-6, (what or "values") .. " " .. i)
    end
end

local m = Material:Create()
eq(m:GetClassName(), "Material")
eq(test.refcount(m), 1)

-- Named values: the setters give the name back, the getters the value and the name.
same(results(m:SetFloat("f", 0.5)), {"f"})
same(results(m:GetFloat("f")), {0.5, "f"})
same(results(m:SetVec2("a", 1, 2)), {"a"})
same(results(m:SetVec3("b", 1, 2, 3)), {"b"})
same(results(m:SetVec4("c", 1, 2, 3, 4)), {"c"})
local function value(getter, name)
    local result = results(getter(m, name))
    eq(result.n, 2)
    eq(result[2], name)
    check(test.owned(result[1]), "a copy the script owns")
    return test.floats(result[1])
end
same(value(m.GetVec2, "a"), {1, 2})
same(value(m.GetVec3, "b"), {1, 2, 3})
same(value(m.GetVec4, "c"), {1, 2, 3, 4})
same(results(m:SetVec2("a", Vec2(5, 6))), {"a"})
same(results(m:SetVec3("b", Vec3(5, 6, 7))), {"b"})
same(results(m:SetVec4("c", test.vec4(5, 6, 7, 8))), {"c"})
same(value(m.GetVec2, "a"), {5, 6})
same(value(m.GetVec3, "b"), {5, 6, 7})
same(value(m.GetVec4, "c"), {5, 6, 7, 8})
-- Matrices cannot be stored by scripts: every name reads as the identity.
same(value(m.GetMat3, "m"), {1, 0, 0, 0, 1, 0, 0, 0, 1})
same(value(m.GetMat4, "m"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
same(results(m:GetFloat("none")), {0, "none"})

-- Blend mode and colours.
m:SetBlendMode(Blend.Alpha)
eq(m:GetBlendMode(), Blend.Alpha)
same(test.floats(m:GetColor()), {1, 1, 1, 1})
check(test.owned(m:GetColor()), "a copy the script owns")
m:SetColor(0.5, 0.25, 0.125)
same(test.floats(m:GetColor()), {0.5, 0.25, 0.125, 1}, "three numbers keep the alpha")
m:SetColor(0, 0.5, 1, 0.25)
same(test.floats(m:GetColor(Color.Diffuse)), {0, 0.5, 1, 0.25})
m:SetColor(1, 0, 0, 1, Color.Specular)
same(test.floats(m:GetColor(Color.Specular)), {1, 0, 0, 1})
same(test.floats(m:GetColor()), {0, 0.5, 1, 0.25}, "the diffuse colour stays")
same(results(m:SetColor(test.vec4(0.25, 0.25, 0.25, 1))), {})
same(test.floats(m:GetColor()), {0.25, 0.25, 0.25, 1})
m:SetColor(test.vec4(0, 0, 1, 1), Color.Specular)
same(test.floats(m:GetColor(Color.Specular)), {0, 0, 1, 1})

-- Shader and texture slots keep a reference each.
local shader = Shader:Create()
m:SetShader(shader)
eq(test.refcount(shader), 2)
check(rawequal(m:GetShader(), shader), "slot 0")
eq(m:GetShader(1), nil)
m:SetShader(shader, 2)
check(rawequal(m:GetShader(2), shader), "slot 2")
eq(test.refcount(shader), 3)
m:SetShader(nil)
eq(m:GetShader(), nil)
m:SetShader(nil, 2)
eq(test.refcount(shader), 1)
local texture = Texture:Create(2, 2)
eq(m:GetTexture(), nil)
m:SetTexture(texture)
check(rawequal(m:GetTexture(), texture), "slot 0")
m:SetTexture(texture, Texture.Normal)
check(rawequal(m:GetTexture(Texture.Normal), texture), "normal slot")
eq(m:GetTexture(31), nil)
eq(test.refcount(texture), 3)
m:SetTexture(nil)
m:SetTexture(nil, Texture.Normal)
eq(test.refcount(texture), 1)

-- Switches.
for _, mode in ipairs({"BackFaceCull", "Sort", "DepthTest", "DepthMask", "Shadow"}) do
    for _, on in ipairs({true, false}) do
        m["Set" .. mode .. "Mode"](m, on)
        eq(m["Get" .. mode .. "Mode"](m), on, mode)
    end
    fails("error in function 'Set" .. mode .. "Mode'.", m["Set" .. mode .. "Mode"], m, 1)
end
m:SetLightingMode(2)
eq(m:GetLightingMode(), 2)

-- Wrong arguments.
fails("error in function 'SetColor'.", m.SetColor, m, "red")
fails("error in function 'SetColor'.", m.SetColor, m, nil)
fails("error in function 'SetVec3'.", m.SetVec3, m, "b", nil)
fails("error in function 'SetVec2'.", m.SetVec2, m, "a", 1)
fails("error in function 'SetTexture'.", m.SetTexture, m, shader)
fails("error in function 'SetShader'.", m.SetShader, m, texture)
fails("error in function 'GetColor'.", m.GetColor, m, "x")
fails("invalid 'self' in function 'GetBlendMode'", Material.GetBlendMode, nil)
fails("error in function 'Create'.", Material.Create, Material, 1)
texture:Release()
shader:Release()
m:Release()

-- A material that entities and surfaces draw with: a script gives back its own references
-- only, through whichever value it was handed.
local HELD = "a material in use cannot be released in function 'Release'"
local used = Material:Create()
local usedwatch = test.watch(used)
local sprite, box = Sprite:Create(), Model:Box()
sprite:SetMaterial(used)
box:SetMaterial(used)
used:Release()
for _, handed in ipairs({used, sprite:GetMaterial(), box:GetSurface(0):GetMaterial()}) do
    fails(HELD, handed.Release, handed)
end
sprite:Release()
fails(HELD, used.Release, used)
eq(test.refcount(used), 2)
box:Release()
check(not test.alive(usedwatch), "the material went with the last user")

-- Likewise the textures and shaders its slots hold, in the material and in a copy of it.
local SLOT = "a texture or shader of a material cannot be released in function 'Release'"
local slotted = Material:Create()
local slottexture, slotshader = Texture:Create(2, 2), Shader:Create()
local slotwatches = {test.watch(slottexture), test.watch(slotshader)}
slotted:SetTexture(slottexture)
slotted:SetTexture(slottexture, Texture.Normal)
slotted:SetShader(slotshader, 1)
slottexture:Release()
slotshader:Release()
local slottedcopy = slotted:Copy()
eq(test.refcount(slottexture), 4)
for _, handed in ipairs({slotted:GetTexture(), slotted:GetShader(1)}) do
    fails(SLOT, handed.Release, handed)
    local count = test.refcount(handed)
    handed:AddRef()
    eq(handed:Release(), count, "a reference of its own goes")
end
slotted:Release()
eq(test.refcount(slottexture), 2)
fails(SLOT, slottexture.Release, slottexture)
fails(SLOT, slotshader.Release, slotshader)
slottedcopy:Release()
for _, watch in ipairs(slotwatches) do check(not test.alive(watch), "gone with the last slot") end

-- Load gives the path back; the second load is the cached material.
local data = assert(os.getenv("ENGINE_DATA_DIR"), "ENGINE_DATA_DIR")
local path = data .. "/Materials/tile2.mat"
local r = results(Material:Load(path))
eq(r.n, 2)
eq(r[2], path)
local tile = r[1]
eq(tile:GetClassName(), "Material")
check(rawequal(Material:Load(path), tile), "cached")
eq(test.refcount(tile), 2)
tile:Release()
tile:Release()
same(results(Material:Load("Materials/none.mat")), {nil, "Materials/none.mat"})

-- Fonts: smooth English by default, cached per path, size, style and character set.
local fontpath = data .. "/Fonts/Arial.ttf"
r = results(Font:Load(fontpath, 12))
eq(r.n, 2)
eq(r[2], fontpath)
local font = r[1]
eq(font:GetClassName(), "Font")
eq(string.sub(font:GetPath(), -7), "|12|1|0")
-- The drawing context may hold the same font as its default one.
local count = test.refcount(font)
check(rawequal(Font:Load(fontpath, 12, Font.Smooth, Font.English), font), "cached")
eq(test.refcount(font), count + 1)
font:Release()
local pixel = Font:Load(fontpath, 12, Font.Pixel)
check(not rawequal(pixel, font), "another style")
pixel:Release()

local height = font:GetHeight()
check(height > 0 and height < 30, "height " .. height)
local width, text = font:GetTextWidth("Hello")
eq(text, "Hello")
check(width > 10 and width < 60, "width " .. width)
check(font:GetTextWidth("HelloHello") > width, "longer text")
eq(font:GetTextWidth(""), 0)

-- Drawing gives the text back, with the default spacing and a wider one.
same(results(font:DrawText("HH", 0, 0)), {"HH"})
same(results(font:DrawText("HH", 0, 0, 3)), {"HH"})

-- A font read from a stream is a font of its own, never cached.
local file = assert(io.open(fontpath, "rb"))
local bytes = file:read("*a")
file:close()
local stream = test.stream(bytes)
r = results(Font:Load(stream, 12))
eq(r.n, 1)
local streamed = r[1]
check(streamed and not rawequal(streamed, font), "a new font")
eq(test.refcount(streamed), 1)
eq(streamed:GetHeight(), height)
eq(streamed:GetTextWidth("Hello"), width)
streamed:Release()
stream:Release()
eq(Font:Load(nil, 12), nil)

same(results(Font:Load("Fonts/none.ttf", 12)), {nil, "Fonts/none.ttf"})
fails("error in function 'Load'.", Font.Load, Font, fontpath)
fails("error in function 'DrawText'.", font.DrawText, font, "a")
fails("error in function 'GetTextWidth'.", font.GetTextWidth, font, {})
fails("invalid 'self' in function 'GetHeight'", Font.GetHeight, nil)
font:Release()
