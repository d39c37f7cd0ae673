-- Sounds and sources seen from a script, on the null audio back end.

local function near(actual, expected, what)
    check(math.abs(actual - expected) < 1e-4, (what or "value") .. ": " .. tostring(actual))
end

-- The sample formats, read through the class and an instance.
same({Sound.Mono8, Sound.Stereo8, Sound.Mono16, Sound.Stereo16, Sound.Mono32, Sound.Stereo32},
     {1, 2, 3, 4, 5, 6})

local driver = test.sounddriver()
local path = WaveFile(0.5)

-- Load gives the sound and the path back; a second load is the cached sound, one more reference.
local r = results(Sound:Load(path))
eq(r.n, 2)
local sound = r[1]
eq(r[2], path)
eq(sound:GetClassName(), "Sound")
eq(test.refcount(sound), 1)
eq(test.owned(sound), false)
near(sound:GetLength(), 0.5, "length")
eq(sound.Stereo16, 4)
local again = results(Sound:Load(path))
check(rawequal(again[1], sound), "cached")
eq(again[2], path)
eq(test.refcount(sound), 2)
sound:Release()
-- Flags 1.9 pass 1, unmanaged: a sound of its own beside the cached one.
local unmanaged = Sound:Load(path, 1.9)
check(unmanaged and not rawequal(unmanaged, sound), "not the cached sound")
eq(test.refcount(unmanaged), 1)
unmanaged:Release()

-- A file that cannot be read: nil and the path, no script error.
local missing = "/no/such/sound.wav"
same(results(Sound:Load(missing)), {nil, missing})
eq(select("#", Sound:Load(missing, Asset.LoadQuiet)), 2)

-- Play on a sound returns nothing.
eq(select("#", sound:Play()), 0)

-- A source created by the script, driven through every function.
local source = Source:Create()
eq(source:GetClassName(), "Source")
eq(test.refcount(source), 1)
eq(source:GetState(), 0)
local count = test.refcount(sound)
same(results(source:SetSound(sound)), {})
eq(test.refcount(sound), count + 1)
source:SetVolume(0.25)
source:SetPitch(1.5)
source:SetRange(10)
source:SetLoopMode(true)
source:SetVelocity(3)
source:SetPosition(test.minfield(test.aabb(1, 2, 3, 4, 5, 6)))
local volume, pitch, range, loop, x, y, z, held = test.source(source)
same({volume, pitch, range, loop, x, y, z}, {0.25, 1.5, 10, true, 1, 2, 3})
check(rawequal(held, sound), "the source holds the sound")
eq(source:GetPitch(), 1.5)
source:SetPitch(0.1)
local p = source:GetPitch()
check(p ~= 0.1 and math.abs(p - 0.1) < 1e-7, "pitch rounded to a float")
source:SetPitch(1)

source:SetRange(0)
source:Play()
eq(source:GetState(), 1)
source:SetTime(0.25)
near(source:GetTime(), 0.25, "time")
source:Pause()
eq(source:GetState(), 2)
source:Resume()
eq(source:GetState(), 1)
source:Stop()
eq(source:GetState(), 0)
source:Cue()
eq(source:GetState(), 1)
source:Stop()

-- nil is no sound and no loop.
source:SetSound(nil)
eq(select(8, test.source(source)), nil)
eq(test.refcount(sound), count)
source:SetLoopMode(nil)
eq(select(4, test.source(source)), false)

-- The reference a source holds is not the script's to give back, whether the script gave the
-- sound to a source, played it or had an entity emit it: the sound stays whole for the source.
local IN_USE = "a sound in use cannot be released in function 'Release'"
local emitter = test.pivot()
local USERS = {
    {"a source", function(s) source:SetSound(s) end, function() source:SetSound(nil) end},
    {"a play", function(s) s:Play() end},
    {"an emitting entity", function(s) emitter:EmitSound(s, 10, 1, 1, true) end,
     function() emitter:Release() end},
}
for _, case in ipairs(USERS) do
    local held = Sound:Load(path, 1)
    local watch = test.watch(held)
    case[2](held)
    eq(held:Release(), 1, case[1])
    fails(IN_USE, held.Release, held)
    eq(held:AddRef(), 2, case[1])
    eq(held:Release(), 1, case[1])
    fails(IN_USE, held.Release, held)
    check(test.alive(watch), case[1] .. ": the sound stays")
    if case[3] then
        case[3]()
        check(not test.alive(watch), case[1] .. ": the sound went with its last user")
    end
end

-- Wrong arguments are script errors.
fails("error in function 'Load'.", Sound.Load, Sound)
fails("error in function 'Load'.", Sound.Load, Sound, path, "x")
fails("error in function 'Create'.", Source.Create, Source, 1)
fails("error in function 'SetLoopMode'.", source.SetLoopMode, source, 1)
fails("error in function 'SetVelocity'.", source.SetVelocity, source, 1, 2)
fails("error in function 'SetSound'.", source.SetSound, source, source)
fails("error in function 'SetPosition'.", source.SetPosition, source, nil)
fails("error in function 'SetVolume'.", source.SetVolume, source, "loud")
fails("error in function 'GetState'.", Source.GetState, sound)
fails("invalid 'self' in function 'GetLength'", Sound.GetLength, nil)
fails("invalid 'self' in function 'Play'", Source.Play, nil)

source:Release()
sound:Release()
SoundDriver:SetCurrent(nil)
driver:Release()
os.remove(path)
