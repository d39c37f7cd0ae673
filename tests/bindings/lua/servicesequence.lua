-- Seeded runs of mixed script calls on what the scene run leaves out: memory streams read,
-- written, sought and released; fonts loaded from paths and from streams, set on the drawing
-- context and measured; the context's colour and blend; the clock paused, resumed, updated and
-- stepped; keys and buttons of a window pressed, read and flushed; event records naming any of
-- these as their source; the script stack and the debugger calls a script can reach; characters
-- finding their way on a navigation floor. Wrong calls and the collector come in at random.
-- After every step what the script reads back must be what a model of it all says.

test.graphics()
local FONT = os.getenv("ENGINE_DATA_DIR") .. "/Fonts/Arial.ttf"
local file = assert(io.open(FONT, "rb"))
local FONTBYTES = file:read("*a")
file:close()

-- Little-endian bytes of the low bits of a number truncated toward zero, as the narrow writes
-- keep them.
local function lowbytes(value, width)
    local n = value ~= value and 0 or math.abs(value) == math.huge and 0 or
              (value < 0 and math.ceil(value) or math.floor(value)) % 4294967296
    local out = {}
    for i = 1, width do
        out[i] = string.char(n % 256)
        n = math.floor(n / 256)
    end
    return table.concat(out)
end
local function unsigned(bytes)
    local n = 0
    for i = #bytes, 1, -1 do n = n * 256 + string.byte(bytes, i) end
    return n
