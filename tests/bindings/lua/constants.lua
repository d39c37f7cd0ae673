-- The enumerated values scripts pass to the engine (support/Constants.lua lists them).

local order = {"Object", "Asset", "Blend", "Collision", "Color", "Device", "Entity", "Event",
               "Font", "Key", "Texture", "Window"}
local count = 0
for _, class in ipairs(order) do
    for _, entry in ipairs(CONSTANTS[class]) do
        local name, value = entry[1], entry[2]
        eq(_G[class][name], value, class .. "." .. name)
        -- Read-only: a getter and no setter.
        check(rawget(rawget(_G[class], ".get"), name), class .. "." .. name .. " getter")
        eq(rawget(rawget(_G[class], ".set") or {}, name), nil, class .. "." .. name .. " setter")
        count = count + 1
    end
end
eq(count, 190)

-- Values that repeat, and the gap in the class ids.
eq(Collision.Collide, Collision.Prop)
eq(Texture.RGBA8, Texture.RGBA)
eq(Key.ControlKey, Key.RControlKey)
eq(Key.LButton, 1)
eq(Event.WindowMove, 13)
for _, entry in ipairs(CONSTANTS.Object) do check(entry[2] ~= 16, entry[1]) end

-- Through an instance, also of a derived class.
local o = test.object()
local a = test.asset("Constants/a.txt")
eq(o.BoneClass, 19)
eq(a.JointClass, 17)
eq(a.CreateNew, 2)
a:Release()
o:Release()
