-- As its entity dies with its parent, gives that parent the scripts of HEIRLOOM's entity.
function Script:Delete()
    if ORPHANPARENT and HEIRLOOM then HEIRLOOM:CopyTo(ORPHANPARENT, 1) end
end