end
local function signed(bytes)
    local n = unsigned(bytes)
    local half = 2 ^ (8 * #bytes - 1)
    return n >= half and n - 2 * half or n
end
local function float(bytes)
    local b1, b2, b3, b4 = string.byte(bytes, 1, 4)
    local sign = b4 >= 128 and -1 or 1
    local exponent = (b4 % 128) * 2 + math.floor(b3 / 128)
    local mantissa = (b3 % 128) * 65536 + b2 * 256 + b1
    if exponent == 0 then return sign * math.ldexp(mantissa, -149) end
    if exponent == 255 then return mantissa == 0 and sign * math.huge or 0 / 0 end
    return sign * math.ldexp(mantissa + 8388608, exponent - 150)
end
-- Floats the run writes, with their bytes.
local FLOATS = {{0, "\0\0\0\0"}, {1, "\0\0\128\63"}, {-2, "\0\0\0\192"}, {0.5, "\0\0\0\63"},
                {3.25, "\0\0\80\64"}}
local READS = {{"ReadShort", 2, signed}, {"ReadUShort", 2, unsigned}, {"ReadInt", 4, signed},
               {"ReadUInt", 4, unsigned}, {"ReadFloat", 4, float}}
local WRITES = {{"WriteUChar", 1}, {"WriteUShort", 2}, {"WriteInt", 4}}
local NUMBERS = {0, 1, -1, 255, 256, 65535, 65536, -32768, 2147483647, 2147483648, -2147483649,
                 4294967295, 4294967296 + 7, 3.7, -3.7, 1e15, -1e15}

local function Run(seed, count)
    local random, pick = Seeded(seed)
    local function bytes(n)
        local out = {}
        for i = 1, n do out[i] = string.char(pick({0, 10, 13, 97, 98, 255, random(0, 255)})) end
        return table.concat(out)
    end
    local live = Living

    -- Streams: their bytes and position.
    local streams = {}
    local function newstream(content)
        local s = {v = test.stream(content), data = content, pos = 0, refs = 1, alive = true}
        s.watch = test.watch(s.v)
        streams[#streams + 1] = s
        return s
    end
    local function put(s, text)
        s.data = string.sub(s.data, 1, s.pos) .. text .. string.sub(s.data, s.pos + #text + 1)
        s.pos = s.pos + #text
    end
    local function left(s) return #s.data - s.pos end
    local function byte(s)
        s.pos = s.pos + 1
        return string.byte(s.data, s.pos)
    end

    -- Fonts: the script's references by load, and the one the driver holds for the context,
    -- the default of size 12 until the run sets another (or lets go of the driver's).
    local fonts, current = {}, nil
    local function held(f) return f.refs > 0 or current == f end
    local function loaded(value, size)
        for _, f in ipairs(fonts) do
            if held(f) and rawequal(f.v, value) then return f end
        end
        local f = {v = value, size = size, refs = 0, font = true, watch = test.watch(value)}
        fonts[#fonts + 1] = f
        return f
    end
    local function currentfont()
        local value = Context:GetCurrent():GetFont()
        if not current then current = loaded(value, 12) end
        check(rawequal(value, current.v), "the context's font")
        return current
    end
    currentfont()

    -- The drawing colour and blend, the clock, a window's input.
    local ctx = Context:GetCurrent()
    local color, blend = test.floats(ctx:GetColor()), ctx:GetBlendMode()
    local paused, frozen = false, nil
    local win = Window:Create("input", 0, 0, 64, 48, 0)
    local keydown, keyhit = false, false
    -- The system's buttons (left, middle, right) by the codes scripts read them with.
    local BUTTONS = {[1] = 1, [2] = 3, [3] = 2}
    local buttondown, buttonhit = {}, {}

    -- Event records and their sources: streams, fonts, the window or other events. A source
    -- that dies leaves the events naming it without one.
    local events, windows = {}, {{v = win, alive = true}}
    local function lives(x) if x.font then return held(x) end return x.alive end
    local function candidates()
        local out = {}
        for _, list in ipairs({windows, streams, fonts, events}) do
            for _, x in ipairs(list) do if x.v then out[#out + 1] = x end end
        end
        return out
    end

    local function checkall()
        for _, s in ipairs(streams) do
            if s.alive then
                check(test.alive(s.watch), "stream gone")
                eq(test.refcount(s.v), s.refs, "stream references")
                eq(s.v:GetSize(), #s.data, "size")
                eq(s.v:GetPos(), s.pos, "position")
                eq(s.v:EOF(), s.pos >= #s.data, "end")
                eq(test.bytes(s.v), s.data, "bytes")
            else
                check(not test.alive(s.watch), "stream alive that the model lost")
                raises("invalid 'self' in function 'GetPos'", s.v.GetPos, s.v)
            end
        end
        for _, f in ipairs(fonts) do
            if held(f) then
                check(test.alive(f.watch), "font gone")
                eq(test.refcount(f.v), f.refs + (current == f and 1 or 0), "font references")
            else
                check(not test.alive(f.watch), "font alive that the model lost")
            end
        end
        if current then check(rawequal(ctx:GetFont(), current.v), "the context's font") end
        for _, e in ipairs(events) do
            if e.alive then
                check(test.alive(e.watch), "event gone")
                if e.source and not lives(e.source) then e.source = nil end
                check(rawequal(e.v.source, e.source and e.source.v), "event source")
                same({e.v.id, e.v.data}, {e.id, e.data}, "event fields")
            elseif e.v then
                check(not test.alive(e.watch), "event alive that the model lost")
                raises("invalid 'self' in accessing variable 'source'",
                       function() return e.v.source end)
            end
        end
        same(test.floats(ctx:GetColor()), color, "colour")
        eq(ctx:GetBlendMode(), blend, "blend")
        if paused then eq(Time:GetCurrent(), frozen, "paused clock") end
        for _, w in ipairs(windows) do
            if not w.alive then
                raises("invalid 'self' in function 'KeyDown'", w.v.KeyDown, w.v, Key.A)
            end
        end
        eq(win:KeyDown(Key.A), keydown, "key down")
        for code = 1, 3 do eq(win:MouseDown(code), buttondown[code] or false, "button down") end
        eq(Interpreter:GetStackSize(), 1, "stack frame")
        eq(Interpreter:IsConnected(), false, "debugger link")
    end

    local ACTIONS = {
        {3, "stream", function() newstream(random() < 0.2 and "" or bytes(random(0, 12))) end},
        {2, "release a stream", function()
            local s = pick(streams)
            if not s then return end
            if not s.alive then
                return raises("invalid 'self' in function 'Release'", s.v.Release, s.v)
            end
            if s.refs > 1 and random() < 0.5 then
                s.refs = s.refs - 1
                return eq(s.v:Release(), s.refs, "count after the release")
            end
            if random() < 0.5 then
                s.refs = s.refs + 1
                return eq(s.v:AddRef(), s.refs, "count after the addition")
            end
            while s.refs > 0 do
                s.refs = s.refs - 1
                eq(s.v:Release(), s.refs, "count after the release")
            end
            s.alive = false
        end},
        {4, "seek", function()
            local s = pick(live(streams))
            if not s then return end
            -- Past the end is an engine error, which ends the process. A fraction goes toward
            -- zero; what no int holds arrives as the lowest, which is ignored as any negative.
            local to = random(-3, #s.data)
            if random() < 0.1 then
                same(results(s.v:Seek(pick({0 / 0, 1 / 0, -1 / 0, 1e12, -1e12}))), {})
                return
            end
            same(results(s.v:Seek(to + (to >= 0 and random() < 0.3 and 0.75 or 0))), {})
            if to >= 0 then s.pos = to end
        end},
        -- Too few bytes for the width give 0 and leave the position. A byte read at the end
        -- is an engine error, which ends the process.
        {6, "typed read", function()
            local s = pick(live(streams))
            if not s then return end
            if random() < 0.25 then
                if left(s) < 1 then return end
                return eq(s.v:ReadUChar(), byte(s), "byte")
            end
            local read = pick(READS)
            local value = s.v[read[1]](s.v)
            if left(s) < read[2] then return eq(value, 0, read[1] .. " short of bytes") end
            local expected = read[3](string.sub(s.data, s.pos + 1, s.pos + read[2]))
            s.pos = s.pos + read[2]
            if expected ~= expected then return check(value ~= value, "NaN") end
            eq(value, expected, read[1])
        end},
        {6, "typed write", function()
            local s = pick(live(streams))
            if not s then return end
            if random() < 0.25 then
                local f = pick(FLOATS)
                same(results(s.v:WriteFloat(f[1])), {})
                return put(s, f[2])
            end
            local write, number = pick(WRITES), pick(NUMBERS)
            same(results(s.v[write[1]](s.v, number)), {})
            put(s, lowbytes(number, write[2]))
        end},
        {3, "string or line", function()
            local s = pick(live(streams))
            if not s then return end
            local text = ({"", "ab", "a\0b", "line"})[random(4)]
            if random() < 0.5 then
                same(results(s.v:WriteString(text)), {text})
                put(s, text .. "\0")
            else
                same(results(s.v:WriteLine(text)), {text})
                put(s, text .. "\r\n")
            end
        end},
        {4, "read a string", function()
            local s = pick(live(streams))
            if not s then return end
            local limit = random(-2, 3)
            local text = s.v:ReadString(limit)
            local expected = {}
            if left(s) >= 4 then
                while s.pos < #s.data do
                    local c = byte(s)
                    if c == 0 then break end
                    expected[#expected + 1] = string.char(c)
                    if limit > 0 and #expected >= limit then break end
                end
            end
            eq(text, table.concat(expected), "string")
        end},
        {4, "read a line", function()
            local s = pick(live(streams))
            if not s then return end
            local text = s.v:ReadLine()
            local expected, c = {}, nil
            while s.pos < #s.data do
                c = byte(s)
                if c == 0 or c == 10 or c == 13 then break end
                expected[#expected + 1] = string.char(c)
            end
            if c == 13 and s.pos < #s.data and string.byte(s.data, s.pos + 1) == 10 then
                s.pos = s.pos + 1
            end
            eq(text, table.concat(expected), "line")
        end},
        -- Raw blocks of nothing move nothing; with a size to move, nothing to move them through
        -- is refused.
        {2, "raw block", function()
            local s = pick(live(streams))
            if not s then return end
            local name = pick({"Read", "Write"})
            if random() < 0.5 then return same(results(s.v[name](s.v, nil, 0)), {}) end
            local buffer = ({false, ctx, Vec3(1, 2, 3)})[random(3)] or nil
            raises("error in function '" .. name .. "'.", s.v[name], s.v, buffer, random(1, 8))
        end},
        {6, "wrong stream call", function()
            local s = pick(streams)
            if not s then return end
            local WRONG = {
                {"Seek", {}}, {"Seek", {"far"}}, {"ReadString", {{}}}, {"WriteInt", {}},
                {"WriteUChar", {"x"}}, {"WriteFloat", {nil}}, {"WriteString", {}},
                {"WriteLine", {{}}}, {"GetPos", {1}}, {"Read", {nil}},
            }
            local case = pick(WRONG)
            -- The arguments are checked before the stream, released or not.
            raises("error in function '" .. case[1] .. "'.", function()
                return s.v[case[1]](s.v, unpack(case[2], 1, table.maxn(case[2])))
            end)
        end},
        {1, "call a stream without self", function()
            local name = pick({"GetPos", "GetSize", "EOF", "ReadInt", "ReadLine", "ReadString"})
            raises("invalid 'self' in function '" .. name .. "'", Stream[name], nil)
        end},

        -- A font from the rest of a stream, which it reads to the end, after what the caller
        -- read of it; a stream of anything else, or another character set, gives none.
        {1, "font from a stream", function()
            local s
            if random() < 0.6 then
                local header = random() < 0.5 and "" or bytes(random(1, 6))
                s = newstream(header .. FONTBYTES)
                s.v:Seek(#header)
                s.pos = #header
            else
                s = pick(live(streams))
                if not s then return end
            end
            local size, charset = pick({10, 12, 16}), random() < 0.9 and Font.English or 2
            local ok = string.sub(s.data, s.pos + 1) == FONTBYTES and charset == Font.English
            local r = results(Font:Load(s.v, size, Font.Smooth, charset))
            s.pos = #s.data
            eq(r.n, 1, "results")
            if not ok then return eq(r[1], nil, "a font from other bytes") end
            eq(r[1]:GetClassName(), "Font")
            local f = loaded(r[1], size)
            f.refs = f.refs + 1
        end},
        {2, "font from a path", function()
            local size = pick({10, 12, 16})
            local r = results(Font:Load(FONT, size))
            eq(r.n, 2, "results")
            eq(r[2], FONT, "path")
            local f = loaded(r[1], size)
            f.refs = f.refs + 1
        end},
        {2, "release a font", function()
            local f = pick(fonts)
            if not f then return end
            if f.refs == 0 then
                if not held(f) then
                    return raises("invalid 'self' in function 'Release'", f.v.Release, f.v)
                end
                -- The driver's, which the script was handed without a reference: it goes, and
                -- the context loads the default again when asked.
                eq(f.v:Release(), 0, "count after the release")
                current = nil
                return
            end
            f.refs = f.refs - 1
            eq(f.v:Release(), f.refs + (current == f and 1 or 0), "count after the release")
        end},
        {2, "set the font", function()
            local f = pick(fonts)
            if not f or not held(f) then return end
            same(results(ctx:SetFont(f.v)), {})
            current = f
        end},
        -- Fonts of one size measure a text alike, loaded from a path or a stream.
        {3, "text width", function()
            local text = pick({"", "H", "HH", "Hello", "a b", "\255\128", "a\0b", "\t\n",
                               string.rep("W", 300)})
            local widths = {}
            local fs = {currentfont()}
            for _, f in ipairs(fonts) do if f.refs > 0 then fs[#fs + 1] = f end end
            for _, f in ipairs(fs) do
                local r = results(f.v:GetTextWidth(text))
                same({r.n, r[2]}, {2, text}, "the text given back")
                if text == "" then eq(r[1], 0, "width of nothing") end
                if widths[f.size] then eq(r[1], widths[f.size], "width at " .. f.size) end
                widths[f.size] = r[1]
            end
            same(results(ctx:DrawText(text, 2, 2)), {text})
        end},
        {2, "wrong font call", function()
            local f = pick(fonts)
            local CASES = {
                {ctx.SetFont, "SetFont", {ctx, ctx}}, {ctx.SetFont, "SetFont", {ctx, Vec3()}},
                {ctx.SetFont, "SetFont", {ctx}}, {Font.Load, "Load", {Font, {}, 12}},
                {Font.Load, "Load", {Font, FONT}},
            }
            -- A released stream is no stream to load from.
            for _, s in ipairs(streams) do
                if not s.alive then
                    CASES[#CASES + 1] = {Font.Load, "Load", {Font, s.v, 12}}
                    break
                end
            end
            if f and held(f) then
                CASES[#CASES + 1] = {f.v.GetTextWidth, "GetTextWidth", {f.v}}
                CASES[#CASES + 1] = {f.v.DrawText, "DrawText", {f.v, "a", 1}}
            end
            local case = pick(CASES)
            raises("error in function '" .. case[2] .. "'.", case[1],
                   unpack(case[3], 1, table.maxn(case[3])))
        end},

        {3, "colour", function()
            local c = {random(0, 4) / 4, random(0, 4) / 4, random(0, 4) / 4, random(0, 4) / 4}
            local form = random(3)
            if form == 1 then
                ctx:SetColor(c[1], c[2], c[3])
                c[4] = color[4]
            elseif form == 2 then
                ctx:SetColor(c[1], c[2], c[3], c[4])
            else
                ctx:SetColor(test.vec4(c[1], c[2], c[3], c[4]))
            end
            color = c
        end},
        {2, "blend", function()
            blend = pick({Blend.Solid, Blend.Alpha, Blend.Shade, Blend.Light, Blend.Mod2X})
            same(results(ctx:SetBlendMode(blend)), {})
        end},
        {2, "wrong drawing call", function()
            local case = pick({
                {"SetColor", {nil}}, {"SetColor", {1, 2}}, {"SetBlendMode", {"alpha"}},
                {"SetBlendMode", {}}, {"DrawText", {"a", 1}}, {"GetColor", {1}},
            })
            raises("error in function '" .. case[1] .. "'.", function()
                return ctx[case[1]](ctx, unpack(case[2], 1, table.maxn(case[2])))
            end)
        end},

        -- The clock: frozen while paused, never going back.
        {3, "clock", function()
            local before = Time:GetCurrent()
            local r = random(7)
            if r == 1 then
                Time:Pause()
                if not paused then paused, frozen = true, Time:GetCurrent() end
            elseif r == 2 then
                Time:Resume()
                paused = false
            elseif r == 3 then
                Time:Step(pick({60, 1000, 0, -5}))
                if not paused then eq(Time:GetSpeed(), 1, "speed after a step") end
            elseif r == 4 then
                Time:Update(pick({60, 30, 0, -1}))
            elseif r == 5 then
                Time:Delay(pick({0, 1, -10}))
            elseif r == 6 then
                local rate = pick({60, 30, 1})
                -- Divided in single precision.
                close({Time:UPS(rate)}, {rate / Time:GetSpeed()}, "updates per second",
                      1e-5 * rate / Time:GetSpeed())
            else
                local name = pick({"Delay", "Step", "UPS", "Update"})
                raises("error in function '" .. name .. "'.", Time[name], Time, "soon")
            end
            check(Time:GetCurrent() >= before, "the clock went back")
        end},

        -- Keys and buttons: a press sets down and hit, a read clears the hit, a flush clears
        -- both. The press of a key held sets no hit again; a button's does.
        {3, "key", function()
            local r = random(5)
            if r == 1 then
                local down = random() < 0.6
                test.key(win, down)
                if down and not keydown then keyhit = true end
                keydown = down
            elseif r == 2 then
                eq(win:KeyHit(Key.A), keyhit, "key hit")
                keyhit = false
            elseif r == 3 then
                win:FlushKeys()
                keydown, keyhit = false, false
            elseif r == 4 then
                same({win:KeyDown(pick({-1, 256, 1e10, -1e10})), win:KeyHit(pick({-5, 300}))},
                     {false, false}, "keys outside the keyboard")
            else
                raises("error in function 'KeyHit'.", win.KeyHit, win, pick({"A", {}}))
            end
        end},
        {3, "button", function()
            local r = random(4)
            if r == 1 then
                local system, down = random(3), random() < 0.6
                local code = BUTTONS[system]
                test.button(win, system, down)
                if down then buttonhit[code] = true end
                buttondown[code] = down
            elseif r == 2 then
                local code = random(0, 4)
                eq(win:MouseHit(code), buttonhit[code] or false, "button hit")
                buttonhit[code] = false
            elseif r == 3 then
                win:FlushMouse()
                buttondown, buttonhit = {}, {}
            else
                raises("error in function 'MouseHit'.", win.MouseHit, win, "right")
            end
        end},

        -- The stack of a call: every call has a frame of its own, the class table and the
        -- arguments, and what leaves the frame is an error that leaves it whole.
        {3, "stack", function()
            local case = pick({
                {"Stack size error.", "Pop", random(3, 5)},
                {"Stack size error.", "Pop", -random(1, 3)},
                {"Stack index out of range.", "PushValue", random(3, 9)},
                {"Stack index out of range.", "Remove", -random(3, 9)},
                {"Stack index out of range.", "IsString", pick({0, -3, 1e12, -1 / 0})},
                {"Stack size error.", "SetStackSize", pick({-1, 5})},
                {"error in function 'PushValue'.", "PushValue", "top"},
            })
            raises(case[1], Interpreter[case[2]], Interpreter, case[3])
            Interpreter:PushInt(random(9))
            Interpreter:PushString("kept")
            Interpreter:Pop()
        end},
        {2, "debugger", function()
            local r = random(5)
            if r == 1 then
                local message = pick({"here", ""})
                same(results(Debug:Stop(message)), {message})
            elseif r == 2 then
                same(results(Interpreter:Disconnect(random(0, 5))), {true})
            elseif r == 3 then
                same(results(Debug:Assert(true, "fine")), {"fine"})
            elseif r == 4 then
                -- Nothing answers there: no link, at once after the time given.
                local host = pick({"127.0.0.1", "localhost"})
                same(results(Interpreter:Connect(host, random(47100, 47199), random(1, 20))),
                     {false, host})
            else
                raises("error in function 'Connect'.", Interpreter.Connect, Interpreter,
                       ({{}, false, Vec3(0, 0, 0)})[random(3)])
            end
        end},
        -- The class called makes an event the collector takes; new one the script releases.
        {2, "event", function()
            local source = pick(candidates())
            if source and not lives(source) then source = nil end
            local id, data, form = random(0, 9), random(-5, 5), random(3)
            local value
            if form == 1 then
                value = Event(id, source and source.v, data)
            elseif form == 2 then
                value = Event:new(id, source and source.v, data)
            else
                value = Event:new_local(id, source and source.v, data, 1, 2, 3)
            end
            eq(test.owned(value), form ~= 2, "owned by the collector")
            events[#events + 1] = {v = value, alive = true, owned = form ~= 2, source = source,
                                   id = id, data = data, watch = test.watch(value)}
        end},
        -- A source that has died is refused and the one the event has stays.
        {4, "event source", function()
            local e, source = pick(events), pick(candidates())
            if not (e and e.v) then return end
            if not e.alive then
                return raises("invalid 'self' in accessing variable 'source'",
                              function() e.v.source = win end)
            end
            if random() < 0.2 then source = random() < 0.5 and e or nil end
            if source and not lives(source) then
                return raises("invalid type in variable assignment.",
                              function() e.v.source = source.v end)
            end
            e.v.source = source and source.v
            e.source = source
        end},
        -- A new window for the input, the old one going with its state.
        {1, "window", function()
            eq(win:Release(), 0, "count after the release")
            windows[#windows].alive = false
            win = Window:Create("input", 0, 0, 64, 48, 0)
            windows[#windows + 1] = {v = win, alive = true}
            keydown, keyhit, buttondown, buttonhit = false, false, {}, {}
        end},
        {2, "let go of an event", function()
            local e = pick(live(events))
            if not e then return end
            if e.owned then
                e.v = nil
                collectgarbage()
                collectgarbage()
                check(not test.alive(e.watch), "event left to the collector alive")
            else
                eq(e.v:Release(), 0, "count after the release")
            end
            e.alive = false
        end},
        {1, "collect", collectgarbage},
    }

    Steps("services", seed, random, ACTIONS, count, checkall, function()
        -- Everything the run made goes with its last reference; the clock runs again.
        for _, s in ipairs(live(streams)) do
            for _ = 1, s.refs do s.v:Release() end
            s.alive, s.refs = false, 0
        end
        -- The context is left with the default font, which the next run starts from.
        local default = loaded(Font:Load(FONT, 12), 12)
        default.refs = default.refs + 1
        ctx:SetFont(default.v)
        current = default
        for _, f in ipairs(fonts) do
            while f.refs > 0 do
                f.refs = f.refs - 1
                f.v:Release()
            end
        end
        for _, e in ipairs(live(events)) do
            if e.owned then e.v = nil else e.v:Release() end
            e.alive = false
        end
        collectgarbage()
        collectgarbage()
        for _, e in ipairs(events) do check(not test.alive(e.watch), "event outlived the run") end
        Time:Resume()
        paused = false
        win:FlushKeys()
        win:FlushMouse()
        keydown, keyhit, buttondown, buttonhit = false, false, {}, {}
    end)
    win:Release()
end

-- Characters on navigation floors: made, copied, parented, sent to points, set following one
-- another (across worlds too), stopped, switched between physics modes and released while the
-- worlds step and build their tiles; floors leave and rejoin their meshes, and worlds go with
-- all of it. What each reads back must stay whole: its mode, a finite place, and refusals of
-- what it cannot take.
local function Navigate(seed, count)
    local random, pick = Seeded(seed)
    -- Worlds, each with its floor; the newest is current until the run sets another.
    local worlds, world, characters = {}, nil, {}
    local function newworld()
        world = {v = World:Create(), shape = Shape:Box(0, 0, 0, 0, 0, 0, 40, 1, 40),
                 floor = Pivot:Create(), alive = true}
        world.floor:SetShape(world.shape)
        world.floor:SetPosition(0, -0.5, 0)
        world.floor:SetNavigationMode(true)
        worlds[#worlds + 1] = world
    end
    local function live() return Living(characters) end
    local function checkall()
        for _, c in ipairs(characters) do
            if c.alive then
                check(test.alive(c.watch), "character gone")
                eq(c.v:GetPhysicsMode(), c.mode, "physics mode")
                local p = c.v:GetPosition(true)
                for _, x in ipairs({p.x, p.y, p.z}) do
                    check(x == x and math.abs(x) < 1e6, "place not finite: " .. tostring(x))
                end
            else
                check(not test.alive(c.watch), "character alive that the model lost")
                raises("invalid 'self' in function 'GoToPoint'", c.v.GoToPoint, c.v, 1, 0, 1)
            end
        end
    end
    local CHARACTER, RIGID = Entity.CharacterPhysics, Entity.RigidBodyPhysics
    local ACTIONS = {
        {3, "character", function()
            local v = Pivot:Create()
            v:SetMass(10)
            v:SetPosition(random(-15, 15), 0, random(-15, 15))
            v:SetPhysicsMode(CHARACTER)
            characters[#characters + 1] = {v = v, alive = true, mode = CHARACTER,
                                           world = world, watch = test.watch(v)}
        end},
        {2, "release", function()
            local c = pick(live())
            if not c then return end
            eq(c.v:Release(), 0, "count after the release")
            local function gone(x)
                x.alive = false
                for _, kid in ipairs(live()) do if kid.parent == x then gone(kid) end end
            end
            gone(c)
        end},
        -- Orders to one not walking as a character are refused with false; so are speeds that
        -- are not numbers.
        {6, "go to a point", function()
            local c = pick(live())
            if not c then return end
            local speed = random() < 0.1 and 0 / 0 or random(1, 4)
            local r = results(c.v:GoToPoint(random(-25, 25), 0, random(-25, 25), speed, 10))
            eq(r.n, 1, "results")
            eq(type(r[1]), "boolean", "result")
            if c.mode ~= CHARACTER or speed ~= speed then eq(r[1], false, "order refused") end
        end},
        {4, "follow", function()
            local c, target = pick(live()), pick(characters)
            if not (c and target) then return end
            if not target.alive then
                return raises("error in function 'Follow'.", c.v.Follow, c.v, target.v, 2, 10)
            end
            local r = c.v:Follow(target.v, 2, 10)
            eq(type(r), "boolean", "result")
            if c.mode ~= CHARACTER then eq(r, false, "order refused") end
            -- The one followed already changes nothing; none stops the follower.
            if r then eq(c.v:Follow(target.v, 3, 10), false, "the same target again") end
            if random() < 0.2 then eq(c.v:Follow(nil, 2, 10), false, "no target") end
        end},
        -- A copy walks on its own, whatever its original was doing.
        {2, "copy", function()
            local c = pick(live())
            if not c then return end
            local v = c.v:Copy(random() < 0.5)
            local mode = v:GetPhysicsMode()
            check(mode == CHARACTER or mode == RIGID, "mode of the copy")
            characters[#characters + 1] = {v = v, alive = true, mode = mode, world = world,
                                           watch = test.watch(v)}
        end},
        -- A child goes with its parent; the world lets go of roots only.
        {2, "parent", function()
            local c, parent = pick(live()), pick(live())
            if not c or (parent and parent.v:GetParent() ~= nil) then return end
            if parent == c or c.v:CountChildren() > 0 or (parent and parent.world ~= c.world) then
                parent = nil
            end
            c.v:SetParent(parent and parent.v)
            c.parent = parent
        end},
        {2, "stop", function()
            local c = pick(live())
            if c then same(results(c.v:Stop()), {}) end
        end},
        {2, "mode", function()
            local c = pick(live())
            if not c then return end
            c.mode = c.mode == CHARACTER and RIGID or CHARACTER
            c.v:SetPhysicsMode(c.mode)
        end},
        {2, "input", function()
            local c = pick(live())
            if c then c.v:SetInput(random(0, 359), random(-2, 2), random(-1, 1)) end
        end},
        {2, "floor in or out of the mesh", function()
            pick(Living(worlds)).floor:SetNavigationMode(random() < 0.7)
        end},
        -- Steps the limiter drives or the clock measures, the clock paused now and then.
        {8, "update", function()
            local r = random(10)
            if r == 1 then Time:Pause() elseif r == 2 then Time:Resume() end
            for _ = 1, random(1, 4) do
                if random() < 0.8 then Time:Step(1000) else Time:Update() end
                for _, w in ipairs(Living(worlds)) do w.v:Update() end
            end
        end},
        -- A world lets go of its roots: its characters and its floor go with it. Characters
        -- may follow one in another world.
        {2, "world", function()
            local r = random(3)
            if r == 1 and #Living(worlds) < 3 then
                newworld()
            elseif r == 2 then
                world = pick(Living(worlds))
                World:SetCurrent(world.v)
            else
                local w = pick(Living(worlds))
                eq(w.v:Release(), 0, "world release")
                w.alive = false
                for _, c in ipairs(live()) do if c.world == w then c.alive = false end end
                w.shape:Release()
                if w == world then newworld() end
            end
        end},
        {3, "wrong call", function()
            local c = pick(characters)
            if not c then return end
            local case = pick({
                {"GoToPoint", {"x", 0, 0}}, {"GoToPoint", {}}, {"Follow", {world.shape}},
                {"Follow", {2, 1, 1}}, {"SetInput", {"left", 1}}, {"SetPhysicsMode", {}},
            })
            raises("error in function '" .. case[1] .. "'.", function()
                return c.v[case[1]](c.v, unpack(case[2]))
            end)
        end},
        {1, "collect", collectgarbage},
    }
    Time:Resume()
    newworld()
    Steps("navigation", seed, random, ACTIONS, count, checkall, function()
        Time:Resume()
        for _, w in ipairs(Living(worlds)) do
            w.v:Release()
            w.alive = false
            w.shape:Release()
        end
        for _, c in ipairs(live()) do c.alive = false end
    end)
end

for seed = 1, 6 do Run(seed, 400) end
for seed = 1, 8 do Navigate(seed, 300) end
