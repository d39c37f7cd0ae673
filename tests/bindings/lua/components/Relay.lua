-- Hands each engine call to the test's function of its name in the global table RELAY, if any.
local function relay(name, self, ...)
    local handler = RELAY and RELAY[name]
    if handler then return handler(self, ...) end
end

function Script:Draw(...) return relay("Draw", self, ...) end
function Script:DrawEach(...) return relay("DrawEach", self, ...) end
function Script:Render(...) return relay("Render", self, ...) end
function Script:UpdateWorld(...) return relay("UpdateWorld", self, ...) end
function Script:UpdatePhysics(...) return relay("UpdatePhysics", self, ...) end
function Script:PostRender(...) return relay("PostRender", self, ...) end
function Script:Collision(...) return relay("Collision", self, ...) end
function Script:Delete(...) return relay("Delete", self, ...) end
function Script:Take(...) return relay("Take", self, ...) end
