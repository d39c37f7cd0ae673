-- Windows and events seen from a script: opening, layout and state, the keyboard and mouse
-- input the system reports, and the event records scripts make.

local function title(window)
    return string.match(window:Debug(), '^{title="(.-)"')
end

-- The fixed form: 1024 x 768 at the origin with a title bar and the default title.
local r = results(Window:Create())
eq(r.n, 1)
local w = r[1]
eq(w:GetClassName(), "Window")
eq(test.refcount(w), 1)
eq(title(w), "Vantrokel")
same({w:GetClientWidth(), w:GetClientHeight()}, {1024, 768})
check(w:GetWidth() >= 1024 and w:GetHeight() >= 768, "the outer size holds the client area")
w:Release()

-- With arguments the title comes back after the window; nil is an empty title, a number its
-- text; anything else fails both forms.
for _, case in ipairs({{"A", "A"}, {nil, ""}, {5, "5"}}) do
    r = results(Window:Create(case[1]))
    eq(r.n, 2)
    eq(r[2], case[2])
    eq(title(r[1]), case[2])
    same({r[1]:GetClientWidth(), r[1]:GetClientHeight()}, {1024, 768})
    r[1]:Release()
end
fails("error in function 'Create'.", Window.Create, Window, {})
fails("error in function 'Create'.", Window.Create, Window, "A", "x")
fails("error in function 'Create'.", Window.Create)

-- A small window for the rest, current once made.
local win, text = Window:Create("script window", 10, 20, 160, 120, Window.Titlebar)
eq(text, "script window")
check(rawequal(Window:GetCurrent(), win), "the new window is current")
same({win:GetClientWidth(), win:GetClientHeight()}, {160, 120})
check(win:GetWidth() >= 160 and win:GetHeight() >= 120, "outer size")
win:SetLayout(30, 40, 200, 100.9)
Time:Delay(20)
same({win:GetClientWidth(), win:GetClientHeight()}, {200, 100})
fails("error in function 'SetLayout'.", win.SetLayout, win, 1, 2, 3)
-- A size the system cannot hold is refused and the window stays as it was.
for _, size in ipairs({65536, 131072, 70000, 32768}) do
    for _, shape in ipairs({{size, 100}, {200, size}}) do
        prints({"Error: Window size out of range."}, win.SetLayout, win, 30, 40, shape[1], shape[2])
        Time:Delay(20)
        same({win:GetClientWidth(), win:GetClientHeight()}, {200, 100}, "size " .. size)
    end
end
win:SetLayout(30, 40, 180, 90)
Time:Delay(20)
same({win:GetClientWidth(), win:GetClientHeight()}, {180, 90})
win:SetLayout(30, 40, 200, 100)
Time:Delay(20)
fails("invalid 'self' in function 'GetWidth'", Window.GetWidth, nil)

-- Keys: held and hit once per press; codes outside the keyboard are never down.
eq(win:KeyDown(Key.A), false)
test.key(win, true)
eq(win:KeyDown(Key.A), true)
eq(win:KeyDown(65.9), true)
eq(win:KeyHit(Key.A), true)
eq(win:KeyHit(Key.A), false)
test.key(win, false)
eq(win:KeyDown(Key.A), false)
test.key(win, true)
eq(win:KeyDown(Key.A), true)
win:FlushKeys()
same({win:KeyDown(Key.A), win:KeyHit(Key.A)}, {false, false})
test.key(win, false)
same({win:KeyDown(-1), win:KeyDown(256), win:KeyHit(1000000), win:KeyHit(-7)},
     {false, false, false, false})
fails("error in function 'KeyDown'.", win.KeyDown, win)
fails("error in function 'KeyHit'.", win.KeyHit, win, "A")

-- Buttons: without an argument MouseDown tests the left button and MouseHit the right one.
test.button(win, 3, true)
same({win:MouseDown(), win:MouseDown(2), win:MouseHit(), win:MouseHit()},
     {false, true, true, false})
test.button(win, 1, true)
same({win:MouseDown(), win:MouseHit(1), win:MouseHit(1)}, {true, true, false})
eq(win:MouseDown(2), true)
win:FlushMouse()
same({win:MouseDown(), win:MouseDown(2)}, {false, false})
test.button(win, 1, false)
test.button(win, 3, false)
same({win:MouseDown(0), win:MouseDown(6), win:MouseHit(-1), win:MouseHit(99)},
     {false, false, false, false})
