-- Textures and shaders seen from a script: pixels in and out, sizes and states, drawing, and
-- uniforms of every kind with their array forms.

test.graphics()

-- A 4 x 2 RGBA texture by default; nothing for an empty size.
local t = Texture:Create(4, 2)
eq(t:GetClassName(), "Texture")
eq(test.refcount(t), 1)
same({t:GetWidth(), t:GetHeight(), t:GetDepth(), t:GetWidth(0)}, {4, 2, 1, 4})
same({t:GetFormat(), t:CountMipmaps(), t:GetMipmapSize(0)}, {Texture.RGBA, 1, 32})
-- Levels the texture lacks: past the last one a level is one pixel; far below 0 too big to hold.
local LARGEST = 2147483647
for _, case in ipairs({{1, 2, 1, 8}, {40, 1, 1, 4}, {-1, 8, 4, 128}, {-40, LARGEST, LARGEST, 0}}) do
    local level = case[1]
    same({t:GetWidth(level), t:GetHeight(level), t:GetMipmapSize(level)},
         {case[2], case[3], case[4]}, "level " .. level)
end
same({t:GetClampMode(-1), t:GetClampMode(3)}, {false, false})
eq(Texture:Create(0, 2), nil)
eq(Texture:Create(2, 2, Texture.RGBA, 0, 0), nil)

-- Pixels go in from a string and come back as a new one.
local bytes = {}
for i = 1, 32 do bytes[i] = string.char((i * 37) % 256) end
bytes = table.concat(bytes)
same(results(t:SetPixels(bytes)), {})
local back = t:GetPixels("")
eq(#back, 32)
eq(back, bytes)
eq(t:GetPixels(nil, 0, 0, 0), bytes)
-- A level or face with a fraction is its whole part, as every int argument is.
eq(t:GetPixels("", -0.5, 0, 0.9), bytes)
t:SetPixels(bytes, 0.5, 0, -0.9)
eq(t:GetPixels(""), bytes)
-- A longer string gives the level's bytes; nil leaves the level without contents.
t:SetPixels(string.rep("\255", 40))
eq(t:GetPixels(""), string.rep("\255", 32))
t:SetPixels(nil)
eq(#t:GetPixels(""), 32)

-- A string shorter than the level, or a level or face the texture lacks, is refused.
fails("error in function 'SetPixels': 31 bytes given, level 0 holds 32", t.SetPixels, t,
      string.rep("x", 31))
fails("error in function 'GetPixels': no mipmap level 1", t.GetPixels, t, "", 1)
fails("error in function 'SetPixels': no mipmap level -1", t.SetPixels, t, bytes, -1)
fails("error in function 'GetPixels': no face 1", t.GetPixels, t, "", 0, 0, 1)
fails("error in function 'SetPixels': no face -1", t.SetPixels, t, bytes, 0, 0, -1)
fails("error in function 'GetPixels'.", t.GetPixels, t, {})
fails("error in function 'SetPixels'.", t.SetPixels, t, bytes, "level")
fails("invalid 'self' in function 'GetPixels'", Texture.GetPixels, nil, "")

-- Filter, clamping and binding.
t:SetFilter(Texture.Pixel)
eq(t:GetFilter(), Texture.Pixel)
t:SetFilter(Texture.Smooth)
eq(t:GetFilter(), Texture.Smooth)
t:SetClampMode(true, true, true)
t:SetClampMode(true)
same({t:GetClampMode(), t:GetClampMode(0), t:GetClampMode(1), t:GetClampMode(2)},
     {true, true, false, false})
t:SetClampMode(false, true)
same({t:GetClampMode(), t:GetClampMode(1)}, {false, true})
same(results(t:Bind()), {})
t:Bind(1)
fails("error in function 'SetClampMode'.", t.SetClampMode, t, 1)

-- Drawn as an image at its own size, and stretched.
same(results(t:Draw(0, 0)), {})
t:Draw(10, 10, 8, 8)
fails("error in function 'Draw'.", t.Draw, t, 0)

fails("error in function 'Create'.", Texture.Create, Texture, 4)
fails("error in function 'GetMipmapSize'.", t.GetMipmapSize, t)
t:Release()

-- Load gives the path back; a missing file gives nil.
local missing = "/no/such/texture.tex"
same(results(Texture:Load(missing)), {nil, missing})
local texturepath = assert(os.getenv("ENGINE_DATA_DIR"), "ENGINE_DATA_DIR") ..
                    "/Materials/tile2.tex"
local loaded = results(Texture:Load(texturepath))
eq(loaded.n, 2)
eq(loaded[2], texturepath)
eq(loaded[1]:GetClassName(), "Texture")
check(loaded[1]:GetWidth() > 0, "the file's pixels")
loaded[1]:Release()
fails("error in function 'Load'.", Texture.Load, Texture)

-- A shader with a uniform of every kind.
local source = [[
@OpenGL2.Vertex
#version 120
uniform mat4 m4;
uniform mat3 m3;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
uniform float f;
uniform int n;
uniform float fa[3];
uniform vec3 va[2];
attribute vec3 vertex_position;
varying vec4 c;
void main()
{
	vec3 p = m3 * vertex_position + v3 + va[0] + va[1];
	c = v4 + vec4(v2, f + fa[0] + fa[1] + fa[2], float(n));
	gl_Position = m4 * vec4(p, 1.0);
}

@OpenGL2.Fragment
#version 120
varying vec4 c;
void main()
{
	gl_FragColor = c;
}
]]
local base = os.tmpname()
local path = base .. ".shader"
local file = assert(io.open(path, "wb"))
file:write(source)
file:close()

local r = results(Shader:Load(path))
eq(r.n, 2)
local s = r[1]
eq(r[2], path)
eq(s:GetClassName(), "Shader")
eq(test.refcount(s), 1)
eq(type(s:GetLog()), "string")
eq(s:Compile(0), true)
eq(s:Compile(1), true)
-- A stage with no slot compiles nothing; the program is built again after it.
same({s:Compile(-1), s:Compile(5), s:Compile(1e10)}, {false, false, false})
eq(s:Compile(0), true)
eq(s:Compile(1), true)
eq(s:Link(), true)

-- Each setter returns its result and the name; the getters the value and the name.
same(results(s:SetInt("n", 7)), {true, "n"})
same(results(s:GetInt("n")), {7, "n"})
same(results(s:SetFloat("f", 0.5)), {true, "f"})
same(results(s:GetFloat("f")), {0.5, "f"})
local function value(getter, name)
    local result = results(getter(s, name))
    eq(result.n, 2)
    eq(result[2], name)
    check(test.owned(result[1]), "a copy the script owns")
    return test.floats(result[1])
end
same(results(s:SetVec2("v2", Vec2(1, 2))), {true, "v2"})
same(value(s.GetVec2, "v2"), {1, 2})
same(results(s:SetVec3("v3", Vec3(1, 2, 3))), {true, "v3"})
same(value(s.GetVec3, "v3"), {1, 2, 3})
same(results(s:SetVec4("v4", test.vec4(1, 2, 3, 4))), {true, "v4"})
same(value(s.GetVec4, "v4"), {1, 2, 3, 4})
local nine = {1, 2, 3, 4, 5, 6, 7, 8, 9}
same(results(s:SetMat3("m3", Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)))), {true, "m3"})
same(value(s.GetMat3, "m3"), nine)
local sixteen = {}
for i = 1, 16 do sixteen[i] = i / 4 end
same(results(s:SetMat4("m4", Mat4(unpack(sixteen)))), {true, "m4"})
same(value(s.GetMat4, "m4"), sixteen)

