-- Remembers what the entity's script calls hand it.
Script.calls = 0 --int

function Script:Count(a, b)
    self.calls = self.calls + 1
    self.a, self.b = a, b
end

function Script:Take(extra)
    self.extra = extra
end
