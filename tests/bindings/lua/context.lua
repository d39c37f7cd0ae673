-- A window's drawing context seen from a script: made for the window, cleared, drawn into with
-- rectangles, lines, points, images and text, and read back pixel by pixel.

local win = Window:Create("drawing", 0, 0, 64, 48, 0)
local r = results(Context:Create(win))
eq(r.n, 1)
local ctx = r[1]
eq(ctx:GetClassName(), "Context")
check(rawequal(ctx:GetWindow(), win), "its window")
check(rawequal(Context:GetCurrent(), ctx), "current once made")
same({ctx:GetWidth(), ctx:GetHeight()}, {64, 48})
same({Buffer.GetWidth(ctx), Buffer.GetHeight(ctx)}, {64, 48})

-- A pixel as "r g b a".
local function pixel(x, y)
    return table.concat({test.pixel(x, y)}, " ")
end
local BLACK, WHITE, RED, GREEN = "0 0 0 255", "255 255 255 255", "255 0 0 255", "0 255 0 255"

-- Lit pixels (any colour but black) in the box, both corners included.
local function lit(x0, y0, x1, y1)
    local count = 0
    for y = y0, y1 do
        for x = x0, x1 do
            local red, green, blue = test.pixel(x, y)
            if red + green + blue > 0 then count = count + 1 end
        end
    end
    return count
end

-- The drawing colour, also the colour a clear fills with; three numbers keep the alpha.
same(test.floats(ctx:GetColor()), {1, 1, 1, 1})
check(test.owned(ctx:GetColor()), "a copy the script owns")
ctx:SetColor(0.5, 0.25, 0, 0.5)
ctx:SetColor(1, 0, 0)
same(test.floats(ctx:GetColor()), {1, 0, 0, 0.5})
ctx:SetColor(test.vec4(0, 0, 0, 1))
same(test.floats(ctx:GetColor()), {0, 0, 0, 1})
fails("error in function 'SetColor'.", ctx.SetColor, ctx, nil)
fails("error in function 'SetColor'.", ctx.SetColor, ctx, 1, 2)

-- Clearing: both by default, 1 only depth, 2 only colour.
ctx:SetBlendMode(Blend.Solid)
eq(ctx:GetBlendMode(), Blend.Solid)
same(results(ctx:Clear()), {})
eq(pixel(5, 5), BLACK)
ctx:SetColor(1, 0, 0, 1)
ctx:Clear(1)
eq(pixel(5, 5), BLACK, "depth only")
Buffer.Clear(ctx, 2)
eq(pixel(5, 5), RED, "colour only")
ctx:SetColor(0, 0, 0, 1)
ctx:Clear(3)
eq(pixel(5, 5), BLACK)
fails("error in function 'Clear'.", ctx.Clear, ctx, "all")

-- Rectangles, filled and outlined, lines and points in the drawing colour.
ctx:SetColor(1, 1, 1, 1)
same(results(ctx:DrawRect(10, 10, 20, 10)), {})
same({pixel(10, 10), pixel(29, 19), pixel(20, 15)}, {WHITE, WHITE, WHITE})
same({pixel(9, 10), pixel(30, 15), pixel(20, 20)}, {BLACK, BLACK, BLACK})
ctx:SetColor(0, 1, 0, 1)
ctx:DrawRect(40, 2, 10, 8, 1)
same({pixel(40, 2), pixel(49, 9), pixel(44, 2)}, {GREEN, GREEN, GREEN}, "outline")
eq(pixel(44, 5), BLACK, "not filled")
ctx:DrawLine(0, 30, 20, 30)
same({pixel(0, 30), pixel(10, 30), pixel(10, 31)}, {GREEN, GREEN, BLACK})
ctx:DrawLine(0, 34, 20, 34, true)
eq(pixel(10, 34), GREEN)
ctx:Plot(60, 40)
same({pixel(60, 40), pixel(61, 40)}, {GREEN, BLACK})
fails("error in function 'DrawRect'.", ctx.DrawRect, ctx, 1, 2, 3)
fails("error in function 'DrawLine'.", ctx.DrawLine, ctx, 1, 2, 3, 4, 5)
fails("error in function 'Plot'.", ctx.Plot, ctx, 1)
test.saveframe("script-shapes")

-- Translation, scale and rotation move what is drawn after them.
ctx:SetColor(0, 0, 0, 1)
ctx:Clear()
ctx:SetColor(1, 1, 1, 1)
ctx:SetTranslation(30, 20)
ctx:DrawRect(0, 0, 4, 4)
ctx:SetTranslation(0, 0)
same({pixel(31, 21), pixel(1, 1)}, {WHITE, BLACK}, "translated")
-- A shape turns and scales about its own corner.
ctx:SetScale(2, 2)
ctx:DrawRect(2, 2, 2, 2)
ctx:SetScale(1, 1)
same({pixel(2, 2), pixel(5, 5), pixel(6, 6)}, {WHITE, WHITE, BLACK}, "scaled")
ctx:SetRotation(180)
ctx:DrawRect(20, 20, 4, 4)
ctx:SetRotation(0)
eq(pixel(21, 21), BLACK, "turned away")
eq(lit(15, 15, 20, 20), 16, "turned")
fails("error in function 'SetRotation'.", ctx.SetRotation, ctx)

local function blank()
    ctx:SetColor(0, 0, 0, 1)
    ctx:Clear()
    ctx:SetColor(1, 1, 1, 1)
end