fails("error in function 'MouseDown'.", win.MouseDown, win, "left")

-- The pointer is shared by every window of the display and other processes move it too. It is
-- read straight after the warp, which the system has carried out by then; when another warp fell
-- in between, warp again after a pause that differs from try to try, out of step with the others.
local function warp(x, y, ...)
    for attempt = 1, 100 do
        same(results(win:SetMousePosition(...)), {})
        if win:MouseX() == x and win:MouseY() == y then return true end
        Time:Delay(1 + attempt * 7 % 20)
    end
    return false
end
check(warp(12, 30, 12.7, 30.2), "the pointer went to (12, 30)")
local position = win:GetMousePosition()
check(test.owned(position), "a copy the script owns")
same(test.floats(position), {12, 30, 0})
check(warp(20, 25, 20, 25, 3), "the pointer went to (20, 25)")
eq(win:MouseZ(), 0)
fails("error in function 'SetMousePosition'.", win.SetMousePosition, win, 1)
-- A window placed at the far left and top of the int range: the pointer is to its right and
-- below it, not wrapped round.
local far = Window:Create("far window", 0, 0, 64, 48, 0)
far:SetLayout(-2147483648, -2147483648, 64, 48)
local farposition = test.floats(far:GetMousePosition())
check(far:MouseX() > 0 and far:MouseY() > 0 and farposition[1] > 0 and farposition[2] > 0,
      "pointer right of and below the window")
far:Release()
same(results(win:HideMouse()), {})
win:ShowMouse()

-- No touch input on the desktop, whatever the index.
for _, index in ipairs({0, 1, -1, 1000}) do
    same(test.floats(win:GetTouchPosition(index)), {0, 0})
    same({win:TouchDown(index), win:TouchHit(index)}, {false, false})
end
check(test.owned(win:GetTouchPosition(0)), "a copy the script owns")
fails("error in function 'GetTouchPosition'.", win.GetTouchPosition, win)

-- Shown state and size state (the system's own window messages are kept out by now).
same(results(win:Hide()), {})
win:Show()
win:Minimize()
same({win:Minimized(), win:Maximized()}, {true, false})
win:Maximize()
same({win:Minimized(), win:Maximized()}, {false, true})
win:Restore()
same({win:Minimized(), win:Maximized()}, {false, false})

-- Closing is reported once.
eq(win:Closed(), false)
test.close(win)
same({win:Closed(), win:Closed()}, {true, false})

-- Events: the class called is a record the script owns; new makes one the script releases.
local e = Event(9, nil, 65)
check(test.owned(e), "Lua-owned")
same({e.id, e.data, e.source}, {9, 65, nil})
eq(e:GetClassName(), "Event")
local kept = Event:new()
check(not test.owned(kept), "not collected")
same({kept.id, kept.data, kept.source}, {0, 0, nil})
kept:Release()
local placed = Event:new_local(Event.MouseMove, win, 0, 3.9, -4.9, 5)
check(test.owned(placed), "Lua-owned")
check(rawequal(placed.source, win), "the window as its source")
eq(string.match(placed:Debug(), ",x=(.*)}$"), "3,y=-4,z=5")
-- Beyond the range of an int a position stays on its side; NaN is none.
local distant = Event(Event.MouseMove, nil, 0, 3e9, -3e9, 0 / 0)
eq(string.match(distant:Debug(), ",x=(.*)}$"), "2147483647,y=-2147483648,z=0")

-- Fields: the source reads as an Object, nil clears it; numbers convert as arguments do.
e.source = win
check(rawequal(e.source, win), "same value")
e.source = nil
eq(e.source, nil)
e.id = "12"
e.data = 7.9
same({e.id, e.data}, {12, 7})
fails("invalid type in variable assignment.", function() e.id = {} end)
fails("invalid type in variable assignment.", function() e.source = 5 end)
fails("error in function 'new'.", Event.new, Event, "x")
fails("error in function 'new'.", Event, 1, 2)

-- A source that dies leaves the event without one.
local other = Window:Create("other", 0, 0, 40, 30, 0)
e.source = other
placed.source = other
other:Release()
same({e.source, placed.source}, {nil, nil})
-- A source that has died is no source to give: the one the event has stays.
fails("invalid type in variable assignment.", function() placed.source = other end)
placed.source = win
fails("invalid type in variable assignment.", function() placed.source = other end)
check(rawequal(placed.source, win), "source kept")

win:Release()
