-- As its class unloads with its last instance, gives that instance's dying entity the scripts
-- of HEIRLOOM's entity.
function Script:Delete() LEGACYHOLDER = self.entity end

function Script:Cleanup()
    if LEGACYHOLDER and HEIRLOOM then HEIRLOOM:CopyTo(LEGACYHOLDER, 1) end
    LEGACYHOLDER = nil
end