-- Images: a texture at its own size or stretched, through the context or the texture.
blank()
local green = Texture:Create(4, 4)
green:SetPixels(string.rep("\0\255\0\255", 16))
same(results(ctx:DrawImage(green, 2, 2)), {})
same({pixel(2, 2), pixel(5, 5), pixel(6, 6)}, {GREEN, GREEN, BLACK}, "own size")
ctx:DrawImage(green, 10, 2, 8, 6)
same({pixel(10, 2), pixel(17, 7), pixel(18, 8)}, {GREEN, GREEN, BLACK}, "stretched")
green:Draw(30, 2)
same({pixel(30, 2), pixel(33, 5), pixel(34, 6)}, {GREEN, GREEN, BLACK}, "Texture:Draw")
green:Draw(40, 2, 2, 3)
same({pixel(41, 4), pixel(42, 4), pixel(41, 5)}, {GREEN, BLACK, BLACK}, "Texture:Draw sized")
fails("error in function 'DrawImage'.", ctx.DrawImage, ctx, green, 1)
fails("error in function 'DrawImage'.", ctx.DrawImage, ctx, ctx, 1, 2)
test.saveframe("script-images")

-- Text: in the context's font, or in a font of its own; the text comes back. Glyphs are
-- shapes in their texture's alpha, blended over what is there.
blank()
ctx:SetBlendMode(Blend.Alpha)
eq(ctx:GetBlendMode(), Blend.Alpha)
-- The context's font is the driver's: held here while another one replaces it.
local font = ctx:GetFont()
eq(font:GetClassName(), "Font")
check(string.match(font:GetPath(), "/Fonts/Arial%.ttf|12|1|0$"), "the default font")
font:AddRef()
same(results(ctx:DrawText("HH", 2, 2)), {"HH"})
local width, height = font:GetTextWidth("HH"), font:GetHeight()
local inside = lit(2, 2, 2 + width, 2 + height)
check(inside > 10 and inside < width * height / 2, "glyph shapes drawn: " .. inside)
eq(lit(2, 2 + height + 2, 63, 47), 0, "nothing below the text")
same(results(ctx:DrawText("HH", 2, 24, 3)), {"HH"})
check(lit(2 + width + 2, 24, 63, 24 + height) > 0, "wider spacing reaches further")

blank()
local big = Font:Load(os.getenv("ENGINE_DATA_DIR") .. "/Fonts/Arial.ttf", 24)
same(results(ctx:SetFont(big)), {})
check(rawequal(ctx:GetFont(), big), "the font set")
same(results(big:DrawText("HH", 2, 2)), {"HH"})
local tall = lit(0, 0, 63, 47)
check(tall > inside, "a bigger font lights more: " .. tall .. " against " .. inside)
check(tall < big:GetTextWidth("HH") * big:GetHeight() / 2, "glyph shapes drawn: " .. tall)
ctx:SetFont(font)
check(rawequal(ctx:GetFont(), font), "the first font again")
font:Release()
big:Release()
-- A script that lets go of the font it was handed, holding no reference of its own, takes it
-- from the driver: the text after it is drawn in the default font loaded again.
eq(test.refcount(ctx:GetFont()), 1)
ctx:GetFont():Release()
blank()
same(results(ctx:DrawText("HH", 2, 2)), {"HH"})
eq(lit(2, 2, 2 + width, 2 + height), inside, "the default font again")
check(string.match(ctx:GetFont():GetPath(), "/Fonts/Arial%.ttf|12|1|0$"), "the default font")
fails("error in function 'DrawText'.", ctx.DrawText, ctx, "a", 1)
fails("error in function 'SetFont'.", ctx.SetFont, ctx, green)
test.saveframe("script-text")
ctx:SetBlendMode(Blend.Solid)

-- Shaders: none current, then the one set.
eq(ctx:GetShader(), nil)
local shader = Shader:Load("Shaders/Drawing/DrawPrimitive.shader")
same(results(ctx:SetShader(shader)), {})
check(rawequal(ctx:GetShader(), shader), "the shader set")
ctx:SetShader(nil)
eq(ctx:GetShader(), nil)
shader:Release()
green:Release()

-- Current context and presenting.
same(results(Context:SetCurrent(ctx)), {})
Context:SetCurrent(nil)
check(rawequal(Context:GetCurrent(), ctx), "nil changes nothing")
same(results(ctx:Sync()), {})
ctx:Sync(false)
fails("error in function 'Sync'.", ctx.Sync, ctx, 1)
fails("error in function 'Create'.", Context.Create, Context, ctx)
fails("error in function 'GetCurrent'.", Context.GetCurrent, Window)
fails("invalid 'self' in function 'GetWindow'", Context.GetWindow, nil)

-- The window owns its context.
local token = test.watch(ctx)
win:Release()
eq(test.alive(token), false)

-- With no window of the script's left, the current context is the driver's own on its hidden
-- window. A script that lets go of that context and its window, holding no reference to either,
-- leaves them to the driver: the next window's context is made, draws and goes as any other.
local own = Context:GetCurrent()
check(own and not rawequal(own, ctx), "the driver's own context")
local hidden = own:GetWindow()
local tokens = {test.watch(own), test.watch(hidden)}
own:Release()
hidden:Release()
same({test.alive(tokens[1]), test.alive(tokens[2])}, {true, true})
local again = Window:Create("again", 0, 0, 32, 24, 0)
local drawn = Context:Create(again)
drawn:SetColor(0, 1, 0, 1)
drawn:Clear()
eq(pixel(5, 5), GREEN)
again:Release()
check(rawequal(Context:GetCurrent(), own), "the driver's own context again")
