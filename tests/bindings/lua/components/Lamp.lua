-- A lamp that a door switches on, reading how fast the door went.
Script.on = false --bool

function Script:Switch(speed)
    self.on = true
    self.seen = speed
    self.door = self.entity.lamp == self and "self" or "other"
end
