-- Assertions of the engine's script tests, and the fixture files they share. A failed assertion
-- raises an error that names the line of the test that called it; the runner fails the test on
-- any "Lua Error" line.

local function show(value)
    if type(value) == "string" then return string.format("%q", value) end
    return tostring(value)
end

function check(condition, what)
    if not condition then error(what or "check failed", 2) end
end

function eq(actual, expected, what)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", what or "value", show(expected),
                            show(actual)), 2)
    end
end

-- The values must be the listed ones, in order and no more.
function same(actual, expected, what)
    local n = math.max(#actual, #expected)
    for i = 1, n do
        if actual[i] ~= expected[i] then
            local got = {}
            for j = 1, #actual do got[j] = show(actual[j]) end
            error(string.format("%s: item %d: expected %s, got %s; all: {%s}", what or "list", i,
                                show(expected[i]), show(actual[i]), table.concat(got, ", ")), 2)
        end
    end
end

-- The numbers must be the listed ones within the tolerance (1e-5 when not given), in order
-- and no more.
function close(actual, expected, what, tolerance)
    for i = 1, math.max(#actual, #expected) do
        if not (actual[i] and expected[i] and math.abs(actual[i] - expected[i]) <= (tolerance or 1e-5)) then
            error(string.format("%s: item %d: expected %s, got %s", what or "list", i,
                                tostring(expected[i]), tostring(actual[i])), 2)
        end
    end
end

-- All results of a call, as a list.
function results(...)
    return {n = select("#", ...), ...}
end

-- f(...) must raise an error whose first line is the expected text.
function fails(expected, f, ...)
    local ok, message = pcall(f, ...)
    if ok then error("no error raised; expected " .. show(expected), 2) end
    local first = string.match(tostring(message), "^[^\n]*")
    if first ~= expected then
        error(string.format("error: expected %s, got %s", show(expected), show(message)), 2)
    end
    return message
end

-- f(...) must print exactly these lines and raise nothing.
function prints(expected, f, ...)
    local lines, failure = test.lines(f, ...)
    if failure then error("error: " .. tostring(failure), 2) end
    local n = math.max(#lines, #expected)
    for i = 1, n do
        if lines[i] ~= expected[i] then
            error(string.format("line %d: expected %s, got %s", i, show(expected[i]),
                                show(lines[i])), 2)
        end
    end
end

-- f(...) must raise an error whose first line is the expected text, after the place of the
-- script line that raised it when there is one (an error raised inside a Lua function).
function raises(expected, f, ...)
    local ok, message = pcall(f, ...)
    if ok then error("no error raised; expected " .. show(expected), 2) end
    local first = string.match(tostring(message), "^[^\n]*")
    if first ~= expected and string.match(first, "^.-:%d+: (.*)$") ~= expected then
        error(string.format("error: expected %s, got %s", show(expected), show(message)), 2)
    end
    return message
end

-- Steps the world n frames of 1/60 s each, one physics step per frame.
function steps(world, n)
    for _ = 1, n do
        Time:Step(60)
        world:Update()
    end
end

local function u32(n) return string.char(n % 256, math.floor(n / 256) % 256,
                                         math.floor(n / 65536) % 256, math.floor(n / 16777216)) end
local function u16(n) return string.char(n % 256, math.floor(n / 256)) end

-- A new temporary mono 16-bit file of silence at 8000 Hz lasting the given seconds; its path.
function WaveFile(seconds)
    local bytes = 2 * math.floor(seconds * 8000)
    local wave = "RIFF" .. u32(36 + bytes) .. "WAVE" .. "fmt " .. u32(16) .. u16(1) .. u16(1) ..
                 u32(8000) .. u32(16000) .. u16(2) .. u16(16) .. "data" .. u32(bytes) ..
                 string.rep("\0", bytes)
    local path = os.tmpname()
    local file = assert(io.open(path, "wb"))
    file:write(wave)
    file:close()
    return path
end

-- A generator of its own for a seeded run, so that a seed gives the same run everywhere:
-- random() a number in [0, 1), random(n) and random(m, n) whole numbers in 1..n and m..n, and
-- pick(list) one item of the list (nil when it is empty).
function Seeded(seed)
    local state = seed
    local function random(m, n)
        state = state * 16807 % 2147483647
        local unit = (state - 1) / 2147483646
        if not m then return unit end
        if not n then m, n = 1, m end
        return m + math.floor(unit * (n - m + 1 - 1e-9))
    end
    local function pick(list) if #list > 0 then return list[random(#list)] end end
    return random, pick
end

-- The items of the list whose alive field is true, in order.
function Living(list)
    local out = {}
    for _, item in ipairs(list) do if item.alive then out[#out + 1] = item end end
    return out
end

-- Runs count steps, each an action {weight, name, function} drawn by its weight and then the
-- check; then the finish and the check once more. A failure names the run, seed, step and
-- action.
function Steps(name, seed, random, actions, count, checkall, finish)
    local step, what = 0, ""
    local function run(f)
        local ok, message = pcall(f)
        if not ok then
            error(string.format("%s seed %d step %d (%s): %s", name, seed, step, what,
                                tostring(message)), 0)
        end
    end
    local total = 0
    for _, action in ipairs(actions) do total = total + action[1] end
    for n = 1, count do
        step = n
        local r = random(total)
        for _, action in ipairs(actions) do
            r = r - action[1]
            if r <= 0 then
                what = action[2]
                run(action[3])
                break
            end
        end
        run(checkall)
    end
    what = "the end"
    run(finish)
    run(checkall)
end
