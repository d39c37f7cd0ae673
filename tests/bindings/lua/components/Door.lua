-- A door that tells whoever listens when it opens.
Script.speed = 2 --float
Script.open = false --bool

function Script:Open()
    self.open = true
    self.component:CallOutputs("Opened")
end

function Script:Speed()
    return self.speed
end
