-- Streams seen from a script: typed little-endian reads and writes, strings and lines.

local s = test.stream("\255\255\255\255")
eq(s:GetSize(), 4)
eq(s:ReadUChar(), 255)
s:Seek(0)
eq(s:ReadShort(), -1)
s:Seek(0)
eq(s:ReadUShort(), 65535)
s:Seek(0)
eq(s:ReadUInt(), 4294967295)
s:Seek(0)
eq(s:ReadInt(), -1)
eq(s:GetPos(), 4)
eq(s:EOF(), true)
s:Release()

-- Narrow writes keep the low bits of the truncated number.
s = test.stream()
s:WriteUChar(256)
s:WriteUChar(3.7)
s:WriteUShort(65536 + 5)
s:WriteInt(-7)
s:WriteFloat(0.1)
eq(test.bytes(s), "\0\3\5\0\249\255\255\255" .. string.sub(test.bytes(s), 9))
s:Seek(0)
same(results(s:ReadUChar(), s:ReadUChar(), s:ReadUShort(), s:ReadInt()), {0, 3, 5, -7})

s:Release()

-- Numbers beyond the int range keep their low bits too, so a value ReadUInt gave writes back
-- unchanged.
s = test.stream("\254\255\255\255")
local unsigned = s:ReadUInt()
eq(unsigned, 4294967294)
s:Seek(0)
s:WriteInt(unsigned)
eq(test.bytes(s), "\254\255\255\255")
s:Release()
s = test.stream()
for _, case in ipairs({
    {s.WriteInt, 2147483648, "\0\0\0\128"}, {s.WriteInt, -2147483649, "\255\255\255\127"},
    {s.WriteInt, 4294967296 + 9.5, "\9\0\0\0"}, {s.WriteUChar, 4294967296 + 5, "\5"},
    {s.WriteUShort, -4294967296 - 2, "\254\255"}, {s.WriteUShort, 2 ^ 40 + 258, "\2\1"},
}) do
    s:Seek(0)
    case[1](s, case[2])
    eq(string.sub(test.bytes(s), 1, #case[3]), case[3], "low bits of " .. case[2])
end
s:Release()

-- A float reads back as the nearest 32-bit value.
s = test.stream()
s:WriteFloat(0.5)
s:WriteFloat(1 / 3)
s:Seek(0)
eq(s:ReadFloat(), 0.5)
local third = s:ReadFloat()
check(third ~= 1 / 3 and math.abs(third - 1 / 3) < 1e-7, "rounded to a float")
s:Release()

-- Strings end with a NUL, lines with CR LF; both writers give their text back.
s = test.stream()
same(results(s:WriteString("ab")), {"ab"})
same(results(s:WriteLine("cd")), {"cd"})
s:WriteString("efgh")
eq(test.bytes(s), "ab\0cd\r\nefgh\0")
s:Seek(0)
eq(s:ReadString(), "ab")
eq(s:ReadLine(), "cd")
eq(s:ReadString(0), "efgh")
eq(s:EOF(), true)
s:Release()

-- A text holding zero bytes is written and given back whole.
s = test.stream()
for _, case in ipairs({
    {s.WriteString, "a\0b", "a\0b\0"}, {s.WriteLine, "\0", "\0\r\n"},
    {s.WriteString, "a\0", "a\0\0"}, {s.WriteLine, "x\0\0y", "x\0\0y\r\n"},
}) do
    s:Seek(0)
    same(results(case[1](s, case[2])), {case[2]}, "given back")
    eq(string.sub(test.bytes(s), 1, #case[3]), case[3], "bytes written")
end
s:Release()

-- Raw blocks of nothing; a wrong argument is a script error.
s = test.stream("x")
s:Write(nil, 0)
s:Read(nil, 0)
eq(s:GetPos(), 0)
-- Nothing to read into or write from, with a size to move: refused, the stream untouched.
for _, case in ipairs({{"Read", s.Read}, {"Write", s.Write}}) do
    local message = fails("error in function '" .. case[1] .. "'.", case[2], s, nil, 4)
    check(string.find(message, "argument #2 is 'nil'", 1, true), case[1] .. " names the buffer")
end
eq(s:GetPos(), 0)
eq(test.bytes(s), "x")
fails("error in function 'Seek'.", s.Seek, s)
fails("error in function 'ReadString'.", s.ReadString, s, {})
fails("invalid 'self' in function 'EOF'", Stream.EOF, nil)
s:Release()

-- A script value is no byte buffer: its block is the binding's, a few bytes long. Refused with
-- a size to move, the stream untouched.
s = test.stream(string.rep("A", 64))
local object = test.object()
for _, case in ipairs({{"Read", s.Read}, {"Write", s.Write}}) do
    for _, value in ipairs({Vec3(1, 2, 3), object}) do
        local message = fails("error in function '" .. case[1] .. "'.", case[2], s, value, 64)
        check(string.find(message, "'light userdata' expected", 1, true), case[1] .. " names the buffer")
    end
    case[2](s, object, 0)
end
eq(s:GetPos(), 0)
eq(test.bytes(s), string.rep("A", 64))
-- Nor is an object's pointer handed back as a light userdata by GetUserData, also once the
-- value behind it is gone and the pointer leads to freed memory.
local function refusesPointer()
    local pointer = object:GetUserData()
    eq(type(pointer), "userdata")
    for _, case in ipairs({{"Write", s.Write}, {"Read", s.Read}}) do
        local message = fails("error in function '" .. case[1] .. "'.", case[2], s, pointer, 64)
        check(string.find(message, "'buffer' expected", 1, true), case[1] .. " names the buffer")
    end
end
local vector = Vec3(1, 2, 3)
for _, value in ipairs({vector, object}) do
    object:SetUserData(value)
    refusesPointer()
end
object:SetUserData(nil)
same(results(test.xyz(vector)), {1, 2, 3})
for _, make in ipairs({function() return Vec3(1, 2, 3) end,
                       function() return test.object(), Object.Release end}) do
    local value, release = make()
    object:SetUserData(value)
    if release then release(value) end
    value = nil
    collectgarbage()
    collectgarbage()
    refusesPointer()
end
object:SetUserData(nil)
eq(s:GetPos(), 0)
eq(test.bytes(s), string.rep("A", 64))
object:Release()
s:Release()
