-- Takes on the scripts of HEIRLOOM's entity as its own entity dies.
function Script:Delete()
    if HEIRLOOM then HEIRLOOM:CopyTo(self.entity, 1) end
end