-- A uniform the shader lacks: false and the name.
same(results(s:SetInt("none", 1)), {false, "none"})
same(results(s:SetFloat("none", 1)), {false, "none"})
same(results(s:SetVec3("none", Vec3(1, 2, 3))), {false, "none"})
same(results(s:SetMat4("none", Mat4(unpack(sixteen)))), {false, "none"})

-- The array forms: one number fills a count of one float; a table fills as many as it holds.
same(results(s:SetFloat("f", 0.25, 1)), {true, "f", 0.25})
eq(s:GetFloat("f"), 0.25)
-- The count must be the uniform's own.
eq(s:SetFloat("fa", 0.25, 1), false)
local values = {1, 2, 3}
same(results(s:SetFloat("fa", values, 3)), {true, "fa", values})
local va = {1, 2, 3, 4, 5, 6}
same(results(s:SetVec3("va", va, 2)), {true, "va", va})
local v2 = {5, 6}
same(results(s:SetVec2("v2", v2, 1)), {true, "v2", v2})
same(value(s.GetVec2, "v2"), {5, 6})
s:SetVec4("v4", {4, 3, 2, 1}, 1)
same(value(s.GetVec4, "v4"), {4, 3, 2, 1})
-- A count with a fraction is the count of its whole part, as every int argument is.
same(results(s:SetFloat("f", 0.75, 1.5)), {true, "f", 0.75})
eq(s:GetFloat("f"), 0.75)
local seven = {7, 8}
same(results(s:SetVec2("v2", seven, 1.9)), {true, "v2", seven})
same(value(s.GetVec2, "v2"), {7, 8})
same(results(s:SetVec3("va", va, 2.5)), {true, "va", va})

-- More than the values hold is refused before the engine reads anything.
fails("error in function 'SetVec3': 1 values cannot fill a count of 1", s.SetVec3, s, "va", 1, 1)
fails("error in function 'SetFloat': 3 values cannot fill a count of 4", s.SetFloat, s, "fa",
      values, 4)
fails("error in function 'SetVec4': 4 values cannot fill a count of 2", s.SetVec4, s, "v4",
      {1, 2, 3, 4}, 2)
fails("error in function 'SetVec2': value 2 is not a number", s.SetVec2, s, "v2", {1, "x"}, 1)
-- Other shapes fall back to the single-value form, whose check names the function.
fails("error in function 'SetVec3'.", s.SetVec3, s, "v3", nil)
fails("error in function 'SetVec3'.", s.SetVec3, s, "v3", 1)
fails("error in function 'SetFloat'.", s.SetFloat, s, "f", {})
fails("error in function 'SetMat3'.", s.SetMat3, s, "m3", Vec3(1, 2, 3))
fails("invalid 'self' in function 'SetVec4'", Shader.SetVec4, nil, "v4", {1, 2, 3, 4}, 1)
fails("invalid 'self' in function 'SetFloat'", Shader.SetFloat, nil, "f", 1)
fails("error in function 'Compile'.", s.Compile, s)
s:Release()
os.remove(path)
os.remove(base)

-- A shader without sources; a missing file loads nothing.
local empty = Shader:Create()
eq(empty:GetClassName(), "Shader")
eq(test.refcount(empty), 1)
eq(type(empty:Link()), "boolean")
eq(type(empty:GetLog()), "string")
empty:Release()
same(results(Shader:Load("/no/such/file.shader")), {nil, "/no/such/file.shader"})
fails("error in function 'Create'.", Shader.Create, Shader, 1)
